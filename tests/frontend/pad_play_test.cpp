/*
 * Plays from the boot scene into a level by controller and checks that the game pauses there on
 * Start and on losing the window focus. press() steers the focus to a button with focus(), which
 * compares screen positions and sends d-pad pushes, and then confirms with South. Each step relies
 * on the screen that the previous one left, and until() bridges the scene changes with a time
 * limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures/frontend_trace.h"

using namespace engine;
using namespace frontend_test;

namespace {

/// The active object at `path` ("/Canvas/panel/button"), or nullptr.
GameObject* shown(const std::string& path) {
    GameObject* at = nullptr;
    // Skips the leading slash. For "/Canvas/panel" the names are cut at 1 to 7 and 8 to 13; from
    // then becomes 14, past the size of 13, and the loop ends.
    std::size_t from = 1;
    while (from <= path.size()) {
        std::size_t to = path.find('/', from);
        if (to == std::string::npos) to = path.size();
        std::string name = path.substr(from, to - from);
        GameObject* next = nullptr;
        if (!at) {
            for (GameObject* root : SceneManager::activeScene().rootObjects())
                if (root->name() == name) next = root;
        } else {
            for (Transform* child : at->transform().children())
                if (child->gameObject().name() == name) next = &child->gameObject();
        }
        if (!next) return nullptr;
        at = next;
        from = to + 1;
    }
    // A switched-off parent is enough to make the object count as not shown.
    return at && at->activeInHierarchy() ? at : nullptr;
}

/// The shipped game from its boot scene, with a controller plugged in and nothing else: the
/// player reaches every button with the d-pad and presses it with South.
class PadPlay : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptied before the load, so the boot scene starts without any stored progress or
        // choices.
        Prefs::deleteAll();
        std::string error;
        ASSERT_TRUE(engine.loadSceneNow(3, error)) << error;
        Input::setGamepadConnected(true);
        frames(2);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    void push(int button) {
        Input::pressGamepadButton(button);
        frames(1);
        Input::releaseGamepadButton(button);
        frames(1);
    }
    std::string focused() const {
        Button* b = PadNavigation::focused();
        return b ? b->gameObject().path() : "nothing";
    }
    /// Walks the focus to the button at `path` with the d-pad, one step towards it at a time.
    void focus(const std::string& path) {
        // Focus and target are looked up again after every push, and twelve steps is the limit, so
        // a focus that goes round in circles ends in the ASSERT below.
        for (int step = 0; step < 12 && focused() != path; ++step) {
            GameObject* target = shown(path);
            Button* from = PadNavigation::focused();
            ASSERT_TRUE(target && from) << "focus " << focused() << ", looking for " << path;
            Rect a, b;
            ASSERT_TRUE(UI::screenRect(from->gameObject(), a) && UI::screenRect(*target, b));
            Vector2 d = b.center() - a.center();
            // Moves along the axis with the larger distance. Screen y grows downwards: a target 30
            // to the right and 200 above gives d = (30, -200), so the push is DpadUp. Equal
            // distances go vertical.
            if (std::abs(d.x) > std::abs(d.y)) push(d.x > 0 ? GamepadButton::DpadRight : GamepadButton::DpadLeft);
            else push(d.y > 0 ? GamepadButton::DpadDown : GamepadButton::DpadUp);
        }
        ASSERT_EQ(focused(), path);
    }
    void press(const std::string& path) {
        focus(path);
        push(GamepadButton::South);
    }
    bool sceneIs(int buildIndex) const { return SceneManager::activeScene().buildIndex() == buildIndex; }
    void until(int buildIndex, double seconds) {
        // Counts frames of 1/60 second, so the limit is game time: 5 seconds are at most 300
        // frames.
        for (int i = 0; i < seconds * 60 && !sceneIs(buildIndex); ++i) frames(1);
        ASSERT_TRUE(sceneIs(buildIndex)) << "still in " << SceneManager::activeScene().name();
    }

    Trace trace;
    Engine engine{trace.config(sourceRoot())};
};

TEST_F(PadPlay, FromThePrivacyScreenToAStartedLevelWithButtonsAlone) {
    EXPECT_EQ(focused(), "/Canvas/continue") << "the focus starts on the first button";
    press("/Canvas/continue");
    // The ASSERT inside until() returns only from until(); this wrapper stops the test as well,
    // instead of letting it go on in the wrong scene.
    ASSERT_NO_FATAL_FAILURE(until(0, 5));  // through the splash
    frames(2);
    press("/Canvas/mainMenuPanel/play");
    press("/Canvas/itemSelectionPanel/select");
    press("/Canvas/levelSelectionPanel/levels/1");
    press("/Canvas/levelSelectionPanel/start");
    ASSERT_NO_FATAL_FAILURE(until(1, 20));
    frames(5);
    press("/Canvas/objectivPanel/skip");
    EXPECT_FALSE(shown("/Canvas/objectivPanel")) << "the briefing closed";
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_EQ(Prefs::getInt("levelno"), 1);
    EXPECT_EQ(focused(), "nothing") << "during play the pause button is Start's, not the focus's";

    // Start pauses, B (Back) resumes.
    push(GamepadButton::Start);
    ASSERT_TRUE(shown("/Canvas/pausePanel"));
    EXPECT_EQ(Time::timeScale(), 0);
    push(GamepadButton::East);
    frames(1);
    EXPECT_FALSE(shown("/Canvas/pausePanel"));
    EXPECT_EQ(Time::timeScale(), 1);
}

TEST_F(PadPlay, LosingTheFocusInPlayPausesThroughThePausePanelAndNothingResumesByItself) {
    Prefs::setInt("levelno", 5);
    std::string error;
    ASSERT_TRUE(engine.loadSceneNow(1, error)) << error;
    frames(2);
    press("/Canvas/objectivPanel/skip");
    frames(30);
    // Drops the click of the skip button, so the single click counted at the end belongs to the
    // pause.
    trace.clear();
    Application::setFocused(false);
    frames(1);
    ASSERT_TRUE(shown("/Canvas/pausePanel"));
    EXPECT_EQ(Time::timeScale(), 0);
    Application::setFocused(true);
    // Two seconds of frames, enough to show that regaining the focus does not resume play later
    // on.
    frames(120);
    EXPECT_TRUE(shown("/Canvas/pausePanel")) << "still paused after the focus came back";
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_EQ(trace.clicks(), 1) << "the pause button's own click";
}

}  // namespace
