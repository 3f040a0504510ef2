/*
 * Opens the touch layout editor by pressing the menu's own buttons, drags and resizes a control's
 * preview with a simulated pointer, and compares what the preview, the stored preferences and a
 * live button outside the editor then show. The fixture hands each test an open editor with the
 * settings panel hidden, so a test that wants the panel presses Done first. The helpers run the
 * engine frames that carry a press or a drag through. Positions are pixels of a 1920 x 1080 screen
 * with y growing downwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/frontend_trace.h"
#include "frontend/settings_store.h"
#include "frontend/touch_layout_editor.h"
#include "platform/shooter_kit.h"

using namespace engine;
using namespace frontend_test;

namespace {

namespace fs = std::filesystem;

/// The menu scene as shipped, its settings panel open, on a store file of its own; beside it a
/// fire button under a TouchLayout of its own, standing for the player's live controls.
class TouchLayoutEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Opened before the scene loads, so the preferences read during the load come from this
        // test's own file.
        store = openTestStore("touch_layout");
        std::string error;
        ASSERT_TRUE(engine.loadSceneNow(0, error)) << error;
        GameObject* canvas = GameObject::create("LiveCanvas");
        canvas->addComponent<Canvas>()->matchWidthOrHeight = 1;
        GameObject* controls = GameObject::create("liveControls", &canvas->transform());
        live = GameObject::create("fireBtn", &controls->transform());
        auto* r = live->addComponent<RectTransform>();
        // Anchored and pivoted at the bottom-right corner with no offset, the live button spans x
        // 1700 to 1920. The preview's fire button rests 80 pixels in from that edge, so after a
        // reset the two are expected in different places.
        r->anchorMin = r->anchorMax = r->pivot = {1, 0};
        r->sizeDelta = {220, 220};
        live->addComponent<Image>()->color = {1, 0.3f, 0.3f, 0.45f};
        live->addComponent<kit::TouchButton>();
        controls->addComponent<kit::TouchLayout>();
        frames(1);
        // The order matters: the settings panel has to be open before the button on it can be
        // pressed.
        press("/Canvas/mainMenuPanel/settings");
        press("/Settings/panel/touchLayout");
        editor = SceneManager::activeScene().findByPath("/Settings/touchLayout")->getComponent<TouchLayoutEditor>();
    }
    void TearDown() override { closeTestStore(store); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    void press(const std::string& path) {
        GameObject* go = SceneManager::activeScene().findByPath(path);
        ASSERT_NE(go, nullptr) << path;
        ASSERT_TRUE(go->getComponent<Button>()->press()) << go->getComponent<Button>()->pressBlocker();
        frames(1);
    }
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    Rect previewRect(const std::string& control) {
        Rect r;
        EXPECT_TRUE(
            UI::screenRect(*SceneManager::activeScene().findByPath("/Settings/touchLayout/preview/" + control), r));
        return r;
    }
    // The move goes in two steps with a frame between them, so the editor sees a drag under way;
    // from (960, 540) to (-900, 2400) the halfway point is (30, 1470). The last move and the
    // release fall in the same frame, so the end position has to count even though the pointer is
    // already up.
    void drag(Vector2 from, Vector2 to) {
        UI::pointerDown(1, from.x, from.y);
        frames(1);
        UI::pointerMove(1, (from.x + to.x) / 2, (from.y + to.y) / 2);
        frames(1);
        UI::pointerMove(1, to.x, to.y);
        UI::pointerUp(1, to.x, to.y);
        frames(1);
    }

    fs::path store;
    Trace trace;
    // Declared after trace because its initialiser calls trace.config; it is also destroyed before
    // trace.
    Engine engine{trace.config(sourceRoot())};
    GameObject* live = nullptr;
    TouchLayoutEditor* editor = nullptr;
};

TEST_F(TouchLayoutEditorTest, ADraggedControlMovesStaysOnTheScreenAndDoneKeepsItAndMovesTheLiveOne) {
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->gameObject().activeSelf());
    EXPECT_FALSE(SceneManager::activeScene().findByPath("/Settings/panel")->activeSelf())
        << "the editor stands in for it";
    // A control is picked from the moment the editor opens, before any pointer touches one.
    EXPECT_EQ(editor->picked, "moveStick");
    EXPECT_EQ(editor->pickedText->text, "Move stick");

    // A finger (or the mouse) on the fire button drags it to the middle: picked and moved.
    const Rect fire = previewRect("fireBtn");
    drag(fire.center(), {960, 540});
    EXPECT_EQ(editor->picked, "fireBtn");
    EXPECT_EQ(editor->pickedText->text, "Fire");
    EXPECT_NEAR(previewRect("fireBtn").center().x, 960, 0.5f);
    EXPECT_NEAR(previewRect("fireBtn").center().y, 540, 0.5f);
    EXPECT_FALSE(kit::PlayerInput::current().held(kit::Action::Fire)) << "the copy's button does not fire";

    // Dragged far past the bottom-left corner it stops there, whole on the screen.
    drag({960, 540}, {-900, 2400});
    // The pointer asks for a centre at (-900, 2400), but the button ends with its centre at (110,
    // 970), half its 220 pixels from the left and bottom edges. The unchanged width shows that it
    // was moved back, not cut off.
    const Rect cornered = previewRect("fireBtn");
    EXPECT_NEAR(cornered.x, 0, 0.5f);
    EXPECT_NEAR(cornered.y + cornered.height, 1080, 0.5f);
    EXPECT_NEAR(cornered.width, 220, 0.5f);

    // The toolbar acts on the picked control, still the fire button after the drag. Two steps up
    // make 120%, and 220 * 1.2 = 264.
    press("/Settings/touchLayout/toolbar/larger");
    press("/Settings/touchLayout/toolbar/larger");
    press("/Settings/touchLayout/toolbar/fainter");
    EXPECT_EQ(editor->sizeText->text, "120%");
    EXPECT_EQ(editor->opacityText->text, "35%");
    EXPECT_NEAR(previewRect("fireBtn").width, 264, 0.5f);
    EXPECT_TRUE(Prefs::kind(kit::TouchLayout::key("fireBtn", "x")) == Prefs::Kind::None) << "kept only at Done";

    press("/Settings/touchLayout/toolbar/done");
    EXPECT_FALSE(editor->gameObject().activeSelf());
    EXPECT_TRUE(SceneManager::activeScene().findByPath("/Settings/panel")->activeSelf()) << "back to the settings";
    EXPECT_FLOAT_EQ(Prefs::getFloat(kit::TouchLayout::key("fireBtn", "size")), 1.2f);
    EXPECT_FLOAT_EQ(Prefs::getFloat(kit::TouchLayout::key("fireBtn", "opacity")), 0.35f);
    // Stored as a fraction of the screen's width, about 0.0573. It is the centre from before the
    // button grew: with a width of 264 it would put the left edge at 110 - 132 = -22, so the live
    // button's x of 0 below shows that placing a control holds it on the screen again.
    const float x = Prefs::getFloat(kit::TouchLayout::key("fireBtn", "x"));
    EXPECT_NEAR(x, 110.0f / 1920, 1e-4f) << "the centre where the drag left it";
    EXPECT_EQ(Prefs::kind(kit::TouchLayout::key("moveStick", "x")), Prefs::Kind::None) << "the stick stayed put";
    Rect liveRect;
    ASSERT_TRUE(UI::screenRect(*live, liveRect));
    EXPECT_NEAR(liveRect.x, 0, 0.5f) << "the live controls follow at once";
    EXPECT_NEAR(liveRect.width, 264, 0.5f);
    EXPECT_FLOAT_EQ(live->getComponent<Image>()->color.a, 0.35f);

    // Opened again it shows what was kept; Reset and Done put everything back and keep nothing.
    press("/Settings/panel/touchLayout");
    EXPECT_NEAR(previewRect("fireBtn").x, 0, 0.5f);
    press("/Settings/touchLayout/toolbar/reset");
    // Reset shows in the preview at once, but the stored keys are checked only after Done.
    EXPECT_NEAR(previewRect("fireBtn").x + previewRect("fireBtn").width, 1920 - 80, 0.5f);
    press("/Settings/touchLayout/toolbar/done");
    for (const char* part : {"x", "y", "size", "opacity"})
        EXPECT_EQ(Prefs::kind(kit::TouchLayout::key("fireBtn", part)), Prefs::Kind::None) << part;
    ASSERT_TRUE(UI::screenRect(*live, liveRect));
    EXPECT_NEAR(liveRect.x + liveRect.width, 1920, 0.5f) << "the live button as its scene has it";
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(trace.errors.empty()) << trace.errors.front();
}

TEST_F(TouchLayoutEditorTest, MouseAsTouchIsASettingTheWindowHears) {
    press("/Settings/touchLayout/toolbar/done");
    // Drops whatever the set-up already asked of the window, so the next take holds the result of
    // this press.
    Display::take();
    press("/Settings/panel/rows/mouseAsTouch/more");
    EXPECT_EQ(
        SceneManager::activeScene().findByPath("/Settings/panel/rows/mouseAsTouch/value")->getComponent<Text>()->text,
        "On");
    EXPECT_EQ(Prefs::getInt(settings::keyOf(settings::Id::MouseAsTouch)), 1);
    EXPECT_EQ(Display::take().mouseAsTouch, true);
    // Off is the default, and a fresh start tells the window so even before anything was set.
    Prefs::deleteAll();
    std::string error;
    // With the preferences gone, loading the scene again stands for a fresh start within the same
    // engine.
    ASSERT_TRUE(engine.loadSceneNow(0, error)) << error;
    frames(1);
    EXPECT_EQ(Display::take().mouseAsTouch, false);
}

}  // namespace
