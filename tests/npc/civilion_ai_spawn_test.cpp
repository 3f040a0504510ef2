/*
 * Checks what an NPC does when it enters a scene and how its movement and order calls change it.
 * The spawn tests follow the draw of the spawn chance, the mesh test and the choice of a first
 * routine, then repeat the activation to show that nothing is doubled. The movement tests set
 * spawned so that no routine interferes, and call single operations directly. The order tests let
 * StandWatch run and step the clock between commands, because debounce and joke counting depend on
 * the time between calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "npc_world.h"

using namespace engine;
using namespace npc_test;

namespace {

// Handed to the world's log counter, so it has to follow the brain's message, colour tags
// included.
const std::string kOffMesh =
    "<color=red>NPC can't find Navmesh:</color> Please bake Navmesh for this scene or reposition NPC closer to navmesh.";

/// A waypoint group of `n` points 10 m apart along +x, at body height.
kit::WaypointGroup* group(int n, float z = 10) {
    GameObject* root = GameObject::create("route");
    auto* g = root->addComponent<kit::WaypointGroup>();
    for (int i = 0; i < n; ++i)
        GameObject::create(std::to_string(i), &root->transform())->transform().setPosition({10.0f * i, 1, z});
    return g;
}

// Gives -1 for a null reference or a point outside the group, so a wrong waypoint shows up as a
// plain mismatch.
int indexOf(const kit::WaypointGroup& g, const Ref<Transform>& t) {
    const auto points = g.waypoints();
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i] == t) return static_cast<int>(i);
    return -1;
}

// Chances of 1 and 0 make the random draw certain, so the test needs no seed.
TEST(CivilionAISpawn, SpawnChanceKeepsOrDestroysAtFirstStart) {
    NpcWorld w;
    CivilionAI* kept = w.npc({5, 1, 5}, [](CivilionAI& b) { b.randomSpawnChance = 1; }, 0, "kept");
    CivilionAI* lost = w.npc({-5, 1, 5}, [](CivilionAI& b) { b.randomSpawnChance = 0; }, 0, "lost");
    w.frames(2);
    EXPECT_NE(GameObject::find("kept"), nullptr);
    // Looked up by name, since the pointer to the lost NPC must not be used once its object is
    // destroyed.
    EXPECT_EQ(GameObject::find("lost"), nullptr);
    // The count stays at 2 after one of them is gone: the registry keeps the entry of a destroyed
    // NPC, so its readers must expect dead references.
    ASSERT_EQ(w.registry->npcs.size(), 2u) << "both registered before the draw";
    EXPECT_EQ(w.registry->npcs[0].get(), kept->getComponent<kit::NpcAi>());
    (void)lost;
}

TEST(CivilionAISpawn, OffTheMeshLogsOncePerAttemptAndStaysIdle) {
    NpcWorld w;
    CivilionAI* b = w.npc({500, 1, 500});
    EXPECT_EQ(w.count(kOffMesh), 1);
    // Nothing retries on its own; the second message below comes only from the explicit call.
    w.seconds(2);
    EXPECT_EQ(w.count(kOffMesh), 1);
    // Both counts are zero or more, so a sum of 0 rules out behaviour and footsteps at once.
    EXPECT_EQ(b->behaviourRoutines() + b->routineCount("PlayFootSteps"), 0);
    EXPECT_EQ(animState(*b), 0);
    b->SpawnNPC();
    EXPECT_EQ(w.count(kOffMesh), 2);
}

// firstWaypoint counts from 1: with three points, 1 to 3 start a patrol at index 0 to 2, while 0
// and 4 fall outside and leave the NPC standing. An order to stand and a hunt both win over a
// valid route.
TEST(CivilionAISpawn, PicksItsFirstRoutine) {
    struct Case {
        const char* name;
        bool standWatch, huntPlayer, spawned;
        int waypoints, firstWaypoint;
        const char* routine;  ///< The one behaviour routine, or "" for none.
    };
    const Case cases[] = {
        {"patrol from the first waypoint", false, false, false, 3, 1, "Patrol"},
        {"patrol from the third", false, false, false, 3, 3, "Patrol"},
        {"told to stand", true, false, false, 3, 1, "StandWatch"},
        {"no waypoint group", false, false, false, 0, 1, "StandWatch"},
        {"first waypoint 0", false, false, false, 3, 0, "StandWatch"},
        {"first waypoint past the list", false, false, false, 3, 4, "StandWatch"},
        {"hunting", false, true, false, 3, 1, "AttackTarget"},
        {"already spawned", false, false, true, 3, 1, ""},
    };
    for (const Case& c : cases) {
        NpcWorld w;
        kit::WaypointGroup* g = c.waypoints ? group(c.waypoints) : nullptr;
        CivilionAI* b = w.npc({0, 1, 20}, [&](CivilionAI& a) {
            a.standWatch = c.standWatch;
            a.huntPlayer = c.huntPlayer;
            a.spawned = c.spawned;
            a.waypointGroup = g;
            a.firstWaypoint = c.firstWaypoint;
        });
        const std::string want = c.routine;
        // Checks the other two routines for 0 as well, so starting a second one beside the right
        // one fails.
        for (const char* r : {"StandWatch", "Patrol", "AttackTarget"})
            EXPECT_EQ(b->routineCount(r), want == r ? 1 : 0) << c.name << ": " << r;
        // Footsteps start with the spawn, whichever behaviour is chosen; a brain already marked as
        // spawned skips both.
        EXPECT_EQ(b->routineCount("PlayFootSteps"), want.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(b->routineCount("UpdateModelYaw"), 0) << c.name << ": the model is the NPC itself";
        if (want == "Patrol") {
            // The NPC stands 10 m or more from the starting points used here, so the first one has
            // not been reached and replaced yet.
            EXPECT_EQ(indexOf(*g, b->curWayPoint), c.firstWaypoint - 1) << c.name;
            EXPECT_EQ(b->startPosition, b->curWayPoint->position()) << c.name;
            EXPECT_EQ(b->speedAmt, b->walkSpeed) << c.name << ": the patrol speed replaces the run at once";
        }
    }
}

TEST(CivilionAISpawn, HunterTargetsThePlayerAtOnce) {
    NpcWorld w;
    CivilionAI* b = w.npc({0, 1, 30}, [](CivilionAI& a) { a.huntPlayer = true; });
    // Hunting turns the default faction 1 into a hostile 2.
    EXPECT_EQ(b->factionNum, 2);
    EXPECT_EQ(b->target.get(), &w.player->transform());
    EXPECT_FLOAT_EQ(b->targetEyeHeight, 1.8f * 0.25f);
    // Raised during the spawn, after the enable steps have copied the old range of 30 into
    // attackRangeAmt.
    EXPECT_EQ(b->attackRange, 2048);
    EXPECT_EQ(b->attackRangeAmt, 30) << "keeps its enable-time value";
    EXPECT_EQ(animState(*b), 2) << "runs to the player";

    // Without a target the attack ends at its next pass and nothing takes over.
    b->ChangeFaction(1);
    EXPECT_FALSE(b->target);
    w.seconds(1.5);
    EXPECT_EQ(b->behaviourRoutines(), 0);
    // Footsteps run apart from the behaviour routines and go on after the attack has ended.
    EXPECT_EQ(b->routineCount("PlayFootSteps"), 1);
}

// Switching an object off and on runs the enable steps again. They must not start a second
// behaviour or add more audio sources.
TEST(CivilionAISpawn, ReactivationKeepsOneBehaviourAndItsTwoSources) {
    NpcWorld w;
    CivilionAI* b = w.npc({0, 1, 20}, [](CivilionAI& a) { a.standWatch = true; });
    // Kept from before the loop, so the comparison below shows that the same sources are reused
    // and not replaced by two new ones.
    const Ref<AudioSource> voice = b->vocalFx, steps = b->footstepsFx;
    for (int i = 0; i < 3; ++i) {
        b->gameObject().setActive(false);
        w.frames(1);
        b->gameObject().setActive(true);
        w.frames(1);
    }
    EXPECT_EQ(b->behaviourRoutines(), 1);
    EXPECT_EQ(b->routineCount("PlayFootSteps"), 1);
    EXPECT_EQ(b->gameObject().getComponents<AudioSource>().size(), 2u);
    EXPECT_EQ(b->vocalFx, voice);
    EXPECT_EQ(b->footstepsFx, steps);
    for (AudioSource* s : {b->vocalFx.get(), b->footstepsFx.get()}) {
        EXPECT_EQ(s->spatialBlend, 1);
        EXPECT_EQ(s->maxDistance, 10);
        EXPECT_EQ(s->rolloffMode, AudioRolloffMode::Linear);
        EXPECT_FALSE(s->playOnAwake);
    }
    EXPECT_FLOAT_EQ(b->vocalFx->volume, b->vocalVol);
    EXPECT_FLOAT_EQ(b->footstepsFx->volume, b->footStepVol);
    EXPECT_EQ(b->searchMask, 1059841);
    EXPECT_EQ(b->attackedTime, -16);
}

// PickNextWaypoint takes the index of the current point, but the direction of travel is kept in
// the brain. Hence a new NPC for each row, and marked as spawned so that no patrol picks points in
// between. With four points it goes 0, 1, 2, 3, turns, and comes back over 2 and 1 to 0.
TEST(CivilionAIMovement, PickNextWaypointWalksBackAndForth) {
    struct Case {
        int waypoints;
        const char* order;  ///< Visited from the first one.
    };
    const Case cases[] = {{2, "0101010"}, {3, "0121012"}, {4, "0123210123"}};
    for (const Case& c : cases) {
        NpcWorld w;
        kit::WaypointGroup* g = group(c.waypoints);
        CivilionAI* b = w.npc({0, 1, 0}, [&](CivilionAI& a) {
            a.spawned = true;
            a.waypointGroup = g;
        });
        std::string order = "0";
        int at = 0;
        while (order.size() < std::string(c.order).size()) {
            at = indexOf(*g, b->PickNextWaypoint(at));
            order += std::to_string(at);
        }
        EXPECT_EQ(order, c.order) << c.waypoints;
    }
}

// Speeds above walkSpeed give the run state, slower ones the walk state, and no path or a speed of
// 0 means idle without footsteps. During or shortly after a shot a stop leaves the animation
// alone, but still silences the steps.
TEST(CivilionAIMovement, SetSpeedChoosesTheAnimStateAndStepInterval) {
    struct Case {
        float speed;
        bool path, shotRunning, shotRecent;
        int state;      ///< Expected "AnimState"; 7 stands for "unchanged".
        float interval;
    };
    const Case cases[] = {
        {6, true, false, false, 2, 0.4f},
        {1, true, false, false, 1, 0.8f},
        {0.5f, true, false, false, 1, 0.8f},
        {6, false, false, false, 0, -1},
        {0, true, false, false, 0, -1},
        {0, true, true, false, 7, -1},
        {0, true, false, true, 7, -1},
    };
    for (const Case& c : cases) {
        NpcWorld w;
        CivilionAI* b = w.npc({0, 1, 0}, [](CivilionAI& a) {
            a.spawned = true;
            a.runStepTime = 0.4f;
            a.walkStepTime = 0.8f;
        });
        if (c.path) {
            ASSERT_TRUE(b->agent->setDestination({0, 1, 20}));
        }
        // Seven is none of the states expected here, so finding it afterwards proves that SetSpeed
        // wrote nothing, where a leftover 0 would look like idle.
        b->AnimatorComponent->setInteger("AnimState", 7);
        b->attackFinished = !c.shotRunning;
        // Counts as recent as long as it lies in the future.
        b->attackTime = c.shotRecent ? Time::time() + 1 : -16;
        b->SetSpeed(c.speed);
        EXPECT_EQ(animState(*b), c.state) << c.speed << " path " << c.path;
        EXPECT_EQ(b->stepInterval, c.interval) << c.speed << " path " << c.path;
    }
}

TEST(CivilionAIMovement, TravelDuringAShotChangesNothing) {
    NpcWorld w;
    CivilionAI* b = w.npc({0, 1, 0}, [](CivilionAI& a) { a.spawned = true; });
    // While a shot is unfinished the call is dropped whole, with neither path nor animation. The
    // same call below then succeeds with only this flag changed.
    b->attackFinished = false;
    b->speedAmt = 6;
    b->TravelToPoint({0, 1, 20});
    EXPECT_FALSE(b->agent->hasPath());
    EXPECT_EQ(animState(*b), 0);
    b->attackFinished = true;
    b->TravelToPoint({0, 1, 20});
    EXPECT_TRUE(b->agent->hasPath());
    EXPECT_EQ(b->agent->speed, 6);
    EXPECT_EQ(animState(*b), 2);
}

// animInit is a one-time signal: the first call raises it, the second lowers it, and later calls
// leave it down because animInitialized stays true.
TEST(CivilionAIMovement, InitializeAnimIsTrueOnlyFromTheFirstCallToTheSecond) {
    NpcWorld w;
    CivilionAI* b = w.npc({0, 1, 0}, [](CivilionAI& a) { a.spawned = true; });
    std::string seen;
    for (int i = 0; i < 4; ++i) {
        b->InitializeAnim();
        seen += b->animInit ? '1' : '0';
    }
    EXPECT_EQ(seen, "1000");
    EXPECT_TRUE(b->animInitialized);
}

// The command ignored at 0.4 s does not restart the debounce: the next one comes only 0.2 s after
// it, yet is accepted, being 0.6 s after the first.
TEST(CivilionAIOrders, CommandTogglesFollowingWithADebounce) {
    NpcWorld w;
    CivilionAI* b = w.npc({0, 1, 6}, [](CivilionAI& a) {
        a.standWatch = true;
        a.followOnUse = true;
    });
    w.seconds(1);
    b->CommandNPC();
    EXPECT_TRUE(b->followPlayer);
    w.seconds(0.4);
    b->CommandNPC();
    EXPECT_TRUE(b->followPlayer) << "0.4 s later: debounced";
    w.seconds(0.2);
    // Moved away from where it spawned, so the check of startPosition can tell the new place from
    // the old one.
    b->transform().setPosition({3, 1.2f, 6});
    b->CommandNPC();
    EXPECT_FALSE(b->followPlayer);
    EXPECT_EQ(b->startPosition, b->transform().position()) << "stays where it was told";

    b->factionNum = 2;
    // Long enough to rule out the debounce as the reason why the command is refused.
    w.seconds(1);
    b->CommandNPC();
    EXPECT_FALSE(b->followPlayer) << "a hostile NPC takes no command";
}

// The commands come 0.3 s apart, too fast to toggle following, yet they are counted. With
// jokeActivate at 3 the count goes 1, 2, 3, and the fourth call exceeds the limit, plays the joke
// and starts over at 0.
TEST(CivilionAIOrders, JokeAfterMoreThanJokeActivateRapidCommands) {
    NpcWorld w;
    // 8000 samples at 8000 a second make a clip of one second.
    AudioClip clip("joke", std::vector<float>(8000, 0.1f), 8000, 1);
    CivilionAI* b = w.npc({0, 1, 6}, [&](CivilionAI& a) {
        a.standWatch = true;
        a.followOnUse = true;
        a.jokeFx = &clip;
        a.jokeActivate = 3;
    });
    EXPECT_FLOAT_EQ(b->jokePlaying, -2);
    w.seconds(1);
    std::vector<int> counts;
    for (int i = 0; i < 4; ++i) {
        b->CommandNPC();
        counts.push_back(b->jokeCount);
        w.seconds(0.3);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 0})) << "the fourth plays the joke";
    EXPECT_GT(b->jokePlaying, 1);
    b->CommandNPC();
    EXPECT_EQ(b->jokeCount, 1);
    // Twice the gap of the loop above, which breaks the quick sequence.
    w.seconds(0.6);
    b->CommandNPC();
    EXPECT_EQ(b->jokeCount, 0) << "too slow: the count starts over";
}

TEST(CivilionAIOrders, GoToPositionEndsATurnAndSendsTheNpcHome) {
    NpcWorld w;
    CivilionAI* b = w.npc({3, 1, 6}, [](CivilionAI& a) {
        a.standWatch = true;
        a.followOnUse = true;
    });
    w.seconds(1);
    // A yaw of 90 looks along +x, away from the player, so the command has a turn to make.
    b->transform().setEulerAngles({0, 90, 0});
    b->CommandNPC();
    EXPECT_TRUE(b->turning);
    b->GoToPosition({10, 1, 10}, true);
    // The order only asks the running turn to stop. The turn sees the request on a later frame,
    // ends and clears cancelRotate, so that the next turn is not cancelled as well.
    w.frames(2);
    EXPECT_FALSE(b->turning);
    EXPECT_FALSE(b->cancelRotate);
    EXPECT_TRUE(b->orderedMove);
    w.seconds(0.4);
    EXPECT_EQ(animState(*b), 2) << "runs to the ordered point";
    // The trip is about 8 m, which a run at 6 m a second covers well within this time.
    w.seconds(4);
    EXPECT_LT(math::distance(b->transform().position(), {10, 1.2f, 10}), b->pickNextDestDist + 0.5f);
}

}  // namespace
