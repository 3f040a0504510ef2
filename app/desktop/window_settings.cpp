/*
 * Carries the game's pending display requests over to the SDL window and works out the shortest
 * time a frame may take. apply stores the frame cap and the mouse-as-touch choice, which
 * frameSeconds and mouseAsTouch then report.
 */
#include "app/desktop/window_settings.h"

#include <iostream>

#include "platform/engine.h"

namespace app {

void WindowSettings::apply(SDL_Window* window, bool measuring, bool& vsync) {
    const engine::DisplayRequest request = engine::Display::take();
    if (request.fullscreen) {
        // The desktop fullscreen flag contains the plain fullscreen bit, so this test holds for
        // either kind.
        const bool now = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (now != *request.fullscreen &&
            SDL_SetWindowFullscreen(window, *request.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
            std::cerr << "gatebreak: the window cannot change to " << (*request.fullscreen ? "fullscreen" : "windowed")
                      << ": " << SDL_GetError() << '\n';
    }
    // The flags are read again after the switch above, so one request can leave fullscreen and set
    // a size.
    if (request.windowWidth && request.windowHeight && !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w != *request.windowWidth || h != *request.windowHeight) {
            SDL_SetWindowSize(window, *request.windowWidth, *request.windowHeight);
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    if (request.mouseAsTouch) mouseAsTouch_ = *request.mouseAsTouch;
    if (measuring) return;
    if (request.frameCap) frameCap_ = *request.frameCap;
    // SDL returns 0 on success, so vsync ends up true if switching it off fails.
    if (request.vsync && *request.vsync != vsync) {
        // Adaptive vsync where the driver has it, as the window opened.
        if (*request.vsync) vsync = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
        else vsync = SDL_GL_SetSwapInterval(0) != 0;
    }
}

// The cap wins even with vsync on: 50 gives 0.02 seconds. A cap of 0 means none.
double WindowSettings::frameSeconds(bool vsync, double uncappedFloor) const {
    if (frameCap_ > 0) return 1.0 / frameCap_;
    return vsync ? 0 : uncappedFloor;
}

}  // namespace app
