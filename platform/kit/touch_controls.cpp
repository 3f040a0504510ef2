#include <algorithm>
#include <cmath>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

namespace {
struct TouchWanted {
    bool shown = true;
};
}  // namespace

bool TouchControlsDisplay::shown() { return perEngine<TouchWanted>().shown; }
void TouchControlsDisplay::show(bool shown) { perEngine<TouchWanted>().shown = shown; }

void TouchControlsDisplay::update() {
    if (auto* canvas = getComponent<Canvas>(); canvas && canvas->enabled() != shown()) canvas->setEnabled(shown());
}

void TouchStick::steer(Vector2 position) {
    Rect rect;
    Vector2 raw{0, 0};
    if (UI::screenRect(gameObject(), rect) && rect.width > 0 && rect.height > 0) {
        float reach = std::min(rect.width, rect.height) / 2;
        Vector2 offset = position - rect.center();
        raw = {offset.x / reach, -offset.y / reach};  // up the screen walks forward
    }
    value = applyDeadZone(raw, deadZone);
    PlayerInput::current().setMove(InputSource::Touch, value);
}

void TouchStick::onPointerDown(int pointerId, Vector2 position) {
    if (pointer_ != -1) return;
    pointer_ = pointerId;
    steer(position);
}

void TouchStick::onPointerMove(int pointerId, Vector2 position) {
    if (pointerId == pointer_) steer(position);
}

void TouchStick::onPointerUp(int pointerId, Vector2) {
    if (pointerId != pointer_) return;
    pointer_ = -1;
    value = {0, 0};
    PlayerInput::current().setMove(InputSource::Touch, value);
}

void TouchStick::onDisable() {
    PointerTarget::onDisable();
    if (pointer_ != -1) onPointerUp(pointer_, {0, 0});
}

void TouchLookPad::onPointerDown(int pointerId, Vector2 position) {
    if (pointer_ != -1) return;
    pointer_ = pointerId;
    last_ = position;
}

void TouchLookPad::onPointerMove(int pointerId, Vector2 position) {
    if (pointerId != pointer_) return;
    Vector2 drag = position - last_;
    last_ = position;
    float perPixel = kDegreesPerScreenHeight / UI::screenSize().y;
    if (drag != Vector2{0, 0}) PlayerInput::current().addLook(InputSource::Touch, Vector2{drag.x, -drag.y} * perPixel);
}

void TouchLookPad::onPointerUp(int pointerId, Vector2 position) {
    if (pointerId != pointer_) return;
    onPointerMove(pointerId, position);
    pointer_ = -1;
}

void TouchLookPad::onDisable() {
    PointerTarget::onDisable();
    pointer_ = -1;
}

void TouchButton::hold(bool on) {
    Action a;
    if (!actionFromName(action, a)) {
        Debug::logError("TouchButton " + gameObject().path() + ": no action named " + action);
        return;
    }
    holding = on;
    PlayerInput::current().setHeld(InputSource::Touch, a, on);
}

void TouchButton::onPointerDown(int pointerId, Vector2) {
    bool first = pointers_.empty();
    pointers_.push_back(pointerId);
    if (!first) return;
    hold(toggle ? !holding : true);
}

void TouchButton::onPointerUp(int pointerId, Vector2) {
    auto it = std::find(pointers_.begin(), pointers_.end(), pointerId);
    if (it == pointers_.end()) return;
    pointers_.erase(it);
    if (pointers_.empty() && !toggle) hold(false);
}

void TouchButton::onDisable() {
    PointerTarget::onDisable();
    pointers_.clear();
    if (holding) hold(false);
}

ENGINE_TYPE(TouchControlsDisplay, Behaviour) {}

ENGINE_TYPE(TouchStick, PointerTarget) {
    t.field("deadZone", &TouchStick::deadZone).field("value", &TouchStick::value);
}

ENGINE_TYPE(TouchLookPad, PointerTarget) {}

ENGINE_TYPE(TouchButton, PointerTarget) {
    t.field("action", &TouchButton::action).field("toggle", &TouchButton::toggle).field("holding", &TouchButton::holding);
}

}  // namespace kit
