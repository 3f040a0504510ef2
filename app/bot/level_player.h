#pragma once
// The bot at the controls of one live level: what it sees (characters in view or on the
// minimap, its own weapon and hit points), where it walks (its own path on the navigation mesh)
// and the input it gives the player (move, look, fire, reload, weapon switch), each frame.

#include <memory>
#include <vector>

#include "platform/engine.h"

namespace app {

class LevelPlayer {
public:
    /// With `shootCivilians` (tests only) the bot takes civilians for its targets.
    explicit LevelPlayer(bool shootCivilians);
    ~LevelPlayer();
    LevelPlayer(const LevelPlayer&) = delete;
    LevelPlayer& operator=(const LevelPlayer&) = delete;

    /// Looks, decides and feeds the player's input for the next frame.
    void think(double realSeconds);

    bool playerDead() const;
    /// One of its shots met a civilian or a companion.
    bool shotBystander() const { return shotBystander_; }
    int kills() const { return kills_; }
    int hitPoints() const;

    struct Known;
    struct State;

private:
    std::unique_ptr<State> s_;
    bool shotBystander_ = false;
    int kills_ = 0;
};

}  // namespace app
