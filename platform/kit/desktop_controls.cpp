#include <cmath>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

namespace {

bool anyKey(std::initializer_list<int> codes) {
    for (int code : codes)
        if (Input::getKey(code)) return true;
    return false;
}

bool letter(char c) { return Input::getKey(KeyCode::A + (c - 'a')); }

/// A one-frame press: down and up before the next frame, so it shows as pressed once.
void tap(PlayerInput& input, InputSource source, Action action) {
    input.setHeld(source, action, true);
    input.setHeld(source, action, false);
}

}  // namespace

void DesktopControls::feedKeyboardMouse(PlayerInput& input) {
    constexpr InputSource kSource = InputSource::KeyboardMouse;
    float x = (letter('d') || Input::getKey(KeyCode::RightArrow) ? 1.0f : 0.0f) -
              (letter('a') || Input::getKey(KeyCode::LeftArrow) ? 1.0f : 0.0f);
    float y = (letter('w') || Input::getKey(KeyCode::UpArrow) ? 1.0f : 0.0f) -
              (letter('s') || Input::getKey(KeyCode::DownArrow) ? 1.0f : 0.0f);
    input.setMove(kSource, {x, y});

    input.setHeld(kSource, Action::Sprint, anyKey({KeyCode::LeftShift, KeyCode::RightShift}));
    input.setHeld(kSource, Action::Crouch, letter('c') || Input::getKey(KeyCode::LeftControl));
    input.setHeld(kSource, Action::Jump, Input::getKey(KeyCode::Space));
    input.setHeld(kSource, Action::LeanLeft, letter('q'));
    input.setHeld(kSource, Action::LeanRight, letter('e'));
    input.setHeld(kSource, Action::Reload, letter('r'));
    input.setHeld(kSource, Action::Use, letter('f'));
    input.setHeld(kSource, Action::Fire, Input::getMouseButton(0));
    input.setHeld(kSource, Action::Aim, Input::getMouseButton(1));

    // The keys that pick weapons during play move nothing behind the pause panel.
    if (Time::timeScale() <= 0) return lookFromMouse(input);
    float wheel = Input::mouseScrollDelta();
    if (wheel > 0 || Input::getKeyDown(KeyCode::Tab)) tap(input, kSource, Action::NextWeapon);
    if (wheel < 0) tap(input, kSource, Action::PreviousWeapon);
    for (int n = 0; n < 5; ++n)
        if (Input::getKeyDown(KeyCode::Alpha0 + 1 + n)) input.chooseWeapon(kSource, n);

    lookFromMouse(input);
}

void DesktopControls::lookFromMouse(PlayerInput& input) {
    Vector2 mouse = Input::mouseDelta();
    // Screen y grows downwards; moving the mouse up looks up.
    if (mouse != Vector2{0, 0})
        input.addLook(InputSource::KeyboardMouse, Vector2{mouse.x, -mouse.y} * kMouseDegreesPerPixel);
}

void DesktopControls::feedController(PlayerInput& input) {
    constexpr InputSource kSource = InputSource::Controller;
    if (!Input::gamepadConnected()) {
        if (controllerFed_) input.release(kSource);
        controllerFed_ = false;
        return;
    }
    controllerFed_ = true;
    Vector2 walk = applyDeadZone({Input::gamepadAxis(GamepadAxis::LeftX), Input::gamepadAxis(GamepadAxis::LeftY)},
                                 moveDeadZone);
    input.setMove(kSource, walk);
    Vector2 look = applyDeadZone({Input::gamepadAxis(GamepadAxis::RightX), Input::gamepadAxis(GamepadAxis::RightY)},
                                 lookDeadZone);
    if (look != Vector2{0, 0}) input.addLook(kSource, look * kStickDegreesPerSecond * Time::unscaledDeltaTime());

    input.setHeld(kSource, Action::Fire, Input::gamepadAxis(GamepadAxis::RightTrigger) > kTriggerThreshold);
    input.setHeld(kSource, Action::Aim, Input::gamepadAxis(GamepadAxis::LeftTrigger) > kTriggerThreshold);
    input.setHeld(kSource, Action::Jump, Input::getGamepadButton(GamepadButton::South));
    input.setHeld(kSource, Action::Crouch, Input::getGamepadButton(GamepadButton::East));
    input.setHeld(kSource, Action::Reload, Input::getGamepadButton(GamepadButton::West));
    input.setHeld(kSource, Action::LeanLeft, Input::getGamepadButton(GamepadButton::LeftShoulder));
    input.setHeld(kSource, Action::LeanRight, Input::getGamepadButton(GamepadButton::RightShoulder));
    input.setHeld(kSource, Action::Sprint, Input::getGamepadButton(GamepadButton::LeftStick));
    input.setHeld(kSource, Action::Use, Input::getGamepadButton(GamepadButton::RightStick));
    if (Time::timeScale() <= 0) return;  // the d-pad works the pause panel then
    if (Input::getGamepadButtonDown(GamepadButton::North) || Input::getGamepadButtonDown(GamepadButton::DpadRight))
        tap(input, kSource, Action::NextWeapon);
    if (Input::getGamepadButtonDown(GamepadButton::DpadLeft)) tap(input, kSource, Action::PreviousWeapon);
}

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

void DesktopControls::onDisable() {
    PlayerInput& input = PlayerInput::current();
    input.release(InputSource::KeyboardMouse);
    input.release(InputSource::Controller);
    controllerFed_ = false;
}

ENGINE_TYPE(DesktopControls, Behaviour) {
    t.field("moveDeadZone", &DesktopControls::moveDeadZone).field("lookDeadZone", &DesktopControls::lookDeadZone);
}

}  // namespace kit
