/*
 * Tests the Controls page of the settings in the real menu scene: stored bindings are loaded and
 * checked, changed through the page by keyboard, mouse and controller, and written back. The tests
 * press scene buttons by path and run a frame, then compare three views of a binding: the label on
 * the page, the bindings in use and the stored text. Storage goes to a test store that is opened
 * before each test and closed after it. Paths and labels must match the scene, so a renamed object
 * there breaks these tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/frontend_trace.h"
#include "frontend/controls_settings.h"
#include "platform/shooter_kit.h"

using namespace engine;
using namespace frontend_test;
using kit::BindingSlot;
using kit::Control;
using kit::ControlBindings;

namespace {

namespace fs = std::filesystem;

/// The menu scene as shipped, on a store file of its own, with the Controls page open.
class ControlsTest : public ::testing::Test {
protected:
    // The trace and engine members already exist at this point, but no scene is loaded yet, so a
    // test can fill the store first and then let openPage() read it.
    void SetUp() override { store = openTestStore("controls_store"); }
    void TearDown() override { closeTestStore(store); }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    // Takes the route a player takes, from the main menu through the settings panel, and checks
    // that the page has replaced the panel. The pointer to the controls component is set last, so
    // it is valid only after this has succeeded.
    void openPage() {
        std::string error;
        ASSERT_TRUE(engine.loadSceneNow(0, error)) << error;
        frames();
        press("/Canvas/mainMenuPanel/settings");
        press("/Settings/panel/controls");
        ASSERT_TRUE(object("/Settings/controls/page")->activeSelf());
        ASSERT_FALSE(object("/Settings/panel")->activeSelf());
        controls = object("/Settings/controls")->getComponent<ControlsSettings>();
    }
    // Returns a value, so it can use EXPECT but not ASSERT, which needs a void function. A missing
    // path is reported here by name.
    GameObject* object(const std::string& path) {
        GameObject* go = SceneManager::activeScene().findByPath(path);
        EXPECT_NE(go, nullptr) << path;
        return go;
    }
    // Goes through Button::press(), so a covered or inactive button fails the test and prints what
    // blocks it. The frame afterwards lets the page react before the caller looks.
    void press(const std::string& path) {
        GameObject* go = object(path);
        ASSERT_NE(go, nullptr);
        ASSERT_TRUE(go->getComponent<Button>()->press()) << path << ": " << go->getComponent<Button>()->pressBlocker();
        frames();
    }
    // Reads the label as the player sees it, such as "Right Shift", which differs from the word
    // kept in the store.
    std::string binding(const std::string& row, const std::string& slot) {
        return object("/Settings/controls/page/rows/" + row + "/" + slot + "/Label")->getComponent<Text>()->text;
    }
    std::string status(const std::string& row) {
        return object("/Settings/controls/page/rows/" + row + "/status")->getComponent<Text>()->text;
    }
    // The colour is on the slot's own button, one level above the label that binding() reads.
    Color tint(const std::string& row, const std::string& slot) {
        return object("/Settings/controls/page/rows/" + row + "/" + slot)->getComponent<Image>()->color;
    }
    bool prompting() { return object("/Settings/controls/page/prompt")->activeSelf(); }
    // Down and up fall in separate frames, so the page sees a held key first and its release
    // afterwards.
    void tapKey(int code) {
        Input::pressKey(code);
        frames();
        Input::releaseKey(code);
        frames();
    }
    long warningsAbout(const std::string& key) const { return trace.errorsAbout(key); }

    fs::path store;
    // Must be declared before the engine: members are built in this order, and the engine's
    // configuration is made from the trace.
    Trace trace;
    Engine engine{trace.config(sourceRoot())};
    ControlsSettings* controls = nullptr;
};

TEST_F(ControlsTest, BindingsComeBackFromTheStoreAndABadOneFallsBackAloneWithOneWarning) {
    // Three values that are not bindings. Loading removes bad bindings from the same store and
    // must leave these as they are.
    Prefs::setInt("levelno", 4);
    Prefs::setString("Gun", "2");
    Prefs::setFloat("settings.mouseSensitivity", 2);
    // The bad rows cover a number in place of a text, a key that may not be bound, a key word in a
    // controller slot and an empty text. Each falls back to the default of its own slot, for
    // example 'c' for crouch. For reload that default is unbound, the same code that a valid
    // "none" gives, so there the warning count and the removal show the difference.
    const struct {
        std::string key;
        bool text;
        std::string word;  ///< Stored as a text, or as a number when not `text`.
        Control control;
        BindingSlot slot;
        int code;  ///< What the binding reads.
        bool bad;
    } cases[] = {
        {"settings.key.jump", true, "e", Control::Jump, BindingSlot::Key, 'e', false},
        {"settings.secondKey.fire", true, "mouse3", Control::Fire, BindingSlot::SecondKey, KeyCode::Mouse2, false},
        {"settings.pad.fire", true, "south", Control::Fire, BindingSlot::Pad, GamepadButton::South, false},
        {"settings.key.aim", true, "none", Control::Aim, BindingSlot::Key, kit::kUnbound, false},
        {"settings.key.crouch", false, "5", Control::Crouch, BindingSlot::Key, 'c', true},
        {"settings.secondKey.forward", true, "escape", Control::Forward, BindingSlot::SecondKey, KeyCode::UpArrow,
         true},
        {"settings.key.use", true, "Space", Control::Use, BindingSlot::Key, 'f', true},
        {"settings.pad.use", true, "e", Control::Use, BindingSlot::Pad, GamepadButton::RightStick, true},
        {"settings.pad.sprint", true, "start", Control::Sprint, BindingSlot::Pad, GamepadButton::LeftStick, true},
        {"settings.secondPad.reload", true, "", Control::Reload, BindingSlot::SecondPad, kit::kUnbound, true},
    };
    for (const auto& c : cases) {
        if (c.text) Prefs::setString(c.key, c.word);
        else Prefs::setInt(c.key, std::stoi(c.word));
    }
    // Loading has a side effect on the store: bad entries are deleted, which the kind check below
    // relies on.
    const ControlBindings loaded = ControlsSettings::loadBindings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(loaded.get(c.control, c.slot), c.code);
        EXPECT_EQ(warningsAbout(c.key), c.bad ? 1 : 0);
        EXPECT_EQ(Prefs::kind(c.key), c.bad ? Prefs::Kind::None : Prefs::Kind::Text) << "a bad value is removed";
    }
    EXPECT_EQ(Prefs::getInt("levelno"), 4);
    EXPECT_EQ(Prefs::getString("Gun"), "2");
    EXPECT_FLOAT_EQ(Prefs::getFloat("settings.mouseSensitivity"), 2);
    // The bad values are gone by now, so a second load must give equal bindings and stay silent.
    trace.errors.clear();
    EXPECT_EQ(ControlsSettings::loadBindings(), loaded) << "read again, without a further warning";
    EXPECT_TRUE(trace.errors.empty());

    // The scene reads them into the bindings the controls use.
    openPage();
    EXPECT_EQ(ControlBindings::current(), loaded);
    EXPECT_EQ(binding("jump", "key"), "E");
    EXPECT_EQ(binding("aim", "key"), "None");
    EXPECT_EQ(binding("fire", "pad"), "A");
}

TEST_F(ControlsTest, AWaitingBindingTakesTheNextKeyAndASharedKeyShowsOnBothRowsUntilReset) {
    openPage();
    EXPECT_EQ(binding("jump", "key"), "Space");
    EXPECT_EQ(binding("sprint", "secondKey"), "Right Shift");
    EXPECT_EQ(binding("fire", "key"), "Mouse 1");
    EXPECT_EQ(binding("nextWeapon", "secondPad"), "D-pad Right");
    EXPECT_EQ(status("jump"), "");

    press("/Settings/controls/page/rows/jump/key");
    // The page holds at most one waiting slot, given as a pair of control and slot, and empty when
    // nothing is awaited.
    ASSERT_EQ(controls->waitingFor(), (std::pair{Control::Jump, BindingSlot::Key}));
    EXPECT_TRUE(prompting());
    EXPECT_EQ(binding("jump", "key"), "...");
    // Refused because it already selects a weapon; the prompt stays open rather than closing with
    // an error.
    tapKey('1');
    EXPECT_TRUE(controls->waitingFor()) << "1 picks a weapon: the wait goes on";
    tapKey('e');
    EXPECT_FALSE(controls->waitingFor());
    EXPECT_FALSE(prompting());
    EXPECT_EQ(binding("jump", "key"), "E");
    EXPECT_EQ(ControlBindings::current().get(Control::Jump, BindingSlot::Key), 'e');
    // The change is stored at once, with no separate save step.
    EXPECT_EQ(Prefs::getString("settings.key.jump"), "e");
    // Lean right is on E too: both rows say so, and neither binding is moved.
    for (std::string row : {"jump", "leanRight"}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(status(row), "Conflict");
        EXPECT_EQ(binding(row, "key"), "E");
        EXPECT_EQ(tint(row, "key"), ControlsSettings::kConflictColor);
        EXPECT_EQ(tint(row, "pad"), ControlsSettings::kBindingColor) << "only the shared binding is tinted";
    }
    // A row that does not share the key stays unmarked.
    EXPECT_EQ(status("reload"), "");

    // Escape leaves a waiting binding as it was; Backspace clears it.
    press("/Settings/controls/page/rows/leanRight/key");
    tapKey(KeyCode::Escape);
    EXPECT_FALSE(controls->waitingFor());
    EXPECT_EQ(binding("leanRight", "key"), "E");
    EXPECT_TRUE(object("/Settings/controls/page")->activeSelf()) << "Escape closes nothing else";
    press("/Settings/controls/page/rows/leanRight/key");
    tapKey(KeyCode::Backspace);
    EXPECT_EQ(binding("leanRight", "key"), "None");
    // Clearing stores the word "none" and does not delete the entry. A missing entry means the
    // default, so deleting it would bring E back at the next load.
    EXPECT_EQ(Prefs::getString("settings.key.leanRight"), "none");
    // Jump still has E, but no other row does now, so its conflict mark must go although jump
    // itself was not edited.
    EXPECT_EQ(status("jump"), "");

    press("/Settings/controls/page/reset");
    EXPECT_EQ(binding("jump", "key"), "Space");
    EXPECT_EQ(binding("leanRight", "key"), "E");
    EXPECT_EQ(status("jump"), "");
    EXPECT_EQ(ControlBindings::current(), ControlBindings::defaults());
    // Reset removes the entries and does not write the defaults into the store.
    EXPECT_EQ(Prefs::kind("settings.key.jump"), Prefs::Kind::None);
    EXPECT_EQ(Prefs::kind("settings.key.leanRight"), Prefs::Kind::None);

    press("/Settings/controls/page/back");
    EXPECT_FALSE(object("/Settings/controls/page")->activeSelf());
    EXPECT_TRUE(object("/Settings/panel")->activeSelf());
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(trace.errors.empty()) << trace.errors.front();
}

TEST_F(ControlsTest, AClickOnThePromptBindsTheMouseAndPressesNothingUnderIt) {
    openPage();
    press("/Settings/controls/page/rows/use/key");
    ASSERT_TRUE(prompting());
    // Over the Back button, which the prompt covers.
    Rect back;
    // The page's layout is taken from the scene, so the click point is worked out from the
    // button's rectangle and not written as fixed numbers.
    ASSERT_TRUE(UI::screenRect(*object("/Settings/controls/page/back"), back));
    // Pointer 0 acts as the mouse and binds its left button, named "Mouse 1". Pointer 1, used
    // further down, acts as a finger, which has no button to bind and so cancels the wait.
    UI::pointerDown(0, back.center().x, back.center().y);
    UI::pointerUp(0, back.center().x, back.center().y);
    frames();
    EXPECT_EQ(binding("use", "key"), "Mouse 1");
    EXPECT_EQ(status("use"), "Conflict") << "fire is on it too";
    EXPECT_FALSE(controls->waitingFor());
    // The page is still open, which proves that the Back button under the prompt did not receive
    // the click.
    EXPECT_TRUE(object("/Settings/controls/page")->activeSelf());
    // A finger on the prompt leaves a binding as it was.
    press("/Settings/controls/page/rows/reload/key");
    UI::pointerDown(1, back.center().x, back.center().y);
    UI::pointerUp(1, back.center().x, back.center().y);
    frames();
    EXPECT_FALSE(controls->waitingFor());
    EXPECT_EQ(binding("reload", "key"), "R");
}

TEST_F(ControlsTest, AControllerRebindsItsOwnButtonsThroughThePadNavigation) {
    openPage();
    Input::setGamepadConnected(true);
    frames(2);
    // Runs a frame after the press and another after the release, so that two taps of the same
    // button count as two presses.
    auto padTap = [&](int button) {
        Input::pressGamepadButton(button);
        frames();
        Input::releaseGamepadButton(button);
        frames();
    };
    Button* first = PadNavigation::focused();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject().path(), "/Settings/controls/page/rows/forward/key");
    // Four steps down lead from the forward row to fire, and two to the right from its key past
    // the second key to the controller slot. The assertion below catches a change in the order of
    // rows or slots.
    padTap(GamepadButton::DpadDown);
    padTap(GamepadButton::DpadDown);
    padTap(GamepadButton::DpadDown);
    padTap(GamepadButton::DpadDown);  // fire
    padTap(GamepadButton::DpadRight);
    padTap(GamepadButton::DpadRight);  // its controller binding
    ASSERT_NE(PadNavigation::focused(), nullptr);
    ASSERT_EQ(PadNavigation::focused()->gameObject().path(), "/Settings/controls/page/rows/fire/pad");

    padTap(GamepadButton::South);
    ASSERT_EQ(controls->waitingFor(), (std::pair{Control::Fire, BindingSlot::Pad}));
    EXPECT_EQ(binding("fire", "pad"), "...");
    tapKey('x');
    EXPECT_TRUE(controls->waitingFor()) << "a key is not what a controller binding waits for";
    padTap(GamepadButton::DpadUp);
    EXPECT_FALSE(controls->waitingFor()) << "the d-pad binds, and moves no focus while waiting";
    EXPECT_EQ(binding("fire", "pad"), "D-pad Up");
    // Had the d-pad also moved the focus, it would now be on another row and the next South would
    // start the wrong wait.
    EXPECT_EQ(PadNavigation::focused()->gameObject().path(), "/Settings/controls/page/rows/fire/pad");

    padTap(GamepadButton::South);
    ASSERT_TRUE(controls->waitingFor());
    // South has two roles here: it presses the focused button and it can be bound itself. The
    // press that ends the wait must not also press the slot again.
    padTap(GamepadButton::South);
    EXPECT_FALSE(controls->waitingFor()) << "the A that binds does not start another wait";
    EXPECT_EQ(binding("fire", "pad"), "A");
    EXPECT_EQ(status("fire"), "Conflict") << "jump is on A";
    // The store keeps the button's position word, while the label shows "A".
    EXPECT_EQ(Prefs::getString("settings.pad.fire"), "south");

    padTap(GamepadButton::South);
    // The trigger is an axis and not a button, yet a full pull is accepted as a binding and named
    // "RT".
    Input::setGamepadAxis(GamepadAxis::RightTrigger, 1);
    frames(2);
    EXPECT_EQ(binding("fire", "pad"), "RT");
    // Brought back to rest first, so that the next wait does not find a trigger still pulled.
    Input::setGamepadAxis(GamepadAxis::RightTrigger, 0);
    frames();
    padTap(GamepadButton::South);
    padTap(GamepadButton::Start);
    EXPECT_FALSE(controls->waitingFor()) << "Start leaves it as it was";
    EXPECT_EQ(binding("fire", "pad"), "RT");
    // The conflict with jump ended when fire moved from A to RT, and cancelling with Start did not
    // bring it back.
    EXPECT_EQ(status("fire"), "");
    EXPECT_TRUE(object("/Settings/controls/page")->activeSelf());
}

}  // namespace
