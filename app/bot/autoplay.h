#pragma once
// The autoplay bot: plays the game as a person at the controls would, through the player's input
// layer and the UI's pointer presses, seeing only what is on the screen (characters in view or
// on the minimap, the HUD, the panels) and the navigation mesh it walks on.
// `gatebreak --headless --autoplay` runs it in fixed frames; the window runs the same bot
// before each of its frames, so a person can watch it play.

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "app/play_script.h"

namespace app {

/// What the bot prints for each level it finished.
struct LevelResult {
    int level = 0;
    bool complete = false;
    double seconds = 0;  ///< Game seconds from the objective's close: the countdown's time used.
    int kills = 0;       ///< Enemies it saw fall.
    int hp = 0;          ///< The player's hit points at the end.
    std::string why;     ///< For a failed level: what went wrong, when it is not the countdown.
};

/// "level N complete|failed in T s, K kills, hp H".
std::string resultLine(const LevelResult& result);

struct AutoplayOptions {
    /// One level from the menu (1..10), or none: every level from an empty store, in order.
    std::optional<int> level;
    /// Test only: the bot takes civilians for enemies, so a test can watch it refuse the level
    /// it shot a civilian in.
    bool shootCivilians = false;
    /// Test only: called once when each level goes live (the objective closed), so a fixture can
    /// change the world the bot then plays in.
    std::function<void()> onLevelLive;
};

/// The bot's brain between frames: reads the screen and feeds this frame's input.
class Autoplayer {
public:
    Autoplayer(AutoplayOptions options, std::function<void(const LevelResult&)> onLevel);
    ~Autoplayer();
    Autoplayer(const Autoplayer&) = delete;
    Autoplayer& operator=(const Autoplayer&) = delete;

    /// Call before each engine frame with the frame's real length.
    void beforeFrame(double realSeconds);
    /// Every level it was to play has ended, or one failed.
    bool finished() const;
    /// 0 when every level it played completed, 1 otherwise.
    int exitCode() const;

    class Brain;

private:
    std::unique_ptr<Brain> brain_;
};

/// Readies the open progress store for the run: emptied for every level, or with level N
/// unlocked (and nothing else changed) for one.
void prepareStore(const AutoplayOptions& options);

/// Plays headless until the bot is done (or the game quits); prints one line per level to `out`
/// as it ends. In the all-levels mode the store starts empty. Returns the bot's exit code.
int runAutoplay(const AutoplayOptions& autoplay, const PlayOptions& play, std::ostream& out, std::ostream& err);

}  // namespace app
