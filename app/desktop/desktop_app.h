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
    /// With a file: after `quitAfter` real seconds, write the last frame there (PNG for a .png
    /// name, else binary PPM) and quit.
    std::filesystem::path screenshot;
    double quitAfter = -1;         ///< Real seconds until the window closes itself; below 0: never.
    /// Measure the renderer: no vsync and no frame cap, and at the end one line on standard
    /// error with the frames per second and the draw calls and triangles of an average frame.
    bool stats = false;
};

/// Runs the game until the window closes, the game quits or `quitAfter` has passed; each way
/// the game's quit callbacks run. Returns 0 then, and 1 when there is no display, the window,
/// the renderer or the first scene cannot start, or the screenshot cannot be written.
///
/// Input: keys, mouse and one game controller (hot-plugged) go to the engine's Input; the left
/// mouse button and each finger are UI pointers, and a left press on a UI target stays the UI's
/// (it is not Mouse0 too). The cursor is free for the UI: holding the right button, or the look
/// lock (L; Escape also frees it), captures it to turn the view. F1 shows the developer overlay.
/// Engine events are traced to standard output as the headless runner traces them.
int runDesktop(const DesktopOptions& options);

}  // namespace app
