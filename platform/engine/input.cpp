/*
 * Reads input state from the running engine and takes new input in from devices or scripts. The
 * two sides are kept apart: readers look at the runtime's current fields, while writers only add
 * to its pending mouse fields or its pad event queue, so a written value does not show in a reader
 * by this code alone. Values are checked on the way in, where non-finite numbers and unknown axes
 * or buttons are dropped or zeroed. Without a runtime, readers return zero, false or nothing and
 * writers do nothing.
 */
#include <algorithm>
#include <cmath>

#include "platform/engine/runtime.h"

namespace engine {

namespace {

detail::Runtime* rt() { return detail::runtime(); }

bool validAxis(int axis) { return axis >= 0 && axis < GamepadAxis::Count; }
bool validButton(int button) { return button >= 0 && button < GamepadButton::Count; }

// The range check must come first: it keeps a bad button number from indexing past the array.
bool padIn(const std::array<bool, GamepadButton::Count>& a, int button) {
    return validButton(button) && a[static_cast<std::size_t>(button)];
}

// A noisy or broken device must not push NaN or out-of-range values into the game.
float cleanAxis(int axis, float value) {
    // Clamping alone would not do, since NaN compares false with both limits and would pass
    // through.
    if (!std::isfinite(value)) return 0;
    // Triggers rest at 0 and sticks are centred on it: -0.2 becomes 0 on a trigger but stays -0.2
    // on a stick.
    bool trigger = axis == GamepadAxis::LeftTrigger || axis == GamepadAxis::RightTrigger;
    return std::clamp(value, trigger ? 0.0f : -1.0f, 1.0f);
}

struct KeyLabels {
    std::string (*labelOf)(int code) = nullptr;
};

void queuePad(detail::Runtime::PadEvent::Kind kind, int index, float value) {
    if (rt()) rt()->pendingPad.push_back({kind, index, value});
}

}  // namespace

Vector2 Input::mousePosition() { return rt() ? rt()->mousePosition : Vector2{0, 0}; }
Vector2 Input::mouseDelta() { return rt() ? rt()->mouseDelta : Vector2{0, 0}; }
float Input::mouseScrollDelta() { return rt() ? rt()->mouseScroll : 0.0f; }

void Input::moveMouse(float x, float y) {
    detail::Runtime* r = rt();
    if (!r || !std::isfinite(x) || !std::isfinite(y)) return;
    // Measured from the last queued position, so several moves before the next update add up: from
    // (10, 10), moves to (15, 10) and (18, 10) queue a motion of 5 + 3 = 8.
    Vector2 from = r->pendingMousePosition.value_or(r->mousePosition);
    r->pendingMouseMotion += Vector2{x, y} - from;
    r->pendingMousePosition = Vector2{x, y};
}

void Input::addMouseMotion(float dx, float dy) {
    // Leaves the pending position alone, so motion can be fed without a cursor position.
    if (rt() && std::isfinite(dx) && std::isfinite(dy)) rt()->pendingMouseMotion += Vector2{dx, dy};
}

void Input::scrollMouse(float notches) {
    if (rt() && std::isfinite(notches)) rt()->pendingScroll += notches;
}

bool Input::gamepadConnected() { return rt() && rt()->gamepadConnected; }

float Input::gamepadAxis(int axis) {
    return rt() && validAxis(axis) ? rt()->gamepadAxes[static_cast<std::size_t>(axis)] : 0.0f;
}

bool Input::getGamepadButton(int button) { return rt() && padIn(rt()->padHeld, button); }
bool Input::getGamepadButtonDown(int button) { return rt() && padIn(rt()->padDown, button); }
bool Input::getGamepadButtonUp(int button) { return rt() && padIn(rt()->padUp, button); }

void Input::setGamepadConnected(bool connected) {
    queuePad(detail::Runtime::PadEvent::Kind::Connected, 0, connected ? 1.0f : 0.0f);
}

void Input::setGamepadAxis(int axis, float value) {
    if (validAxis(axis)) queuePad(detail::Runtime::PadEvent::Kind::Axis, axis, cleanAxis(axis, value));
}

void Input::pressGamepadButton(int button) {
    if (validButton(button)) queuePad(detail::Runtime::PadEvent::Kind::Button, button, 1);
}

void Input::releaseGamepadButton(int button) {
    if (validButton(button)) queuePad(detail::Runtime::PadEvent::Kind::Button, button, 0);
}

std::vector<int> Input::keysDown() {
    std::vector<int> codes;
    if (!rt()) return codes;
    for (int code = 0; code < KeyCode::MaxCode; ++code)
        if (rt()->keyDown[static_cast<std::size_t>(code)]) codes.push_back(code);
    return codes;
}

std::vector<int> Input::gamepadButtonsDown() {
    std::vector<int> buttons;
    // No runtime check is needed here, as getGamepadButtonDown makes its own.
    for (int b = 0; b < GamepadButton::Count; ++b)
        if (getGamepadButtonDown(b)) buttons.push_back(b);
    return buttons;
}

std::string Input::keyLabel(int code) {
    // The per-engine slot is only reached when a runtime exists; a null function, as at the start,
    // means no labels.
    auto* labelOf = rt() ? perEngine<KeyLabels>().labelOf : nullptr;
    return labelOf ? labelOf(code) : std::string{};
}

void Input::setKeyLabels(std::string (*labelOf)(int code)) {
    if (rt()) perEngine<KeyLabels>().labelOf = labelOf;
}

}  // namespace engine
