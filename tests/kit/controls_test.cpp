/*
 * Follows player input from device to camera: key, mouse, gamepad and pointer events wait for a
 * frame, the controls turn them into held actions, moves and looks for each source, and
 * PlayerInput merges the sources for its readers. The tests feed one stage, step frames and read a
 * later one. Timing is part of what they check: a value given straight to PlayerInput shows after
 * one frame, while keys and gamepad input that pass through DesktopControls need two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/engine.h"
#include "platform/shooter_kit.h"

using namespace engine;
using kit::Action;
using kit::InputSource;
using kit::PlayerInput;

namespace {

// Tests declare one before they create anything, because GameObject::create and
// PlayerInput::current are static and take no engine.
struct ControlsWorld {
    Engine engine;
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    PlayerInput& input() { return PlayerInput::current(); }
};

struct Edges {
    bool held, pressed, released;
    bool operator==(const Edges&) const = default;
};
Edges edges(const PlayerInput& in, Action a) { return {in.held(a), in.pressed(a), in.released(a)}; }
// GoogleTest finds this operator and prints both sides with it, so a mismatch shows all three
// flags at once.
std::ostream& operator<<(std::ostream& os, const Edges& e) {
    return os << "held " << e.held << " pressed " << e.pressed << " released " << e.released;
}

TEST(PlayerInputEdges, PressAndReleaseHoldForOneFrameEachAndATapBetweenFramesStillShows) {
    ControlsWorld w;
    PlayerInput& in = w.input();
    // Called once, not once a frame: the source goes on holding until it says otherwise, so held
    // outlasts pressed below.
    in.setHeld(InputSource::Script, Action::Fire, true);
    w.frames();
    EXPECT_EQ(edges(in, Action::Fire), (Edges{true, true, false}));
    w.frames();
    EXPECT_EQ(edges(in, Action::Fire), (Edges{true, false, false}));
    in.setHeld(InputSource::Script, Action::Fire, false);
    w.frames();
    EXPECT_EQ(edges(in, Action::Fire), (Edges{false, false, true}));
    w.frames();
    EXPECT_EQ(edges(in, Action::Fire), (Edges{false, false, false}));

    // Both calls fall between two frames, so no frame ever sees Jump held. The input layer has to
    // remember the press itself to report it.
    in.setHeld(InputSource::Script, Action::Jump, true);
    in.setHeld(InputSource::Script, Action::Jump, false);
    w.frames();
    EXPECT_EQ(edges(in, Action::Jump), (Edges{false, true, true}));
    w.frames();
    EXPECT_EQ(edges(in, Action::Jump), (Edges{false, false, false}));
}

TEST(PlayerInputEdges, SourcesMergeAndALiftedSourceDropsOnlyItsOwn) {
    ControlsWorld w;
    PlayerInput& in = w.input();
    in.setHeld(InputSource::Touch, Action::Fire, true);
    in.setHeld(InputSource::KeyboardMouse, Action::Fire, true);
    in.setMove(InputSource::Touch, {1, 0});
    in.setMove(InputSource::Controller, {0, 1});
    in.addLook(InputSource::Touch, {2, 0});
    in.addLook(InputSource::Script, {3, 1});
    w.frames();
    // (1, 0) and (0, 1) add up to (1, 1), of length 1.414, which is scaled back to 0.707 on each
    // axis.
    EXPECT_NEAR(glm::length(in.move()), 1, 1e-6f);  // the sum, kept to length 1
    EXPECT_NEAR(in.move().x, std::sqrt(0.5f), 1e-6f);
    // Looks are added without a limit on length: (2, 0) + (3, 1).
    EXPECT_EQ(in.look(), Vector2(5, 1));
    EXPECT_EQ(in.look(InputSource::Touch), Vector2(2, 0));

    in.release(InputSource::Touch);
    w.frames();
    EXPECT_EQ(edges(in, Action::Fire), (Edges{true, false, false}));  // the mouse still holds it
    // The controller's move was set once, two frames ago, and still counts. A move lasts until its
    // source changes it, unlike a look.
    EXPECT_EQ(in.move(), Vector2(0, 1));
    EXPECT_EQ(in.look(), Vector2(0, 0));  // look is used up by its frame
    in.release(InputSource::KeyboardMouse);
    w.frames();
    EXPECT_EQ(edges(in, Action::Fire), (Edges{false, false, true}));
}

TEST(PlayerInputEdges, ActionNamesReadBack) {
    // Count has to stay the last action for this loop to reach the others, whose values run up
    // from 0.
    for (int a = 0; a < static_cast<int>(Action::Count); ++a) {
        Action back;
        ASSERT_TRUE(kit::actionFromName(kit::actionName(static_cast<Action>(a)), back));
        EXPECT_EQ(static_cast<int>(back), a);
    }
    Action unused;
    EXPECT_FALSE(kit::actionFromName("Fire", unused));  // names are exact
}

TEST(StickDeadZone, Table) {
    struct Case {
        Vector2 stick;
        float deadZone;
        Vector2 expected;
    };
    // The length is capped at 1 and becomes (length - zone) / (1 - zone), with the direction kept.
    // So 0.6 gives 0.4 / 0.8 = 0.5, and (3, 4), of length 5, gives (0.6, 0.8). The zone is round:
    // (0.1, 0.1) has length 0.141 and counts as inside. A NaN gives a still stick, so it cannot
    // spread into the move.
    const Case cases[] = {
        {{0, 0}, 0.2f, {0, 0}},
        {{0.1f, 0.1f}, 0.2f, {0, 0}},          // inside the zone
        {{0, 0.2f}, 0.2f, {0, 0}},             // on its edge
        {{0, 0.6f}, 0.2f, {0, 0.5f}},          // the rest of the travel stretched back to 0..1
        {{-1, 0}, 0.2f, {-1, 0}},
        {{3, 4}, 0.2f, {0.6f, 0.8f}},          // beyond full deflection: clamped to length 1
        {{0.5f, 0}, 0, {0.5f, 0}},
        {{NAN, 1}, 0.2f, {0, 0}},
    };
    for (const Case& c : cases) {
        Vector2 got = kit::applyDeadZone(c.stick, c.deadZone);
        EXPECT_NEAR(got.x, c.expected.x, 1e-5f) << c.stick.x << "," << c.stick.y << " zone " << c.deadZone;
        EXPECT_NEAR(got.y, c.expected.y, 1e-5f) << c.stick.x << "," << c.stick.y << " zone " << c.deadZone;
    }
}

TEST(CameraLook, SensitivityAndInvertPerSourceTable) {
    struct Case {
        const char* name;
        InputSource source;
        float sensitivity;
        bool invertY;
        Vector2 look;
        float yaw, pitch;
    };
    // Yaw is read back as an angle from 0 to 360, so -30 appears as 330, while pitch keeps its
    // sign and stops at 80. The script row sets sensitivity 3 and inversion and expects neither to
    // apply.
    const Case cases[] = {
        {"touch as given", InputSource::Touch, 1, false, {10, 5}, 10, 5},
        {"touch doubled", InputSource::Touch, 2, false, {10, 5}, 20, 10},
        {"mouse inverted", InputSource::KeyboardMouse, 1, true, {-30, 5}, 330, -5},
        {"stick halved", InputSource::Controller, 0.5f, false, {40, 20}, 20, 10},
        {"pitch clamped", InputSource::Touch, 1, false, {0, 200}, 0, 80},
        {"script exact", InputSource::Script, 3, true, {15, 5}, 15, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsWorld w;
        GameObject* player = GameObject::create("Player");
        GameObject* camera = GameObject::create("MainCamera", &player->transform());
        auto* control = camera->addComponent<kit::CameraControl>();
        control->playerObject = player;
        control->touchSensitivity = control->mouseSensitivity = control->controllerSensitivity = c.sensitivity;
        control->invertY = c.invertY;
        // Lets the new control start before the look arrives, since a look lasts for one frame
        // only.
        w.frames();
        w.input().addLook(c.source, c.look);
        w.frames();
        EXPECT_NEAR(player->transform().eulerAngles().y, c.yaw, 1e-3f);
        EXPECT_NEAR(control->pitch, c.pitch, 1e-4f);
        // Pitch up tilts the camera's forward up, and yaw stays on the player.
        EXPECT_NEAR(camera->transform().forward().y, std::sin(c.pitch * math::kDeg2Rad), 1e-4f);
        EXPECT_NEAR(camera->transform().localEulerAngles().y, 0, 1e-3f);
    }
}

TEST(CameraLook, TheMainCameraFollowsControlsSwitchedOnAndOffAndDestroyed) {
    ControlsWorld w;
    // Asking before a camera exists matters: a remembered "none" must not hide the camera added
    // next.
    EXPECT_EQ(kit::CameraControl::main(), nullptr);
    GameObject* first = GameObject::create("First");
    auto* a = first->addComponent<kit::CameraControl>();
    EXPECT_EQ(kit::CameraControl::main(), a) << "a camera switched on after a search that found none";
    GameObject* second = GameObject::create("Second");
    auto* b = second->addComponent<kit::CameraControl>();
    EXPECT_EQ(kit::CameraControl::main(), a) << "the first in scene order stays the main one";
    a->setEnabled(false);
    EXPECT_EQ(kit::CameraControl::main(), b);
    // Scene order decides, not the order of switching on, so the first camera takes over again
    // from the second.
    a->setEnabled(true);
    EXPECT_EQ(kit::CameraControl::main(), a);
    first->setActive(false);
    EXPECT_EQ(kit::CameraControl::main(), b);
    // The first camera's object is still inactive, so with the second one gone there is nothing to
    // fall back on.
    engine::destroy(second);
    w.frames();
    EXPECT_EQ(kit::CameraControl::main(), nullptr);
}

TEST(EngineInput, MouseAndControllerAreQueuedUntilTheFrameSamplesThem) {
    ControlsWorld w;
    Input::moveMouse(100, 50);
    Input::moveMouse(110, 40);
    Input::scrollMouse(1);
    Input::setGamepadConnected(true);
    Input::setGamepadAxis(GamepadAxis::LeftY, 0.7f);
    Input::setGamepadAxis(GamepadAxis::RightTrigger, 3);  // clamped to 0..1
    Input::pressGamepadButton(GamepadButton::South);
    // Until a frame runs, readers still see the old state, so all code within a frame sees the
    // same input.
    EXPECT_EQ(Input::mousePosition(), Vector2(0, 0));
    EXPECT_FALSE(Input::gamepadConnected());
    w.frames();
    EXPECT_EQ(Input::mousePosition(), Vector2(110, 40));
    // The delta is the whole way since the last frame, from (0, 0) to (110, 40), not the last step
    // of (10, -10).
    EXPECT_EQ(Input::mouseDelta(), Vector2(110, 40));
    EXPECT_EQ(Input::mouseScrollDelta(), 1);
    EXPECT_TRUE(Input::gamepadConnected());
    EXPECT_FLOAT_EQ(Input::gamepadAxis(GamepadAxis::LeftY), 0.7f);
    EXPECT_EQ(Input::gamepadAxis(GamepadAxis::RightTrigger), 1);
    EXPECT_TRUE(Input::getGamepadButton(GamepadButton::South));
    EXPECT_TRUE(Input::getGamepadButtonDown(GamepadButton::South));
    w.frames();
    EXPECT_EQ(Input::mouseDelta(), Vector2(0, 0));
    EXPECT_EQ(Input::mouseScrollDelta(), 0);
    EXPECT_FALSE(Input::getGamepadButtonDown(GamepadButton::South));
    // Unplugging stands in for the missing releases: the axes go to 0 and the South button, never
    // let go, still reports its up edge.
    Input::setGamepadConnected(false);
    w.frames();
    EXPECT_EQ(Input::gamepadAxis(GamepadAxis::LeftY), 0);
    EXPECT_FALSE(Input::getGamepadButton(GamepadButton::South));
    EXPECT_TRUE(Input::getGamepadButtonUp(GamepadButton::South));
}

TEST(DesktopBindings, KeysMouseAndControllerFeedTheInputLayer) {
    ControlsWorld w;
    GameObject* player = GameObject::create("Player");
    player->addComponent<kit::DesktopControls>();
    // This is the W key, reached by its distance from A, which needs the letter codes to follow
    // one another.
    Input::pressKey(KeyCode::A + ('w' - 'a'));
    Input::pressKey(KeyCode::LeftShift);
    Input::pressKey(KeyCode::Mouse0);
    Input::addMouseMotion(20, -10);
    w.frames(2);  // sampled in the first frame, fed during it, read in the second
    PlayerInput& in = w.input();
    EXPECT_EQ(in.move(), Vector2(0, 1));
    EXPECT_TRUE(in.held(Action::Sprint));
    EXPECT_TRUE(in.held(Action::Fire));
    // The motion (20, -10) is scaled by a tenth and its y is flipped, because screen y grows
    // downwards.
    EXPECT_EQ(in.look(InputSource::KeyboardMouse), Vector2(2, 1));  // mouse up looks up

    Input::releaseKey(KeyCode::A + ('w' - 'a'));
    Input::setGamepadConnected(true);
    Input::setGamepadAxis(GamepadAxis::LeftX, 0.1f);  // inside the dead zone
    Input::setGamepadAxis(GamepadAxis::RightTrigger, 0.9f);
    // The mouse button goes up in the same frame as the trigger goes down, so Fire passes from one
    // device to the other.
    Input::releaseKey(KeyCode::Mouse0);
    Input::pressKey(KeyCode::Tab);
    w.frames(2);
    EXPECT_EQ(in.move(), Vector2(0, 0));
    EXPECT_TRUE(in.held(Action::Fire));  // now from the trigger
    // pressed lasts a single frame, and the second of the two frames is the one that shows it. A
    // third would lose it.
    EXPECT_TRUE(in.pressed(Action::NextWeapon));

    // The trigger was the last thing holding Fire, and it falls to 0 with the connection.
    Input::setGamepadConnected(false);
    w.frames(2);
    EXPECT_FALSE(in.held(Action::Fire));
}

/// A 1920x1080 canvas with a move stick bottom left and a fire button bottom right.
class TouchControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* canvas = GameObject::create("Controls");
        canvas->addComponent<Canvas>();
        stickObject = control("moveStick", canvas, 100, 680, 300, 300);
        stick = stickObject->addComponent<kit::TouchStick>();
        stick->deadZone = 0.2f;
        // No action is set here, unlike on the crouch button, so the tests rely on Fire being what
        // a TouchButton starts with.
        fire = control("fireBtn", canvas, 1600, 780, 200, 200)->addComponent<kit::TouchButton>();
        crouch = control("crouchBtn", canvas, 1300, 780, 200, 200)->addComponent<kit::TouchButton>();
        crouch->action = "crouch";
        crouch->toggle = true;
        // Lets the controls start before a test puts a finger on them.
        w.frames();
    }
    /// A control at (x, y) from the top left, in pixels.
    GameObject* control(const std::string& name, GameObject* canvas, float x, float y, float width, float height) {
        GameObject* go = GameObject::create(name, &canvas->transform());
        auto* r = go->addComponent<RectTransform>();
        // Anchors and pivot sit at the parent's top left corner, where canvas y grows upwards, so
        // a distance down from the top becomes a negative y below.
        r->anchorMin = r->anchorMax = r->pivot = {0, 1};
        r->sizeDelta = {width, height};
        r->anchoredPosition = {x, -y};
        go->addComponent<Image>();
        return go;
    }
    PlayerInput& input() { return w.input(); }

    ControlsWorld w;
    GameObject* stickObject = nullptr;
    kit::TouchStick* stick = nullptr;
    kit::TouchButton* fire = nullptr;
    kit::TouchButton* crouch = nullptr;
    // Has to match the stick's rectangle in SetUp: 100 + 300 / 2 = 250 and 680 + 300 / 2 = 830.
    const Vector2 stickCentre{250, 830};
};

TEST_F(TouchControlsTest, AStickFingerAndAFireFingerAtOnce) {
    // 150 pixels is half the stick's size and counts as full deflection.
    UI::pointerDown(1, stickCentre.x, stickCentre.y - 150);  // pushed all the way up
    UI::pointerDown(2, 1700, 880);
    w.frames();
    EXPECT_NEAR(input().move().y, 1, 1e-5f);
    EXPECT_TRUE(input().held(Action::Fire));
    EXPECT_EQ(stick->capturedPointers(), 1);

    // The stick's finger slides off its rectangle and keeps steering: the stick captured it.
    UI::pointerMove(1, stickCentre.x + 400, stickCentre.y);
    UI::pointerDown(3, stickCentre.x, stickCentre.y);  // a second finger on the stick is ignored
    w.frames();
    EXPECT_NEAR(input().move().x, 1, 1e-5f);
    EXPECT_NEAR(input().move().y, 0, 1e-5f);
    // 20 of 150 pixels is a deflection of 0.13, below the dead zone of 0.2.
    UI::pointerMove(1, stickCentre.x + 20, stickCentre.y);  // back inside the dead zone
    w.frames();
    EXPECT_EQ(input().move(), Vector2(0, 0));

    UI::pointerUp(2, 1700, 880);
    w.frames();
    EXPECT_FALSE(input().held(Action::Fire));
    EXPECT_TRUE(input().released(Action::Fire));
    // The push to the left and the lift fall in the same frame, and the lift must win over the
    // last position.
    UI::pointerMove(1, stickCentre.x - 150, stickCentre.y);
    UI::pointerUp(1, stickCentre.x - 150, stickCentre.y);
    w.frames();
    EXPECT_EQ(input().move(), Vector2(0, 0));  // the lift lets go
    EXPECT_EQ(stick->capturedPointers(), 1);   // the ignored finger is still down on it
    UI::pointerLeave(3);
    // Leaving ends the capture at once, with no frame in between.
    EXPECT_EQ(stick->capturedPointers(), 0);
}

TEST_F(TouchControlsTest, LookPadDragTurnsByScreenHeightWhateverTheResolution) {
    // The pad is a sibling of the stick, on the same canvas, and covers the right half of the
    // screen down to 600 pixels.
    GameObject* pad = control("lookPad", &stickObject->transform().parent()->gameObject(), 960, 0, 960, 600);
    pad->addComponent<kit::TouchLookPad>();
    UI::pointerDown(4, 1200, 400);
    // Both axes are divided by the screen height, 1080: 108 pixels are 0.1 of it and give 18, 54
    // are 0.05 and give 9. A drag over the full height would turn by 180.
    UI::pointerMove(4, 1254, 292);  // 54 px right, 108 px up: a tenth of the height
    w.frames();
    Vector2 look = input().look(InputSource::Touch);
    EXPECT_NEAR(look.x, 9, 1e-4f);
    EXPECT_NEAR(look.y, 18, 1e-4f);
    UI::pointerUp(4, 1254, 292);

    UI::setScreenSize(960, 540);  // half the pixels: half the drag for the same turn
    // The pad shrinks with the screen, its left edge moving from 960 to 480, so x = 600 now hits
    // it. The drag of 54 pixels is again a tenth of the height.
    UI::pointerDown(5, 600, 200);
    UI::pointerMove(5, 600, 146);
    w.frames();
    EXPECT_NEAR(input().look(InputSource::Touch).y, 18, 1e-4f);
}

TEST_F(TouchControlsTest, ToggleButtonsFlipAndSwitchingTheControlsOffReleasesThem) {
    // A tap on the middle of the crouch button, which toggles, so the action stays held after the
    // finger has gone.
    UI::pointerDown(1, 1400, 880);
    UI::pointerUp(1, 1400, 880);
    w.frames();
    EXPECT_TRUE(input().held(Action::Crouch));
    UI::pointerDown(2, stickCentre.x, stickCentre.y + 140);
    UI::pointerDown(3, 1700, 880);
    w.frames();
    // 140 of 150 pixels is 0.933, and with the dead zone taken out (0.933 - 0.2) / 0.8 = 0.917.
    EXPECT_LT(input().move().y, -0.9f);
    EXPECT_TRUE(input().held(Action::Fire));

    // What the level setup does in a cut scene: every control object off.
    for (auto* go : {stickObject, &fire->gameObject(), &crouch->gameObject()}) go->setActive(false);
    w.frames();
    EXPECT_EQ(input().move(), Vector2(0, 0));
    EXPECT_FALSE(input().held(Action::Fire));
    // Crouch was held by the toggle alone, with no finger on it, so switching off has to clear
    // that state as well.
    EXPECT_FALSE(input().held(Action::Crouch));
    // Back on, a finger still down from before steers nothing until it is lifted.
    for (auto* go : {stickObject, &fire->gameObject(), &crouch->gameObject()}) go->setActive(true);
    // Finger 2 was never lifted, but the stick dropped its capture when it went off, so this move
    // belongs to no control.
    UI::pointerMove(2, stickCentre.x, stickCentre.y - 150);
    w.frames();
    EXPECT_EQ(input().move(), Vector2(0, 0));
}

}  // namespace
