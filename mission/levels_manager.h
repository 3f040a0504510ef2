#pragma once

#include <cstddef>
#include <vector>

#include "platform/engine.h"

/// The level setup of the gameplay scene: turns the one scene into the stored level when the
/// objective closes, and keeps the kill counter and limit.
class LevelsManager : public engine::Behaviour {
public:
    /// The live level setup; set on creation.
    static inline engine::Ref<LevelsManager> _instance;

    std::vector<engine::Ref<engine::GameObject>> levels;  ///< Element i: content root of level i + 1.
    /// Elements 0..9: spawn points of levels 1..10; element 10: where the level-1 message panel
    /// leaves the player. Only positions are used.
    std::vector<engine::Ref<engine::GameObject>> characterSpawnPoint;
    int enemyLimit = 0;  ///< Enemy deaths that complete the level.
    std::vector<engine::Ref<engine::GameObject>> playerControls;
    int enemyDeathCounter = 0;
    engine::Ref<engine::Text> limitText;  ///< Shows enemyLimit followed by "/".
    engine::Ref<engine::GameObject> bankBuilding;
    engine::Ref<engine::GameObject> uperHall;
    engine::Ref<engine::GameObject> lowerHall;
    engine::Ref<engine::GameObject> limitShow;  ///< The kill-count display.

    void awake() override;
    void start() override;

    void loadLevel();
    void isControlsActive(bool flag);

private:
    void setLevelRoot(std::size_t index, bool on);
    void moveCharacterTo(std::size_t spawnPoint);
};
