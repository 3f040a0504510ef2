#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine.h"

namespace engine {

namespace {

// Per engine, so each run (and each test) starts from the window as it was opened.
struct DisplayState {
    DisplayRequest waiting;
    float resolutionScale = 1;
    Rect safeArea;  ///< Empty: the whole screen.
};

DisplayState& state() { return perEngine<DisplayState>(); }

template <class T>
void merge(std::optional<T>& into, const std::optional<T>& from) {
    if (from) into = from;
}

}  // namespace

void Display::request(const DisplayRequest& request) {
    DisplayState& s = state();
    merge(s.waiting.fullscreen, request.fullscreen);
    if (request.windowWidth && request.windowHeight && *request.windowWidth >= 1 && *request.windowHeight >= 1 &&
        *request.windowWidth <= 16384 && *request.windowHeight <= 16384) {
        s.waiting.windowWidth = request.windowWidth;
        s.waiting.windowHeight = request.windowHeight;
    }
    if (request.frameCap) s.waiting.frameCap = std::clamp(*request.frameCap, 0, 1000);
    merge(s.waiting.vsync, request.vsync);
    merge(s.waiting.mouseAsTouch, request.mouseAsTouch);
    if (request.resolutionScale && std::isfinite(*request.resolutionScale)) {
        s.resolutionScale = std::clamp(*request.resolutionScale, 0.25f, 1.0f);
        s.waiting.resolutionScale = s.resolutionScale;
    }
}

DisplayRequest Display::take() { return std::exchange(state().waiting, DisplayRequest{}); }

float Display::resolutionScale() { return state().resolutionScale; }

void Display::setSafeArea(const Rect& area) {
    const bool usable = std::isfinite(area.x) && std::isfinite(area.y) && std::isfinite(area.width) &&
                        std::isfinite(area.height) && area.width > 0 && area.height > 0;
    state().safeArea = usable ? area : Rect{};
}

Rect Display::safeArea() {
    const Vector2 screen = UI::screenSize();
    const Rect& area = state().safeArea;
    // Held to the screen as it is now: a rotation or a resize may come before the platform's next word.
    const float left = std::max(area.x, 0.0f), top = std::max(area.y, 0.0f);
    const float right = std::min(area.x + area.width, screen.x), bottom = std::min(area.y + area.height, screen.y);
    if (area.width <= 0 || right <= left || bottom <= top) return {0, 0, screen.x, screen.y};
    return {left, top, right - left, bottom - top};
}

}  // namespace engine
