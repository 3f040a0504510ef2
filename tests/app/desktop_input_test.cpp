/*
 * Tables of SDL values go through the app's mapping functions and are compared with the engine's
 * key codes, gamepad buttons, axes and axis values. The functions are called on their own, with no
 * engine, window or device. Where a function returns a code, -1 means that the SDL input has no
 * engine counterpart.
 */
#include <gtest/gtest.h>

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include "app/desktop/sdl_input_map.h"
#include "platform/engine.h"

namespace {

namespace K = engine::KeyCode;

// The function keys run on from F1 at 282, so F12 is 282 + 11 = 293. Two SDL keys may share one
// engine code: SDLK_AC_BACK, the back key, gives Escape just as the Escape key does.
TEST(SdlInputMap, KeysBecomeTheEngineCodesTheGameReads) {
    const struct {
        SDL_Keycode sdl;
        int engine;
    } cases[] = {
        {SDLK_a, K::A},           {SDLK_z, K::Z},           {SDLK_w, 'w'},
        {SDLK_1, K::Alpha0 + 1},  {SDLK_SPACE, K::Space},   {SDLK_TAB, K::Tab},
        {SDLK_RETURN, K::Return}, {SDLK_BACKSPACE, K::Backspace}, {SDLK_DELETE, K::Delete},
        {SDLK_ESCAPE, K::Escape}, {SDLK_AC_BACK, K::Escape},
        {SDLK_UP, K::UpArrow},    {SDLK_DOWN, K::DownArrow}, {SDLK_RIGHT, K::RightArrow}, {SDLK_LEFT, K::LeftArrow},
        {SDLK_RSHIFT, K::RightShift}, {SDLK_LSHIFT, K::LeftShift},
        {SDLK_RCTRL, K::RightControl}, {SDLK_LCTRL, K::LeftControl},
        {SDLK_MENU, K::Menu},     {SDLK_APPLICATION, K::Menu},
        {SDLK_F1, 282},           {SDLK_F12, 293},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "SDL key " << c.sdl);
        EXPECT_EQ(app::keyCodeForSdlKey(c.sdl), c.engine);
    }
}

TEST(SdlInputMap, KeysWithoutAnEngineCodeAreDropped) {
    // Upper-case letters never come from SDL; taking them would alias no key the game knows.
    for (SDL_Keycode key : std::initializer_list<SDL_Keycode>{SDLK_UNKNOWN, SDL_Keycode('A'), SDLK_CAPSLOCK, SDLK_PRINTSCREEN, SDLK_AUDIOPLAY, SDLK_LGUI}) {
        SCOPED_TRACE(key);
        int code = app::keyCodeForSdlKey(key);
        EXPECT_EQ(code, -1);
    }
    // SDL sets bit 30 (0x40000000) in the codes of keys that have no character, and the sweep's
    // bound lies just past that bit. It samples every 4097th value, about 262,000 of them, and
    // accepts only -1 or a code from 1 to MaxCode - 1.
    for (SDL_Keycode key = 0; key < 0x40000200; key += 0x1001) {
        int code = app::keyCodeForSdlKey(key);
        EXPECT_TRUE(code == -1 || (code > 0 && code < K::MaxCode)) << key << " -> " << code;
    }
}

// Letters and digits follow the scancode, so the walking keys keep their place under the hand on
// any layout. The layout's symbol loses even when it is a letter itself: scancode 0 with SDLK_a
// still gives '0'.
TEST(SdlInputMap, LettersAndDigitsGoByWhereTheKeySits) {
    struct Case {
        SDL_Scancode at;
        SDL_Keycode layout;  // what the keyboard's layout calls the key
        int engine;
    };
    const Case cases[] = {
        {SDL_SCANCODE_W, SDLK_z, 'w'},  // AZERTY: the key a QWERTY player walks with
        {SDL_SCANCODE_A, SDLK_q, 'a'},
        {SDL_SCANCODE_Q, SDLK_a, 'q'},
        {SDL_SCANCODE_S, SDLK_o, 's'},  // Dvorak
        {SDL_SCANCODE_Z, SDLK_z, 'z'},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, '1'},
        {SDL_SCANCODE_0, SDLK_a, '0'},
        {SDL_SCANCODE_9, SDLK_9, '9'},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, engine::KeyCode::Escape},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, ' '},
        {SDL_SCANCODE_F12, SDLK_F12, 293},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, engine::KeyCode::LeftShift},
        {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scancode " << c.at);
        EXPECT_EQ(app::keyCodeForSdlKeyAt(c.at, c.layout), c.engine);
    }
}

// SDL names the bottom face button A, hence South. The guide and touchpad buttons have no engine
// counterpart, and SDL's own invalid value must come back as -1 too.
TEST(SdlInputMap, ControllerButtonsGoByPosition) {
    namespace B = engine::GamepadButton;
    const int expected[][2] = {
        {SDL_CONTROLLER_BUTTON_A, B::South},           {SDL_CONTROLLER_BUTTON_B, B::East},
        {SDL_CONTROLLER_BUTTON_X, B::West},            {SDL_CONTROLLER_BUTTON_Y, B::North},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, B::LeftShoulder}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, B::RightShoulder},
        {SDL_CONTROLLER_BUTTON_BACK, B::Back},         {SDL_CONTROLLER_BUTTON_START, B::Start},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, B::LeftStick}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, B::RightStick},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, B::DpadUp},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, B::DpadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, B::DpadLeft}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, B::DpadRight},
        {SDL_CONTROLLER_BUTTON_GUIDE, -1},             {SDL_CONTROLLER_BUTTON_TOUCHPAD, -1},
        {SDL_CONTROLLER_BUTTON_INVALID, -1},
    };
    for (const auto& [sdl, engineButton] : expected) EXPECT_EQ(app::gamepadButtonForSdlButton(sdl), engineButton) << sdl;
}

// SDL's stick y grows downwards and the engine's upwards, so both y axes change sign: raw -32767
// reads 1. Dividing -32768 by 32767 would give about -1.00003, which EXPECT_FLOAT_EQ rejects, so
// the result has to be held at -1. A trigger has no negative side, so -5 reads 0.
TEST(SdlInputMap, AxesReadAsThePlayerPushes) {
    namespace A = engine::GamepadAxis;
    const struct {
        int axis, raw;
        int engineAxis;
        float value;
    } cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, A::LeftX, 1},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, A::LeftX, -1},  // one step past full travel, still -1
        {SDL_CONTROLLER_AXIS_LEFTY, -32767, A::LeftY, 1},   // pushed away from the player: up
        {SDL_CONTROLLER_AXIS_RIGHTY, 32767, A::RightY, -1},
        {SDL_CONTROLLER_AXIS_RIGHTX, 0, A::RightX, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, A::LeftTrigger, 1},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -5, A::RightTrigger, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " raw " << c.raw);
        EXPECT_EQ(app::gamepadAxisForSdlAxis(c.axis), c.engineAxis);
        EXPECT_FLOAT_EQ(app::gamepadAxisValue(c.axis, c.raw), c.value);
    }
    EXPECT_EQ(app::gamepadAxisForSdlAxis(SDL_CONTROLLER_AXIS_INVALID), -1);
}

}  // namespace
