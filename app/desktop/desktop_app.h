#pragma once
// The game in a desktop window: SDL2 window, input and audio device, OpenGL renderer, ImGui.

#include <filesystem>

#include "app/bot/autoplay.h"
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
    /// Show the on-screen touch controls from the start; without it they show once a finger
    /// touches the screen.
#ifdef __EMSCRIPTEN__
    bool touch = true;  // the page is made for phones: their controls show from the start
#else
    bool touch = false;
#endif
    /// The bot plays, before each frame, so a person can watch it; its lines go to standard output.
    std::optional<AutoplayOptions> autoplay;
};

/// Runs the game until the window closes, the game quits or `quitAfter` has passed; each way
/// the game's quit callbacks run. Returns 0 then, and 1 when there is no display, the window,
/// the renderer or the first scene cannot start, or the screenshot cannot be written.
///
/// Input: keys, mouse and one game controller (hot-plugged) go to the engine's Input; the left
/// mouse button and each finger are UI pointers, and a left press on a UI target stays the UI's
/// (it is not Mouse0 too). While playing the pointer is captured (as play starts or resumes, or
/// by a click into the game): the mouse looks and its buttons fire and aim. Escape or the
/// controller's Start frees it (and pauses), and so do menus, panels and cut scenes. Losing the
/// window's focus or going to the background pauses and silences the game. With the player's
/// "Mouse as touch" setting the left button and its motion are one finger on the touch controls
/// instead. The screen saver is held off while a level is being played and let in otherwise (on
/// the page: a screen wake lock); the page's safe-area insets keep the touch controls clear of a
/// notch, where a desktop window's safe area is all of it. F1 shows the developer overlay.
/// Engine events are traced to standard output as the headless runner traces them.
int runDesktop(const DesktopOptions& options);

}  // namespace app
