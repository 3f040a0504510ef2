/*
 * Polls the keyboard, mouse and gamepad in update() and writes them into the shared PlayerInput,
 * each device group under its own InputSource. ControlBindings codes become held actions,
 * one-frame weapon taps and a walk direction, while mouse and right stick become look deltas in
 * degrees. Trigger presses are found by comparing with the state stored at the end of the previous
 * feedController(), so that method has to run once per frame. Disabling the component releases
 * both sources.
 */
#include <cmath>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

namespace {

constexpr std::array<BindingSlot, 2> kKeySlots = {BindingSlot::Key, BindingSlot::SecondKey};
constexpr std::array<BindingSlot, 2> kPadSlots = {BindingSlot::Pad, BindingSlot::SecondPad};

// Either of the two bound keys is enough. An unbound slot is skipped before Input is asked about
// it.
bool keyHeld(const ControlBindings& bindings, Control control) {
    for (BindingSlot slot : kKeySlots)
        if (int code = bindings.get(control, slot); code != kUnbound && Input::getKey(code)) return true;
    return false;
}

bool keyWentDown(const ControlBindings& bindings, Control control) {
    for (BindingSlot slot : kKeySlots)
        if (int code = bindings.get(control, slot); code != kUnbound && Input::getKeyDown(code)) return true;
    return false;
}

// A code other than LeftTrigger reads the right trigger, so callers check for a trigger code
// first.
float axisOfTrigger(int padInput) {
    return Input::gamepadAxis(padInput == PadInput::LeftTrigger ? GamepadAxis::LeftTrigger : GamepadAxis::RightTrigger);
}

/// A one-frame press: down and up before the next frame, so it shows as pressed once.
void tap(PlayerInput& input, InputSource source, Action action) {
    input.setHeld(source, action, true);
    input.setHeld(source, action, false);
}

}  // namespace

void DesktopControls::feedKeyboardMouse(PlayerInput& input) {
    constexpr InputSource kSource = InputSource::KeyboardMouse;
    const ControlBindings& bindings = ControlBindings::current();
    auto axis = [&](Control plus, Control minus) {
        // Opposite keys held together cancel out: 1 - 1 = 0.
        return (keyHeld(bindings, plus) ? 1.0f : 0.0f) - (keyHeld(bindings, minus) ? 1.0f : 0.0f);
    };
    input.setMove(kSource, {axis(Control::Right, Control::Left), axis(Control::Forward, Control::Back)});

    for (int a = 0; a < static_cast<int>(Action::Count); ++a) {
        auto action = static_cast<Action>(a);
        // The weapon switches go through tap() instead, which leaves them up again, so a key kept
        // down counts as one press.
        if (action != Action::NextWeapon && action != Action::PreviousWeapon)
            input.setHeld(kSource, action, keyHeld(bindings, controlFor(action)));
    }

    // The keys that pick weapons during play move nothing behind the pause panel.
    if (Time::timeScale() <= 0) return lookFromMouse(input);
    // Only the sign of the wheel counts: several notches in one frame still make one tap.
    float wheel = Input::mouseScrollDelta();
    if (wheel > 0 || keyWentDown(bindings, Control::NextWeapon)) tap(input, kSource, Action::NextWeapon);
    if (wheel < 0 || keyWentDown(bindings, Control::PreviousWeapon)) tap(input, kSource, Action::PreviousWeapon);
    // The digit keys 1 to 5 choose weapons 0 to 4; n = 2 tests Alpha0 + 3.
    for (int n = 0; n < 5; ++n)
        if (Input::getKeyDown(KeyCode::Alpha0 + 1 + n)) input.chooseWeapon(kSource, n);

    lookFromMouse(input);
}

void DesktopControls::lookFromMouse(PlayerInput& input) {
    // The delta is already the whole movement of the frame, so it is not multiplied by frame time
    // as the stick's look is.
    Vector2 mouse = Input::mouseDelta();
    // Screen y grows downwards; moving the mouse up looks up.
    if (mouse != Vector2{0, 0})
        input.addLook(InputSource::KeyboardMouse, Vector2{mouse.x, -mouse.y} * kMouseDegreesPerPixel);
}

bool DesktopControls::padHeld(int padInput) const {
    if (padInput == PadInput::LeftTrigger || padInput == PadInput::RightTrigger)
        return axisOfTrigger(padInput) > kTriggerThreshold;
    return padInput != kUnbound && Input::getGamepadButton(padInput);
}

// A trigger has no button event, so its press is "past the threshold now, not so last frame". The
// subtraction gives index 0 for left and 1 for right, matching the order in which feedController()
// stores the pair.
bool DesktopControls::padWentDown(int padInput) const {
    if (padInput == PadInput::LeftTrigger || padInput == PadInput::RightTrigger)
        return padHeld(padInput) && !triggerWasHeld_[static_cast<std::size_t>(padInput - PadInput::LeftTrigger)];
    return padInput != kUnbound && Input::getGamepadButtonDown(padInput);
}

void DesktopControls::feedController(PlayerInput& input) {
    constexpr InputSource kSource = InputSource::Controller;
    if (!Input::gamepadConnected()) {
        // Released once, on the frame the pad is found gone, so that a button held at that moment
        // does not stay held.
        if (controllerFed_) input.release(kSource);
        controllerFed_ = false;
        triggerWasHeld_ = {};
        return;
    }
    controllerFed_ = true;
    const ControlBindings& bindings = ControlBindings::current();
    auto held = [&](Control control) {
        for (BindingSlot slot : kPadSlots)
            if (padHeld(bindings.get(control, slot))) return true;
        return false;
    };
    auto wentDown = [&](Control control) {
        for (BindingSlot slot : kPadSlots)
            if (padWentDown(bindings.get(control, slot))) return true;
        return false;
    };

    Vector2 walk = applyDeadZone({Input::gamepadAxis(GamepadAxis::LeftX), Input::gamepadAxis(GamepadAxis::LeftY)},
                                 moveDeadZone);
    // Walk directions bound to buttons add to the stick's, held to full deflection.
    walk += Vector2{(held(Control::Right) ? 1.0f : 0.0f) - (held(Control::Left) ? 1.0f : 0.0f),
                    (held(Control::Forward) ? 1.0f : 0.0f) - (held(Control::Back) ? 1.0f : 0.0f)};
    input.setMove(kSource, walk);
    Vector2 look = applyDeadZone({Input::gamepadAxis(GamepadAxis::RightX), Input::gamepadAxis(GamepadAxis::RightY)},
                                 lookDeadZone);
    // A stick gives a turning rate, hence the frame time; the unscaled one keeps the turn speed
    // the same in slow motion.
    if (look != Vector2{0, 0}) input.addLook(kSource, look * kStickDegreesPerSecond * Time::unscaledDeltaTime());

    for (int a = 0; a < static_cast<int>(Action::Count); ++a) {
        auto action = static_cast<Action>(a);
        if (action != Action::NextWeapon && action != Action::PreviousWeapon)
            input.setHeld(kSource, action, held(controlFor(action)));
    }
    // Unless paused: the d-pad works the pause panel then.
    if (Time::timeScale() > 0) {
        if (wentDown(Control::NextWeapon)) tap(input, kSource, Action::NextWeapon);
        if (wentDown(Control::PreviousWeapon)) tap(input, kSource, Action::PreviousWeapon);
    }
    // Stored last, because wentDown() needs the previous frame's state. It is stored while paused
    // too, so a trigger pulled during the pause is not a fresh press when play resumes.
    triggerWasHeld_ = {padHeld(PadInput::LeftTrigger), padHeld(PadInput::RightTrigger)};
}

// The pointer is wanted only in running play, and only if the screen's centre shows no UI or just
// the touch controls. Another UI object there leaves the pointer free to click it.
bool DesktopControls::wantsPointerCapture() {
    if (!CameraControl::main() || Camera::current() || Time::timeScale() <= 0) return false;
    Vector2 centre = UI::screenSize() * 0.5f;
    GameObject* hit = UI::raycast(centre);
    return !hit || hit->getComponentInParent<TouchControlsDisplay>();
}

void DesktopControls::update() {
    PlayerInput& input = PlayerInput::current();
    feedKeyboardMouse(input);
    feedController(input);
}

// No update() follows to lift what is held, so both sources are released here. With the trigger
// memory cleared, a trigger still pulled on re-enabling counts as a new press.
void DesktopControls::onDisable() {
    PlayerInput& input = PlayerInput::current();
    input.release(InputSource::KeyboardMouse);
    input.release(InputSource::Controller);
    controllerFed_ = false;
    triggerWasHeld_ = {};
}

ENGINE_TYPE(DesktopControls, Behaviour) {
    t.field("moveDeadZone", &DesktopControls::moveDeadZone).field("lookDeadZone", &DesktopControls::lookDeadZone);
}

}  // namespace kit
