#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include "app/desktop/sdl_events.h"
#include "platform/engine.h"

namespace {

namespace K = engine::KeyCode;
using Request = app::SdlEvents::Request;

// The translation runs without a window: SDL events are plain structs, and ImGui only needs a
// context to say it wants nothing.
struct DesktopInput {
    DesktopInput() {
        ImGui::CreateContext();
        events.setDrawable(1280, 720, 1.0f);
    }
    ~DesktopInput() { ImGui::DestroyContext(); }

    Request key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat;
        return events.handle(e);
    }
    Request window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return events.handle(e);
    }
    void frame() { engine.frame(1.0 / 60); }

    engine::Engine engine;
    app::SdlEvents events;
};

TEST(SdlEvents, KeysReachTheGameOnceAndTheAppKeepsItsOwn) {
    DesktopInput d;
    EXPECT_EQ(d.key(SDL_KEYDOWN, SDLK_w), Request::None);
    EXPECT_EQ(d.key(SDL_KEYDOWN, SDLK_w, 1), Request::None);  // auto-repeat is no new press
    d.frame();
    EXPECT_TRUE(engine::Input::getKey('w'));
    EXPECT_TRUE(engine::Input::getKeyDown('w'));
    d.key(SDL_KEYUP, SDLK_w);
    d.frame();
    EXPECT_FALSE(engine::Input::getKey('w'));
    EXPECT_TRUE(engine::Input::getKeyUp('w'));

    // F1 is the overlay's, not the game's; a resize is the app's to measure.
    EXPECT_EQ(d.key(SDL_KEYDOWN, SDLK_F1), Request::ToggleOverlay);
    EXPECT_EQ(d.window(SDL_WINDOWEVENT_SIZE_CHANGED), Request::Resize);
    d.frame();
    EXPECT_FALSE(engine::Input::getKey(282));  // F1's engine code
}

TEST(SdlEvents, LosingTheFocusLetsGoOfEveryHeldKeyAndNeverReleasesAnUnpressedOne) {
    DesktopInput d;
    d.key(SDL_KEYDOWN, SDLK_a);
    d.key(SDL_KEYDOWN, SDLK_SPACE);
    d.frame();
    ASSERT_TRUE(engine::Input::getKey(K::A));
    d.window(SDL_WINDOWEVENT_FOCUS_LOST);
    d.frame();
    EXPECT_FALSE(engine::Input::getKey(K::A));
    EXPECT_FALSE(engine::Input::getKey(K::Space));
    // The key's up arrives after the focus came back: the game saw its release already.
    d.key(SDL_KEYUP, SDLK_a);
    d.frame();
    EXPECT_FALSE(engine::Input::getKeyUp(K::A));
}

}  // namespace
