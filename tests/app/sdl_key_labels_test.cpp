/*
 * Checks how SDL keys and engine key codes map to each other when the keyboard layout is not US.
 * Codes that go by position must survive a round trip through their scancode, and the labels shown
 * for them come from the active layout, which exists only while SDL video is running.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include "app/desktop/sdl_input_map.h"
#include "platform/engine.h"

namespace {

TEST(SdlKeyPosition, PunctuationGoesByWhereTheKeySitsAndEveryPositionalCodeFindsItsKey) {
    const struct {
        SDL_Scancode at;
        SDL_Keycode layout;  // what the keyboard's layout calls the key
        int engine;
    } cases[] = {
        {SDL_SCANCODE_SEMICOLON, SDLK_m, ';'},  // AZERTY's M sits where a US keyboard has ';'
        {SDL_SCANCODE_M, SDLK_COMMA, 'm'},      // and its ',' where the US M is
        {SDL_SCANCODE_LEFTBRACKET, SDLK_CARET, '['}, {SDL_SCANCODE_SLASH, SDLK_EXCLAIM, '/'},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, '\''}, {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, '`'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scancode " << c.at);
        EXPECT_EQ(app::keyCodeForSdlKeyAt(c.at, c.layout), c.engine);
    }
    // Tries every code below MaxCode. A negative scancode means the code has no fixed position,
    // and SDLK_UNKNOWN proves that position alone is enough to get the code back.
    for (int code = 0; code < engine::KeyCode::MaxCode; ++code) {
        int scancode = app::scancodeOfPositionalKey(code);
        if (scancode < 0) continue;
        SCOPED_TRACE(code);
        EXPECT_EQ(app::keyCodeForSdlKeyAt(scancode, SDLK_UNKNOWN), code)
            << "the key found is the one that gives the code";
    }
    EXPECT_EQ(app::scancodeOfPositionalKey(engine::KeyCode::LeftShift), -1);
    EXPECT_EQ(app::scancodeOfPositionalKey(engine::KeyCode::Space), -1);
}

TEST(SdlKeyPosition, TheLayoutNamesOnlyTheKeysThatGoByPosition) {
    // Must come before video is started below, as it tests the empty answer given without a
    // layout.
    EXPECT_EQ(app::layoutKeyLabel('q'), "") << "no video, no layout: the game's US names stand";
    // SDL's dummy video driver has the US layout.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_EQ(app::layoutKeyLabel('q'), "Q");
    EXPECT_EQ(app::layoutKeyLabel(';'), ";");
    EXPECT_EQ(app::layoutKeyLabel(engine::KeyCode::LeftShift), "");
    EXPECT_EQ(app::layoutKeyLabel(engine::KeyCode::Mouse0), "");
    // Balances the init above, so video does not stay on for later tests.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
