/*
 * Turns SDL's key, button and axis codes into the engine's through range arithmetic, switches and
 * one small character table, and keeps no state. A key event enters at keyCodeForSdlKeyAt, which
 * goes by the key's place and hands what it does not know to keyCodeForSdlKey, which goes by the
 * layout's keycode. scancodeOfPositionalKey undoes the first of these steps, and layoutKeyLabel
 * builds on it to ask SDL what is printed on a key. The code lookups answer -1 where there is no
 * counterpart, and the callers have to test for it before using the result.
 */
#include "app/desktop/sdl_input_map.h"

#include <algorithm>
#include <utility>

#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>
#include <SDL_keycode.h>

#include "platform/engine.h"

namespace app {

int keyCodeForSdlKey(std::int32_t sdlKey) {
    namespace K = engine::KeyCode;
    // SDL gives printable keys their ASCII code (letters lower case), as the engine does.
    if (sdlKey >= SDLK_SPACE && sdlKey <= SDLK_z && !(sdlKey >= 'A' && sdlKey <= 'Z')) return sdlKey;
    // SDL numbers F1 to F12 in one run, as the engine does from 282: F5 gives 282 + 4 = 286.
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return 282 + (sdlKey - SDLK_F1);
    // Keypad 1 to 9 are consecutive on both sides, so keypad 5 gives 257 + 4 = 261.
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return 257 + (sdlKey - SDLK_KP_1);
    switch (sdlKey) {
    case SDLK_BACKSPACE: return K::Backspace;
    case SDLK_TAB: return K::Tab;
    case SDLK_RETURN: return K::Return;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return K::Escape;
    case SDLK_DELETE: return K::Delete;
    // SDL puts keypad 0 after keypad 9, the engine just before keypad 1, so the range above cannot
    // cover it.
    case SDLK_KP_0: return 256;
    case SDLK_KP_ENTER: return 271;
    case SDLK_UP: return K::UpArrow;
    case SDLK_DOWN: return K::DownArrow;
    case SDLK_RIGHT: return K::RightArrow;
    case SDLK_LEFT: return K::LeftArrow;
    case SDLK_INSERT: return 277;
    case SDLK_HOME: return 278;
    case SDLK_END: return 279;
    case SDLK_PAGEUP: return 280;
    case SDLK_PAGEDOWN: return 281;
    case SDLK_RSHIFT: return K::RightShift;
    case SDLK_LSHIFT: return K::LeftShift;
    case SDLK_RCTRL: return K::RightControl;
    case SDLK_LCTRL: return K::LeftControl;
    case SDLK_RALT: return 307;
    case SDLK_LALT: return 308;
    case SDLK_MENU:
    case SDLK_APPLICATION: return K::Menu;
    // Upper-case letter codes end here too, as the printable range above leaves them out.
    default: return -1;
    }
}

namespace {

/// The keys of the main block besides letters and digits, with the character a US keyboard
/// prints on each. The grave key opens the console before the game sees it.
constexpr std::pair<int, char> kPunctuation[] = {
    {SDL_SCANCODE_MINUS, '-'},        {SDL_SCANCODE_EQUALS, '='},     {SDL_SCANCODE_LEFTBRACKET, '['},
    {SDL_SCANCODE_RIGHTBRACKET, ']'}, {SDL_SCANCODE_BACKSLASH, '\\'}, {SDL_SCANCODE_SEMICOLON, ';'},
    {SDL_SCANCODE_APOSTROPHE, '\''},  {SDL_SCANCODE_COMMA, ','},      {SDL_SCANCODE_PERIOD, '.'},
    {SDL_SCANCODE_SLASH, '/'},
};

}  // namespace

// The place is tried first, so the order matters: on AZERTY the key right of Tab arrives with
// keycode 'a' but SDL_SCANCODE_Q, and must give 'q'.
int keyCodeForSdlKeyAt(int scancode, std::int32_t sdlKey) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'a' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    // SDL's scancodes run 1 to 9 and then 0, while ASCII has '0' before '1', so zero needs a line
    // of its own.
    if (scancode == SDL_SCANCODE_0) return '0';
    for (auto [at, character] : kPunctuation)
        if (scancode == at) return character;
    // Space, arrows, function keys, modifiers and the keypad come through here.
    return keyCodeForSdlKey(sdlKey);
}

// Has to stay the exact inverse of the positional part of keyCodeForSdlKeyAt; both read
// kPunctuation, so a key added there works both ways. For 'c' the result is SDL_SCANCODE_A + 2.
int scancodeOfPositionalKey(int code) {
    if (code >= 'a' && code <= 'z') return SDL_SCANCODE_A + (code - 'a');
    if (code >= '1' && code <= '9') return SDL_SCANCODE_1 + (code - '1');
    if (code == '0') return SDL_SCANCODE_0;
    for (auto [at, character] : kPunctuation)
        if (code == character) return at;
    return -1;
}

std::string layoutKeyLabel(int code) {
    int scancode = scancodeOfPositionalKey(code);
    if (scancode < 0) return {};
    // SDL may reuse the buffer behind the name on its next call, so the text is copied into a
    // string at once.
    const char* name = SDL_GetKeyName(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)));
    return name ? std::string(name) : std::string{};
}

int gamepadButtonForSdlButton(int sdlButton) {
    namespace B = engine::GamepadButton;
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A: return B::South;
    case SDL_CONTROLLER_BUTTON_B: return B::East;
    case SDL_CONTROLLER_BUTTON_X: return B::West;
    case SDL_CONTROLLER_BUTTON_Y: return B::North;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return B::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return B::RightShoulder;
    case SDL_CONTROLLER_BUTTON_BACK: return B::Back;
    case SDL_CONTROLLER_BUTTON_START: return B::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return B::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return B::RightStick;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return B::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return B::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return B::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return B::DpadRight;
    default: return -1;
    }
}

int gamepadAxisForSdlAxis(int sdlAxis) {
    namespace A = engine::GamepadAxis;
    switch (sdlAxis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return A::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return A::LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return A::RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY: return A::RightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return A::LeftTrigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return A::RightTrigger;
    default: return -1;
    }
}

// Clamps first and flips the sign afterwards, so both steps stay within -1..1. A left stick pushed
// fully up reads -32768, is clamped to -1 and comes out as 1.
float gamepadAxisValue(int sdlAxis, int raw) {
    // 32767 is full travel both ways, so -32768 does not overshoot -1.
    float value = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
    switch (sdlAxis) {
    case SDL_CONTROLLER_AXIS_LEFTY:
    case SDL_CONTROLLER_AXIS_RIGHTY: return -value;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return std::max(value, 0.0f);
    default: return value;
    }
}

}  // namespace app
