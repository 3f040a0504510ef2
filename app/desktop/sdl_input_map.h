#pragma once
// How SDL's keyboard and game-controller codes become the engine's. Plain integers in and out,
// so the tables are tested without a window; the desktop app feeds them SDL's event fields.

#include <cstdint>
#include <string>

namespace app {

/// The engine key code (engine::KeyCode) for an SDL keycode (SDL_Keycode), or -1 for a key the
/// game has no code for. Letters arrive lower case; the phone's Back key is Escape.
int keyCodeForSdlKey(std::int32_t sdlKey);

/// The engine key code for a key event, by where the key sits: the letter, digit and
/// punctuation keys of the main block read as on a US keyboard whatever the layout (so the
/// walking keys of an AZERTY or Dvorak keyboard are where a QWERTY player's are, and a binding
/// stays on its key); every other key goes by its keycode.
/// `scancode` is an SDL_Scancode, `sdlKey` the event's SDL_Keycode.
int keyCodeForSdlKeyAt(int scancode, std::int32_t sdlKey);

/// The SDL_Scancode of an engine key code that goes by where its key sits, or -1.
int scancodeOfPositionalKey(int code);

/// What the keyboard's layout prints on the key at an engine key code's place (SDL's name of
/// the key that layout puts there: "A" for 'q' on AZERTY), or empty for a key that goes by its
/// keycode anyway. The window gives it to the engine (Input::setKeyLabels).
std::string layoutKeyLabel(int code);

/// The engine game-controller button (engine::GamepadButton) for an SDL_GameControllerButton,
/// or -1 (the guide button, paddles, touchpad).
int gamepadButtonForSdlButton(int sdlButton);

/// The engine axis (engine::GamepadAxis) for an SDL_GameControllerAxis, or -1.
int gamepadAxisForSdlAxis(int sdlAxis);

/// An SDL axis reading (-32768..32767) in the engine's range: sticks -1..1 with y up, as the
/// player pushes them (SDL's y grows downwards), triggers 0..1.
float gamepadAxisValue(int sdlAxis, int raw);

}  // namespace app
