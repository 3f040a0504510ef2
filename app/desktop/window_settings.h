#pragma once
// The player's window settings (engine::Display's requests) applied to the SDL window, and the
// frame pacing they ask for: a frame-rate cap of its own, with or without vsync; and whether the
// mouse stands in for a finger, which the window's events follow.

#include <SDL.h>

namespace app {

class WindowSettings {
public:
    /// Takes what the game asked of the window since the last call and applies it: fullscreen,
    /// the window size (while windowed), vsync and the frame cap. A measuring run (--stats)
    /// keeps its vsync off and its frames uncapped. `vsync` is the window's state, kept up to date.
    void apply(SDL_Window* window, bool measuring, bool& vsync);
    /// Seconds a frame should take at least: the player's cap, else `uncappedFloor` without vsync
    /// (so the loop does not spin), else 0.
    double frameSeconds(bool vsync, double uncappedFloor) const;
    /// The last mouse-as-touch the game asked for (off until it asks).
    bool mouseAsTouch() const { return mouseAsTouch_; }

private:
    int frameCap_ = 0;
    bool mouseAsTouch_ = false;
};

}  // namespace app
