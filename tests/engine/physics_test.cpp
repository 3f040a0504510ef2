/*
 * Runs the collision world through a real engine and checks trigger events, ray queries and a
 * character mover. A fixture builds each object dormant, sets its collider up and then wakes it;
 * tests move or switch colliders, run a frame that holds one fixed step, and compare the names
 * that logging scripts put in a shared list. Ray queries are asked directly, often with no step in
 * between, because they must see transforms as scripts last left them. Two tests skip the engine
 * and compare bounds and tree updates with Bullet's own, bit for bit. The mover tests add a ground
 * box and a capsule and drive it with small moves, so most expected positions follow from box
 * faces, the capsule's radius and the number of moves.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "platform/engine/physics_counters.h"
#include "platform/engine/physics_world.h"
#include "platform/engine/scene_loader.h"

namespace fs = std::filesystem;

using namespace engine;

namespace {

// Shared by all ContactLog instances, so the order of the entries is the order of the callbacks
// across objects. SetUp empties it before a test and take() empties it between checks.
std::vector<std::string> gContacts;

// Writes "self.enter:other" and the like for every trigger callback its object receives.
struct ContactLog : Behaviour {
    // The receiver's name comes first and the collider it met second: a zone that meets a ball
    // records "zone.enter:ball", and the ball's own log records "ball.enter:zone".
    void note(const char* what, Collider& other) {
        gContacts.push_back(name() + "." + what + ":" + other.name());
    }
    void onTriggerEnter(Collider& other) override { note("enter", other); }
    void onTriggerStay(Collider& other) override { note("stay", other); }
    void onTriggerExit(Collider& other) override { note("exit", other); }
};

// Switches off whatever enters it, from inside the callback.
struct Bouncer : Behaviour {
    // Changes the active state while the step's events are still being delivered, which is the
    // situation the dispatch test needs.
    void onTriggerEnter(Collider& other) override { other.gameObject().setActive(false); }
};

}  // namespace

ENGINE_TYPE(ContactLog, Behaviour) {}
ENGINE_TYPE(Bouncer, Behaviour) {}

namespace {

using Events = std::vector<std::string>;

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { gContacts.clear(); }

    // The callback holds this and appends to errors, so the fixture must outlive the engine's use
    // of it; the order of the members at the end of the class sees to that.
    EngineConfig config() {
        EngineConfig c;
        c.trace.error = [this](std::string_view e) { errors.emplace_back(e); };
        return c;
    }

    // Builds the object dormant so the collider's fields are set before it joins the world.
    template <class C>
    C* make(const std::string& name, Vector3 at, int layer = 0, Transform* parent = nullptr,
            const std::function<void(C&)>& setup = {}) {
        GameObject* go = engine.scene().createObject(name, parent);
        go->transform().setPosition(at);
        go->setLayer(layer);
        C* c = go->addComponent<C>();
        // Runs before awaken, so a setup function can fill in sizes, mesh data or even the
        // rotation without waiting for a fixed step. Changes made to shape fields after make
        // returns follow the slower rule that the ShapeFields test checks.
        if (setup) setup(*c);
        engine.awaken(*go);
        return c;
    }
    // The size is the full edge length, centred on the position: a unit box at x = 2 spans 1.5 to
    // 2.5. Many expected distances below rest on that half.
    BoxCollider* box(const std::string& name, Vector3 at, Vector3 size = {1, 1, 1}, int layer = 0,
                     bool trigger = false) {
        return make<BoxCollider>(name, at, layer, nullptr, [&](BoxCollider& b) {
            b.size = size;
            b.isTrigger = trigger;
        });
    }
    static ContactLog* logOn(Collider& c) { return c.gameObject().addComponent<ContactLog>(); }
    void step() { engine.frame(0.02); }  // exactly one fixed step
    // Hands over the events so far and leaves the list empty, so each check covers just what
    // happened since the previous take().
    static Events take() { return std::exchange(gContacts, {}); }

    // Must stay declared before engine. Members are built in order and destroyed in reverse, so
    // the list exists before the engine can report into it and is still there while the engine
    // shuts down.
    std::vector<std::string> errors;
    Engine engine{config()};
};

// Triggers --------------------------------------------------------------------------------------------

TEST_F(PhysicsTest, TriggerReportsEnterThenStayEachStepThenExitToBothSides) {
    // The zone spans -1 to 1 on x. The ball has a radius of 0.5, so at x = 5 it starts at 4.5 and
    // is clear of the zone, while at 0.5 it covers 0 to 1 and overlaps.
    BoxCollider* zone = box("zone", {0, 0, 0}, {2, 2, 2}, 0, true);
    auto* ball = make<SphereCollider>("ball", {5, 0, 0});
    logOn(*zone);
    logOn(*ball);
    step();
    EXPECT_TRUE(take().empty());
    ball->transform().setPosition({0.5f, 0, 0});
    step();
    // The step that finds the overlap gives an enter and no stay. Both objects hear it, and the
    // trigger's side comes first here.
    EXPECT_EQ(take(), (Events{"zone.enter:ball", "ball.enter:zone"}));
    step();
    step();
    // Two steps were run, so each side has two stays, grouped by step and not by receiver.
    EXPECT_EQ(take(), (Events{"zone.stay:ball", "ball.stay:zone", "zone.stay:ball", "ball.stay:zone"}));
    ball->transform().setPosition({5, 0, 0});
    step();
    EXPECT_EQ(take(), (Events{"zone.exit:ball", "ball.exit:zone"}));
    step();
    EXPECT_TRUE(take().empty());
}

// Checks which pairs count as a contact: at least one of the two must be a trigger, and a collider
// on a child of the trigger's own object does not count. The boxes overlap in all four cases, so
// the result depends on the pair rule alone.
TEST_F(PhysicsTest, PairRuleTriggersMeetAnythingButPlainCollidersAndOwnPiecesDoNot) {
    struct Case {
        const char* what;
        bool firstTrigger, secondTrigger, secondIsChild;
        bool reports;
    } cases[] = {
        {"trigger and plain collider", true, false, false, true},
        {"two triggers", true, true, false, true},
        {"two plain colliders", false, false, false, false},
        {"trigger and a child of its own object", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxCollider* a = box("a", {0, 0, 0}, {2, 2, 2}, 0, c.firstTrigger);
        make<BoxCollider>("b", {0.5f, 0, 0}, 0, c.secondIsChild ? &a->transform() : nullptr,
                          [&](BoxCollider& x) { x.isTrigger = c.secondTrigger; });
        logOn(*a);
        step();
        EXPECT_EQ(!take().empty(), c.reports);
        // Clears both boxes away; otherwise the next case's "a" would also meet the leftovers of
        // this one.
        engine.newScene();
    }
}

// The zone spans y 0 to 1 and the ground y -1 to 0, so they share the plane y = 0 and no volume.
// An overlap test that counted equal faces as contact would make a zone standing on the floor
// report the floor.
TEST_F(PhysicsTest, TouchingWithoutOverlapReportsNothing) {
    BoxCollider* zone = box("zone", {0, 0.5f, 0}, {1, 1, 1}, 0, true);
    box("ground", {0, -0.5f, 0}, {10, 1, 10});
    logOn(*zone);
    step();
    EXPECT_TRUE(take().empty());
}

TEST_F(PhysicsTest, SwitchingAColliderOffEndsItsContactAtOnce) {
    // The three ways differ in when the exit comes and in who hears it. Disabling the collider
    // leaves the ball's object active, so both sides hear; deactivating the object silences its
    // own scripts; a destroyed object still hears its exit.
    struct Case {
        const char* what;
        std::function<void(SphereCollider&)> switchOff;
        Events expected;  // the visitor's own scripts hear nothing once its object is off
    } cases[] = {
        {"collider disabled", [](SphereCollider& s) { s.setEnabled(false); },
         {"zone.exit:ball", "ball.exit:zone"}},
        {"object deactivated", [](SphereCollider& s) { s.gameObject().setActive(false); }, {"zone.exit:ball"}},
        // Destruction waits for the end of the frame, after that frame's fixed step.
        {"object destroyed", [](SphereCollider& s) { destroy(&s.gameObject()); },
         {"zone.stay:ball", "ball.stay:zone", "zone.exit:ball", "ball.exit:zone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxCollider* zone = box("zone", {0, 0, 0}, {2, 2, 2}, 0, true);
        auto* ball = make<SphereCollider>("ball", {0, 0, 0});
        logOn(*zone);
        logOn(*ball);
        step();
        EXPECT_EQ(take(), (Events{"zone.enter:ball", "ball.enter:zone"}));
        c.switchOff(*ball);
        // Only destruction needs a frame to take effect. That frame's fixed step still sees the
        // overlap and sends the stays, then the object goes and the exits follow. The comparison
        // goes through std::string because two char pointers would compare addresses, not text.
        if (c.what == std::string("object destroyed")) step();
        EXPECT_EQ(take(), c.expected) << "the exit comes with the switch, not a step later";
        // Two more steps show that the exit is sent once and that the next steps do not find the
        // pair again.
        step();
        step();
        EXPECT_TRUE(take().empty());
        engine.newScene();
    }
}

TEST_F(PhysicsTest, ReenabledColliderEntersAgainAndSceneUnloadEndsContactsSilently) {
    BoxCollider* zone = box("zone", {0, 0, 0}, {2, 2, 2}, 0, true);
    make<SphereCollider>("ball", {0, 0, 0});
    logOn(*zone);
    step();
    // Disabling sends the exit at once, but enabling sends nothing by itself: the new enter waits
    // for the next fixed step. That gives enter, exit, enter, with no stay, although the zone was
    // off for no step at all.
    zone->setEnabled(false);
    zone->setEnabled(true);
    step();
    EXPECT_EQ(take(), (Events{"zone.enter:ball", "zone.exit:ball", "zone.enter:ball"}));
    engine.newScene();
    EXPECT_TRUE(take().empty()) << "nobody is left to hear an exit";
}

// The zone spans -2 to 2, so both balls are inside it and both enters belong to the same step.
// Switching off the first visitor must not lose the enter of the second, and no exit may cut in
// between the two enters.
TEST_F(PhysicsTest, HandlerThatSwitchesVisitorsOffDuringDispatchIsSafe) {
    BoxCollider* zone = box("zone", {0, 0, 0}, {4, 4, 4}, 0, true);
    zone->gameObject().addComponent<Bouncer>();
    logOn(*zone);
    auto* first = make<SphereCollider>("first", {0, 0, 0});
    auto* second = make<SphereCollider>("second", {1, 0, 0});
    logOn(*first);
    logOn(*second);
    step();
    // The bouncer switches each visitor off inside its enter callback: the visitors' own scripts
    // hear nothing more, and the exits follow once the step's events are through.
    EXPECT_EQ(take(), (Events{"zone.enter:first", "zone.enter:second", "zone.exit:first", "zone.exit:second"}));
    EXPECT_FALSE(first->gameObject().activeSelf());
    EXPECT_FALSE(second->gameObject().activeSelf());
    // The exits already went out at the end of the previous step, so a further step has nothing
    // left to report.
    step();
    EXPECT_TRUE(take().empty());
}

// Rays --------------------------------------------------------------------------------------------------

TEST_F(PhysicsTest, RaycastHonoursLayerMasks) {
    // Unit boxes along +x at 2, 4, 6 and 8 on layers 5, 2 (ignore raycast), 10 and 0.
    box("l5", {2, 0, 0}, {1, 1, 1}, 5);
    box("l2", {4, 0, 0}, {1, 1, 1}, Physics::kIgnoreRaycastLayer);
    box("l10", {6, 0, 0}, {1, 1, 1}, 10);
    box("l0", {8, 0, 0}, {1, 1, 1}, 0);
    // One bit per layer: 1 + 1024 + 2048 + 8192 + 1048576 = 1059841. Of these layers only 0 and 10
    // hold a box here, and the one on layer 10 at x = 6 is nearer than the one on layer 0 at x =
    // 8.
    const int sight = (1 << 0) | (1 << 10) | (1 << 11) | (1 << 13) | (1 << 20);
    ASSERT_EQ(sight, 1059841);
    // Each mask must skip the nearer boxes it leaves out and not stop at them. Taking layer 5 out
    // of the default mask gives "l10", because the default already passes over the box on layer 2.
    // Layer 31 uses the sign bit of the int, and a mask of 0 meets nothing.
    struct Case {
        int mask;
        const char* expected;  // nullptr: no hit
    } cases[] = {
        {Physics::kAllLayers, "l5"},
        {Physics::kDefaultRaycastLayers & ~(1 << 5), "l10"},
        {1 << Physics::kIgnoreRaycastLayer, "l2"},
        {sight, "l10"},
        {1 << 0, "l0"},
        {1 << 31, nullptr},
        {0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        RaycastHit hit;
        bool any = Physics::raycast({0, 0, 0}, {1, 0, 0}, hit, Physics::kInfinity, c.mask);
        // An assertion and not an expectation, since the name is read through hit.collider right
        // after and that is only meaningful for a real hit.
        ASSERT_EQ(any, c.expected != nullptr);
        if (any) {
            EXPECT_EQ(hit.collider->name(), c.expected);
        }
    }
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider->name(), "l5") << "the default mask takes every layer but the ignore-raycast one";
}

TEST_F(PhysicsTest, LayerChangesCountForTheVeryNextQuery) {
    // Colliders are filed by layer; a change between queries, with nothing moved and no step, still counts.
    BoxCollider* near = box("near", {2, 0, 0}, {1, 1, 1}, 5);
    box("far", {6, 0, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {1, 0, 0}, hit, Physics::kInfinity, 1 << 0));
    EXPECT_EQ(hit.collider->name(), "far");
    near->gameObject().setLayer(0);
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {1, 0, 0}, hit, Physics::kInfinity, 1 << 0));
    EXPECT_EQ(hit.collider->name(), "near") << "moved onto the mask's layer";
    near->gameObject().setLayer(7);
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {1, 0, 0}, hit, Physics::kInfinity, 1 << 0));
    EXPECT_EQ(hit.collider->name(), "far") << "moved off it again";
    EXPECT_TRUE(Physics::raycast({0, 0, 0}, {1, 0, 0}, hit, Physics::kInfinity, 1 << 7));
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {1, 0, 0}, hit, Physics::kInfinity, 1 << 5)) << "its old layer is empty";

    // Triggers meet colliders of every layer, wherever they are filed.
    BoxCollider* zone = box("zone", {2, 0, 0}, {2, 2, 2}, 12, true);
    // The zone covers x 1 to 3, so it holds "near" (1.5 to 2.5) but not "far" (5.5 to 6.5). It is
    // on layer 12 and "near" is on 7, so the pair is found across layers.
    logOn(*zone);
    step();
    EXPECT_EQ(take(), (Events{"zone.enter:near"}));
    // Moving to another layer while inside the zone must not break the contact: the next event is
    // a stay, not an exit followed by a new enter.
    near->gameObject().setLayer(20);
    step();
    EXPECT_EQ(take(), (Events{"zone.stay:near"}));
}

TEST_F(PhysicsTest, EqualDistancesGoToTheFirstEnabled) {
    // Two boxes with the same near face, on different layers: the closest hit and the sorted
    // list agree on which comes first.
    box("first", {3, 0, 0}, {2, 1, 1}, 4);
    // The first box spans x 2 to 4 and this one 2 to 3, so both are hit at distance 2. The first
    // has the higher layer number, so a tie settled by layer order would pick the wrong one.
    box("second", {2.5f, 0, 0}, {1, 1, 1}, 0);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider->name(), "first");
    const auto all = Physics::raycastAll({0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider->name(), "first");
}

TEST_F(PhysicsTest, ClosestHitCarriesPointNormalDistanceColliderAndTransform) {
    BoxCollider* wall = box("wall", {5, 0, 0}, {2, 4, 4});
    RaycastHit hit;
    // The direction has length 3 while the wall's face is at x = 4. Distances are in world units,
    // so the answer is 4 and not 4 / 3.
    ASSERT_TRUE(Physics::raycast({0, 1, 0}, {3, 0, 0}, hit));  // direction need not be unit length
    EXPECT_NEAR(hit.distance, 4, 1e-3);
    EXPECT_NEAR(hit.point.x, 4, 1e-3);
    EXPECT_NEAR(hit.point.y, 1, 1e-3);
    EXPECT_NEAR(hit.normal.x, -1, 1e-3);
    EXPECT_EQ(hit.collider.get(), wall);
    EXPECT_EQ(hit.transform.get(), &wall->transform());
    EXPECT_FALSE(Physics::raycast({5, 0, 0}, {0, 0, 1})) << "a ray from inside a box does not hit that box";
    // A capsule lying along x, 3 long: its rounded end faces a ray along x.
    auto* pill = make<CapsuleCollider>("pill", {0, 0, -10}, 0, nullptr, [](CapsuleCollider& c) {
        c.radius = 0.5f;
        c.height = 3;
        c.direction = CapsuleDirection::X;
    });
    ASSERT_TRUE(Physics::raycast({-5, 0, -10}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider.get(), pill);
    // Half of the height of 3 puts the tip at x = -1.5, which is 3.5 from the start at -5. The
    // height therefore includes the rounded ends.
    EXPECT_NEAR(hit.distance, 3.5f, 1e-3);
    EXPECT_FALSE(Physics::raycast({0, 0, -10}, {0, 1, 0})) << "nor from inside a capsule";
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 0})) << "no direction, no ray";
}

TEST_F(PhysicsTest, RaysMeetCapsulesOnTheirSidesAndEnds) {
    // An upright capsule at the origin, radius 0.5, 3 end to end: its side spans y -1..1, its
    // ends reach y = ±1.5. A second one lies along z at x = 10, turned 90° about y (so along x).
    make<CapsuleCollider>("post", {0, 0, 0}, 0, nullptr, [](CapsuleCollider& c) {
        c.radius = 0.5f;
        c.height = 3;
    });
    auto* lying = make<CapsuleCollider>("lying", {10, 0, 0}, 0, nullptr, [](CapsuleCollider& c) {
        c.radius = 0.5f;
        c.height = 3;
        c.direction = CapsuleDirection::Z;
    });
    // A quarter turn about y brings the capsule's own z axis onto the world's x axis, so its tips
    // lie at x = 8.5 and 11.5.
    lying->transform().setEulerAngles({0, 90, 0});
    const float r45 = std::sqrt(0.5f);
    // Distances follow from the circle of radius 0.5. Off centre by 0.3, half the chord is
    // sqrt(0.25 - 0.09) = 0.4, so the hit is at 5 - 0.4 = 4.6 with normal (-0.8, 0, 0.6). At y =
    // 1.25 the ray passes 0.25 above the centre of the top end, so half the chord is sqrt(0.25 -
    // 0.0625) and the normal leans up by 0.5. The slant aims at that centre, (0, 1, 0), and stops
    // 0.5 before it.
    struct Case {
        const char* what;
        Vector3 from, dir;
        float distance;  // < 0: no hit
        Vector3 normal;
    } cases[] = {
        {"side, head on", {-5, 0, 0}, {1, 0, 0}, 4.5f, {-1, 0, 0}},
        {"side, off centre", {-5, 0, 0.3f}, {1, 0, 0}, 5 - 0.4f, {-0.8f, 0, 0.6f}},
        {"top end, straight down", {0, 5, 0}, {0, -1, 0}, 3.5f, {0, 1, 0}},
        {"bottom end, straight up", {0, -4, 0}, {0, 1, 0}, 2.5f, {0, -1, 0}},
        {"top end, from the side above the side part", {-5, 1.25f, 0}, {1, 0, 0}, 5 - std::sqrt(0.25f - 0.0625f),
         {-std::sqrt(0.75f), 0.5f, 0}},
        {"down a slant onto the end", {-5, 6, 0}, {r45, -r45, 0}, 5 * std::sqrt(2.0f) - 0.5f, {-r45, r45, 0}},
        {"grazing past", {-5, 0, 0.51f}, {1, 0, 0}, -1, {}},
        {"over the top", {-5, 1.51f + 0.5f, 0}, {1, 0, 0}, -1, {}},
        {"from inside the side", {0.2f, 0, 0}, {-1, 0, 0}, -1, {}},
        {"from inside an end", {0, 1.3f, 0}, {0, 1, 0}, -1, {}},
        {"turned: the rounded end faces along x", {5, 0, 0}, {1, 0, 0}, 3.5f, {-1, 0, 0}},
        {"turned: its side faces along z", {10.5f, 0, -5}, {0, 0, 1}, 4.5f, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        const bool any = Physics::raycast(c.from, c.dir, hit);
        // A negative distance in the table stands for a miss, and those cases have no point or
        // normal to check.
        ASSERT_EQ(any, c.distance >= 0);
        if (!any) continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4);
        // The point must agree with the distance along the unit direction, so the two cannot drift
        // apart.
        EXPECT_NEAR(glm::length(hit.point - (c.from + math::normalized(c.dir) * c.distance)), 0, 1e-4);
        EXPECT_NEAR(glm::length(hit.normal - c.normal), 0, 1e-4);
    }
}

TEST_F(PhysicsTest, MaximumDistanceAndLineTestsStopShort) {
    box("wall", {10, 0, 0}, {1, 4, 4});  // near face at 9.5
    // The limit is compared with the face at 9.5, not with the box's centre. Zero and negative
    // limits mean that nothing is hit; they do not mean unlimited.
    struct Case {
        float maxDistance;
        bool hits;
    } cases[] = {{9.4f, false}, {9.6f, true}, {Physics::kInfinity, true}, {0, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxDistance);
        EXPECT_EQ(Physics::raycast({0, 0, 0}, {1, 0, 0}, c.maxDistance), c.hits);
    }
    // A line test ends at its second point: 9.4 is 0.1 short of the face.
    EXPECT_FALSE(Physics::linecast({0, 0, 0}, {9.4f, 0, 0}));
    RaycastHit hit;
    ASSERT_TRUE(Physics::linecast({0, 0, 0}, {20, 0, 0}, hit));
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3);
    // Run backwards, the line meets the opposite face at 10 + 0.5.
    EXPECT_TRUE(Physics::linecast({20, 0, 0}, {0, 0, 0}, hit));
    EXPECT_NEAR(hit.point.x, 10.5f, 1e-3);
}

TEST_F(PhysicsTest, EveryHitComesNearestFirstOncePerCollider) {
    // Enabled far to near, so the result order cannot simply be the enable order.
    box("far", {9, 0, 0});
    make<MeshCollider>("mesh", {6, 0, 0}, 0, nullptr, [](MeshCollider& m) {
        // Two facing quads across the ray at x = -0.5 and x = +0.5: the ray crosses both.
        m.vertices = {{-0.5f, -1, -1}, {-0.5f, 1, -1}, {-0.5f, 1, 1}, {-0.5f, -1, 1},
                      {0.5f, -1, -1},  {0.5f, 1, -1},  {0.5f, 1, 1},  {0.5f, -1, 1}};
        // The ray at y = 0, z = 0 runs through the diagonal that both triangles of a quad share,
        // so up to four triangles may answer for this one collider. It must still give one hit.
        m.triangles = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    });
    make<SphereCollider>("near", {3, 0, 0});
    make<SphereCollider>("beyond", {30, 0, 0});
    // The limit of 20 leaves out "beyond" at 30. The mesh counts with its nearer quad, 6 - 0.5 =
    // 5.5, and its normal points back at the ray.
    std::vector<RaycastHit> hits = Physics::raycastAll({0, 0, 0}, {1, 0, 0}, 20);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider->name(), "near");
    EXPECT_NEAR(hits[0].distance, 2.5f, 1e-3);
    EXPECT_EQ(hits[1].collider->name(), "mesh");
    EXPECT_NEAR(hits[1].distance, 5.5f, 1e-3);
    EXPECT_NEAR(hits[1].normal.x, -1, 1e-3);
    EXPECT_EQ(hits[2].collider->name(), "far");
    EXPECT_NEAR(hits[2].distance, 8.5f, 1e-3);
    EXPECT_TRUE(Physics::raycastAll({0, 0, 0}, {1, 0, 0}, 20, 1 << 3).empty());
}

TEST_F(PhysicsTest, TriggersFollowTheDefaultUnlessTheQuerySaysOtherwise) {
    box("zone", {3, 0, 0}, {1, 1, 1}, 0, true);
    box("wall", {6, 0, 0});
    // Returns the name of the closest hit. The trigger stands in front of the wall, so "zone"
    // means triggers were counted and "wall" means they were passed over.
    auto first = [](QueryTriggers q) {
        RaycastHit hit;
        return Physics::raycast({0, 0, 0}, {1, 0, 0}, hit, Physics::kInfinity, Physics::kAllLayers, q)
                   ? hit.collider->name()
                   : std::string("none");
    };
    EXPECT_TRUE(Physics::queriesHitTriggers());
    EXPECT_EQ(first(QueryTriggers::UseDefault), "zone");
    EXPECT_EQ(first(QueryTriggers::Ignore), "wall");
    EXPECT_EQ(Physics::raycastAll({0, 0, 0}, {1, 0, 0}, 10, Physics::kAllLayers, QueryTriggers::Ignore).size(), 1u);
    // Only UseDefault looks at this setting. Ignore and Collide decide for themselves, which is
    // why Collide still finds the zone below.
    Physics::setQueriesHitTriggers(false);
    EXPECT_EQ(first(QueryTriggers::UseDefault), "wall");
    EXPECT_EQ(first(QueryTriggers::Collide), "zone");
}

TEST_F(PhysicsTest, QueriesSeeCollidersWhereScriptsJustPutThem) {
    BoxCollider* crate = box("crate", {0, 0, 10});
    Transform& holder = GameObject::create("holder")->transform();
    // This sphere surrounds the ray's start and is not hit from inside, so at first only the crate
    // answers, and nothing does once the crate has gone up.
    auto* held = make<SphereCollider>("held", {0, 0, 0}, 0, &holder);
    engine.frame(1.0 / 60);
    EXPECT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}));
    crate->transform().setPosition({0, 50, 10});
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1})) << "moved in the same frame";
    holder.setPosition({0, 0, 20});  // the parent moves, the child collider goes along
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider.get(), held);
    EXPECT_NEAR(hit.distance, 19.5f, 1e-3);
    // The largest axis of 4 turns the radius of 0.5 into 2, so the near side of the sphere at z =
    // 20 is at 18.
    holder.setLocalScale({4, 4, 4});  // a sphere scales with the largest axis
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 18, 1e-3);
    crate->transform().setPosition({0, 0, 10});
    // Turned by 45 degrees, the unit box points an edge at the ray. Half the diagonal of its 1 by
    // 1 section is sqrt(0.5), about 0.707, so the hit is at about 9.293.
    crate->transform().setRotation(math::euler(0, 45, 0));  // corner first: half the diagonal
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 10 - std::sqrt(0.5f), 1e-3);
}

TEST_F(PhysicsTest, ShapeFieldsChangedWhileEnabledApplyAtTheNextFixedStep) {
    BoxCollider* crate = box("crate", {0, 0, 10});
    // Set on a live collider, so step() has to apply it. The box is then 6 deep and its near face
    // is at 10 - 3 = 7; the centre offset of -2 later brings it to 5.
    crate->size = {1, 1, 6};
    step();
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 7, 1e-3);
    crate->center = {0, 0, -2};
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 7, 1e-3) << "no transform moved, so the query does not resync";
    step();
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 5, 1e-3);
}

// No step is run in this test: switching the component or its object on or off has to count for
// the very next query.
TEST_F(PhysicsTest, DisabledAndInactiveCollidersAreNotHit) {
    BoxCollider* crate = box("crate", {0, 0, 5});
    crate->setEnabled(false);
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}));
    crate->setEnabled(true);
    EXPECT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}));
    crate->gameObject().setActive(false);
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}));
}

TEST_F(PhysicsTest, BadMeshIsReportedAndIsLeftOut) {
    make<MeshCollider>("broken", {0, 0, 5}, 0, nullptr, [](MeshCollider& m) {
        m.vertices = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
        // Three vertices allow the indices 0 to 2, so 3 is one past the end.
        m.triangles = {0, 1, 3};
    });
    // The report arrives while make() wakes the object, before any step. There is exactly one, it
    // names the object by its path, and the collider stays out of the world.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("/broken"), std::string::npos);
    EXPECT_NE(errors[0].find("outside the 3 vertices"), std::string::npos);
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}));
}

TEST_F(PhysicsTest, SceneFilesSetColliderFields) {
    // The process id in the name keeps test processes that run side by side out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("gb_physics_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "colliders.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // loader below then reads a complete file.
    std::ofstream(file) << R"({"objects": [
        {"name": "zone", "layer": 11, "position": [0, 0, 5],
         "components": [{"type": "BoxCollider", "size": [4, 4, 2], "center": [0, 0, 1], "isTrigger": true}]},
        {"name": "floor", "position": [0, -1, 0],
         "components": [{"type": "MeshCollider", "vertices": [[-9, 0, -9], [9, 0, -9], [0, 0, 9]],
                         "triangles": [0, 2, 1]}]},
        {"name": "pole", "components": [{"type": "CapsuleCollider", "radius": 0.25, "height": 3,
                                         "direction": 2, "enabled": false}]}
    ]})";
    std::string error;
    Scene& scene = engine.newScene("colliders");
    ASSERT_TRUE(detail::loadSceneFile(file, dir, scene, error)) << error;
    fs::remove_all(dir);
    // Loading leaves the objects dormant, as make() does before its last step; their colliders
    // join the world only when the roots are awakened.
    for (GameObject* root : scene.rootObjects()) engine.awaken(*root);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 0, -10}, {0, 0, 1}, hit, 100, 1 << 11));
    EXPECT_EQ(hit.collider->name(), "zone");
    // The object is at z = 5 and the collider's centre 1 further on, so the 2 deep box runs from z
    // = 5 to 7. From z = -10 the near face is 15 away.
    EXPECT_NEAR(hit.distance, 15, 1e-3);
    EXPECT_TRUE(hit.collider->isTrigger);
    ASSERT_TRUE(Physics::raycast({1, 5, 1}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->name(), "floor");
    EXPECT_NEAR(hit.distance, 6, 1e-3);
    EXPECT_NEAR(hit.normal.y, 1, 1e-3);
    // A limit of 9 ends the ray at z = -1, well short of the zone at z = 5, so the pole is the
    // only thing that could be in its way.
    EXPECT_FALSE(Physics::raycast({0, 0, -10}, {0, 0, 1}, 9)) << "the disabled pole is not there";
    EXPECT_EQ(Registry::instance().find("Collider")->create, nullptr) << "the base is never attached on its own";
}

// Ignored pairs -------------------------------------------------------------------------------------

TEST_F(PhysicsTest, IgnoredPairsRaiseNoEventsAndEndARunningContact) {
    BoxCollider* zone = box("zone", {0, 0, 0}, {2, 2, 2}, 0, true);
    auto* ball = make<SphereCollider>("ball", {0, 0, 0});
    make<SphereCollider>("other", {0.5f, 0, 0});
    logOn(*zone);
    step();
    // Drops the two enters, so the checks below see only what ignoring the pair causes.
    take();
    Physics::ignoreCollision(*zone, *ball);
    // Asked with the arguments swapped: the pair has no order.
    EXPECT_TRUE(Physics::getIgnoreCollision(*ball, *zone));
    // The exit comes with the call and not at the next step. The contact with "other" goes on
    // undisturbed.
    EXPECT_EQ(take(), (Events{"zone.exit:ball"}));
    step();
    EXPECT_EQ(take(), (Events{"zone.stay:other"}));
    // Lifting the rule sends nothing by itself; the next step finds the overlap afresh and reports
    // an enter, while "other" just stays.
    Physics::ignoreCollision(*zone, *ball, false);
    step();
    EXPECT_EQ(take(), (Events{"zone.enter:ball", "zone.stay:other"}));
}

TEST_F(PhysicsTest, StackedCollidersAreNeverSearchedForPairs) {
    // Nothing reads the broadphase's pairs, so boxes piled in one place must not cost a pair
    // each with every other (N²/2 offered); the count may grow no faster than the boxes.
    const std::uint64_t before = detail::broadphasePairsOffered();
    int boxes = 0;
    // The batches add up to 50, 550 and 2550 boxes in one spot. Searching all pairs would offer
    // about 3.2 million at the end, while the bound below allows 2550.
    for (int batch : {50, 500, 2000}) {
        SCOPED_TRACE(batch);
        for (int i = 0; i < batch; ++i) box("crate", {0, 0, 0});
        boxes += batch;
        auto* ball = make<SphereCollider>("ball", {0, 5, 0});
        // Zones are kept from batch to batch and each gets its own log, so the ball of the third
        // batch is met by three of them.
        logOn(*box("zone", {0, 0, 0}, {2, 2, 2}, 0, true));
        step();
        ball->transform().setPosition({0, 0.2f, 0});
        step();
        EXPECT_LE(detail::broadphasePairsOffered() - before, static_cast<std::uint64_t>(boxes));
        EXPECT_EQ(static_cast<int>(Physics::raycastAll({0, 10, 0}, {0, -1, 0}, 20, Physics::kAllLayers,
                                                       QueryTriggers::Ignore).size()),
                  boxes + 1)
            << "every box still meets the ray, and the ball";
        ball->gameObject().setActive(false);
    }
    // The zones also report the crates piled inside them, so only the ball's enters are counted.
    const Events events = take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "zone.enter:ball"), 1 + 2 + 3)
        << "each zone meets the ball of its batch and of every later one";
}

TEST_F(PhysicsTest, CollidersLaidInALineOrAPileAreAllFoundAfterTheTreeRebalances) {
    // Both orders grow the broadphase tree into a chain that gets rebuilt piece by piece as the
    // boxes join; every box must still be where a query finds it, also once half have gone.
    std::vector<BoxCollider*> line, pile;
    for (int i = 0; i < 3000; ++i) {
        line.push_back(box("line" + std::to_string(i), {1.5f * static_cast<float>(i), 0, 0}));
        pile.push_back(box("pile" + std::to_string(i), {0, 0, 50}));
    }
    step();
    // Casts straight down from y = 10 and returns the names of the objects met. Boxes in the line
    // are 1 wide and 1.5 apart, so a ray through one centre must meet that box alone.
    auto hitsAt = [](float x, float z) {
        std::vector<std::string> names;
        for (const RaycastHit& hit :
             Physics::raycastAll({x, 10, z}, {0, -1, 0}, 20, Physics::kAllLayers, QueryTriggers::Ignore))
            names.push_back(hit.transform->gameObject().name());
        return names;
    };
    for (int i = 0; i < 3000; i += 7)
        ASSERT_EQ(hitsAt(1.5f * static_cast<float>(i), 0), std::vector<std::string>{"line" + std::to_string(i)});
    EXPECT_EQ(hitsAt(0, 50).size(), 3000u);
    // Takes out the even ones from both groups. They are still there until the step below, since
    // destruction waits for the end of the frame.
    for (int i = 0; i < 3000; i += 2) {
        destroy(&line[static_cast<std::size_t>(i)]->gameObject());
        destroy(&pile[static_cast<std::size_t>(i)]->gameObject());
    }
    step();
    // Multiples of 7 alternate between even and odd, so this samples both removed boxes, with 0
    // hits, and kept ones, with 1.
    for (int i = 0; i < 3000; i += 7)
        ASSERT_EQ(hitsAt(1.5f * static_cast<float>(i), 0).size(), i % 2 ? 1u : 0u) << i;
    EXPECT_EQ(hitsAt(0, 50).size(), 1500u);
}

TEST(ColliderBounds, BoxesAndCapsulesGetTheShapesOwnBoundsToTheBit) {
    // A moved body's bounds are worked out without asking its shape; a bit off would grow the
    // tree differently and change which of two equal hits a sweep meets first.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    // Bullet takes half extents here. A box stores them less its collision margin and adds the
    // margin back for its bounds, which can change the last bit, so one box keeps the default
    // margin and the next has none.
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 2, 3.25f)));
    auto sharp = std::make_unique<btBoxShape>(btVector3(6, 5, 0.1f));
    sharp->setMargin(0);
    shapes.push_back(std::move(sharp));
    shapes.push_back(std::make_unique<btCapsuleShape>(0.4f, 1.0f));
    shapes.push_back(std::make_unique<btCapsuleShapeX>(0.3f, 0.7f));
    // The height of a Bullet capsule is the length between the centres of its ends, so 0 gives a
    // capsule with no straight part.
    shapes.push_back(std::make_unique<btCapsuleShapeZ>(1.1f, 0));
    std::uint64_t state = 12345;
    // A small generator with a fixed seed, so runs are repeatable without a library's
    // distribution. The top 24 bits fit a float exactly; divided by 2^24 they give 0 up to but not
    // including 1, and the scaling makes that -1 up to 1.
    auto unit = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(state >> 40) / static_cast<float>(1 << 24) * 2 - 1;
    };
    std::vector<btQuaternion> turns = {btQuaternion::getIdentity(), btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI),
                                       btQuaternion(btVector3(1, 0, 0), 0.3f)};
    // Adding 1.5 keeps the last component at 0.5 or more, so the quaternion cannot have zero
    // length when it is normalized.
    for (int i = 0; i < 200; ++i) turns.push_back(btQuaternion(unit(), unit(), unit(), unit() + 1.5f).normalized());
    for (const auto& shape : shapes) {
        btVector3 half;
        ASSERT_TRUE(detail::turningHalfExtents(*shape, half)) << shape->getName();
        for (const btQuaternion& q : turns) {
            const btTransform xf(q, btVector3(unit() * 90, unit() * 3, unit() * 90));
            btVector3 lo, hi, wantLo, wantHi;
            detail::turnedBounds(half, xf, lo, hi);
            shape->getAabb(xf, wantLo, wantHi);
            // Compared with exact equality on purpose: a tolerance would let through the last-bit
            // differences this test exists to catch.
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(lo[k], wantLo[k]) << shape->getName();
                ASSERT_EQ(hi[k], wantHi[k]) << shape->getName();
            }
        }
    }
    btVector3 half;
    // A false return means that the shape has no half extents that can be turned this way, and its
    // bounds must come from the shape itself.
    EXPECT_FALSE(detail::turningHalfExtents(btSphereShape(1), half)) << "a sphere's bounds are its own business";
}

namespace {

// Compares two trees node by node: exact bounds, same split into leaves and branches, same child
// order. Mirrored children count as different, because a query walks them in order and would meet
// colliders in another sequence.
bool sameTree(const btDbvtNode* a, const btDbvtNode* b) {
    if (!a || !b) return a == b;
    for (int k = 0; k < 3; ++k)
        if (a->volume.Mins()[k] != b->volume.Mins()[k] || a->volume.Maxs()[k] != b->volume.Maxs()[k]) return false;
    if (a->isleaf() != b->isleaf()) return false;
    // Each tree allocates its own proxies, so their addresses differ; the client pointer they
    // carry tells whether two leaves stand for the same box.
    if (a->isleaf())
        return static_cast<btBroadphaseProxy*>(a->data)->m_clientObject ==
               static_cast<btBroadphaseProxy*>(b->data)->m_clientObject;
    return sameTree(a->childs[0], b->childs[0]) && sameTree(a->childs[1], b->childs[1]);
}

}  // namespace

TEST(ColliderBounds, RefittingALeafGrowsTheTreeAsBulletsOwnUpdateDoes) {
    // Moved bodies skip Bullet's setAabb for the same tree steps without its pair bookkeeping; the
    // tree must come out the same node for node, or queries would meet colliders in another order.
    // A tree with moving leaves reaching further keeps, for each, the leaf Bullet would have
    // given it (the world's bounds for rays are made of those): it must match to the bit too.
    btNullPairCache pairsA, pairsB, pairsC;
    btDbvtBroadphase bullet(&pairsA), ours(&pairsB), wide(&pairsC);
    for (btDbvtBroadphase* tree : {&bullet, &ours, &wide}) {
        // With collisions deferred, inserting or moving a proxy does not search the tree for
        // partners, so only the tree's own steps are compared. The prediction sets how far a moved
        // leaf is stretched ahead, so it has to be equal in all three.
        tree->m_deferedcollide = true;
        tree->setVelocityPrediction(detail::LayeredBroadphase::kPrediction);
    }
    std::uint64_t state = 99;
    auto unit = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(state >> 40) / static_cast<float>(1 << 24) * 2 - 1;
    };
    constexpr int kBoxes = 300;
    std::vector<btVector3> at(kBoxes);
    std::vector<btBroadphaseProxy*> a(kBoxes), b(kBoxes), c(kBoxes);
    std::vector<btDbvtVolume> reach(kBoxes);
    const btVector3 half(0.42f, 0.92f, 0.42f);
    for (int k = 0; k < kBoxes; ++k) {
        at[k] = btVector3(unit() * 90, unit(), unit() * 90);
        // The same mark goes into all three trees so that sameTree can match their leaves.
        // Counting from 1 keeps it from being null.
        void* client = reinterpret_cast<void*>(static_cast<std::intptr_t>(k + 1));
        a[k] = bullet.createProxy(at[k] - half, at[k] + half, BOX_SHAPE_PROXYTYPE, client, 1, -1, nullptr);
        b[k] = ours.createProxy(at[k] - half, at[k] + half, BOX_SHAPE_PROXYTYPE, client, 1, -1, nullptr);
        c[k] = wide.createProxy(at[k] - half, at[k] + half, BOX_SHAPE_PROXYTYPE, client, 1, -1, nullptr);
        // Starts from the leaf as Bullet first inserted it. From here on reach follows by
        // calculation what the first tree's leaf should become.
        reach[k] = static_cast<btDbvtProxy*>(c[k])->leaf->volume;
    }
    ASSERT_TRUE(sameTree(bullet.m_sets[0].m_root, ours.m_sets[0].m_root));
    for (int step = 0; step < 400; ++step) {
        for (int k = 0; k < kBoxes; ++k) {
            // Values run from -1 to 1, so a quarter of the boxes rest in each round and about 1.5
            // percent jump. Resting boxes matter because their old leaves must survive the changes
            // around them.
            const float pick = unit();
            if (pick < -0.5f) continue;  // stays put
            // Mostly walking steps, now and then a jump far away.
            at[k] += pick > 0.97f ? btVector3(unit() * 80, 0, unit() * 80) : btVector3(unit(), unit() * 0.1f, unit()) * 0.2f;
            bullet.setAabb(a[k], at[k] - half, at[k] + half, nullptr);
            detail::refitLeaf(ours, *static_cast<btDbvtProxy*>(b[k]), at[k] - half, at[k] + half);
            auto& moved = *static_cast<btDbvtProxy*>(c[k]);
            // Bullet leaves a leaf alone while the new bounds still fit inside it, so reach
            // changes only when they do not. This has to come before the refit of the wide tree:
            // the stretch follows the direction of the move, which needs the previous bounds still
            // held in the proxy.
            if (!reach[k].Contain(btDbvtVolume::FromMM(at[k] - half, at[k] + half)))
                reach[k] = detail::grownLeaf(reach[k], moved, at[k] - half, at[k] + half, gDbvtMargin);
            detail::refitLeaf(wide, moved, at[k] - half, at[k] + half, 0.5f);
            const btDbvtVolume& want = static_cast<btDbvtProxy*>(a[k])->leaf->volume;
            ASSERT_TRUE(reach[k].Mins() == want.Mins() && reach[k].Maxs() == want.Maxs()) << "box " << k;
            // The wide leaf may be bigger than Bullet's, but it must cover the box, or a query
            // could pass the box by.
            ASSERT_TRUE(moved.leaf->volume.Contain(btDbvtVolume::FromMM(at[k] - half, at[k] + half)));
        }
        // Each tree keeps its own place in this gradual rebalancing, so both need the same number
        // of passes after each round to stay alike. The wide tree is not compared for shape and is
        // left out.
        bullet.m_sets[0].optimizeIncremental(4);
        ours.m_sets[0].optimizeIncremental(4);
        ASSERT_TRUE(sameTree(bullet.m_sets[0].m_root, ours.m_sets[0].m_root)) << "after step " << step;
    }
    for (int k = 0; k < kBoxes; ++k) {
        // Besides the leaf, the proxy's own tight bounds must be stored too, since the next move
        // is measured from them.
        EXPECT_EQ(a[k]->m_aabbMin, b[k]->m_aabbMin);
        EXPECT_EQ(a[k]->m_aabbMax, b[k]->m_aabbMax);
        bullet.destroyProxy(a[k], nullptr);
        ours.destroyProxy(b[k], nullptr);
        wide.destroyProxy(c[k], nullptr);
    }
}

// The character mover ---------------------------------------------------------------------------------

class MoverTest : public PhysicsTest {
protected:
    // The ground's top is at y = 0 and the capsule is 2 high end to end, so with its centre at y =
    // 1 it just stands on the floor.
    void SetUp() override {
        PhysicsTest::SetUp();
        box("ground", {0, -0.5f, 0}, {100, 1, 100});
        mover = make<CharacterController>("player", {0, 1, 0}, 0, nullptr, [](CharacterController& c) {
            c.radius = 0.5f;
            c.height = 2;
        });
    }
    // Frame-sized moves with a little gravity, as a walker script would make them.
    void walk(Vector3 perStep, int steps) {
        // The pull of 0.1 down is part of each move, so a mover on the floor touches it again
        // every time and its grounded state stays current.
        for (int i = 0; i < steps; ++i) mover->move(perStep + Vector3(0, -0.1f, 0));
    }
    // The position is the capsule's centre, so standing on a surface at height h reads h + 1.
    Vector3 at() const { return mover->transform().position(); }
    CharacterController* mover = nullptr;
    // A member and not a local, so that the case table of the standing-still test can reach it
    // through this before the box is made.
    BoxCollider* far = nullptr;
};

TEST_F(MoverTest, FallsOntoTheGroundAndStaysGrounded) {
    mover->transform().setPosition({0, 3, 0});
    EXPECT_FALSE(mover->isGrounded());
    // From y = 3 the floor is 2 below, which takes 20 moves of 0.1. The other 20 show that the
    // mover then stays where it is.
    walk({0, 0, 0}, 40);
    EXPECT_TRUE(mover->isGrounded());
    EXPECT_EQ(mover->collisionFlags(), CollisionFlags::Below);
    EXPECT_NEAR(at().y, 1, 0.03);
    walk({0.1f, 0, 0}, 10);
    EXPECT_TRUE(mover->isGrounded());
    EXPECT_NEAR(at().x, 1, 1e-3);
    EXPECT_NEAR(at().y, 1, 0.03);
}

TEST_F(MoverTest, SlidesAlongAWallItRunsIntoAtAnAngle) {
    box("wall", {3, 1, 0}, {1, 4, 40});  // face at x = 2.5
    walk({0, 0, 0}, 2);
    int flags = 0;
    // The flags describe one move at a time, so they are gathered over the whole walk. The wall is
    // reached after about 20 moves, and z still gets its full 50 times 0.1.
    for (int i = 0; i < 50; ++i) flags |= mover->move({0.1f, -0.1f, 0.1f});
    EXPECT_NE(flags & CollisionFlags::Sides, 0);
    EXPECT_TRUE(mover->isGrounded());
    EXPECT_NEAR(at().x, 2.0f, 0.03) << "stopped a radius from the face";
    EXPECT_NEAR(at().z, 5.0f, 0.05) << "kept the motion along the wall";
    EXPECT_NEAR(at().y, 1, 0.03);
}

TEST_F(MoverTest, StopsInACornerAndWalksOnAMeshFloor) {
    box("east", {3, 1, 0}, {1, 4, 40});   // face at x = 2.5
    box("north", {0, 1, 3}, {40, 4, 1});  // face at z = 2.5
    make<MeshCollider>("deck", {0, 0.5f, 0}, 0, nullptr, [](MeshCollider& m) {
        m.vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
        m.triangles = {0, 2, 1, 0, 3, 2};
    });
    mover->transform().setPosition({0, 1.6f, 0});
    walk({0, 0, 0}, 5);
    EXPECT_NEAR(at().y, 1.5f, 0.03) << "standing on the deck, not the ground below it";
    // Unhindered, this would carry the mover 12 along x and 18 along z, so it pushes into both
    // walls for most of the loop and must neither slip through nor climb.
    for (int i = 0; i < 60; ++i) mover->move({0.2f, -0.1f, 0.3f});
    EXPECT_NEAR(at().x, 2, 0.03);
    EXPECT_NEAR(at().z, 2, 0.03);
    EXPECT_NEAR(at().y, 1.5f, 0.03);
    EXPECT_TRUE(mover->isGrounded());
    EXPECT_NE(mover->collisionFlags() & CollisionFlags::Sides, 0);
}

// The heights lie on either side of the mover's default step offset. Thirty moves of 0.1 end at x
// = 3, the middle of the step, if it climbs; otherwise it stops a radius before the side, at 2 -
// 0.5 = 1.5.
TEST_F(MoverTest, ClimbsStepsUpToTheStepOffsetOnly) {
    struct Case {
        float stepHeight;
        bool climbs;
    } cases[] = {{0.2f, true}, {0.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepHeight);
        mover->transform().setPosition({0, 1, 0});
        walk({0, 0, 0}, 2);
        BoxCollider* step = box("step", {3, c.stepHeight / 2, 0}, {2, c.stepHeight, 4});  // near side at x = 2
        walk({0.1f, 0, 0}, 30);
        if (c.climbs) {
            EXPECT_NEAR(at().x, 3, 0.01);
            EXPECT_NEAR(at().y, 1 + c.stepHeight, 0.03);
        } else {
            EXPECT_NEAR(at().x, 1.5f, 0.03);
            EXPECT_NEAR(at().y, 1, 0.03);
        }
        EXPECT_TRUE(mover->isGrounded());
        step->setEnabled(false);
    }
}

TEST_F(MoverTest, WalksUpRampsNoSteeperThanTheSlopeLimit) {
    struct Case {
        float degrees;
        bool climbs;
    } cases[] = {{30, true}, {60, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        mover->transform().setPosition({0, 1, 0});
        walk({0, 0, 0}, 2);
        // A long slab whose top face rises from the ground at x = 2.
        Quaternion tilt = math::angleAxis(c.degrees, {0, 0, 1});
        // Makes the slab rise towards +x whichever way a positive angle turns.
        if ((tilt * Vector3(1, 0, 0)).y < 0) tilt = math::angleAxis(-c.degrees, {0, 0, 1});
        Vector3 along = tilt * Vector3(1, 0, 0), normal = tilt * Vector3(0, 1, 0);
        // The slab is 20 long and 1 thick. Going 10 along it and half a unit into it from (2, 0,
        // 0) gives its centre, so the lower edge of its top face lies exactly on the ground at x =
        // 2.
        auto* ramp = make<BoxCollider>("ramp", Vector3(2, 0, 0) + along * 10.0f - normal * 0.5f, 0, nullptr,
                                       [](BoxCollider& b) { b.size = {20, 1, 10}; });
        ramp->transform().setRotation(tilt);
        walk({0.1f, 0, 0}, 40);
        if (c.climbs) {
            EXPECT_NEAR(at().x, 4, 0.02) << "the walk keeps its ground speed up the ramp";
            // The round lower end rests on the slope, so its centre is radius / cos above the
            // surface, and the capsule's centre is 0.5 above that. At 30 degrees and x = 4 this is
            // 2 * 0.577 + 0.577 + 0.5, about 2.23.
            EXPECT_NEAR(at().y, 1 + (at().x - 2) * std::tan(c.degrees * math::kDeg2Rad) +
                                    0.5f / std::cos(c.degrees * math::kDeg2Rad) - 0.5f, 0.05);
            EXPECT_TRUE(mover->isGrounded());
        } else {
            EXPECT_LT(at().x, 2);
            EXPECT_LT(at().y, 1.4f);
        }
        ramp->setEnabled(false);
    }
}

TEST_F(MoverTest, PassesThroughTriggersAndIgnoredColliders) {
    // The zone's bottom only touches the ground, so the ground adds no enter of its own to the
    // events checked below.
    BoxCollider* zone = box("zone", {2, 2, 0}, {1, 4, 4}, 0, true);  // resting on the ground
    BoxCollider* npc = box("npc", {4, 2, 0}, {1, 4, 4});
    logOn(*zone);
    walk({0, 0, 0}, 2);
    walk({0.1f, 0, 0}, 15);
    // Moves do not send trigger events themselves; the next fixed step finds the overlap. At x =
    // 1.5 the capsule reaches 2.0 and the zone begins at 1.5.
    step();
    EXPECT_EQ(take(), (Events{"zone.enter:player"})) << "the mover is a collider that triggers meet";
    walk({0.1f, 0, 0}, 15);
    // The npc's face is at 3.5, so the capsule comes to rest a radius before it.
    EXPECT_NEAR(at().x, 3.0f, 0.03) << "blocked by the npc until the pair is ignored";
    Physics::ignoreCollision(*npc, *mover);
    walk({0.1f, 0, 0}, 20);
    EXPECT_NEAR(at().x, 5.0f, 1e-3);
}

TEST_F(MoverTest, StandingStillAnswersTheSameUntilSomethingNearChanges) {
    // Each row changes one thing between two stretches of standing still. Rows marked as falling
    // take the support away in different ways, and the next moves must notice; the first two
    // change nothing that matters, and the answer must stay identical.
    struct Case {
        const char* what;
        std::function<void(BoxCollider&, CharacterController&)> change;
        bool falls;
    };
    const Case cases[] = {
        {"nothing", [](BoxCollider&, CharacterController&) {}, false},
        {"a box far away moves", [this](BoxCollider&, CharacterController&) { far->transform().translate({0, 1, 0}); },
         false},
        {"platform switched off", [](BoxCollider& b, CharacterController&) { b.setEnabled(false); }, true},
        {"platform became a trigger", [](BoxCollider& b, CharacterController&) { b.isTrigger = true; }, true},
        {"platform ignored", [](BoxCollider& b, CharacterController& m) { Physics::ignoreCollision(b, m); }, true},
        {"platform lowered", [](BoxCollider& b, CharacterController&) { b.transform().translate({0, -0.5f, 0}); },
         true},
        {"platform shrunk",
         [this](BoxCollider& b, CharacterController&) {
             b.size.y = 0.2f;
             step();  // shape fields apply at the next fixed step
         },
         true},
        {"capsule shortened", [](BoxCollider&, CharacterController& m) { m.height = 1.2f; }, true},
    };
    far = box("far", {-40, 0.5f, 0});
    float x = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxCollider* platform = box("platform", {x, 2, 0}, {2, 1, 2});  // top at 2.5
        // One row leaves the capsule at 1.2, so the height is set again for each round.
        mover->height = 2;
        mover->transform().setPosition({x, 3.6f, 0});
        walk({0, 0, 0}, 5);
        step();  // the fixed step's look at every shape finds nothing new
        const Vector3 resting = at();
        ASSERT_NEAR(resting.y, 3.5f, 0.03f);
        walk({0, 0, 0}, 3);
        // Exact equality: even a tiny creep per move would add up for a character that just
        // stands.
        ASSERT_EQ(at(), resting) << "standing still stays exactly put";
        ASSERT_TRUE(mover->isGrounded());
        c.change(*platform, *mover);
        walk({0, 0, 0}, 5);
        if (c.falls) {
            // Five moves could fall 0.5. The smallest gaps opened are 0.4, for the platform shrunk
            // to a top of 2.1 and for the shortened capsule, whose bottom rises to 2.9, so 0.05 is
            // a clear sign of falling.
            EXPECT_LT(at().y, resting.y - 0.05f);
        } else {
            EXPECT_EQ(at(), resting);
            EXPECT_EQ(mover->collisionFlags(), CollisionFlags::Below);
            // Each move asks for 0.1 down, yet the velocity reports the motion that took place,
            // which is none.
            EXPECT_EQ(mover->velocity(), Vector3(0, 0, 0));
        }
        platform->gameObject().setActive(false);
        // Uses a fresh spot 10 further on for each round, away from what earlier rounds left
        // behind.
        x += 10;
    }
}

TEST_F(MoverTest, StandingStillIsPushedOutByWhatMovesIntoIt) {
    walk({0, 0, 0}, 5);
    const Vector3 resting = at();
    walk({0, 0, 0}, 2);
    ASSERT_EQ(at(), resting);
    // The capsule reaches x = 0.5, so the door overlaps it by 0.1. The moves below have no
    // sideways part, so a change in x can only come from being pushed out.
    BoxCollider* door = box("door", {0.9f, 1, 0}, {1, 2, 2});  // near face at x = 0.4, inside the capsule
    walk({0, 0, 0}, 3);
    EXPECT_LT(at().x, resting.x - 0.1f) << "pushed out of the door";
    door->transform().translate({-0.3f, 0, 0});
    const Vector3 before = at();
    walk({0, 0, 0}, 3);
    EXPECT_LT(at().x, before.x - 0.1f) << "and again when it moves on";
}

TEST_F(PhysicsTest, MoverMeetsEqualHitsInEnableOrderWhateverTheTreesShape) {
    // Two walls the capsule touches at once, one square across its path and one turned: the
    // sweep meets both at the start, and which it takes decides the move (stopped dead against
    // the square one, or sliding along the turned one into the corner and then down the square
    // one's face). The second set has the capsule pressed into a V of mirrored walls to the
    // same depth, where the first push decides which way it comes out. Moving a wall away and
    // back regrows the tree the other way round; the outcome must follow the enable order only.
    constexpr float kTurn = 30;
    // The turned walls face 30 degrees away from the x axis, so their directions are built from
    // (0.866, 0, 0.5) and its mirror image.
    const float c = std::cos(kTurn * math::kDeg2Rad), s = std::sin(kTurn * math::kDeg2Rad);
    struct Case {
        bool turnedFirst;
        int moved;  // 0: none, 1: the first enabled wall, 2: the second
    };
    float x = 0;
    for (bool vee : {false, true})
        for (const Case& k : {Case{false, 0}, Case{false, 1}, Case{false, 2}, Case{true, 0}, Case{true, 1}, Case{true, 2}}) {
            SCOPED_TRACE(std::string(vee ? "vee" : "corner") + (k.turnedFirst ? ", turned first" : ", turned second") +
                         ", moved " + std::to_string(k.moved));
            x += 20;
            const Vector3 axis(x, 10, 0);
            // The centre lies half the slab's thickness beyond the face: for out = (0.5005, 0, 0)
            // it is 1.0005 from the axis.
            auto wall = [&](const std::string& name, Vector3 out, float yaw) {
                // A slab whose near face lies `out` from the capsule's axis, facing it.
                return make<BoxCollider>(name, axis + out * (glm::length(out) + 0.5f) / glm::length(out), 0, nullptr,
                                         [&](BoxCollider& b) {
                                             b.size = {1, 6, 6};
                                             b.transform().setRotation(math::angleAxis(yaw, {0, 1, 0}));
                                         });
            };
            // Positive leaves a gap of 0.0005 outside the radius of 0.5; negative presses both
            // walls 0.05 into the capsule.
            const float gap = vee ? -0.05f : 0.0005f;  // touching within Bullet's cast tolerance, or pressed in
            auto square = [&] { return wall("square", Vector3(0.5f + gap, 0, 0), 0); };
            auto turned = [&] {
                return vee ? wall("turned", Vector3(c, 0, -s) * (0.5f + gap), kTurn)
                           : wall("turned", Vector3(c, 0, s) * (0.5f + gap), -kTurn);
            };
            auto first = [&] { return vee ? wall("left", Vector3(c, 0, s) * (0.5f + gap), -kTurn) : square(); };
            // make() wakes the object at once, so the order of these two lines is the enable order
            // that the outcome has to follow.
            BoxCollider* one = k.turnedFirst ? turned() : first();
            BoxCollider* two = k.turnedFirst ? first() : turned();
            if (BoxCollider* moved = k.moved == 1 ? one : k.moved == 2 ? two : nullptr) {
                const Vector3 was = moved->transform().position();
                // The step while it is away makes the world take the wall out of its place in the
                // tree, and the step after its return files it anew. Position and enable order end
                // up as they were; only the tree has changed.
                moved->transform().setPosition(was + Vector3(0, 0, 60));
                step();
                moved->transform().setPosition(was);
                step();
            }
            auto* mover = make<CharacterController>("mover", axis, 0, nullptr, [](CharacterController& m) {
                m.radius = 0.5f;
                m.height = 2;
            });
            // In the V the move is zero, so all motion is the push out of the walls. In the corner
            // the mover is sent 0.5 towards the square wall.
            mover->move(vee ? Vector3(0) : Vector3(0.5f, 0, 0));
            const Vector3 moved = mover->transform().position() - axis;
            if (vee) {
                // Pushed out along the first enabled wall first, so out on that wall's side.
                if (k.turnedFirst) EXPECT_GT(moved.z, 0.005f);
                else EXPECT_LT(moved.z, -0.005f);
            } else if (k.turnedFirst) {
                // Sliding along the turned wall turns (0.5, 0, 0) into about (0.125, 0, -0.217).
                // The square wall then takes away the x part, which leaves about -0.217 along z.
                EXPECT_LT(moved.z, -0.1f) << "slid along the turned wall, then along the square one";
            } else {
                EXPECT_NEAR(moved.z, 0, 0.01f) << "stopped by the square wall";
                EXPECT_NEAR(moved.x, 0, 0.01f);
            }
            // The casts give the list one element type, since the walls and the mover are
            // different collider classes. Switching them off keeps this arrangement out of the
            // next one.
            for (Collider* gone : {static_cast<Collider*>(one), static_cast<Collider*>(two), static_cast<Collider*>(mover)})
                gone->gameObject().setActive(false);
        }
}

// With the component disabled, move() reports no contact and leaves the transform exactly where
// make() put it.
TEST_F(MoverTest, DisabledMoverDoesNotMove) {
    mover->setEnabled(false);
    EXPECT_EQ(mover->move({1, 0, 0}), CollisionFlags::None);
    EXPECT_EQ(at(), Vector3(0, 1, 0));
}

}  // namespace
