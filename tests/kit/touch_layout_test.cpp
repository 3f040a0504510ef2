/*
 * Exercises the player's own arrangement of the touch controls: storing it, reading it back,
 * repairing damaged entries and keeping every control on the visible area. The fixture builds a
 * small scene of controls, and the tests change it through TouchLayout, then look at the outcome
 * in the stored preferences, the screen rectangles and the colours. Preferences outlive a scene,
 * so calling build() a second time shows what a player would find after coming back. The last test
 * uses the same fixture to check when a level counts as being played.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/shooter_kit.h"
#include "tests/fixtures/engine_trace.h"

using namespace engine;
using kit::TouchControlLayout;
using kit::TouchLayout;

namespace {

/// The player's controls as the prefab lays them out on a 1920x1080 screen: a move stick bottom
/// left, a fire button with a label bottom right and the look pad (no control) between them,
/// under a root kept on the safe area.
class TouchLayoutTest : public ::testing::Test {
protected:
    // Preferences and the screen size are shared state, so both are set afresh here; a layout
    // saved by one test would otherwise be loaded by the next, and the expected pixel values hold
    // for 1920x1080.
    void SetUp() override {
        Prefs::deleteAll();
        UI::setScreenSize(1920, 1080);
    }

    /// Builds the controls (in a new scene) and lets them wake and lay out.
    TouchLayout* build() {
        // Replaces the scene but neither the engine nor the preferences. The layout of the
        // previous build() belongs to the old scene, so callers must go on with the pointer
        // returned here.
        engine.newScene();
        GameObject* canvas = GameObject::create("Canvas");
        canvas->addComponent<Canvas>()->matchWidthOrHeight = 1;
        root = GameObject::create("controls", &canvas->transform());
        GameObject* stick = control("moveStick", {0, 0}, {80, 80}, 380, 0.25f);
        stick->addComponent<kit::TouchStick>();
        GameObject* fire = control("fireBtn", {1, 0}, {-80, 80}, 220, 0.45f);
        fire->addComponent<kit::TouchButton>();
        auto* label = GameObject::create("Label", &fire->transform())->addComponent<Text>();
        label->color = {1, 1, 1, 0.9f};
        GameObject::create("lookPad", &root->transform())->addComponent<kit::TouchLookPad>();
        root->addComponent<kit::TouchSafeArea>();
        auto* layout = root->addComponent<TouchLayout>();
        frames(1);
        return layout;
    }
    // Anchors and pivot share one corner, so the offset is the gap between that corner of the
    // parent and the same corner of the control: {-80, 80} at {1, 0} leaves 80 units to the right
    // and 80 below. Needs root to be set already.
    GameObject* control(const std::string& name, Vector2 corner, Vector2 offset, float size, float alpha) {
        GameObject* go = GameObject::create(name, &root->transform());
        auto* r = go->addComponent<RectTransform>();
        r->anchorMin = r->anchorMax = r->pivot = corner;
        r->anchoredPosition = offset;
        r->sizeDelta = {size, size};
        go->addComponent<Image>()->color = {1, 1, 1, alpha};
        return go;
    }
    GameObject* object(const std::string& path) const {
        GameObject* go = SceneManager::activeScene().findByPath("/Canvas/controls/" + path);
        EXPECT_NE(go, nullptr) << path;
        return go;
    }
    // The rectangle has its origin at the top left with y running down, unlike the anchors, whose
    // y runs up.
    Rect rectOf(const std::string& name) const {
        Rect r;
        EXPECT_TRUE(UI::screenRect(*object(name), r)) << name;
        return r;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    // Counts the reported errors that contain the key anywhere in their text, so the wording
    // around it is free to change.
    long warningsAbout(const std::string& key) const {
        return std::count_if(trace.errors.begin(), trace.errors.end(),
                             [&](const std::string& e) { return e.find(key) != std::string::npos; });
    }

    // Must come before the engine, whose configuration is made from it and reports into it.
    test_fixtures::EngineTrace trace;
    Engine engine{trace.config({})};
    GameObject* root = nullptr;
};

::testing::AssertionResult inside(const Rect& r, const Rect& area) {
    // A hundredth of a pixel of slack on all four sides, for rounding in the scaled positions.
    constexpr float e = 0.01f;
    if (r.x >= area.x - e && r.y >= area.y - e && r.x + r.width <= area.x + area.width + e &&
        r.y + r.height <= area.y + area.height + e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << r.x << ", " << r.y << ", " << r.width << "x" << r.height
                                         << ") sticks out of (" << area.x << ", " << area.y << ", " << area.width << "x"
                                         << area.height << ")";
}

TEST_F(TouchLayoutTest, TheLayoutComesBackFromTheStoreAndOnlyWhatDiffersIsKept) {
    // An unrelated entry, checked again at the end to show that saving and loading a layout leaves
    // other preferences alone.
    Prefs::setInt("levelno", 5);
    TouchLayout* layout = build();
    EXPECT_EQ(layout->controls(), (std::vector<std::string>{"moveStick", "fireBtn"})) << "the look pad is no control";
    EXPECT_FLOAT_EQ(layout->defaultLayout("fireBtn").opacity, 0.45f);
    layout->setLayout("fireBtn", {Vector2{0.3f, 0.6f}, 1.5f, 0.2f});
    // No centre means the place the scene gives it, and 0.25 is the stick's own opacity, so size
    // is the one part that differs and needs storing.
    layout->setLayout("moveStick", {std::nullopt, 0.5f, 0.25f});
    layout->save();
    EXPECT_EQ(Prefs::kind("settings.touch.fireBtn.x"), Prefs::Kind::Float);
    EXPECT_EQ(Prefs::kind("settings.touch.moveStick.x"), Prefs::Kind::None) << "the stick was not moved";
    EXPECT_EQ(Prefs::kind("settings.touch.moveStick.opacity"), Prefs::Kind::None) << "nor faded";

    layout = build();
    EXPECT_EQ(layout->layout("fireBtn"), (TouchControlLayout{Vector2{0.3f, 0.6f}, 1.5f, 0.2f}));
    EXPECT_EQ(layout->layout("moveStick"), (TouchControlLayout{std::nullopt, 0.5f, 0.25f}));
    const Rect fire = rectOf("fireBtn"), stick = rectOf("moveStick");
    // A centre is a fraction of the screen with y counted from the bottom: {0.3, 0.6} gives x =
    // 576 and, seen from the top, y = 0.4 * 1080 = 432. The width is 220 * 1.5 = 330.
    EXPECT_NEAR(fire.center().x, 0.3f * 1920, 0.01f);
    EXPECT_NEAR(fire.center().y, 0.4f * 1080, 0.01f);
    EXPECT_NEAR(fire.width, 330, 0.01f);
    // Half of 380 is 190. With no stored centre the control scales about its pivot corner, so the
    // 80 px gaps to the left and bottom edges stay.
    EXPECT_EQ(stick, (Rect{80, 1080 - 80 - 190, 190, 190})) << "smaller, from the same corner";
    EXPECT_FLOAT_EQ(object("fireBtn")->getComponent<Image>()->color.a, 0.2f);
    // A child keeps its own alpha in proportion to the button's change: 0.9 * 0.2 / 0.45 = 0.4.
    EXPECT_NEAR(object("fireBtn/Label")->getComponent<Text>()->color.a, 0.9f * 0.2f / 0.45f, 1e-5f)
        << "the label fades with its button";
    EXPECT_EQ(Prefs::getInt("levelno"), 5);
    EXPECT_TRUE(trace.errors.empty());
}

TEST_F(TouchLayoutTest, ADamagedPartFallsBackToItsDefaultWithOneWarningAndNothingElseIsLost) {
    // Each case names the entry to damage, writes an unusable value there (out of range or of the
    // wrong type) and tells whether that part came back as its default. A bad x or y alone drops
    // the whole centre, since half a position means nothing.
    const struct {
        const char* key;
        std::function<void(const std::string&)> write;
        std::function<bool(const TouchControlLayout&)> isDefault;
    } cases[] = {
        {"settings.touch.fireBtn.x", [](const std::string& k) { Prefs::setFloat(k, 1.5f); },
         [](const TouchControlLayout& l) { return !l.centre; }},
        {"settings.touch.fireBtn.y", [](const std::string& k) { Prefs::setFloat(k, -0.1f); },
         [](const TouchControlLayout& l) { return !l.centre; }},
        {"settings.touch.fireBtn.x", [](const std::string& k) { Prefs::setString(k, "left"); },
         [](const TouchControlLayout& l) { return !l.centre; }},
        {"settings.touch.fireBtn.size", [](const std::string& k) { Prefs::setFloat(k, 3); },
         [](const TouchControlLayout& l) { return l.size == 1; }},
        {"settings.touch.fireBtn.size", [](const std::string& k) { Prefs::setInt(k, 0); },
         [](const TouchControlLayout& l) { return l.size == 1; }},
        {"settings.touch.fireBtn.opacity", [](const std::string& k) { Prefs::setFloat(k, 0.01f); },
         [](const TouchControlLayout& l) { return l.opacity == 0.45f; }},
        {"settings.touch.fireBtn.opacity", [](const std::string& k) { Prefs::setInt(k, 2); },
         [](const TouchControlLayout& l) { return l.opacity == 0.45f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key));
        Prefs::deleteAll();
        trace.errors.clear();
        Prefs::setInt("levelno", 7);
        // Belongs to another control and must survive whatever happens to the fire button.
        Prefs::setFloat("settings.touch.moveStick.size", 1.5f);
        // The good half of a centre waits for its partner; the good parts of the button stay.
        Prefs::setFloat("settings.touch.fireBtn.x", 0.5f);
        Prefs::setFloat("settings.touch.fireBtn.y", 0.5f);
        // Stored where size is not the damaged part, so that the later check can tell a kept 1.2
        // from the default 1.
        if (std::string(c.key).find(".size") == std::string::npos) Prefs::setFloat("settings.touch.fireBtn.size", 1.2f);
        // Written last, so that it replaces the good value of the same key.
        c.write(c.key);

        TouchLayout* layout = build();
        const TouchControlLayout fire = layout->layout("fireBtn");
        EXPECT_TRUE(c.isDefault(fire));
        EXPECT_EQ(trace.errors.size(), 1u);
        EXPECT_EQ(warningsAbout(c.key), 1);
        EXPECT_EQ(Prefs::kind(c.key), Prefs::Kind::None) << "the damaged value is dropped";
        EXPECT_FLOAT_EQ(layout->layout("moveStick").size, 1.5f);
        EXPECT_EQ(Prefs::getInt("levelno"), 7);
        if (std::string(c.key).find(".size") == std::string::npos) EXPECT_FLOAT_EQ(fire.size, 1.2f);
        else EXPECT_TRUE(fire.centre.has_value());
        // The first build removed the bad entry, so loading again finds nothing to complain about
        // and the count stays at one.
        build();
        EXPECT_EQ(trace.errors.size(), 1u) << "said once, not at every scene";
    }
}

TEST_F(TouchLayoutTest, ControlsStayWholeInsideTheSafeAreaWhereverTheyArePutAndResetComesBack) {
    TouchLayout* layout = build();
    const Rect stickAsMade = rectOf("moveStick"), fireAsMade = rectOf("fireBtn");
    // Pushed past every edge and grown: still whole on the screen.
    layout->setLayout("fireBtn", {Vector2{1, 0}, 2, 1});
    layout->setLayout("moveStick", {Vector2{0, 1}, 2, 1});
    const Rect screen{0, 0, 1920, 1080};
    EXPECT_TRUE(inside(rectOf("fireBtn"), screen));
    EXPECT_EQ(rectOf("fireBtn").x + rectOf("fireBtn").width, 1920) << "against the right edge";
    EXPECT_TRUE(inside(rectOf("moveStick"), screen));
    // The stick is 380 * 2 = 760 px wide, so held against the left edge its centre stops at 380
    // px. centreNow() reports this reached place, not the 0 that was asked for.
    EXPECT_NEAR(layout->centreNow("moveStick").x, 380.0f / 1920, 1e-4f) << "where it stopped";

    const Rect areas[] = {
        {132, 0, 1920 - 2 * 132, 1080},  // a notch at each side of a phone held sideways
        {0, 0, 1920, 1080 - 63},         // a home bar
        {40, 60, 1200, 700},             // a small window on a big screen
    };
    for (const Rect& area : areas) {
        SCOPED_TRACE(::testing::Message() << area.x << "," << area.y << " " << area.width << "x" << area.height);
        Display::setSafeArea(area);
        // The controls are measured after a frame has run with the new area.
        frames(1);
        EXPECT_EQ(Display::safeArea(), area);
        EXPECT_TRUE(inside(rectOf("fireBtn"), area));
        EXPECT_TRUE(inside(rectOf("moveStick"), area));
        layout->resetLayout();
        EXPECT_TRUE(inside(rectOf("fireBtn"), area)) << "as the scene lays it out";
        EXPECT_TRUE(inside(rectOf("moveStick"), area));
        // Pushes both controls out again, so that the next area starts from the hard case and not
        // from the defaults just restored.
        layout->setLayout("fireBtn", {Vector2{1, 0}, 2, 1});
        layout->setLayout("moveStick", {Vector2{0, 1}, 2, 1});
    }
    Display::setSafeArea({-50, -50, 4000, 4000});
    EXPECT_EQ(Display::safeArea(), screen) << "held to the screen";
    Display::setSafeArea({});
    EXPECT_EQ(Display::safeArea(), screen) << "an empty one is the whole screen";

    // Lets the controls take up the full screen again before they are compared with the rectangles
    // measured at the start.
    frames(1);
    layout->resetLayout();
    EXPECT_EQ(rectOf("moveStick"), stickAsMade);
    EXPECT_EQ(rectOf("fireBtn"), fireAsMade);
    layout->save();
    // After a reset no part differs from its default, so saving leaves no entry for the button.
    for (const char* part : {"x", "y", "size", "opacity"})
        EXPECT_EQ(Prefs::kind(TouchLayout::key("fireBtn", part)), Prefs::Kind::None) << part;
}

TEST_F(TouchLayoutTest, ALevelIsBeingPlayedOnlyWithALivePlayerViewAndGameTimeRunning) {
    build();
    EXPECT_FALSE(kit::levelBeingPlayed()) << "a menu has no player view";
    GameObject* player = GameObject::create("Player");
    GameObject::create("MainCamera", &player->transform())->addComponent<kit::CameraControl>();
    frames(1);
    EXPECT_TRUE(kit::levelBeingPlayed());
    // The time scale counts at once, with no frame in between, whereas the changes of cameras
    // below are each given a frame.
    Time::setTimeScale(0);
    EXPECT_FALSE(kit::levelBeingPlayed()) << "paused";
    Time::setTimeScale(1);
    // A second enabled camera takes the view away from the player's, and disabling it gives the
    // view back.
    auto* shot = GameObject::create("shot")->addComponent<Camera>();
    frames(1);
    EXPECT_FALSE(kit::levelBeingPlayed()) << "a cut-scene shot";
    shot->setEnabled(false);
    frames(1);
    EXPECT_TRUE(kit::levelBeingPlayed());
}

}  // namespace
