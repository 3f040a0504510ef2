/*
 * Drives the engine's navigation from the outside: sources are laid out as boxes or triangles,
 * baked into one shared mesh, and then queried directly or walked by agents one fixed frame at a
 * time. The mesh is static state, so the order runs sources, bake, query or walk, and new geometry
 * counts after the next bake. Fixture tests share one engine per test and collect its error lines,
 * while the scene and crowd tests build engines of their own. Later tests write cache and scene
 * files to temporary folders, and the last one measures a thousand walkers frame by frame.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Frame counts further down rest on this step: 15 frames are a quarter of a second, 180 are three
// seconds and 1800 are thirty.
constexpr double kFrame = 1.0 / 60;

// Leaves height out, since the baked surface may lie up to a few tenths of a metre off the true
// floor and would blur the tight horizontal tolerances.
float flatDistance(Vector3 a, Vector3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

/// A cache folder of the test's own, switched on while the test runs and gone after it.
struct CacheFolder {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    fs::path folder;
    explicit CacheFolder(const std::string& name)
        : folder(fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        // A folder left by an earlier process with the same id could turn the first bake into a
        // cache hit, where the tests expect a fresh one.
        fs::remove_all(folder);
        NavMesh::setCacheFolder(folder);
        NavMesh::setCacheEnabled(true);
    }
    ~CacheFolder() {
        // The cache switch and folder are static on NavMesh and would outlast this object, so both
        // are reset before the files go.
        NavMesh::setCacheEnabled(false);
        NavMesh::setCacheFolder({});
        fs::remove_all(folder);
    }
};

/// The baked mesh as triangles.
std::pair<std::vector<Vector3>, std::vector<int>> triangulated() {
    // A pair of plain vectors lets two bakes be compared with ==, which demands the same vertices
    // and indices in the same order, not just a similar shape.
    std::pair<std::vector<Vector3>, std::vector<int>> m;
    NavMesh::triangulate(m.first, m.second);
    return m;
}

// Counting from 1 makes an empty path or a single corner come out as 0 without a special case.
float pathLength(const std::vector<Vector3>& corners) {
    float length = 0;
    for (std::size_t i = 1; i < corners.size(); ++i) length += math::distance(corners[i - 1], corners[i]);
    return length;
}

// Gives each test a fresh engine with an empty scene. The helpers add objects to that scene but do
// not bake, so a test decides when the mesh comes into being and may add agents before or after.
class NavigationTest : public ::testing::Test {
protected:
    NavigationTest() : engine_(config()) {
        // Without the cache each bake works from the sources in the scene. Tests about the cache
        // switch it on afterwards with a CacheFolder in their body.
        NavMesh::setCacheEnabled(false);
        engine_.newScene("Navigation");
    }

    EngineConfig config() {
        EngineConfig c;
        // The line arrives as a view, so a string of its own is stored; tests read it long after
        // the call has returned.
        c.trace.error = [this](std::string_view line) { errors_.emplace_back(line); };
        c.trace.log = [](std::string_view) {};
        return c;
    }

    /// A box source centred on `centre`.
    NavMeshSource* box(Vector3 centre, Vector3 size, bool walkable = true) {
        // The size is the full extent, not half of it: a centre of y = -0.5 with a height of 1
        // spans -1 to 0.
        GameObject* go = GameObject::create("box");
        go->transform().setPosition(centre);
        auto* src = go->addComponent<NavMeshSource>();
        src->size = size;
        src->walkable = walkable;
        return src;
    }
    /// A 20 m square floor whose surface is y = 0.
    void floor() { box({0, -0.5f, 0}, {20, 1, 20}); }
    /// A wall across the floor from z = -6 to 6, too tall to climb and not walkable on top.
    void wall() { box({0, 1, 0}, {1, 2, 12}, false); }

    // The object is moved before the component is added, so the agent looks for the mesh at its
    // real place. Tests check isOnNavMesh straight after this call, with no frame in between.
    NavMeshAgent* agent(Vector3 at) {
        GameObject* go = GameObject::create("agent");
        go->transform().setPosition(at);
        return go->addComponent<NavMeshAgent>();
    }

    /// Runs frames until `done` holds or `seconds` of game time pass; true when it held.
    bool runUntil(double seconds, const std::function<bool()>& done, const std::function<void()>& eachFrame = {}) {
        // The order inside the loop matters: the frame runs first, then the observer, then the
        // test for the end, so the observer also sees the frame on which `done` comes true. With
        // `seconds` at or below 0 no frame runs and the result is false. Time is counted in steps
        // of kFrame, whatever the engine's time scale is.
        for (double t = 0; t < seconds; t += kFrame) {
            engine_.frame(kFrame);
            if (eachFrame) eachFrame();
            if (done()) return true;
        }
        return false;
    }
    // The condition does not come true, so the whole time is spent; run(kFrame) is exactly one
    // frame.
    void run(double seconds) { runUntil(seconds, [] { return false; }); }

    /// Runs `walk` twice: with nobody tagged "Player" (every agent counts as near), then with a
    /// player 300 m away (every agent far).
    template <class Walk>
    auto walkNearThenFar(Walk walk) {
        // The near walk has to come first, because the player made below stays in the scene.
        // `walk` must remove its own agents, or the second round would meet those of the first.
        const auto near = walk();
        GameObject* player = GameObject::create("player");
        player->setTag("Player");
        player->transform().setPosition({0, 0, 300});
        return std::pair{near, walk()};
    }

    // Declared before engine_, so it exists when the engine is built with a callback that writes
    // to it, and is still there while the engine shuts down.
    std::vector<std::string> errors_;
    Engine engine_;
};

TEST_F(NavigationTest, SamplePositionFindsTheSurfaceWithinReach) {
    Vector3 out;
    EXPECT_FALSE(NavMesh::samplePosition({0, 0, 0}, 10, out)) << "nothing baked yet";
    floor();
    ASSERT_TRUE(NavMesh::bake());
    // A floor of 20 m by 20 m fits into a single tile.
    EXPECT_EQ(NavMesh::lastBake().tiles, 1);

    // One query and its answer; x and z are compared when `found` is true and are mere fillers
    // otherwise.
    struct Case {
        Vector3 point;
        float maxDistance;
        bool found;
        float x, z;
    };
    // The walkable area stops one agent radius (rounded up to whole cells) short of the edge at 10.
    const Case cases[] = {
        {{1, 3, 2}, 5, true, 1, 2},
        {{1, 3, 2}, 2, false, 0, 0},
        {{12, 0, 0}, 1, false, 0, 0},
        {{12, 0, 0}, 4, true, 9.4f, 0},
        {{1, 0, 2}, -1, false, 0, 0},
    };
    // The first point hangs 3 m above the floor, so a reach of 5 finds it and a reach of 2 does
    // not. The point at x = 12 is 2.6 m from the edge at 9.4, which is beyond 1 but within 4. A
    // negative reach finds nothing, even right at the surface.
    for (const Case& c : cases) {
        SCOPED_TRACE(formatValue(Value::ofVector3(c.point)) + " within " + formatFloat(c.maxDistance));
        ASSERT_EQ(NavMesh::samplePosition(c.point, c.maxDistance, out), c.found);
        if (!c.found) continue;
        // The mesh is built from cells, so its edge and height are good to within a cell or so;
        // the tolerances leave room for that.
        EXPECT_NEAR(out.x, c.x, 0.35f);
        EXPECT_NEAR(out.z, c.z, 0.35f);
        EXPECT_NEAR(out.y, 0, 0.25f);
    }
}

TEST_F(NavigationTest, PathsGoStraightOverOpenFloorAndAroundWalls) {
    floor();
    box({40, -0.5f, 0}, {10, 1, 10});  // an island nothing leads to
    ASSERT_TRUE(NavMesh::bake());
    std::vector<Vector3> corners;

    // With nothing in between, the path is just its two ends: no corners are added where it
    // crosses from one polygon to another.
    ASSERT_TRUE(NavMesh::calculatePath({-5, 0, 0}, {5, 0, 0}, corners));
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_NEAR(flatDistance(corners[0], {-5, 0, 0}), 0, 1e-4f);
    EXPECT_NEAR(flatDistance(corners[1], {5, 0, 0}), 0, 1e-4f);

    // False can still come with a usable path. Here both ends are on the mesh but 25 m of nothing
    // lie between floor and island, so the corners lead to the floor's edge.
    EXPECT_FALSE(NavMesh::calculatePath({0, 0, 0}, {40, 0, 0}, corners)) << "the island cannot be reached";
    ASSERT_FALSE(corners.empty());
    EXPECT_NEAR(corners.back().x, 9.4f, 0.35f) << "the path leads as close as it can";
    // With no mesh near the goal there is no path at all, and the corners of the previous query
    // must not linger in the vector.
    EXPECT_FALSE(NavMesh::calculatePath({0, 0, 0}, {0, 0, 100}, corners)) << "an end off the mesh";
    EXPECT_TRUE(corners.empty());

    // The wall takes effect with the second bake; until then, paths still run straight through the
    // place where it stands.
    wall();
    ASSERT_TRUE(NavMesh::bake());
    ASSERT_TRUE(NavMesh::calculatePath({-5, 0, 0}, {5, 0, 0}, corners));
    // The two ends and at least one turn beside the wall.
    EXPECT_GE(corners.size(), 3u);
    // Round either end of the wall: at least the way through (±0.5, ±6).
    EXPECT_GT(pathLength(corners), 15.0f);
    // From (-5, 0) to a bare wall corner at (-0.5, 6) is 7.5, and 7.5 + 1 + 7.5 gives 16. Keeping
    // 0.6 clear of the wall moves the turns to (±1.1, 6.6) and the length to about 17.5, so 18.5
    // leaves no room for a real detour.
    EXPECT_LT(pathLength(corners), 18.5f);
}

// Walks 12 m along x twice, once right up to the goal and once with a 2 m stopping distance, and
// checks speed, turning, braking and staying put on the way.
TEST_F(NavigationTest, AgentArrivesWithinStoppingDistanceFacingItsWay) {
    floor();
    ASSERT_TRUE(NavMesh::bake());
    for (float stopping : {0.0f, 2.0f}) {
        SCOPED_TRACE("stoppingDistance " + formatFloat(stopping));
        NavMeshAgent* a = agent({-6, 0, 0});
        a->stoppingDistance = stopping;
        ASSERT_TRUE(a->isOnNavMesh());
        const Vector3 goal{6, 0, 0};
        ASSERT_TRUE(a->setDestination(goal));
        // The path is worked out inside setDestination: it is there at once, with nothing pending
        // and the full 12 m remaining, before any frame has run.
        EXPECT_TRUE(a->hasPath());
        EXPECT_FALSE(a->pathPending());
        EXPECT_NEAR(a->remainingDistance(), 12, 0.01f);
        EXPECT_NEAR(flatDistance(a->destination(), goal), 0, 1e-4f);

        float topSpeed = 0, turnedAfterQuarterSecond = 0;
        int frames = 0;
        // Losing the path is how an agent signals arrival, and the tests below wait for the same
        // sign.
        ASSERT_TRUE(runUntil(10, [&] { return !a->hasPath(); }, [&] {
            topSpeed = std::max(topSpeed, glm::length(a->velocity()));
            // The whole turn from +z to +x is 90 degrees, so the reading after 15 frames shows the
            // turning rate as long as that rate is under 360 degrees a second.
            if (++frames == 15) turnedAfterQuarterSecond = math::angle(a->transform().forward(), {0, 0, 1});
        }));
        EXPECT_NEAR(turnedAfterQuarterSecond, a->angularSpeed / 4, 0.1f) << "it turns from +z to +x at its own rate";
        const float left = flatDistance(a->transform().position(), goal);
        EXPECT_LE(left, stopping + 0.05f);
        // For a stopping distance of 2 the agent must end between 1.7 and 2.05 m from the goal.
        // For 0 this lower bound is negative and holds by itself.
        EXPECT_GE(left, stopping - 0.3f) << "it brakes to stop near the stopping distance";
        // The remaining distance still tells the gap to the goal after the path has been dropped.
        EXPECT_NEAR(a->remainingDistance(), left, 0.05f);
        EXPECT_NEAR(topSpeed, a->speed, 1e-3f);
        EXPECT_NEAR(a->transform().forward().x, 1, 1e-5f);
        // Half a second more would show an agent that creeps on or drifts after arriving.
        run(0.5);
        EXPECT_NEAR(flatDistance(a->transform().position(), goal), left, 1e-3f) << "it stays arrived";
        // The next round starts an agent at the same spot, so this one is destroyed and a frame is
        // run before that.
        destroy(&a->gameObject());
        engine_.frame(kFrame);
    }
}

TEST_F(NavigationTest, AgentHaltsInPlaceAndWalksOnFromThere) {
    floor();
    ASSERT_TRUE(NavMesh::bake());
    // One way of halting an agent and the matching way of setting it off again. `go` must undo
    // `halt` fully, since the time scale is global and would freeze the cases that follow.
    struct Case {
        const char* name;
        std::function<void(NavMeshAgent&)> halt, go;
        // A disabled agent, or one whose object is off, gives up its place on the mesh; a stopped
        // or time-frozen one keeps it. In all four cases the path is kept.
        bool onMeshWhileHalted;
    };
    const Case cases[] = {
        {"stopped", [](NavMeshAgent& a) { a.stop(); }, [](NavMeshAgent& a) { a.resume(); }, true},
        {"disabled", [](NavMeshAgent& a) { a.setEnabled(false); }, [](NavMeshAgent& a) { a.setEnabled(true); }, false},
        {"object off", [](NavMeshAgent& a) { a.gameObject().setActive(false); },
         [](NavMeshAgent& a) { a.gameObject().setActive(true); }, false},
        {"time scale 0", [](NavMeshAgent&) { Time::setTimeScale(0); }, [](NavMeshAgent&) { Time::setTimeScale(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshAgent* a = agent({-6, 0, -3});
        const Vector3 goal{6, 0, -3};
        ASSERT_TRUE(a->setDestination(goal));
        // One second takes the agent more than 2 m along its 12 m way, so the halt comes in the
        // middle of a walk and not at either end.
        run(1);
        const float walked = flatDistance(a->transform().position(), {-6, 0, -3});
        EXPECT_GT(walked, 2.0f);

        c.halt(*a);
        run(0.6);  // a stopped agent brakes first
        // Taken after the braking time, so the second that follows must show no movement at all.
        const Vector3 haltedAt = a->transform().position();
        run(1);
        EXPECT_NEAR(math::distance(a->transform().position(), haltedAt), 0, 1e-4f);
        EXPECT_EQ(a->isOnNavMesh(), c.onMeshWhileHalted);
        EXPECT_TRUE(a->hasPath()) << "the path is kept while halted";
        // The rest of the way is still known, even in the cases where the agent has no place on
        // the mesh meanwhile.
        EXPECT_NEAR(a->remainingDistance(), flatDistance(haltedAt, goal), 0.05f);

        c.go(*a);
        // No frame runs between `go` and these checks: an agent switched on again is back on the
        // mesh at once, and at the spot where it stood rather than at its start.
        EXPECT_TRUE(a->isOnNavMesh());
        EXPECT_NEAR(math::distance(a->transform().position(), haltedAt), 0, 1e-4f) << "it goes on from where it stood";
        ASSERT_TRUE(runUntil(10, [&] { return !a->hasPath(); }));
        EXPECT_LE(flatDistance(a->transform().position(), goal), 0.05f);
        destroy(&a->gameObject());
        engine_.frame(kFrame);
    }
}

TEST_F(NavigationTest, AgentOffTheMeshStaysPutUntilPlacedOnIt) {
    NavMeshAgent* early = agent({2, 0, 2});
    EXPECT_FALSE(early->isOnNavMesh()) << "no mesh yet";
    floor();
    ASSERT_TRUE(NavMesh::bake());
    // The bake itself picks up agents that were waiting, without a frame in between.
    EXPECT_TRUE(early->isOnNavMesh()) << "a bake places the agents standing on it";

    NavMeshAgent* a = agent({50, 0, 50});
    EXPECT_FALSE(a->isOnNavMesh());
    // The destination is a good one, so the refusal comes from the agent's own place off the mesh.
    EXPECT_FALSE(a->setDestination({0, 0, 0}));
    EXPECT_FALSE(a->hasPath());
    run(1);
    // Compared exactly: an agent without a mesh must not be nudged even by rounding.
    EXPECT_EQ(a->transform().position(), Vector3(50, 0, 50));
    // The reverse of the case above: this agent stands on the mesh and its destination does not.
    EXPECT_FALSE(early->setDestination({0, 0, 100})) << "a destination far off the mesh";

    // A warp to a point with no mesh near it is refused and reported as false, and the agent can
    // still be warped elsewhere afterwards.
    EXPECT_FALSE(a->warp({60, 0, 60}));
    ASSERT_TRUE(a->warp({3, 0.5f, -3}));
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_NEAR(flatDistance(a->transform().position(), {3, 0, -3}), 0, 1e-4f);
    EXPECT_NEAR(a->transform().position().y, 0, 0.25f) << "placed on the surface";

    // Here the transform is written directly, past the agent, which notices on the next frame;
    // hence the frame before each check.
    a->gameObject().transform().setPosition({80, 0, 0});
    engine_.frame(kFrame);
    EXPECT_FALSE(a->isOnNavMesh()) << "moved off the mesh by a script";
    a->gameObject().transform().setPosition({-3, 0, 3});
    engine_.frame(kFrame);
    EXPECT_TRUE(a->isOnNavMesh()) << "and back onto it";
}

TEST_F(NavigationTest, AgentWalksAroundAWallTheLongWay) {
    floor();
    wall();
    ASSERT_TRUE(NavMesh::bake());
    NavMeshAgent* a = agent({-5, 0, 0});
    const Vector3 goal{5, 0, 0};
    ASSERT_TRUE(a->setDestination(goal));
    const float planned = a->remainingDistance();
    EXPECT_GT(planned, 15.0f) << "the straight line is 10";
    std::vector<Vector3> corners;
    ASSERT_TRUE(NavMesh::calculatePath({-5, 0, 0}, goal, corners));
    // The agent and the direct query must agree on the way, so the length planned by one can be
    // checked against the corners of the other.
    EXPECT_NEAR(planned, pathLength(corners), 0.05f);

    bool throughWall = false;
    ASSERT_TRUE(runUntil(20, [&] { return !a->hasPath(); }, [&] {
        const Vector3 p = a->transform().position();
        // Half the wall's thickness plus the agent's radius: the test is for the body touching the
        // wall, not just for its centre crossing it. Past z = ±6 the wall ends and the way is
        // free.
        throughWall = throughWall || (std::abs(p.x) < 0.5f + a->radius && std::abs(p.z) < 6);
    }));
    EXPECT_FALSE(throughWall);
    EXPECT_LE(flatDistance(a->transform().position(), goal), 0.05f);
}

// Two agents swap places along the same line, so both would meet in the middle at x = 0 if neither
// gave way.
TEST_F(NavigationTest, AgentsHeadingIntoEachOtherStepAside) {
    floor();
    ASSERT_TRUE(NavMesh::bake());
    NavMeshAgent* a = agent({-6, 0, 0});
    NavMeshAgent* b = agent({6, 0, 0});
    ASSERT_TRUE(a->setDestination({6, 0, 0}));
    ASSERT_TRUE(b->setDestination({-6, 0, 0}));
    // Starts above any distance possible on the floor, whose diagonal is about 28 m, so the first
    // frame replaces it.
    float closest = 100;
    ASSERT_TRUE(runUntil(20, [&] { return !a->hasPath() && !b->hasPath(); }, [&] {
        closest = std::min(closest, flatDistance(a->transform().position(), b->transform().position()));
    }));
    // Bodies that just touch are one sum of radii apart; a tenth of that is allowed as overlap in
    // passing.
    EXPECT_GT(closest, 0.9f * (a->radius + b->radius));
    EXPECT_LE(flatDistance(a->transform().position(), {6, 0, 0}), 0.05f);
    EXPECT_LE(flatDistance(b->transform().position(), {-6, 0, 0}), 0.05f);
}

TEST_F(NavigationTest, CrowdGrowsWithoutLosingItsWalkers) {
    box({0, -0.5f, 0}, {40, 1, 40});
    ASSERT_TRUE(NavMesh::bake());
    std::vector<NavMeshAgent*> agents;
    // Lanes far enough apart that nobody is in anybody's way.
    auto addRow = [&](int row) {
        for (int lane = 0; lane < 14; ++lane) {
            NavMeshAgent* a = agent({-16.25f + 2.5f * static_cast<float>(lane), 0, -15 + 3.0f * static_cast<float>(row)});
            // A failed assertion here leaves the lambda and not the test, so a row could come out
            // short. The count of 70 further down catches that.
            ASSERT_TRUE(a->setDestination(a->transform().position() + Vector3(0, 0, 12)));
            agents.push_back(a);
        }
    };
    addRow(0);
    // The first 14 are half a second into their walk when the other 56 join, so the check for
    // paths below also covers agents that were walking while the crowd grew.
    run(0.5);
    for (int row = 1; row < 5; ++row) addRow(row);
    ASSERT_EQ(agents.size(), 70u);
    for (NavMeshAgent* a : agents) EXPECT_TRUE(a->hasPath());
    ASSERT_TRUE(runUntil(10, [&] {
        return std::none_of(agents.begin(), agents.end(), [](NavMeshAgent* a) { return a->hasPath(); });
    }));
    for (NavMeshAgent* a : agents) EXPECT_LE(flatDistance(a->transform().position(), a->destination()), 0.05f);
}

TEST_F(NavigationTest, FarAgentsStepSeldomYetWalkTheirPathsToTheEnd) {
    floor();
    wall();
    ASSERT_TRUE(NavMesh::bake());
    // What one round of the walk showed, so that the near and the far round can be held against
    // the same limits.
    struct Walk {
        float seconds = 0, closest = 100;
        bool throughWall = false;
        int longestStand = 0;
        Vector3 endA, endB;
    };
    // Two agents around the wall the long way and two head-on, timed to arrival.
    auto walk = [&] {
        // The lane at z = 7.5 passes beyond the wall's end at z = 6, so two of the agents can meet
        // head-on there while the third has to go round.
        NavMeshAgent* a = agent({-5, 0, 0});
        NavMeshAgent* b = agent({-5, 0, 7.5f});
        NavMeshAgent* c = agent({5, 0, 7.5f});
        // EXPECT and not ASSERT, because a lambda that returns a value cannot hold gtest's fatal
        // assertions.
        EXPECT_TRUE(a->setDestination({5, 0, 0}));
        EXPECT_TRUE(b->setDestination({5, 0, 7.5f}));
        EXPECT_TRUE(c->setDestination({-5, 0, 7.5f}));
        Walk w;
        Vector3 last = a->transform().position();
        int standing = 0;
        EXPECT_TRUE(runUntil(30, [&] { return !a->hasPath() && !b->hasPath() && !c->hasPath(); }, [&] {
            w.seconds += static_cast<float>(kFrame);
            const Vector3 p = a->transform().position();
            w.throughWall = w.throughWall || (std::abs(p.x) < 0.5f + a->radius && std::abs(p.z) < 6);
            // Between its steps a far agent glides on: it never stands for longer than a step.
            standing = a->hasPath() && p == last ? standing + 1 : 0;
            // Counts frames in a row at exactly the same position while a path is held; standing
            // after arrival does not count.
            w.longestStand = std::max(w.longestStand, standing);
            last = p;
            w.closest = std::min(w.closest, flatDistance(b->transform().position(), c->transform().position()));
        }));
        w.endA = a->transform().position();
        w.endB = b->transform().position();
        // Clears the floor for the second round and lets one frame pass, so the far agents do not
        // meet the near ones.
        for (NavMeshAgent* x : {a, b, c}) destroy(&x->gameObject());
        run(kFrame);
        return w;
    };
    const auto [near, far] = walkNearThenFar(walk);
    for (const Walk* w : {&near, &far}) {
        SCOPED_TRACE(w == &near ? "near" : "far");
        EXPECT_FALSE(w->throughWall);
        // Up to three frames without movement are accepted, which covers the start of the walk as
        // well.
        EXPECT_LT(w->longestStand, 4);
        EXPECT_LE(flatDistance(w->endA, {5, 0, 0}), 0.05f);
        EXPECT_LE(flatDistance(w->endB, {5, 0, 7.5f}), 0.05f);
    }
    // Asked of the near round alone; the far round is measured too, but holds no promise about
    // keeping apart.
    EXPECT_GT(near.closest, 0.9f) << "near agents step aside";
    EXPECT_NEAR(far.seconds, near.seconds, 0.5f) << "far agents are not slower on the whole";
}

TEST_F(NavigationTest, FarAgentsOnALongWayKeepToItAndEndWhereNearOnesDo) {
    // A 60 m hall with three walls to wind round: a corridor of many polygons, most of it far ahead.
    box({0, -0.5f, 0}, {60, 1, 20});
    // Each wall spans part of the hall's depth, from z = -10 to 10, and leaves a 6 m gap: at the
    // high end, then the low, then the high again. Agents have to weave from side to side.
    const struct {
        float x, zFrom, zTo;
    } walls[] = {{-15, -10, 4}, {0, -4, 10}, {15, -10, 4}};
    // The span becomes a centre and a length: from -10 to 4 gives a centre of z = -3 and a length
    // of 14.
    for (const auto& w : walls) box({w.x, 1, (w.zFrom + w.zTo) / 2}, {1, 2, w.zTo - w.zFrom}, false);
    ASSERT_TRUE(NavMesh::bake());
    const Vector3 starts[] = {{-27, 0, -2}, {-27, 0, 2}}, goals[] = {{27, 0, -2}, {27, 0, 2}};
    std::vector<Vector3> planned[2];
    // Planned once on the finished mesh, as the yardstick for both rounds.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(NavMesh::calculatePath(starts[i], goals[i], planned[i]));
    // Distance on the ground from `p` to the nearest point of planned path `i`, taken as the
    // smallest over its segments.
    auto offPlan = [&](int i, Vector3 p) {
        float best = 1e9f;
        for (std::size_t k = 1; k < planned[i].size(); ++k) {
            const glm::vec2 a(planned[i][k - 1].x, planned[i][k - 1].z), b(planned[i][k].x, planned[i][k].z);
            const glm::vec2 q(p.x, p.z), ab = b - a;
            // Clamping keeps the nearest point on the segment: for (0, 0) to (4, 0) and a point at
            // (5, 1), t is 1.25 and becomes 1, so the distance is measured from the end and is
            // about 1.41. The tiny lower bound avoids dividing by zero where two corners coincide.
            const float t = std::clamp(glm::dot(q - a, ab) / std::max(1e-6f, glm::dot(ab, ab)), 0.0f, 1.0f);
            best = std::min(best, glm::length(q - (a + ab * t)));
        }
        return best;
    };
    // Keeps the worst seen over the whole walk: once a flag is set it stays set, and farthestOff
    // only grows.
    struct Walk {
        float seconds = 0, farthestOff = 0;
        bool offMesh = false, throughWall = false, shortOfTheWay = false;
        Vector3 ends[2];
    };
    auto walk = [&] {
        NavMeshAgent* agents[2];
        for (int i = 0; i < 2; ++i) {
            agents[i] = agent(starts[i]);
            EXPECT_TRUE(agents[i]->setDestination(goals[i]));
        }
        Walk w;
        EXPECT_TRUE(runUntil(60, [&] { return !agents[0]->hasPath() && !agents[1]->hasPath(); }, [&] {
            w.seconds += static_cast<float>(kFrame);
            for (int i = 0; i < 2; ++i) {
                const Vector3 p = agents[i]->transform().position();
                Vector3 onMesh;
                // The 0.3 m reach allows for the height of the mesh over the floor, while the 1 cm
                // limit on the ground demands that the agent be over the mesh and not merely
                // beside it.
                w.offMesh = w.offMesh || !NavMesh::samplePosition(p, 0.3f, onMesh) || flatDistance(onMesh, p) > 0.01f;
                for (const auto& wall : walls)
                    w.throughWall = w.throughWall ||
                                    (std::abs(p.x - wall.x) < 0.5f + agents[i]->radius && p.z > wall.zFrom && p.z < wall.zTo);
                w.farthestOff = std::max(w.farthestOff, offPlan(i, p));
                // The rest of the way is always the whole of it, never a part the crowd was stepped on.
                if (agents[i]->hasPath())
                    w.shortOfTheWay = w.shortOfTheWay || agents[i]->remainingDistance() < flatDistance(p, goals[i]) - 0.05f;
            }
        }));
        for (int i = 0; i < 2; ++i) {
            w.ends[i] = agents[i]->transform().position();
            destroy(&agents[i]->gameObject());
        }
        run(kFrame);
        return w;
    };
    const auto [near, far] = walkNearThenFar(walk);
    for (const Walk* w : {&near, &far}) {
        SCOPED_TRACE(w == &near ? "near" : "far");
        EXPECT_FALSE(w->offMesh);
        EXPECT_FALSE(w->throughWall);
        // No way round the walls can be shorter than the straight line to the goal. A smaller
        // remaining distance, beyond 5 cm of slack, would mean that part of the path had been left
        // out.
        EXPECT_FALSE(w->shortOfTheWay);
        // Passing a corner may be rounder than the plan, but cutting across to another gap would
        // exceed this by far.
        EXPECT_LT(w->farthestOff, 1.5f) << "keeps to the planned way";
        for (int i = 0; i < 2; ++i) EXPECT_LE(flatDistance(w->ends[i], goals[i]), 0.05f);
    }
    EXPECT_NEAR(far.seconds, near.seconds, 1.0f) << "far agents are not slower on the whole";
}

TEST_F(NavigationTest, MeshSourcesBakeAndBadOnesAreReported) {
    GameObject* go = GameObject::create("ground");
    go->transform().setPosition({0, 0, 0});
    auto* quad = go->addComponent<NavMeshSource>();
    // Clockwise seen from above is the walkable side.
    quad->vertices = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    quad->indices = {0, 1, 2, 0, 2, 3};
    auto* bad = GameObject::create("bad")->addComponent<NavMeshSource>();
    bad->vertices = {{20, 0, 20}, {20, 0, 30}, {30, 0, 30}};
    // Three vertices allow indices 0 to 2, so 5 points past the end.
    bad->indices = {0, 1, 5};
    // One bad source does not spoil the bake: it is skipped with a single error that names both
    // the object and the offending index.
    ASSERT_TRUE(NavMesh::bake());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("/bad"), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("index 5"), std::string::npos) << errors_[0];
    Vector3 out;
    EXPECT_TRUE(NavMesh::samplePosition({1, 0, 1}, 0.5f, out));
    EXPECT_FALSE(NavMesh::samplePosition({25, 0, 25}, 2, out)) << "the bad source was left out";

    // The same two triangles with their last two corners swapped, which turns them to face down.
    quad->indices = {0, 2, 1, 0, 3, 2};
    EXPECT_FALSE(NavMesh::bake()) << "facing down, nothing is walkable";

    NavMeshBakeSettings settings;
    settings.cellSize = 0;
    // The bad source is still in the scene. That exactly one line arrives, about cellSize, shows
    // that the settings are refused before its triangles are complained about again.
    errors_.clear();
    EXPECT_FALSE(NavMesh::bake(settings));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("cellSize"), std::string::npos) << errors_[0];
}

TEST_F(NavigationTest, CachedBakeGivesTheSameMeshAndDamagedFilesAreRebaked) {
    const CacheFolder cache("gb_navmesh_cache");
    const fs::path& folder = cache.folder;

    floor();
    wall();
    ASSERT_TRUE(NavMesh::bake());
    // A copy, so the figures of the first bake remain for comparison after later ones.
    const NavMeshBakeInfo first = NavMesh::lastBake();
    EXPECT_FALSE(first.fromCache);
    const auto baked = triangulated();
    ASSERT_FALSE(baked.second.empty());
    char name[17];
    // The file is named after the hash in 16 lowercase hex digits with leading zeros, so a hash of
    // 0x2a would give 000000000000002a; the 17th char holds the terminator.
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(first.hash));
    const fs::path file = folder / name;
    ASSERT_TRUE(fs::exists(file));
    // Counts the folder's entries: the finished file must be alone in it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1) << "no temporary left";

    ASSERT_TRUE(NavMesh::bake());
    EXPECT_TRUE(NavMesh::lastBake().fromCache);
    EXPECT_EQ(NavMesh::lastBake().hash, first.hash);
    EXPECT_EQ(NavMesh::lastBake().polygons, first.polygons);
    EXPECT_EQ(triangulated(), baked);

    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one braced list. The first cuts the file in half;
    // the second keeps its size and alters a byte in the middle.
    for (auto damage : {+[](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); },
                        +[](const fs::path& f) {
                            // Opened for reading as well as writing, because opening for writing
                            // alone would empty the file.
                            std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
                            io.seekp(static_cast<std::streamoff>(fs::file_size(f) / 2));
                            io.put('\x5a');
                        }}) {
        // The second kind of damage needs a whole file again, which the rebake of the first round
        // has written.
        damage(file);
        ASSERT_TRUE(NavMesh::bake());
        EXPECT_FALSE(NavMesh::lastBake().fromCache) << "a damaged file is ignored";
        EXPECT_EQ(triangulated(), baked);
        ASSERT_TRUE(NavMesh::bake());
        EXPECT_TRUE(NavMesh::lastBake().fromCache) << "and replaced";
    }

    // A low step on the floor, enough to change the geometry and with it the hash.
    box({0, 0.25f, 8}, {2, 0.5f, 2});
    ASSERT_TRUE(NavMesh::bake());
    EXPECT_NE(NavMesh::lastBake().hash, first.hash) << "other geometry, other file";
    EXPECT_FALSE(NavMesh::lastBake().fromCache);
    fs::remove_all(folder);
}

// A cache file that passes its magic, version, hash and checksum but whose insides are wrong
// must never reach Detour: each is reported once and rebaked.
TEST_F(NavigationTest, CraftedCacheFilesAreReportedAndRebaked) {
    // Each case starts from a real cache file, spoils one thing in it and makes the checksum right
    // again, so that the check of the contents is what has to catch it.
    const CacheFolder cache("gb_navmesh_crafted");
    const fs::path& folder = cache.folder;
    floor();
    wall();
    ASSERT_TRUE(NavMesh::bake());
    const auto baked = triangulated();
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(NavMesh::lastBake().hash));
    const fs::path file = folder / name;
    std::string original;
    {
        // Read in a scope of its own, so the file is closed before the cases overwrite it.
        std::ifstream in(file, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The file: a 32-byte header (checksum of the rest at 24), the mesh settings (28 bytes), then
    // per tile its size and Detour's tile data: a 100-byte header, the vertices, the polygons.
    constexpr std::size_t kTileCount = 12, kChecksum = 24, kBody = 32, kMaxTiles = kBody + 20, kTileWidth = kBody + 12;
    // With these numbers the tile's size stands at byte 60 and its data begins at byte 64.
    constexpr std::size_t kTileSize = kBody + 28, kTile = kTileSize + 4;
    // Copies the bytes instead of casting a pointer, as the string's storage need not be aligned
    // for an int. It reads the untouched file, so offsets stay right while a case works on its
    // copy.
    auto readInt = [&](std::size_t at) {
        std::int32_t v;
        std::memcpy(&v, original.data() + at, 4);
        return v;
    };
    // After the polygons (32 bytes each): links (12), detail meshes (12: vertex base, triangle
    // base, vertex count, triangle count), detail vertices (12), detail triangles (4: three
    // corners and the edge flags).
    const auto count = [&](std::size_t at) { return static_cast<std::size_t>(readInt(kTile + at)); };
    // Walks through the tile section by section, each offset being the last one plus the count of
    // entries times their size; the counts stand in the tile's header.
    const std::size_t verts = kTile + 100, polys = verts + 12 * count(28), links = polys + 32 * count(24);
    const std::size_t details = links + 12 * count(32), detailTris = details + 12 * count(36) + 12 * count(40);
    // Proves the layout assumed above before anything is written by it: 64 bytes up to the tile
    // plus the tile's own size must be the whole file.
    ASSERT_EQ(static_cast<std::size_t>(readInt(kTileSize)) + kTile, original.size()) << "one tile";
    // Two of the cases change detail triangles and would leave the file intact if there were none.
    ASSERT_GT(count(44), 0u);

    // Writes as many bytes as the value's type has, which is why the cases spell out types such as
    // std::uint16_t: a plain int would run over the neighbouring field. The offset is not checked.
    auto put = [](std::string& bytes, std::size_t at, auto v) { std::memcpy(bytes.data() + at, &v, sizeof v); };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"more tiles than the mesh holds", [&](std::string& b) { put(b, kTileCount, std::uint32_t{1} << 20); }},
        {"a mesh of 2^30 tiles", [&](std::string& b) { put(b, kMaxTiles, std::int32_t{1} << 30); }},
        {"a tile width that is not a number", [&](std::string& b) { put(b, kTileWidth, nan); }},
        {"a tile size past the end", [&](std::string& b) { put(b, kTileSize, std::uint32_t{0x7fffffff}); }},
        {"a foreign tile", [&](std::string& b) { put(b, kTile, std::int32_t{0}); }},
        {"a tile in another layer", [&](std::string& b) { put(b, kTile + 16, std::int32_t{5}); }},
        {"a million polygons", [&](std::string& b) { put(b, kTile + 24, std::int32_t{1} << 20); }},
        {"more vertices than bytes", [&](std::string& b) { put(b, kTile + 28, readInt(kTile + 28) + 1000); }},
        {"no links", [&](std::string& b) { put(b, kTile + 32, std::int32_t{0}); }},
        {"detail meshes short of the polygons", [&](std::string& b) { put(b, kTile + 36, std::int32_t{0}); }},
        {"a huge bounding-volume tree", [&](std::string& b) { put(b, kTile + 48, std::int32_t{1} << 24); }},
        {"off-mesh links", [&](std::string& b) { put(b, kTile + 52, std::int32_t{1}); }},
        {"a vertex that is not a number", [&](std::string& b) { put(b, verts, nan); }},
        {"a polygon corner past the vertices", [&](std::string& b) { put(b, polys + 4, std::uint16_t{0xffff}); }},
        {"a neighbour past the polygons", [&](std::string& b) { put(b, polys + 16, std::uint16_t{0x7fff}); }},
        {"a portal to a corner neighbour", [&](std::string& b) { put(b, polys + 16, std::uint16_t{0x8001}); }},
        // Detour's raycast (the crowd straightens paths with it) walks across shared edges without
        // a limit: polygons must be convex and neighbours share their edge, or it never ends.
        {"a polygon wound the wrong way",
         [&](std::string& b) {
             // A polygon's corners are 2-byte indices from byte 4 on. Swapping the first two makes
             // the outline cross or turn over while each index stays valid.
             std::uint16_t first, second;
             std::memcpy(&first, b.data() + polys + 4, 2);
             std::memcpy(&second, b.data() + polys + 6, 2);
             put(b, polys + 4, second);
             put(b, polys + 6, first);
         }},
        {"a neighbour that does not share the edge",
         [&](std::string& b) {
             const auto polyCount = static_cast<std::uint16_t>(count(24));
             // Six neighbour slots of 2 bytes follow the six corners, at byte 16. Here 0 marks an
             // edge without a neighbour, and values above the polygon count are not plain
             // neighbours either, so both are passed over.
             for (std::size_t j = 0; j < 6; ++j) {
                 std::uint16_t nei;
                 std::memcpy(&nei, b.data() + polys + 16 + 2 * j, 2);
                 if (nei == 0 || nei > polyCount) continue;
                 // Picks the next polygon, counted from 1 and wrapping at the end: with 5
                 // polygons, 2 becomes 3 and 5 becomes 1. The number stays in range, so a range
                 // check alone would not notice.
                 put(b, polys + 16 + 2 * j, static_cast<std::uint16_t>(nei % polyCount + 1));
                 return;
             }
             // Reached when no slot could be changed; the case would then test an intact file.
             ADD_FAILURE() << "the first polygon has no neighbour";
         }},
        {"a mesh origin that puts the tile off its place", [&](std::string& b) { put(b, kBody, 7.0f); }},
        {"a vertex beyond any world", [&](std::string& b) { put(b, verts, 1e30f); }},
        {"a tile width no bake makes",
         [&](std::string& b) {
             put(b, kTileWidth, 1e-20f);
             put(b, kTileWidth + 4, 1e-20f);
         }},
        {"bounds too wide for the bounding-volume tree", [&](std::string& b) { put(b, kTile + 96, 1e6f); }},
        // Detour falls back on the detail edges when no triangle holds a point, and dereferences
        // the closest one unchecked: a polygon needs triangles, and a boundary edge among them.
        {"a polygon without detail triangles", [&](std::string& b) { put(b, details + 9, std::uint8_t{0}); }},
        {"detail triangles without a boundary edge",
         [&](std::string& b) {
             // The fourth byte of each triangle holds its edge flags; all of them are cleared, as
             // a single flagged edge left over would keep the polygon usable.
             for (std::size_t t = 0; t < count(44); ++t) put(b, detailTris + 4 * t + 3, std::uint8_t{0});
         }},
        {"a detail triangle with a corner twice",
         [&](std::string& b) { put(b, detailTris + 1, static_cast<std::uint8_t>(b[detailTris])); }},
        {"bytes after the last tile", [&](std::string& b) { b += "tail"; }},
        {"a tile cut short", [&](std::string& b) { b.resize(b.size() - 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so damage does not add up.
        std::string bytes = original;
        c.damage(bytes);
        std::uint64_t sum = 14695981039346656037ull;
        // An FNV-1a sum over everything behind the header, up to the new end where a case has made
        // the file longer or shorter.
        for (std::size_t i = kBody; i < bytes.size(); ++i) {
            // Through unsigned char, since a signed char of 0x80 or more would spread its sign
            // over the upper bits and give another sum.
            sum ^= static_cast<unsigned char>(bytes[i]);
            sum *= 1099511628211ull;
        }
        // The checksum lies at byte 24, in front of the summed range, so storing it does not
        // change what it covers.
        put(bytes, kChecksum, sum);
        // The stream is a temporary and closes at the end of the statement, so the whole file is
        // on disk before the bake looks for it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        errors_.clear();
        ASSERT_TRUE(NavMesh::bake());
        ASSERT_FALSE(NavMesh::lastBake().fromCache);
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_NE(errors_[0].find("is damaged"), std::string::npos) << errors_[0];
        EXPECT_EQ(triangulated(), baked);
        // The second bake finds the file that the first one wrote in place of the damaged one, and
        // adds no further error.
        ASSERT_TRUE(NavMesh::bake());
        EXPECT_TRUE(NavMesh::lastBake().fromCache) << "rebaked into place";
        EXPECT_EQ(errors_.size(), 1u) << "reported once";
    }

    // Far past what any bake writes, so refused before it is read (a sparse file, not 16 MiB written).
    errors_.clear();
    // One byte over the limit, 16,777,217 in all; the file need not hold a sensible mesh, as its
    // size alone decides.
    fs::resize_file(file, (std::uintmax_t{16} << 20) + 1);
    ASSERT_TRUE(NavMesh::bake());
    EXPECT_FALSE(NavMesh::lastBake().fromCache);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("larger than 16 MiB"), std::string::npos) << errors_[0];
}

/// Notes whether its object's agent stands on the mesh as it wakes and starts.
struct OnMeshProbe : Behaviour {
    // All start as false, so a hook that does not run fails its check just as a missing mesh does.
    bool onMeshAtAwake = false, onMeshAtEnable = false, onMeshAtStart = false, headedOff = false;
    Vector3 placedAt{0, 0, 0};
    void awake() override { onMeshAtAwake = getComponent<NavMeshAgent>()->isOnNavMesh(); }
    // Notes the position before setting the destination, so placedAt is where the agent was put
    // and not where it is heading. The object must carry a NavMeshAgent; none of these hooks tests
    // for null.
    void onEnable() override {
        auto* agent = getComponent<NavMeshAgent>();
        onMeshAtEnable = agent->isOnNavMesh();
        placedAt = transform().position();
        headedOff = agent->setDestination({4, 0, 4});
    }
    void start() override { onMeshAtStart = getComponent<NavMeshAgent>()->isOnNavMesh(); }
};

/// The street grid of the crowd run below (and of bench/crowd_bench.cpp): 8 × 8 blocks of 12 m
/// with 12 m streets between them, and a generator that is the same on every machine.
struct Streets {
    static constexpr int kBlocks = 8;
    // Half the side of the square grid: 8 × 24 / 2 = 96, so the ground spans -96 to 96.
    static constexpr float kPitch = 24, kHalf = kBlocks * kPitch / 2;
    std::uint64_t dice = 0x9E3779B97F4A7C15ull;

    // The middle line of street `i`, which is 6 m wide to either side. For i = 0 that is -90: the
    // street covers -96 to -84, and the block beside it the 12 m from there to -72.
    static float middle(int i) { return -kHalf + 6 + kPitch * static_cast<float>(i); }
    // The crossing of the fifth street each way, at (6, 0, 6), close to the centre of the grid.
    static Vector3 crossing() { return {middle(kBlocks / 2), 0, middle(kBlocks / 2)}; }
    std::uint32_t next() {
        // Unsigned 64-bit arithmetic wraps by definition, which the sequence relies on. The result
        // is taken from the upper bits, as the low bits of such a generator repeat after short
        // periods.
        dice = dice * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(dice >> 33);
    }
    float between(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    /// A random point on a street, a metre and a half clear of the kerbs.
    Vector3 point() {
        const float along = between(-kHalf + 1.5f, kHalf - 1.5f);
        const float across = middle(static_cast<int>(next() % kBlocks)) + between(-4.5f, 4.5f);
        // One more throw decides whether the street runs along x or along z. The blocks leave both
        // kinds of street free over their full length, so any value of `along` will do.
        return next() % 2 ? Vector3{along, 0, across} : Vector3{across, 0, along};
    }
};
// Borrowed, not owned: it points at the Streets of the running crowd test and must be set before
// the first StreetWalker updates, which does not check it.
Streets* gStreets = nullptr;

/// Heads for a random street point and, on arrival, for the next one.
struct StreetWalker : Behaviour {
    // Set by whoever adds the component, before the first frame, since update uses it unchecked.
    NavMeshAgent* agent = nullptr;
    int picks = 0;  ///< Destinations set so far.
    void update() override {
        // A refused destination leaves the agent without a path, so the next frame tries again
        // with a new point; picks counts those that were taken.
        if (!agent->hasPath() && agent->setDestination(gStreets->point())) ++picks;
    }
};

}  // namespace

// The scene file below names the probe by this type name. These lines stand outside the unnamed
// namespace, which is closed before them and opened again after.
ENGINE_TYPE(OnMeshProbe, Behaviour) {}
ENGINE_TYPE(StreetWalker, Behaviour) {}

namespace {

// Checks the order of loading: by the time an agent's own scripts wake, the scene's mesh must be
// baked and the agent placed on it, wherever the ground stands in the file.
TEST(NavigationSceneTest, AgentsActiveInASceneFileWakeOnTheMesh) {
    NavMesh::setCacheEnabled(false);
    const fs::path root = fs::temp_directory_path() / ("gb_navmesh_wake_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "scenes");
    std::ofstream(root / "scenes/build.json") << R"({"scenes": [{"index": 0, "name": "Yard", "file": "scenes/yard.json"}]})";
    // The walker comes before the ground in the file, and stands a little above it.
    std::ofstream(root / "scenes/yard.json") << R"({"objects": [
        {"name": "Walker", "position": [-4, 1, 0],
         "components": [{"type": "NavMeshAgent"}, {"type": "OnMeshProbe"}]},
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "NavMeshSource", "size": [20, 1, 20]}]}
    ]})";
    {
        // The engine lives in this inner scope, so it is gone before the folder with its scenes is
        // deleted.
        EngineConfig config;
        config.dataRoot = root;
        Engine engine(config);
        std::string error;
        ASSERT_TRUE(engine.loadSceneNow(0, error)) << error;
        auto* probe = engine.scene().findByPath("/Walker")->getComponent<OnMeshProbe>();
        ASSERT_NE(probe, nullptr);
        EXPECT_TRUE(probe->onMeshAtAwake);
        EXPECT_TRUE(probe->onMeshAtEnable);
        EXPECT_TRUE(probe->headedOff) << "a destination set as it wakes is taken";
        // The file puts the walker at y = 1, so a height below 0.5 shows that it was moved down to
        // the ground.
        EXPECT_LT(probe->placedAt.y, 0.5f) << "placed on the ground before its scripts wake";
        engine.frame(kFrame);
        EXPECT_TRUE(probe->onMeshAtStart);
        auto* agent = probe->getComponent<NavMeshAgent>();
        // Five seconds at most for a way of about 9 m; the loop ends early on arrival.
        for (int i = 0; i < 300 && agent->hasPath(); ++i) engine.frame(kFrame);
        EXPECT_FALSE(agent->hasPath());
        EXPECT_LT(flatDistance(agent->transform().position(), {4, 0, 4}), 0.3f);
    }
    fs::remove_all(root);
}

// Loads a whole scene whose bake settings, ground and agent all come from JSON, and checks that
// the values reach the mesh and the agent.
TEST(NavigationSceneTest, SceneFromTheBuildListBakesOnLoadWithItsSettingsAndAgents) {
    NavMesh::setCacheEnabled(false);
    const fs::path root = fs::temp_directory_path() / ("gb_navmesh_scene_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "scenes");
    std::ofstream(root / "scenes/build.json") << R"({"scenes": [{"index": 0, "name": "Yard", "file": "scenes/yard.json"}]})";
    std::ofstream(root / "scenes/yard.json") << R"({"objects": [
        {"name": "Settings", "components": [{"type": "NavMeshSettings", "agentRadius": 1.0, "cellSize": 0.25}]},
        {"name": "Ground", "position": [0, -0.5, 0], "active": false,
         "components": [{"type": "NavMeshSource", "size": [20, 1, 20]}]},
        {"name": "Walker", "position": [-4, 0, 0],
         "components": [{"type": "NavMeshAgent", "speed": 5, "acceleration": 20, "stoppingDistance": 1,
                         "avoidanceFullRange": 5, "avoidanceRange": 10, "farStepDistance": 30, "farStepInterval": 2}]}
    ]})";
    {
        EngineConfig config;
        config.dataRoot = root;
        Engine engine(config);
        std::string error;
        ASSERT_TRUE(engine.loadSceneNow(0, error)) << error;
        EXPECT_TRUE(NavMesh::isBaked()) << "inactive sources count";
        Vector3 out;
        ASSERT_TRUE(NavMesh::samplePosition({12, 0, 0}, 4, out));
        // An edge at 10 less a radius of 1; without the scene's settings the edge would be near
        // 9.4, outside the tolerance.
        EXPECT_NEAR(out.x, 9.0f, 0.3f) << "baked for an agent radius of 1";
        auto* walker = engine.scene().findByPath("/Walker")->getComponent<NavMeshAgent>();
        ASSERT_NE(walker, nullptr);
        EXPECT_EQ(walker->speed, 5);
        EXPECT_EQ(walker->stoppingDistance, 1);
        EXPECT_EQ(walker->avoidanceFullRange, 5);
        EXPECT_EQ(walker->avoidanceRange, 10);
        EXPECT_EQ(walker->farStepDistance, 30);
        EXPECT_EQ(walker->farStepInterval, 2);
        // True straight after loading, before any frame has run.
        EXPECT_TRUE(walker->isOnNavMesh());
        ASSERT_TRUE(walker->setDestination({4, 0, 0}));
        // Three seconds are ample: 7 m at 5 m/s take 1.4 s, and reaching that speed at 20 m/s²
        // takes a quarter of a second.
        for (int i = 0; i < 180 && walker->hasPath(); ++i) engine.frame(kFrame);
        EXPECT_FALSE(walker->hasPath());
        // The stopping distance of 1 from the file leaves the walker a metre short of its goal.
        EXPECT_NEAR(flatDistance(walker->transform().position(), {4, 0, 0}), 1, 0.3f);
    }
    fs::remove_all(root);
}

/// Every frame's move of each far walker of a 1,000-agent street crowd round a standing player.
struct CrowdMoves {
    // Counted over walkers and frames together: moves that qualify, those longer than a full-speed
    // step, and those that point against the move before.
    int moves = 0, faster = 0, reversals = 0;
    float largest = 0;  ///< In full-speed steps.
    // Sums of more than a million tiny steps, kept as doubles because a float would lose part of
    // each as the total grows.
    double walked = 0, walkingTime = 0;
    // With no moves counted this is 0 / 0, so check `moves` first.
    float meanSpeed() const { return static_cast<float>(walked / walkingTime); }
};

// Builds the street grid, puts a player at the crossing and 1000 walkers on the streets, then
// compares each walker's position with that of the frame before and sums up the moves that
// qualify.
CrowdMoves walkStreetCrowd(int frames) {
    NavMesh::setCacheEnabled(false);
    EngineConfig config;
    config.trace.log = [](std::string_view) {};
    Engine engine(config);
    engine.newScene("Streets");
    Streets streets;
    gStreets = &streets;
    auto box = [](Vector3 centre, Vector3 size, bool walkable) {
        GameObject* go = GameObject::create("box");
        go->transform().setPosition(centre);
        auto* src = go->addComponent<NavMeshSource>();
        src->size = size;
        src->walkable = walkable;
    };
    box({0, -0.5f, 0}, {2 * Streets::kHalf, 1, 2 * Streets::kHalf}, true);
    // Fills the 12 m squares between the streets with blocks 10 m high, 64 in all, which cannot be
    // walked on.
    for (int i = 0; i < Streets::kBlocks; ++i)
        for (int j = 0; j < Streets::kBlocks; ++j)
            box({Streets::middle(i) + 12, 5, Streets::middle(j) + 12}, {12, 10, 12}, false);
    // All counts are then 0, which the caller's check on the number of moves turns into a failure.
    if (!NavMesh::bake()) return {};
    const Vector3 player = Streets::crossing();
    GameObject* standing = GameObject::create("player");
    standing->setTag("Player");
    standing->transform().setPosition(player);
    // A walker with its state from the frame before: where it was, how it last moved and how many
    // destinations it had taken.
    struct Walker {
        StreetWalker* walker;
        Vector3 last, move{0, 0, 0};
        int picks = 0;
    };
    std::vector<Walker> walkers;
    for (int k = 0; k < 1000; ++k) {
        GameObject* go = GameObject::create("walker");
        go->transform().setPosition(streets.point());
        auto* w = go->addComponent<StreetWalker>();
        w->agent = go->addComponent<NavMeshAgent>();
        // The position is read after the agent has been added, so being set onto the mesh does not
        // count as a first move.
        walkers.push_back({w, go->transform().position()});
    }
    CrowdMoves m;
    for (int f = 0; f < frames; ++f) {
        engine.frame(kFrame);
        for (Walker& w : walkers) {
            NavMeshAgent& agent = *w.walker->agent;
            const Vector3 at = agent.transform().position();
            Vector3 move = at - w.last;
            // Ground speed is what is judged; small changes in the surface's height are left out.
            move.y = 0;
            // A move counts where the agent is far from the player at both of its ends and on the
            // way it was on the frame before.
            const float farther = agent.farStepDistance + 1;
            // An unchanged pick count leaves out the frame on which a new destination was taken,
            // where turning round is right and would look like a reversal.
            const bool counted = agent.hasPath() && w.picks == w.walker->picks && flatDistance(w.last, player) > farther &&
                                 flatDistance(at, player) > farther;
            if (counted) {
                const float step = agent.speed * static_cast<float>(kFrame), length = glm::length(move);
                ++m.moves;
                // The comparison adds 0 or 1; a tenth of a percent is allowed for rounding.
                m.faster += length > step * 1.001f;
                m.largest = std::max(m.largest, length / step);
                m.walked += length;
                m.walkingTime += kFrame;
                // A negative product means a turn of more than 90 degrees from one frame to the
                // next.
                m.reversals += glm::dot(move, w.move) < 0;
            }
            // Zero after a move that did not qualify, so the next product is 0 and cannot pass for
            // a reversal. Position and pick count are carried on in either case.
            w.move = counted ? move : Vector3{0, 0, 0};
            w.last = at;
            w.picks = w.walker->picks;
        }
    }
    gStreets = nullptr;
    return m;
}

TEST(NavigationCrowdTest, FarWalkersMoveAsFastAsTheirSpeedAllowsAndNeverBack) {
    const CrowdMoves m = walkStreetCrowd(1800);
    // 1000 walkers over 1800 frames make 1.8 million moves at most, so more than half must qualify
    // for the limits below to mean anything.
    ASSERT_GT(m.moves, 1000000);
    // The few moves over a full step are the crowd's own: at one block's corner its step sets an
    // agent down a few tenths of a metre aside. None is a far agent's catching up.
    EXPECT_LE(m.faster, m.moves / 100000);
    // In steps of a frame at full speed: at 3.5 m/s one is about 6 cm, so six come to 35 cm.
    EXPECT_LT(m.largest, 6.0f);
    // One in a hundred thousand, in whole numbers: 1.2 million moves would allow 12.
    EXPECT_LE(m.reversals, m.moves / 100000);
    EXPECT_LE(m.meanSpeed(), 3.5f);
    // Together with the limit above, the mean has to lie within a tenth of the full 3.5 m/s.
    EXPECT_GT(m.meanSpeed(), 3.2f) << "far walkers are not slowed down either";
}

}  // namespace
