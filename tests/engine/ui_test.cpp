/*
 * Tests the UI layer through a live engine: how rectangles resolve to screen pixels, which button
 * a pointer reaches, what the draw list holds, and how keys, window focus and a controller press
 * buttons. The fixture builds a canvas and a click recorder, and the helper-made buttons report to
 * that recorder by name, so a test acts and then compares the names heard, in order. Layout and
 * draw list are read straight after a change, while keys, focus loss and controller input take
 * effect when a frame runs. A separate test without the fixture follows debug lines and gizmos
 * from frame to frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine.h"

using namespace engine;

namespace {

// Receives the click calls. The argument is the name that button() stored in the click entry, so
// the list keeps both who was clicked and in which order.
struct UiClicks : Behaviour {
    std::vector<std::string> heard;
    void hit(std::string who) { heard.push_back(who); }
};

// Draws one line before it sets a colour and one sphere after, so a test can tell the starting
// gizmo colour from the one set here.
struct GizmoProbe : Behaviour {
    Color tint{1, 0, 0, 1};
    void onDrawGizmos() override {
        // Must stay ahead of setColor: the DebugDraw test expects this line in the default colour.
        Gizmos::drawLine({0, 0, 0}, {0, 1, 0});
        Gizmos::setColor(tint);
        Gizmos::drawWireSphere(transform().position(), 2);
    }
};

}  // namespace

// The operation name has to match the "Hit" text in button(), because the click entry finds the
// method by that name and not by a pointer.
ENGINE_TYPE(UiClicks, Behaviour) { t.op("Hit", &UiClicks::hit); }
ENGINE_TYPE(GizmoProbe, Behaviour) {}

namespace {

/// A 1920x1080 canvas at reference scale, and buttons that report their clicks by name.
class UiTest : public ::testing::Test {
protected:
    // Runs before each test body, after the engine member has been built, so these objects belong
    // to the new engine of that test.
    void SetUp() override {
        canvas = object("Canvas");
        canvas->addComponent<Canvas>();
        clicks = object("Clicks")->addComponent<UiClicks>();
    }

    // Without a parent the object becomes a root of the scene, outside the canvas; tests use that
    // for second canvases and for objects that must have no layout.
    GameObject* object(const std::string& name, GameObject* parent = nullptr) {
        return GameObject::create(name, parent ? &parent->transform() : nullptr);
    }
    /// A rectangle at (x, y) from the canvas's top left, in reference pixels.
    static RectTransform* place(GameObject* go, float x, float y, float w, float h) {
        auto* r = go->addComponent<RectTransform>();
        // Both anchors on one point make sizeDelta the plain size. Anchor y runs upwards, so {0,
        // 1} is the parent's top left corner.
        r->anchorMin = r->anchorMax = {0, 1};
        r->pivot = {0, 1};
        r->sizeDelta = {w, h};
        // Anchored y grows upwards while callers count down from the top, hence the minus: y = 200
        // is stored as -200 and comes out 200 pixels below the parent's top edge.
        r->anchoredPosition = {x, -y};
        return r;
    }
    // The position counts from the top left of the parent when one is given, otherwise of the
    // canvas. A parent without a rectangle fills its own parent, so under such a holder the
    // numbers are still canvas pixels.
    Button* button(const std::string& name, float x, float y, float w, float h, GameObject* parent = nullptr) {
        GameObject* go = object(name, parent ? parent : canvas);
        place(go, x, y, w, h);
        auto* b = go->addComponent<Button>();
        // Comes first in the click list; entries that a test appends later, such as SetActive,
        // follow it.
        b->onClick.push_back({&clicks->gameObject(), "Hit", Value::ofText(name)});
        return b;
    }
    // Gets no RectTransform, so it fills its parent; directly under the canvas it covers the whole
    // screen and blocks what was created before it.
    Image* panel(const std::string& name, GameObject* parent = nullptr) {
        return object(name, parent ? parent : canvas)->addComponent<Image>();
    }
    // Hands over the names and leaves the list empty, so two checks in a row see only the clicks
    // made between them.
    std::vector<std::string> heard() { return std::exchange(clicks->heard, {}); }

    // Declared ahead of the two pointers below, which refer to objects that live in it; the
    // fixture does not free them.
    Engine engine;
    GameObject* canvas = nullptr;
    UiClicks* clicks = nullptr;
};

using Heard = std::vector<std::string>;

// One rectangle is reused for the whole table, so a case must set each layout field and cannot
// lean on the case before it. Results are in screen pixels with y downwards, although positions
// and anchors have y upwards: lower left at y 20 and height 80 gives 1080 - 20 - 80 = 980.
TEST_F(UiTest, LaysOutAnchorsPivotAndSizeScaledToTheScreen) {
    struct Case {
        const char* what;
        Vector2 anchorMin, anchorMax, pivot, size, position;
        Vector2 screen;
        float match;
        Rect expected;
    };
    // At 960x540 the scale is 0.5, so 200x100 becomes 100x50 centred at (480, 270). On the 1080
    // square, match 0 scales by 1080 / 1920 = 0.5625, giving a width of 112.5, and match 1 scales
    // by 1080 / 1080 = 1. For stretched anchors the size is added to the anchor span: 1920 - 40 =
    // 1880. A negative size becomes 0 before the pivot is applied, which is why x is 960 and not
    // 985.
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0}, {1920, 1080}, 0, {860, 490, 200, 100}},
        {"centred, half screen", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0}, {960, 540}, 0, {430, 245, 100, 50}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -20}, {0, 0}, {1920, 1080}, 0, {20, 10, 1880, 1060}},
        {"stretched, half screen", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -20}, {0, 0}, {960, 540}, 0, {10, 5, 940, 530}},
        {"lower left, y up", {0, 0}, {0, 0}, {0, 0}, {300, 80}, {10, 20}, {1920, 1080}, 0, {10, 980, 300, 80}},
        {"lower left, half screen", {0, 0}, {0, 0}, {0, 0}, {300, 80}, {10, 20}, {960, 540}, 0, {5, 490, 150, 40}},
        {"upper right", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -10}, {1920, 1080}, 0, {1810, 10, 100, 50}},
        {"upper right, half screen", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -10}, {960, 540}, 0, {905, 5, 50, 25}},
        {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 100}, {0, 0}, {1920, 1080}, 0, {0, 0, 1920, 100}},
        {"square screen matching width", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0}, {1080, 1080}, 0, {483.75f, 511.875f, 112.5f, 56.25f}},
        {"square screen matching height", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0}, {1080, 1080}, 1, {440, 490, 200, 100}},
        {"negative size clamps to empty", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-50, 10}, {0, 0}, {1920, 1080}, 0, {960, 535, 0, 10}},
    };
    GameObject* go = object("Box", canvas);
    auto* r = go->addComponent<RectTransform>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UI::setScreenSize(c.screen.x, c.screen.y);
        canvas->getComponent<Canvas>()->matchWidthOrHeight = c.match;
        r->anchorMin = c.anchorMin;
        r->anchorMax = c.anchorMax;
        r->pivot = c.pivot;
        r->sizeDelta = c.size;
        r->anchoredPosition = c.position;
        Rect got;
        // An assertion, since the four checks below would read an unfilled rectangle if no layout
        // was found.
        ASSERT_TRUE(UI::screenRect(*go, got));
        EXPECT_FLOAT_EQ(got.x, c.expected.x);
        EXPECT_FLOAT_EQ(got.y, c.expected.y);
        EXPECT_FLOAT_EQ(got.width, c.expected.width);
        EXPECT_FLOAT_EQ(got.height, c.expected.height);
    }
}

TEST_F(UiTest, NestedObjectsLayOutInTheirParentAndRectlessOnesFillIt) {
    GameObject* frame = object("Frame", canvas);
    place(frame, 100, 200, 400, 300);
    // Has no RectTransform, so it takes over the frame's rectangle and passes it on to its child.
    GameObject* filler = object("Filler", frame);
    GameObject* corner = object("Corner", filler);
    auto* r = corner->addComponent<RectTransform>();
    // Anchor and pivot at the lower right: the frame ends at (500, 500), so a 40x30 box starts at
    // (460, 470).
    r->anchorMin = r->anchorMax = r->pivot = {1, 0};
    r->sizeDelta = {40, 30};
    // No canvas stands above this object, so screenRect has no rectangle to give and returns
    // false.
    GameObject* outside = object("Outside");
    Rect got;
    ASSERT_TRUE(UI::screenRect(*filler, got));
    EXPECT_EQ(got, (Rect{100, 200, 400, 300}));
    ASSERT_TRUE(UI::screenRect(*corner, got));
    EXPECT_EQ(got, (Rect{460, 470, 40, 30}));
    ASSERT_TRUE(UI::screenRect(*canvas, got));
    EXPECT_EQ(got, (Rect{0, 0, 1920, 1080}));
    EXPECT_FALSE(UI::screenRect(*outside, got));
}

// The squares overlap from 100 to 200 on both axes and the pointer lands at 150, inside both. The
// button created later is drawn later and wins. press() obeys the same covering rule as a real
// pointer, and pressBlocker() names the covering object by its path.
TEST_F(UiTest, TopmostButtonTakesTheClick) {
    Button* under = button("Under", 0, 0, 200, 200);
    Button* over = button("Over", 100, 100, 200, 200);
    UI::pointerDown(1, 150, 150);
    EXPECT_EQ(UI::pointerUp(1, 150, 150).get(), over);
    EXPECT_EQ(heard(), (Heard{"Over"}));

    EXPECT_FALSE(under->press());
    EXPECT_EQ(under->pressBlocker(), "the button is covered by /Canvas/Over");
    over->gameObject().transform().setParent(nullptr);  // out of the canvas: pressed directly
    EXPECT_TRUE(under->press());
    // Without a canvas there is no layout to hit, yet a direct press still works.
    EXPECT_TRUE(over->press());
    EXPECT_EQ(heard(), (Heard{"Under", "Over"}));
}

// Both buttons have the same rectangle, so the sort order of their canvases alone decides. It is
// changed from 1 to -1 to show that the order is read again at the next press and not fixed when
// the canvas is added.
TEST_F(UiTest, LaterCanvasSortOrderDrawsOnTop) {
    GameObject* front = object("Front");
    front->addComponent<Canvas>()->sortOrder = 1;
    Button* back = button("Back", 0, 0, 100, 100);
    Button* top = button("Top", 0, 0, 100, 100, front);
    EXPECT_FALSE(back->press());
    EXPECT_TRUE(top->press());
    front->getComponent<Canvas>()->sortOrder = -1;
    EXPECT_TRUE(back->press());
    EXPECT_EQ(heard(), (Heard{"Top", "Back"}));
}

TEST_F(UiTest, PanelsBlockWhatLiesBeneathButNotTheirOwnButtons) {
    Button* beneath = button("Beneath", 0, 0, 100, 100);
    Image* modal = panel("Modal");
    // A child of the panel, drawn after it, so the panel does not block its own button. The button
    // hides "Beneath" first, and the panel behind it does so once the button is inactive.
    Button* ok = button("Ok", 0, 0, 100, 100, &modal->gameObject());
    Button* greyed = button("Greyed", 500, 500, 100, 100);
    // Placed at the parent's own corner with the same size, so it covers "Greyed" exactly.
    button("Hidden", 0, 0, 100, 100, &greyed->gameObject())->interactable = false;
    GameObject* label = object("Label", canvas);
    // Has no rectangle and therefore fills the canvas, above the other objects; if texts took the
    // pointer, the presses expected to succeed below would fail.
    label->addComponent<Text>()->text = "over the greyed button";

    EXPECT_FALSE(beneath->press());
    EXPECT_EQ(beneath->pressBlocker(), "the button is covered by /Canvas/Modal/Ok");
    ok->gameObject().setActive(false);
    EXPECT_FALSE(beneath->press());
    EXPECT_EQ(beneath->pressBlocker(), "the button is covered by /Canvas/Modal");
    // A non-interactable button on top still takes the pointer; a text does not by default.
    EXPECT_FALSE(greyed->press());
    // With the Ok button inactive the panel is the last thing in the way, and without its raycast
    // flag it lets the press through.
    modal->raycastTarget = false;
    EXPECT_TRUE(beneath->press());
    modal->gameObject().setActive(false);
    // Active by its own flag, but under an inactive panel, so it must not count as a cover.
    ok->gameObject().setActive(true);
    EXPECT_TRUE(beneath->press());
    EXPECT_EQ(heard(), (Heard{"Beneath", "Beneath"}));
}

// Each case blocks the button in one way and must stop both routes, the direct press and the
// pointer, and must also give a non-empty reason.
TEST_F(UiTest, NoClickWhenInactiveDisabledOrNotInteractable) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each gets what
        // it needs from the button.
        void (*block)(Button&);
    };
    const Case cases[] = {
        {"inactive object", [](Button& b) { b.gameObject().setActive(false); }},
        {"inactive parent", [](Button& b) { b.transform().parent()->gameObject().setActive(false); }},
        {"disabled component", [](Button& b) { b.setEnabled(false); }},
        {"not interactable", [](Button& b) { b.interactable = false; }},
        {"canvas disabled", [](Button& b) { b.transform().root().gameObject().getComponent<Canvas>()->setEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* holder = object("Holder", canvas);
        Button* b = button("B", 0, 0, 100, 100, holder);
        c.block(*b);
        EXPECT_FALSE(b->press());
        EXPECT_FALSE(b->pressBlocker().empty());
        UI::pointerDown(1, 50, 50);
        EXPECT_FALSE(UI::pointerUp(1, 50, 50));
        EXPECT_TRUE(heard().empty());
        // The last case switches off the shared canvas, so it is switched on again after each one.
        // The holder is then destroyed and a frame run before another of the same name is built.
        canvas->getComponent<Canvas>()->setEnabled(true);
        destroy(holder);
        engine.frame(1.0 / 60);
    }
}

// A click belongs to the pointer that went down: it counts when that pointer comes up over the
// button it started on. A spans 0 to 100 and B 200 to 300, so x = 150 hits neither.
TEST_F(UiTest, ClickNeedsDownAndUpOnTheSameButton) {
    Button* a = button("A", 0, 0, 100, 100);
    button("B", 200, 0, 100, 100);
    EXPECT_EQ(UI::pointerDown(1, 50, 50).get(), a);
    EXPECT_FALSE(UI::pointerUp(1, 250, 50));
    EXPECT_FALSE(UI::pointerUp(1, 50, 50));  // no second up without a down
    UI::pointerDown(1, 50, 50);
    UI::pointerMove(1, 250, 50);
    // Sliding off lifts the pressed look but does not forget the press; sliding back on restores
    // it.
    EXPECT_FALSE(a->isPressed());
    UI::pointerMove(1, 60, 60);
    EXPECT_TRUE(a->isPressed());
    UI::pointerDown(2, 150, 50);  // empty canvas
    // Pointer 2 went down on nothing, so coming up over A clicks nothing and does not disturb the
    // press that pointer 1 still holds there.
    EXPECT_FALSE(UI::pointerUp(2, 50, 50));
    EXPECT_EQ(UI::pointerUp(1, 60, 60).get(), a);
    EXPECT_EQ(heard(), (Heard{"A"}));
}

// Presses are kept per pointer id, so two fingers can hold two buttons. The names heard follow the
// moment of each click: the direct press of Fire, then finger 9 lifting, then finger 7.
TEST_F(UiTest, SeveralPointersPressSeveralButtonsAtOnce) {
    Button* fire = button("Fire", 0, 0, 100, 100);
    Button* jump = button("Jump", 200, 0, 100, 100);
    UI::pointerDown(7, 50, 50);
    UI::pointerDown(9, 250, 50);
    EXPECT_TRUE(fire->isPressed());
    EXPECT_TRUE(jump->isPressed());
    EXPECT_TRUE(fire->press());  // its own pointer leaves finger 7 alone
    EXPECT_TRUE(fire->isPressed());
    EXPECT_EQ(UI::pointerUp(9, 250, 50).get(), jump);
    EXPECT_TRUE(fire->isPressed());
    EXPECT_FALSE(jump->isPressed());
    EXPECT_EQ(UI::pointerUp(7, 50, 50).get(), fire);
    EXPECT_EQ(heard(), (Heard{"Fire", "Jump", "Fire"}));
}

TEST_F(UiTest, ButtonStateTintsItsImageInTheDrawList) {
    Button* b = button("B", 0, 0, 100, 100);
    // Green is 0.5 so that multiplying by a tint gives a different result from replacing the
    // colour with the tint.
    b->gameObject().addComponent<Image>()->color = {1, 0.5f, 1, 1};
    // Gives the colour of the first image in a newly built draw list, or a fully transparent one
    // when there is none, which none of the checks would accept by mistake for the image's own
    // colour.
    auto imageColor = [&] {
        for (const UiDrawItem& item : UI::drawList())
            if (item.kind == UiDrawItem::Kind::Image) return item.color;
        return Color{0, 0, 0, 0};
    };
    EXPECT_EQ(imageColor(), (Color{1, 0.5f, 1, 1}));
    UI::pointerMove(1, 50, 50);
    EXPECT_TRUE(b->isHovered());
    EXPECT_EQ(imageColor().g, 0.5f * b->highlightedColor.g);
    UI::pointerDown(1, 50, 50);
    // The pointer is over the button as well as down, so the pressed tint takes precedence over
    // the highlight.
    EXPECT_EQ(imageColor().g, 0.5f * b->pressedColor.g);
    UI::pointerUp(1, 50, 50);
    // The pointer leaves before the button is disabled, so the last check sees neither hover nor
    // press.
    UI::pointerLeave(1);
    EXPECT_FALSE(b->isHovered());
    b->interactable = false;
    // The image's own alpha is 1, so the product is the disabled colour's alpha itself.
    EXPECT_EQ(imageColor().a, b->disabledColor.a);
}

// The names appear in drawing order, back to front. Hud is created before the other drawn objects
// but comes last because its canvas has the higher sort order. Left out are a disabled image, an
// inactive object and an image under a nested canvas that is disabled.
TEST_F(UiTest, DrawListFollowsSortOrderAndSceneOrderAndSkipsHiddenParts) {
    GameObject* hud = object("Hud");
    hud->addComponent<Canvas>()->sortOrder = 5;
    hud->addComponent<Text>()->text = "score";
    Image* back = panel("Back");
    object("Caption", &back->gameObject())->addComponent<Text>()->text = "paused";
    panel("Off")->setEnabled(false);
    GameObject* gone = object("Gone", canvas);
    gone->addComponent<Image>();
    gone->setActive(false);
    GameObject* sub = object("Sub", canvas);
    sub->addComponent<Canvas>()->setEnabled(false);
    sub->addComponent<Image>();
    // Carries no image, yet still puts an item of its own in the list.
    button("Go", 0, 0, 10, 10);
    std::vector<std::string> order;
    for (const UiDrawItem& item : UI::drawList())
        order.push_back(item.object->name() + (item.kind == UiDrawItem::Kind::Text ? ":text" : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"Back", "Caption:text", "Go", "Hud:text"}));
}

TEST_F(UiTest, FillValuesStayInRange) {
    struct Case {
        ImageFillMethod method;
        int origin;
        bool clockwise;
        float amount;
        Rect fill, uv;
        float start, sweep;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Rect whole{0, 0, 200, 100}, allUv{0, 0, 1, 1};
    // Radial fills keep the whole rectangle and describe the part by angles: 0.5 sweeps 180
    // degrees, and an anticlockwise amount of 2 is clamped to 1 and sweeps -360. An origin of 9
    // must still give a usable start angle. An unknown method draws the whole image, as Whole
    // does, which ignores the amount.
    const Case cases[] = {
        {ImageFillMethod::Horizontal, 0, true, 0.25f, {0, 0, 50, 100}, {0, 0, 0.25f, 1}, 0, 360},
        {ImageFillMethod::Horizontal, 1, true, 0.25f, {150, 0, 50, 100}, {0.75f, 0, 0.25f, 1}, 0, 360},
        {ImageFillMethod::Horizontal, 0, true, 1.5f, whole, allUv, 0, 360},
        {ImageFillMethod::Horizontal, 0, true, -0.5f, {0, 0, 0, 100}, {0, 0, 0, 1}, 0, 360},
        {ImageFillMethod::Vertical, 0, true, 0.25f, {0, 75, 200, 25}, {0, 0.75f, 1, 0.25f}, 0, 360},
        {ImageFillMethod::Vertical, 1, true, nan, {0, 0, 200, 0}, {0, 0, 1, 0}, 0, 360},
        {ImageFillMethod::Radial, 2, true, 0.5f, whole, allUv, 0, 180},
        {ImageFillMethod::Radial, 0, false, 2.0f, whole, allUv, 180, -360},
        {ImageFillMethod::Radial, 9, true, -1.0f, whole, allUv, 270, 0},
        {ImageFillMethod::Whole, 0, true, 0.1f, whole, allUv, 0, 360},
        {static_cast<ImageFillMethod>(42), 0, true, 0.1f, whole, allUv, 0, 360},
    };
    Image* bar = panel("Bar");
    place(&bar->gameObject(), 0, 0, 200, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << " origin " << c.origin << " amount " << c.amount);
        bar->fillMethod = c.method;
        bar->fillOrigin = c.origin;
        bar->fillClockwise = c.clockwise;
        bar->fillAmount = c.amount;
        std::vector<UiDrawItem> items = UI::drawList();
        // The bar is the one thing to draw; the assertion also guards the access to the first
        // item.
        ASSERT_EQ(items.size(), 1u);
        const UiDrawItem& item = items[0];
        EXPECT_GE(item.fillAmount, 0);
        EXPECT_LE(item.fillAmount, 1);
        // Exact comparison works because the fractions in the table, such as 0.25 and 0.75, have
        // exact binary forms.
        EXPECT_EQ(item.fillRect, c.fill);
        EXPECT_EQ(item.fillUv, c.uv);
        EXPECT_EQ(item.fillStartDegrees, c.start);
        EXPECT_EQ(item.fillSweepDegrees, c.sweep);
    }
}

// Sets a layout field by name, the way scene data reaches it. Whole and fractional numbers may be
// mixed, but the list must hold exactly two numbers.
TEST_F(UiTest, LayoutFieldsReadFromSceneValues) {
    GameObject* go = object("Box", canvas);
    auto* r = go->addComponent<RectTransform>();
    const FieldInfo* field = r->type().field("sizeDelta");
    ASSERT_NE(field, nullptr);
    std::string error;
    EXPECT_TRUE(field->set(r, Value::ofList({Value::ofInt(300), Value::ofDouble(40.5)}), {}, error)) << error;
    EXPECT_EQ(formatValue(field->get(r)), "[300, 40.5]");
    EXPECT_FALSE(field->set(r, Value::ofList({Value::ofInt(1)}), {}, error));
    EXPECT_EQ(error, "expected 2 numbers");
    EXPECT_FALSE(field->set(r, Value::ofList({Value::ofInt(1), Value::ofText("2")}), {}, error));
    // The last list began with a valid 1, so this also proves that a rejected value changes
    // neither half of the field.
    EXPECT_EQ(r->sizeDelta, (Vector2{300, 40.5f}));
}

TEST(DebugDraw, LinesLastTheirFrameOrTheirRealTimeAndGizmosAreRedrawn) {
    Engine engine;
    GameObject* go = GameObject::create("Probe");
    go->transform().setPosition({1, 2, 3});
    go->addComponent<GizmoProbe>();
    engine.frame(1.0 / 60);
    Debug::drawLine({0, 0, 0}, {1, 0, 0});
    // The duration of 0.04 seconds outlasts two frames of 1/60 (0.033) but not three (0.05), which
    // sets the counts after the frames below. The line above has no duration and lasts one frame.
    Debug::drawRay({0, 0, 0}, {0, 0, 2}, {0, 1, 0, 1}, 0.04f);
    Gizmos::runDrawGizmos();
    // Run twice on purpose: a second run replaces the first one's shapes, so the total stays 4 and
    // not 6.
    Gizmos::runDrawGizmos();
    std::vector<DebugShape> shapes = Gizmos::shapes();
    ASSERT_EQ(shapes.size(), 4u);
    // A ray is kept as a line from its origin to origin plus direction.
    EXPECT_EQ(shapes[1].to, (Vector3{0, 0, 2}));
    EXPECT_FALSE(shapes[1].gizmo);
    // The first run ended with the probe's tint, so a default colour here shows that the gizmo
    // colour starts afresh with each run.
    EXPECT_EQ(shapes[2].color, Color{});
    EXPECT_EQ(shapes[3].kind, DebugShape::Kind::WireSphere);
    EXPECT_EQ(shapes[3].from, (Vector3{1, 2, 3}));
    EXPECT_EQ(shapes[3].color, (Color{1, 0, 0, 1}));
    engine.frame(1.0 / 60);
    shapes = Gizmos::shapes();
    // Only the timed ray is left. The gizmos were not drawn again after this frame, so they are
    // gone too.
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].color, (Color{0, 1, 0, 1}));
    engine.frame(1.0 / 60);
    EXPECT_EQ(Gizmos::shapes().size(), 1u);
    engine.frame(1.0 / 60);
    EXPECT_TRUE(Gizmos::shapes().empty());
}

}  // namespace

namespace {

// Steps of a sixtieth of a second, so a count of frames stands for a known time: 30 frames are
// half a second.
void frames(Engine& engine, int n = 1) {
    for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
}

TEST_F(UiTest, AShortcutPressesOnlyAButtonThatCouldBePressedAndOneButtonPerKey) {
    // A pause button and a panel over it whose resume answers the same key, as the gameplay has.
    Button* pause = button("pause", 1700, 20, 100, 100);
    pause->shortcutKey = KeyCode::Escape;
    pause->shortcutPadButton = GamepadButton::Start;
    // Fills the canvas and comes after the pause button, so while it is open it covers that button
    // and leaves resume as the one that can be pressed.
    Image* pausePanel = panel("pausePanel");
    Button* resume = button("resume", 800, 500, 300, 100, &pausePanel->gameObject());
    resume->shortcutKey = KeyCode::Escape;
    resume->shortcutPadButton = GamepadButton::Start;
    pausePanel->gameObject().setActive(false);
    // Follows the "Hit" entry, so one press both reports the name and opens the panel.
    pause->onClick.push_back({&pausePanel->gameObject(), "SetActive", Value::ofBool(true)});
    resume->onClick.push_back({&pausePanel->gameObject(), "SetActive", Value::ofBool(false)});

    // Press and release both arrive before the frame runs, so this also checks that a tap shorter
    // than a frame is not lost.
    auto tapKey = [&] {
        Input::pressKey(KeyCode::Escape);
        Input::releaseKey(KeyCode::Escape);
        frames(engine);
    };
    tapKey();
    // Opening the panel makes resume pressable during the same frame, with the same key down. If
    // it answered too, the panel would close at once and two names would be heard.
    EXPECT_EQ(heard(), std::vector<std::string>{"pause"}) << "the panel it opens waits for the next press";
    EXPECT_TRUE(pausePanel->gameObject().activeSelf());
    tapKey();
    EXPECT_EQ(heard(), std::vector<std::string>{"resume"}) << "the covered pause button is not pressed";
    EXPECT_FALSE(pausePanel->gameObject().activeSelf());

    Input::setGamepadConnected(true);
    Input::pressGamepadButton(GamepadButton::Start);
    frames(engine);
    EXPECT_EQ(heard(), std::vector<std::string>{"pause"});
    Input::releaseGamepadButton(GamepadButton::Start);
    // The controller press opened the panel. It is closed by hand so that resume cannot take the
    // key and the pause button's own state decides.
    pausePanel->gameObject().setActive(false);
    pause->interactable = false;
    tapKey();
    EXPECT_TRUE(heard().empty()) << "not interactable, no shortcut";
}

TEST_F(UiTest, LosingTheFocusPressesTheFocusLossButtonOnceAndItsReturnPressesNothing) {
    Button* pause = button("pause", 1700, 20, 100, 100);
    pause->pressOnFocusLoss = true;
    button("other", 100, 20, 100, 100);
    EXPECT_TRUE(Application::isFocused());
    Application::setFocused(false);
    // Both calls come before the frame, and the button must still be pressed once.
    Application::setFocused(false);  // told twice, lost once
    frames(engine);
    EXPECT_EQ(heard(), std::vector<std::string>{"pause"});
    EXPECT_FALSE(Application::isFocused());
    frames(engine, 3);
    Application::setFocused(true);
    frames(engine, 3);
    // Covers the three further frames without focus as well as the three after its return, since
    // the list was last emptied before both.
    EXPECT_TRUE(heard().empty()) << "the focus coming back presses nothing";
    EXPECT_TRUE(Application::isFocused());
}

TEST_F(UiTest, AControllerMovesTheFocusAmongPressableButtonsPressesAndGoesBack) {
    // The focus is moved by this component, so the other tests, which do not add it, have no
    // controller focus.
    canvas->addComponent<PadNavigation>();
    // Three in a row and one below the middle one; a covered one and a locked one are skipped.
    button("left", 200, 400, 200, 100);
    button("middle", 800, 400, 200, 100);
    Button* right = button("right", 1400, 400, 200, 100);
    button("below", 800, 700, 200, 100);
    button("locked", 800, 100, 200, 100)->interactable = false;
    Button* aside = button("aside", 1700, 900, 100, 100);
    aside->navigable = false;
    frames(engine);
    EXPECT_EQ(PadNavigation::focused(), nullptr) << "no controller, no focus";

    Input::setGamepadConnected(true);
    frames(engine);
    ASSERT_NE(PadNavigation::focused(), nullptr);
    EXPECT_EQ(PadNavigation::focused()->gameObject().name(), "left");
    // Releases the button and runs another frame, so the next push counts as a new press. Returns
    // the name of the focused button, or "none" when nothing has the focus.
    auto push = [&](int button) {
        Input::pressGamepadButton(button);
        frames(engine);
        Input::releaseGamepadButton(button);
        frames(engine);
        return PadNavigation::focused() ? PadNavigation::focused()->gameObject().name() : std::string("none");
    };
    EXPECT_EQ(push(GamepadButton::DpadRight), "middle");
    EXPECT_EQ(push(GamepadButton::DpadDown), "below");
    EXPECT_EQ(push(GamepadButton::DpadDown), "below") << "nothing further down";
    EXPECT_EQ(push(GamepadButton::DpadUp), "middle") << "the locked button above is skipped";
    EXPECT_EQ(push(GamepadButton::DpadRight), "right");
    EXPECT_EQ(push(GamepadButton::DpadRight), "right") << "the button kept from navigation is skipped";
    EXPECT_TRUE(right->isFocused());
    bool drawnFocused = false;
    // The focus has no mark of its own in the draw list: it is read from the item's hovered flag,
    // though no pointer is near.
    for (const UiDrawItem& item : UI::drawList())
        if (item.kind == UiDrawItem::Kind::Button && item.object.get() == &right->gameObject())
            drawnFocused = item.hovered;
    EXPECT_TRUE(drawnFocused) << "the focus is drawn as a hover";
    EXPECT_EQ(right->currentColor(), right->highlightedColor);

    // The stick moves once per push, and again after the repeat delay while held.
    Input::setGamepadAxis(GamepadAxis::LeftX, -0.9f);
    frames(engine);
    EXPECT_EQ(PadNavigation::focused()->gameObject().name(), "middle");
    frames(engine, 5);
    EXPECT_EQ(PadNavigation::focused()->gameObject().name(), "middle");
    // With the five frames above, the stick has been held for 35 frames, about 0.58 seconds, which
    // is past the repeat delay. The row ends at "left", so the check does not depend on how many
    // repeats took place.
    frames(engine, 30);
    EXPECT_EQ(PadNavigation::focused()->gameObject().name(), "left");
    Input::setGamepadAxis(GamepadAxis::LeftX, 0);
    frames(engine);

    // Empties the list so that the next check sees the press made by South alone.
    heard();
    push(GamepadButton::South);
    EXPECT_EQ(heard(), std::vector<std::string>{"left"});
    // East taps Back: the key shows down and up in one frame.
    Input::pressGamepadButton(GamepadButton::East);
    // Down and up are both read after the second frame, although the controller button is still
    // held: the Escape tap does not last as long as the button.
    frames(engine, 2);
    EXPECT_TRUE(Input::getKeyDown(KeyCode::Escape) && Input::getKeyUp(KeyCode::Escape));
    Input::releaseGamepadButton(GamepadButton::East);
}

}  // namespace
