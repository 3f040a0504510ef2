/*
 * Runs the brain's routines over simulated time and checks where the NPC goes, which routine is
 * left running and what its motion fields hold. Patrol tests lay out waypoints and follow
 * curWayPoint frame by frame. The StandWatch tests cover following, going home and holding still
 * after a shot, and the motion tests cover turning, model yaw and footsteps. Patrol and StandWatch
 * act in passes 0.3 s apart, which is why many checks wait 0.4 s: long enough for at least one
 * pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "npc_world.h"

using namespace engine;
using namespace npc_test;

namespace {

/// `n` waypoints 8 m apart along +x at z = 12, at body height.
kit::WaypointGroup* route(int n) {
    GameObject* root = GameObject::create("route");
    auto* g = root->addComponent<kit::WaypointGroup>();
    // With three points x runs -8, 0, 8. The index is also the object's name, which visits reads
    // back.
    for (int i = 0; i < n; ++i)
        GameObject::create(std::to_string(i), &root->transform())->transform().setPosition({8.0f * i - 8, 1, 12});
    return g;
}

/// The waypoints a patroller heads for over `seconds`, each once as it changes.
std::string visits(NpcWorld& w, CivilionAI& b, double seconds) {
    std::string out;
    // One simulated second is 60 frames. Sampling after each frame catches a waypoint even if it
    // is current only briefly.
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
        w.frames(1);
        const std::string at = b.curWayPoint ? b.curWayPoint->gameObject().name() : "-";
        // Compares only the last character of the name, which is enough for the one-digit names
        // route gives. A dash stands for having no waypoint.
        if (out.empty() || out.back() != at.back()) out += at;
    }
    return out;
}

TEST(CivilionAIPatrol, HandOvers) {
    struct Case {
        const char* name;
        int waypoints;
        bool patrolOnce;
        const char* visits;
        const char* endsIn;
    };
    const Case cases[] = {
        {"back and forth", 3, false, "012101", "Patrol"},
        {"once, then stand at the last", 3, true, "012", "StandWatch"},
        {"a single waypoint", 1, false, "0", "StandWatch"},
    };
    // The first waypoint is 8 m from the NPC and the others 8 m apart, so reaching the five points
    // that lead to 012101 takes at most 40 m. At 3 m a second, 16 seconds cover 48 m.
    for (const Case& c : cases) {
        NpcWorld w;
        kit::WaypointGroup* g = route(c.waypoints);
        CivilionAI* b = w.npc({-8, 1, 4}, [&](CivilionAI& a) {
            a.waypointGroup = g;
            a.patrolOnce = c.patrolOnce;
            a.walkSpeed = 3;
        });
        const std::string seen = visits(w, *b, 16);
        // The endless patrol may get further than the expected string, so only its beginning is
        // compared; the two routes that end must match in full.
        EXPECT_EQ(seen.substr(0, std::string(c.visits).size()), c.visits) << c.name << ": " << seen;
        if (c.patrolOnce || c.waypoints == 1) {
            EXPECT_EQ(seen, c.visits) << c.name;
        }
        EXPECT_EQ(b->routineCount(c.endsIn), 1) << c.name;
        // Together with the line above, this shows that the patrol has ended and not merely
        // started StandWatch beside itself.
        EXPECT_EQ(b->behaviourRoutines(), 1) << c.name;
        if (std::string(c.endsIn) == "StandWatch") {
            const Vector3 last = g->waypoints().back()->position();
            EXPECT_EQ(b->startPosition, last) << c.name << ": home is the last waypoint";
            EXPECT_LT(math::distance(b->transform().position(), last), b->pickNextDestDist + 0.2f) << c.name;
        }
    }
}

// The patrol only reads the perception fields. Having a target is not enough for it to attack;
// targetVisible and timeout are set by hand below to stand for a pass that noticed the player.
TEST(CivilionAIPatrol, NoticesNothingByItselfButTakesWhatPerceptionLeft) {
    NpcWorld w;
    kit::WaypointGroup* g = route(3);
    CivilionAI* b = w.npc({-8, 1, 4}, [&](CivilionAI& a) {
        a.waypointGroup = g;
        a.factionNum = 2;
    }, 180);
    b->target = &w.player->transform();
    w.seconds(3);
    EXPECT_EQ(b->routineCount("AttackTarget"), 0) << "the player stands in plain view, unnoticed";
    b->targetVisible = true;
    b->timeout = Time::time() + 6;
    w.seconds(0.4);
    EXPECT_EQ(b->routineCount("AttackTarget"), 1);
    EXPECT_EQ(b->routineCount("Patrol"), 1) << "waits for the attack";
}

TEST(CivilionAIStandWatch, FollowDistancesAndSpeeds) {
    struct Case {
        float distance;
        bool ranRecently;
        float speed;  ///< speedAmt after one pass; 0 means it stopped.
    };
    // Arrival radius 2.5: beyond 5 m it runs; between, it walks unless it ran within 2 s.
    const Case cases[] = {{6, false, 6}, {4, false, 1}, {4, true, 6}, {2, true, 0}};
    for (const Case& c : cases) {
        NpcWorld w;
        // Marked as spawned so that no routine starts on its own and the one started below is the
        // only one.
        CivilionAI* b = w.npc({0, 1, c.distance}, [](CivilionAI& a) { a.spawned = true; });
        b->followPlayer = true;
        w.seconds(1.5);
        b->transform().setPosition({0, 1.2f, c.distance});
        // Body and agent are both put at the exact distance just before the pass, as the 1.5 s of
        // simulation may have moved them.
        b->agent->warp({0, 1.2f, c.distance});
        // Starting at 6 makes the rows that expect 1 or 0 prove that the pass changed the speed.
        // The rows that expect 6 are confirmed by the animation state.
        b->speedAmt = 6;
        b->lastRunTime = c.ranRecently ? Time::time() - 1 : -16;
        // The first pass runs inside this call, so the result is read without stepping a frame.
        b->startRoutine("StandWatch");
        EXPECT_EQ(b->speedAmt, c.speed) << c.distance << (c.ranRecently ? " after a run" : "");
        EXPECT_EQ(animState(*b), c.speed == 0 ? 0 : c.speed > b->walkSpeed ? 2 : 1) << c.distance;
    }
}

// Covers both values of GoToPosition's second argument with the same 10 m trip.
TEST(CivilionAIStandWatch, ReturnsHomeRunningWhenOrderedElseWalking) {
    for (bool ordered : {false, true}) {
        NpcWorld w;
        CivilionAI* b = w.npc({10, 1, 10}, [](CivilionAI& a) { a.standWatch = true; });
        b->GoToPosition({10, 1, 20}, ordered);
        w.seconds(0.4);
        EXPECT_EQ(b->speedAmt, ordered ? b->runSpeed : b->walkSpeed) << ordered;
        // Arrival counts from 2.5 m out, so 7.5 m are left to cover: 14 s are enough at the
        // walking speed of 1, and 4 s at the running speed of 6.
        w.seconds(ordered ? 4 : 14);
        EXPECT_LT(math::distance(b->transform().position(), {10, 1.2f, 20}), b->pickNextDestDist + 0.2f) << ordered;
        EXPECT_EQ(animState(*b), 0) << ordered << ": stands once home";
        // A negative interval stands for no footsteps.
        EXPECT_EQ(b->stepInterval, -1) << ordered;
    }
}

TEST(CivilionAIStandWatch, HoldsStillWithinTwoSecondsOfAShot) {
    NpcWorld w;
    CivilionAI* b = w.npc({10, 1, 10}, [](CivilionAI& a) { a.standWatch = true; });
    w.seconds(0.5);
    // The NPC holds still while this time lies in the future. At 1.5 s it is still half a second
    // ahead; at 2.5 s it has passed and a pass has had time to give the order.
    b->attackTime = Time::time() + 2;
    b->GoToPosition({10, 1, 25}, true);
    // Reads the agent's current destination on each call. Only z is compared, as x is the same at
    // the start and at the goal and the height is that of the mesh.
    auto ordered = [&] { return std::fabs(b->agent->destination().z - 25) < 0.5f; };
    w.seconds(1.5);
    EXPECT_FALSE(ordered());
    w.seconds(1);
    EXPECT_TRUE(ordered()) << "moves again once the shot is 2 s past";
}

TEST(CivilionAIMotion, TurnEndsAfterItsTimeAndTurnsUprightTowardThePoint) {
    NpcWorld w;
    CivilionAI* b = w.npc({10, 1, 10}, [](CivilionAI& a) { a.spawned = true; });
    // Runs up to its first wait at once, so turning can be checked without a frame in between.
    b->startRoutine(b->RotateTowards({20, 5, 20}, 10, 2, false), "RotateTowards");
    EXPECT_TRUE(b->turning);
    w.seconds(1);
    EXPECT_TRUE(b->turning);
    // From (10, 10) to (20, 20) in x and z is 10 along both axes, which gives a yaw of 45. The
    // point is 4 m higher, but the pitch stays 0.
    EXPECT_NEAR(b->transform().eulerAngles().y, 45, 1);
    EXPECT_NEAR(b->transform().eulerAngles().x, 0, 1e-3);
    w.seconds(1.1);
    EXPECT_FALSE(b->turning);
    EXPECT_EQ(b->routineCount("RotateTowards"), 0);

    b->startRoutine(b->RotateTowards({20, 1, 10}, 10, 2, false), "RotateTowards");
    EXPECT_FALSE(b->turning) << "a point straight along x has no z component: no turn";

    // Stopped before its last step can run, so the flag has to be cleared by the stop itself;
    // otherwise the brain would count as turning for good.
    b->startRoutine(b->RotateTowards({0, 1, 0}, 10, 2, false), "RotateTowards");
    b->stopAllRoutines();
    EXPECT_FALSE(b->turning) << "a turn cut off leaves no turn behind";
}

TEST(CivilionAIMotion, ModelYawAndFootsteps) {
    NpcWorld w;
    // 800 samples at 8000 a second last 0.1 s, shorter than the 0.5 s between two steps.
    AudioClip step("step", std::vector<float>(800, 0.1f), 8000, 1);
    GameObject* model = nullptr;
    CivilionAI* b = w.npc({10, 1, 10}, [&](CivilionAI& a) {
        model = GameObject::create("model", &a.transform());
        // A model apart from the NPC's own object is what makes UpdateModelYaw start; an NPC that
        // is its own model does not run it.
        a.objectWithAnims = &model->transform();
        a.movingYaw = 90;
        a.footSteps = {&step};
        a.walkStepTime = 0.5f;
        a.standWatch = true;
    });
    EXPECT_EQ(b->routineCount("UpdateModelYaw"), 1);
    b->GoToPosition({10, 1, 30}, false);
    w.seconds(0.35);
    EXPECT_GT(b->stepInterval, 0);
    const float yaw = b->yawAmt;
    w.frames(6);
    // Six frames are 0.1 s, so the yaw grows by 18 degrees. The sample has to fall inside the
    // turn, which takes only 0.5 s from 0 to 90.
    EXPECT_NEAR(b->yawAmt - yaw, 6 * 3, 1e-3) << "180 degrees a second";
    w.seconds(0.5);
    EXPECT_EQ(b->yawAmt, 90);
    EXPECT_NEAR(model->transform().localEulerAngles().y, 90, 1e-3);
    const auto before = w.sounds.size();
    // The window is slightly longer than two intervals, so rounding of the frame time cannot lose
    // the second step.
    w.seconds(1.05);
    EXPECT_EQ(w.sounds.size() - before, 2u) << "one step every 0.5 s walking";

    // Sent to where it already stands, the NPC has arrived at its next pass and stops, which
    // silences the steps and turns the model back.
    b->GoToPosition(b->transform().position(), false);
    w.seconds(0.4);
    EXPECT_EQ(b->stepInterval, -1);
    const auto quiet = w.sounds.size();
    w.seconds(1);
    EXPECT_EQ(w.sounds.size(), quiet);
    EXPECT_EQ(b->yawAmt, 0) << "back to the idle yaw";
}

}  // namespace

// The point is read before the next one is picked: the pass that reaches a waypoint still orders
// it, and the next waypoint is ordered one pass (0.3 s) later.
TEST(CivilionAIPatrol, TheReachingPassStillOrdersTheReachedPoint) {
    // Destinations lie on the mesh, below the waypoints.
    const auto flat = [](Vector3 a, Vector3 b) { return math::distance(Vector3{a.x, 0, a.z}, Vector3{b.x, 0, b.z}); };
    NpcWorld w;
    kit::WaypointGroup* g = route(3);
    const Vector3 first = g->waypoints()[0]->position(), second = g->waypoints()[1]->position();
    // Only 1 m from the first waypoint, inside the 2.5 m that count as reached, so the very first
    // pass already picks the next one.
    CivilionAI* b = w.npc({-8, 1, 11}, [&](CivilionAI& a) { a.waypointGroup = g; });
    EXPECT_EQ(b->curWayPoint, g->waypoints()[1]) << "reached at spawn, the next is picked";
    EXPECT_LT(flat(b->agent->destination(), first), 0.5f) << "but the reached point is ordered";
    EXPECT_FLOAT_EQ(b->speedAmt, b->walkSpeed) << "the spawn leg's run is replaced by the patrol walk";
    // 17 frames are about 0.28 s, just short of the next pass; the two more below make about 0.32
    // s, just beyond it.
    w.frames(17);
    EXPECT_LT(flat(b->agent->destination(), first), 0.5f) << "not before the next pass";
    w.frames(2);
    EXPECT_LT(flat(b->agent->destination(), second), 0.5f) << "one pass later";
}
