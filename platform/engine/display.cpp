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
    if (request.resolutionScale && std::isfinite(*request.resolutionScale)) {
        s.resolutionScale = std::clamp(*request.resolutionScale, 0.25f, 1.0f);
        s.waiting.resolutionScale = s.resolutionScale;
    }
}

DisplayRequest Display::take() { return std::exchange(state().waiting, DisplayRequest{}); }

float Display::resolutionScale() { return state().resolutionScale; }

}  // namespace engine
