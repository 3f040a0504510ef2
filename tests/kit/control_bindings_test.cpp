/*
 * Checks the player's control bindings from the table to the running game: which codes a slot
 * accepts, how they are written and labelled, when two controls clash, and whether a rebound key
 * or button really drives its action. The table tests work on a ControlBindings of their own,
 * while those that play input change the current one and read the result through PlayerInput.
 * Those need frames between feeding and reading input. The last test covers how look input from
 * several sources is inverted and summed into the camera's pitch.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine.h"
#include "platform/shooter_kit.h"

using namespace engine;
using kit::Action;
using kit::BindingSlot;
using kit::Control;
using kit::ControlBindings;
using kit::InputSource;
using kit::PlayerInput;

namespace {

// The engine member is built before the constructor's body, which needs it in place to create the
// player object. DesktopControls is the component that turns raw keys and buttons into
// PlayerInput.
struct BindingsWorld {
    Engine engine;
    BindingsWorld() { GameObject::create("Player")->addComponent<kit::DesktopControls>(); }
    /// Sampled in the first frame, fed during it, read in the second.
    void frames(int n = 2) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    PlayerInput& input() { return PlayerInput::current(); }
};

TEST(ControlBindings, AReboundKeyOrButtonDrivesItsControlAndTheOldOneNoLonger) {
    struct Case {
        const char* name;
        Control control;
        BindingSlot slot;
        int code;                       ///< Bound to the control.
        int pressed;                    ///< The key (or, for a pad slot, the button) then held.
        Action action = Action::Count;  ///< Held by it; Count: a walk.
        Vector2 move{0, 0};
    };
    // Covers each kind of slot used for play: a first key, a mouse button in a key slot, a second
    // key and a controller button. Walks are checked by direction, with forward as (0, 1) and left
    // as (-1, 0).
    const Case cases[] = {
        {"jump on E", Control::Jump, BindingSlot::Key, 'e', 'e', Action::Jump},
        {"fire on the middle button", Control::Fire, BindingSlot::Key, KeyCode::Mouse2, KeyCode::Mouse2, Action::Fire},
        {"forward on I", Control::Forward, BindingSlot::Key, 'i', 'i', Action::Count, {0, 1}},
        {"left on a second key", Control::Left, BindingSlot::SecondKey, 'j', 'j', Action::Count, {-1, 0}},
        {"crouch on the controller's A", Control::Crouch, BindingSlot::Pad, GamepadButton::South, GamepadButton::South,
         Action::Crouch},
        {"back on the d-pad",
         Control::Back,
         BindingSlot::Pad,
         GamepadButton::DpadDown,
         GamepadButton::DpadDown,
         Action::Count,
         {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BindingsWorld w;
        // Read before the new code goes in, since set replaces it and the second half of the case
        // presses the old one.
        const int before = ControlBindings::current().get(c.control, c.slot);
        ASSERT_TRUE(ControlBindings::current().set(c.control, c.slot, c.code));
        const bool pad = kit::isPadSlot(c.slot);
        if (pad) {
            Input::setGamepadConnected(true);
            Input::pressGamepadButton(c.pressed);
        } else {
            Input::pressKey(c.pressed);
        }
        w.frames();
        if (c.action != Action::Count) {
            EXPECT_TRUE(w.input().held(c.action));
        }
        // Also checked for the actions, where it must stay (0, 0): a rebound jump must not walk.
        EXPECT_EQ(w.input().move(), c.move);
        // Released first, or the new binding would still hold the control while the old one is
        // tried.
        if (pad) Input::releaseGamepadButton(c.pressed);
        else Input::releaseKey(c.pressed);
        // What the slot held before drives the control no more.
        if (before == kit::kUnbound) continue;
        if (pad) Input::pressGamepadButton(before);
        else Input::pressKey(before);
        w.frames();
        if (c.action != Action::Count) {
            EXPECT_FALSE(w.input().held(c.action));
        }
        // For a walk this is the real check that the old input is dead, as there is no action to
        // ask about.
        EXPECT_EQ(w.input().move(), Vector2(0, 0));
    }
}

TEST(ControlBindings, ATriggerBoundToAWeaponSwitchSwitchesOncePerPull) {
    BindingsWorld w;
    ASSERT_TRUE(ControlBindings::current().set(Control::PreviousWeapon, BindingSlot::Pad, kit::PadInput::LeftTrigger));
    // The left trigger aims unless this is cleared, and one pull would then do both. Unbinding
    // goes through set like any other code and is accepted.
    ASSERT_TRUE(ControlBindings::current().set(Control::Aim, BindingSlot::Pad, kit::kUnbound));
    Input::setGamepadConnected(true);
    Input::setGamepadAxis(GamepadAxis::LeftTrigger, 0.9f);
    w.frames();
    EXPECT_TRUE(w.input().pressed(Action::PreviousWeapon));
    EXPECT_FALSE(w.input().held(Action::Aim)) << "the trigger no longer aims";
    // The trigger stays at 0.9, so held would still be true; pressed reports only the change from
    // released to pulled.
    w.frames();
    EXPECT_FALSE(w.input().pressed(Action::PreviousWeapon)) << "held, it switches no further";
    // The trigger has to be seen released for a while before a second pull counts as new.
    Input::setGamepadAxis(GamepadAxis::LeftTrigger, 0);
    w.frames();
    Input::setGamepadAxis(GamepadAxis::LeftTrigger, 1);
    w.frames();
    EXPECT_TRUE(w.input().pressed(Action::PreviousWeapon));
}

TEST(ControlBindings, TheGamesOwnKeysAndButtonsCannotBeBound) {
    ControlBindings b;
    // Letters are bound by their lower-case code, so 'A' is refused although 'a' is a key; 999
    // stands for a code that is no key. Of the digits, 1 and 5 are refused here while 6 is
    // accepted below.
    const int refusedKeys[] = {
        KeyCode::Escape, KeyCode::Backspace, KeyCode::Menu, 282 /* F1 */, 293 /* F12 */, '1', '5', '`', 'A', 999};
    for (int code : refusedKeys) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(b.set(Control::Jump, BindingSlot::Key, code));
    }
    EXPECT_FALSE(b.set(Control::Jump, BindingSlot::SecondPad, 'e')) << "a key is no controller input";
    EXPECT_FALSE(b.set(Control::Jump, BindingSlot::Pad, GamepadButton::Start));
    EXPECT_FALSE(b.set(Control::Jump, BindingSlot::Pad, GamepadButton::Back));
    // Checked after all thirteen refusals, so a set that wrote first and judged afterwards would
    // show up.
    EXPECT_EQ(b, ControlBindings::defaults()) << "a refused binding changes nothing";
    EXPECT_TRUE(b.set(Control::Jump, BindingSlot::Key, '6'));
    EXPECT_TRUE(b.set(Control::Jump, BindingSlot::Key, ';'));
    EXPECT_TRUE(b.set(Control::Jump, BindingSlot::Pad, kit::PadInput::RightTrigger));
}

TEST(ControlBindings, WordsAndNamesReadBackForEveryBindableKeyAndInput) {
    // Goes through the whole code range, so a newly bindable key without a word or a proper label
    // fails here. Code 101, for instance, must read back as 101 and not be labelled "Key 101".
    for (int code = 0; code < KeyCode::MaxCode; ++code) {
        if (!kit::bindableKey(code)) continue;
        SCOPED_TRACE(code);
        EXPECT_EQ(kit::keyFromWord(kit::keyWord(code)), code);
        EXPECT_NE(kit::keyLabel(code), "Key " + std::to_string(code));
    }
    for (int code = 0; code < kit::PadInput::Count; ++code) {
        if (kit::bindablePadInput(code)) {
            EXPECT_EQ(kit::padFromWord(kit::padWord(code)), code);
        }
    }
    // The word for an empty slot is valid and differs from -2, the answer to a word that names
    // nothing bindable. Words are case-sensitive, so "W" is refused, and "escape" and "start" are
    // refused like their codes.
    EXPECT_EQ(kit::keyFromWord("none"), kit::kUnbound);
    EXPECT_EQ(kit::keyFromWord("escape"), -2);
    EXPECT_EQ(kit::keyFromWord("W"), -2);
    EXPECT_EQ(kit::padFromWord("start"), -2);
    // Labels are for display and need not match codes or words: Mouse0 is shown as "Mouse 1",
    // counting from one. Start has a label further down although it cannot be bound.
    const std::pair<int, const char*> labels[] = {{'w', "W"},
                                                  {KeyCode::Space, "Space"},
                                                  {KeyCode::LeftShift, "Left Shift"},
                                                  {KeyCode::Mouse0, "Mouse 1"},
                                                  {KeyCode::LeftControl, "Left Ctrl"},
                                                  {kit::kUnbound, "None"}};
    for (auto [code, label] : labels) EXPECT_EQ(kit::keyLabel(code), label);
    EXPECT_EQ(kit::padLabel(GamepadButton::South), "A");
    EXPECT_EQ(kit::padLabel(GamepadButton::Start), "Start");
    EXPECT_EQ(kit::padLabel(kit::PadInput::RightTrigger), "RT");
}

// Key codes follow the US layout, so 'q' is the key in that position, which prints A on a French
// keyboard. Other codes get no name from it.
std::string frenchLabel(int code) { return code == 'q' ? "A" : std::string{}; }

TEST(ControlBindings, TheWindowNamesAKeyAsThePlayersLayoutPrintsIt) {
    Engine engine;
    EXPECT_EQ(kit::keyLabel('q'), "Q") << "headless: as a US keyboard names it";
    // Installed while the engine is running; labels are looked up at each call, so the same code
    // reads differently straight afterwards.
    Input::setKeyLabels(frenchLabel);
    EXPECT_EQ(kit::keyLabel('q'), "A");
    EXPECT_EQ(kit::keyLabel('w'), "W") << "a key the layout gives no name keeps its US one";
    EXPECT_EQ(kit::keyLabel(KeyCode::LeftShift), "Left Shift");
}

TEST(ControlBindings, AKeyOrButtonTwoControlsShareIsAConflictOnBothAndNoneByDefault) {
    ControlBindings b;
    for (std::size_t c = 0; c < kit::kControls; ++c)
        for (std::size_t s = 0; s < kit::kBindingSlots; ++s)
            EXPECT_FALSE(b.inConflict(static_cast<Control>(c), static_cast<BindingSlot>(s)));
    // set accepts a code that another control already has; a clash is only reported by inConflict,
    // never refused.
    ASSERT_TRUE(b.set(Control::Reload, BindingSlot::SecondKey, 'e'));            // lean right's key
    ASSERT_TRUE(b.set(Control::Use, BindingSlot::Pad, GamepadButton::South));    // jump's button
    ASSERT_TRUE(b.set(Control::Fire, BindingSlot::SecondKey, KeyCode::Mouse0));  // its own key again
    const struct {
        Control control;
        BindingSlot slot;
        bool conflict;
    } cases[] = {
        {Control::Reload, BindingSlot::SecondKey, true}, {Control::LeanRight, BindingSlot::Key, true},
        {Control::Reload, BindingSlot::Key, false},      {Control::Use, BindingSlot::Pad, true},
        {Control::Jump, BindingSlot::Pad, true},         {Control::Jump, BindingSlot::Key, false},
        {Control::Fire, BindingSlot::SecondKey, false},  {Control::Fire, BindingSlot::Key, false},
    };
    // The flag belongs to a slot, not to the whole control: Reload's second key clashes while its
    // first does not. Fire holding the same key in both slots is no clash, because no second
    // control is involved.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kit::controlName(c.control)) + " " + std::string(kit::slotName(c.slot)));
        EXPECT_EQ(b.inConflict(c.control, c.slot), c.conflict);
    }
}

TEST(CameraLook, EachSourceInvertsByItsOwnSettingAndInvertYFlipsThemAll) {
    struct Case {
        const char* name;
        std::vector<InputSource> sources;  ///< Each looks one degree up in the same frame.
        // A source's look is flipped by its own setting and flipped again by invertY, so the two
        // together cancel out. Settings of sources that did not look must have no effect.
        bool invertMouse, invertTouch, invertController, invertY;
        float pitch;
    };
    // Each pitch is the sum of one signed degree per source: mouse as it is and controller
    // inverted give 1 - 1 = 0, mouse and touch both inverted give -2. In the last case the mouse
    // is flipped twice to +1 and the script's look stays +1, making 2; were invertY applied to the
    // script, the sum would be 0.
    const Case cases[] = {
        {"mouse as it is", {InputSource::KeyboardMouse}, false, true, true, false, 1},
        {"mouse inverted", {InputSource::KeyboardMouse}, true, false, false, false, -1},
        {"touch inverted", {InputSource::Touch}, false, true, false, false, -1},
        {"controller inverted", {InputSource::Controller}, false, false, true, false, -1},
        {"the scene flips an inverted source back", {InputSource::Controller}, false, false, true, true, 1},
        {"the scene flips one left alone", {InputSource::Touch}, false, false, true, true, -1},
        {"mouse and controller, one inverted",
         {InputSource::KeyboardMouse, InputSource::Controller},
         false,
         false,
         true,
         false,
         0},
        {"mouse and touch, both inverted",
         {InputSource::KeyboardMouse, InputSource::Touch},
         true,
         true,
         false,
         false,
         -2},
        {"a script's look is never inverted",
         {InputSource::Script, InputSource::KeyboardMouse},
         true,
         true,
         true,
         true,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine and camera for each case, so no pitch is carried over from the one before.
        Engine engine;
        auto* control = GameObject::create("MainCamera")->addComponent<kit::CameraControl>();
        control->invertMouse = c.invertMouse;
        control->invertTouch = c.invertTouch;
        control->invertController = c.invertController;
        control->invertY = c.invertY;
        // One frame runs before any look is added, so the camera control is already in play when
        // the looks arrive; the next frame then applies them together.
        engine.frame(1.0 / 60);
        for (InputSource source : c.sources) PlayerInput::current().addLook(source, {0, 1});
        engine.frame(1.0 / 60);
        EXPECT_NEAR(control->pitch, c.pitch, 1e-4f);
    }
}

}  // namespace
