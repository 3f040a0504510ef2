#pragma once
// The game in a desktop window: SDL2 window, input and audio device, OpenGL renderer, ImGui.

#include <filesystem>

#include "app/play_script.h"

namespace app {

struct DesktopOptions {
    PlayOptions play;              ///< Data root, progress store, seed, clock.
    int width = 1280, height = 720;
    bool fullscreen = false;
    int startScene = 3;            ///< Build index to open first: the boot scene.
    /// With a file: after `quitAfter` real seconds, write the last frame there (binary PPM) and quit.
    std::filesystem::path screenshot;
    double quitAfter = -1;         ///< Real seconds until the window closes itself; below 0: never.
};

/// Runs the game until the window closes or the game quits. Returns the process exit code.
int runDesktop(const DesktopOptions& options);

}  // namespace app
