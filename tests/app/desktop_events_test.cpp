/*
 * Hand-made SDL events go into app::SdlEvents, and the checks read what comes out: the Request
 * returned to the app, the engine's input state, the player's actions and whether the pointer is
 * captured. DesktopInput holds the engine and the translator; PlayWindow adds a player, a camera
 * and a pause panel, so that play counts as running. Some answers are there as soon as an event is
 * handled, while others need frame(). The engine's state is read through statics, so one fixture
 * lives at a time.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include "app/desktop/sdl_events.h"
#include "platform/engine.h"
#include "platform/shooter_kit.h"

namespace {

namespace K = engine::KeyCode;
using Request = app::SdlEvents::Request;

// The translation runs without a window: SDL events are plain structs, and ImGui only needs a
// context to say it wants nothing.
struct DesktopInput {
    // Members are built before this body runs, so the translator exists before the ImGui context
    // does, and the context must be here before the first event is handled. The destructor's body
    // likewise drops the context before the translator and the engine go.
    DesktopInput() {
        ImGui::CreateContext();
        events.setDrawable(1280, 720, 1.0f);
    }
    ~DesktopInput() { ImGui::DestroyContext(); }

    // Zeroing the event leaves the scancode at SDL_SCANCODE_UNKNOWN, so the translator has only
    // the key's symbol to go by.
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
    Request mouse(Uint32 type, Uint8 button, int x = 640, int y = 360) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        return events.handle(e);
    }
    // SDL gives finger positions as fractions of the window: 0.7 and 0.5 mean pixel (896, 360)
    // here. The fixed finger id ties later calls to the same finger.
    Request finger(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = 7;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return events.handle(e);
    }
    // The engine steps first, so that afterFrame() sees the scene as this frame left it.
    void frame() {
        engine.frame(1.0 / 60);
        events.afterFrame();
    }

    // Declared before the translator, so it is built first and destroyed last.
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

// A key released while another window has the focus may send no event here, so the loss itself has
// to release whatever is held. The real key-up that comes later must then add no second release,
// which the last check reads from getKeyUp.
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

/// A player's view (a camera control with the desktop bindings) on a 1280x720 screen, and a
/// pause panel over it that a button opens.
struct PlayWindow : DesktopInput {
    // The base constructor has already built the engine, which the objects created here need. The
    // panel starts inactive, because an active one over the view would keep the first frame from
    // capturing the pointer.
    PlayWindow() {
        engine::UI::setScreenSize(1280, 720);
        engine::GameObject* player = engine::GameObject::create("Player");
        player->addComponent<kit::DesktopControls>();
        engine::GameObject::create("MainCamera", &player->transform())->addComponent<kit::CameraControl>();
        engine::GameObject* canvas = engine::GameObject::create("Canvas");
        canvas->addComponent<engine::Canvas>();
        panel = engine::GameObject::create("pausePanel", &canvas->transform());
        panel->addComponent<engine::Image>();
        panel->setActive(false);
    }
    engine::GameObject* panel = nullptr;
};

TEST(SdlEvents, PlayCapturesThePointerSoAClickFiresAndEscapeOrAPanelFreesIt) {
    PlayWindow d;
    d.frame();
    EXPECT_TRUE(d.events.captured()) << "play that starts takes the pointer";
    d.mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    // Two frames pass before an action is read, which allows it to lag the button by one frame.
    d.frame();
    d.frame();
    EXPECT_TRUE(kit::PlayerInput::current().held(kit::Action::Fire)) << "a captured click fires";
    d.mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    d.mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    d.frame();
    d.frame();
    EXPECT_FALSE(kit::PlayerInput::current().held(kit::Action::Fire));
    EXPECT_TRUE(kit::PlayerInput::current().held(kit::Action::Aim)) << "and the right button aims";
    d.mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);

    // Escape acts inside handle(), so no frame is needed to see it. The frame run afterwards
    // checks the other half: capture is taken when play starts or resumes, not again on each frame
    // that play goes on.
    d.key(SDL_KEYDOWN, SDLK_ESCAPE);
    EXPECT_FALSE(d.events.captured()) << "Escape frees the pointer at once";
    d.key(SDL_KEYUP, SDLK_ESCAPE);
    d.frame();
    EXPECT_FALSE(d.events.captured()) << "and play still running does not take it back";
    // A click into the game takes it again, and that click does not fire.
    d.mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    EXPECT_TRUE(d.events.captured());
    d.mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    d.frame();
    d.frame();
    EXPECT_FALSE(kit::PlayerInput::current().pressed(kit::Action::Fire));

    // A panel over the view (pause, a level's end) frees it; closing the panel takes it back.
    d.panel->setActive(true);
    d.frame();
    EXPECT_FALSE(d.events.captured());
    d.mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    EXPECT_FALSE(d.events.captured()) << "a click on the panel is the UI's";
    d.mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    d.panel->setActive(false);
    d.frame();
    EXPECT_TRUE(d.events.captured());
    // No panel is open here, so the zero time scale alone must free the pointer.
    engine::Time::setTimeScale(0);
    d.frame();
    EXPECT_FALSE(d.events.captured()) << "paused play leaves the pointer free";
}

TEST(SdlEvents, LosingTheFocusFreesThePointerAndTellsTheEngine) {
    PlayWindow d;
    d.frame();
    ASSERT_TRUE(d.events.captured());
    d.window(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_FALSE(d.events.captured());
    EXPECT_FALSE(engine::Application::isFocused());
    d.window(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_TRUE(engine::Application::isFocused());
    SDL_Event e{};
    e.type = SDL_APP_DIDENTERBACKGROUND;
    d.events.handle(e);
    EXPECT_FALSE(engine::Application::isFocused());
}

TEST(SdlEvents, TouchControlsShowOnceAFingerTouches) {
    PlayWindow d;
    kit::TouchControlsDisplay::show(false);  // as the desktop starts without --touch
    engine::GameObject* controls = engine::GameObject::create("playerControls");
    auto* canvas = controls->addComponent<engine::Canvas>();
    controls->addComponent<kit::TouchControlsDisplay>();
    engine::GameObject::create("lookPad", &controls->transform())->addComponent<kit::TouchLookPad>();
    d.frame();
    EXPECT_FALSE(canvas->enabled());
    EXPECT_EQ(engine::UI::raycast({640, 360}), nullptr) << "hidden, the look pad takes no click at the crosshair";
    EXPECT_TRUE(d.events.captured());
    d.finger(SDL_FINGERDOWN, 0.7f, 0.5f);
    d.frame();
    EXPECT_TRUE(canvas->enabled());
    EXPECT_TRUE(kit::DesktopControls::wantsPointerCapture()) << "the touch controls are no panel";
}

TEST(SdlEvents, MouseAsTouchIsOneFingerOnTheTouchControlsAndNeverTheMouse) {
    PlayWindow d;
    kit::TouchControlsDisplay::show(false);
    engine::GameObject* controls = engine::GameObject::create("playerControls");
    // Without scaling, canvas units are screen pixels, so the sizes below can be compared with
    // mouse positions directly.
    controls->addComponent<engine::Canvas>()->scaleWithScreenSize = false;
    controls->addComponent<kit::TouchControlsDisplay>();
    engine::GameObject* stickObject = engine::GameObject::create("moveStick", &controls->transform());
    auto* rect = stickObject->addComponent<engine::RectTransform>();
    rect->anchorMin = rect->anchorMax = rect->pivot = {0, 0};
    rect->sizeDelta = {200, 200};  // the bottom-left 200x200 pixels of the 1280x720 screen
    stickObject->addComponent<engine::Image>();
    auto* stick = stickObject->addComponent<kit::TouchStick>();
    d.frame();
    ASSERT_TRUE(d.events.captured());

    d.events.setMouseAsTouch(true);
    d.frame();
    EXPECT_TRUE(kit::TouchControlsDisplay::shown());
    EXPECT_FALSE(d.events.captured()) << "a mouse that is a finger is never captured";
    // The non-zero xrel would turn the view if the event still counted as mouse movement, which
    // gives the zero look() below its meaning.
    auto motion = [&](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = 40;
        d.events.handle(e);
    };
    // SDL counts y from the top and the UI from the bottom: 720 - 600 = 120 puts this point inside
    // the 200x200 stick, so only the missing button press keeps the stick untouched.
    motion(100, 600);
    d.frame();
    EXPECT_EQ(stick->capturedPointers(), 0) << "no finger hovers";
    EXPECT_EQ(kit::PlayerInput::current().look(), engine::Vector2(0, 0)) << "nor looks";

    // 720 - 620 = 100 is the middle of the stick and 720 - 520 = 200 its top edge, so the drag
    // covers 100 pixels upwards and move().y reaches 1.
    d.mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 620);  // the stick's centre
    motion(100, 520);                                         // pushed all the way up
    d.mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 520);
    d.frame();
    d.frame();
    EXPECT_EQ(stick->capturedPointers(), 1);
    EXPECT_NEAR(kit::PlayerInput::current().move().y, 1, 1e-5f) << "the button and its motion steer the stick";
    EXPECT_FALSE(engine::Input::getKey(engine::KeyCode::Mouse0)) << "the mouse fires nothing";
    EXPECT_FALSE(kit::PlayerInput::current().held(kit::Action::Aim)) << "and its other buttons have no touch";
    d.mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 100, 520);
    d.mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 520);
    d.frame();
    EXPECT_EQ(stick->capturedPointers(), 0);
    EXPECT_EQ(kit::PlayerInput::current().move(), engine::Vector2(0, 0));

    // Off again, the mouse is a mouse: the controls hide as they were, and a click into play captures.
    d.mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 620);
    // The left button is still down here. The switch has to lift its finger at once, without a
    // frame, and the button-up that arrives later belongs to no finger.
    d.events.setMouseAsTouch(false);
    EXPECT_EQ(stick->capturedPointers(), 0) << "the finger it held is lifted";
    EXPECT_FALSE(kit::TouchControlsDisplay::shown());
    d.frame();
    d.mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 620);
    d.mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 640, 360);
    EXPECT_TRUE(d.events.captured());
}

TEST(SdlEvents, TheScreenStaysAwakeWhileALevelIsPlayedAndNotInMenusOrPauses) {
    {
        // The block ends this engine and its ImGui context before PlayWindow makes its own. With
        // no player in the scene, nothing is being played.
        DesktopInput menu;
        menu.frame();
        EXPECT_FALSE(menu.events.screenAwake()) << "a menu lets the screen saver in";
    }

    PlayWindow d;
    d.frame();
    EXPECT_TRUE(d.events.screenAwake());
    engine::Time::setTimeScale(0);
    d.frame();
    EXPECT_FALSE(d.events.screenAwake()) << "paused";
    engine::Time::setTimeScale(1);
    d.frame();
    EXPECT_TRUE(d.events.screenAwake());
}

}  // namespace
