/*
 * Tests how a CivilionAI starts, runs and ends an attack, and how it reacts to the player's weapon
 * and Use key. Most tests place a guard in front of the player, let the world run for some
 * seconds, and then read which routines are running, the shot counters and the animator state.
 * StandWatch is the resting routine and AttackTarget the fighting one, with Shoot and
 * RotateTowards as shorter routines that a respawn must also stop. Timing checks allow one frame
 * of 1/60 s, since changes are seen only between frames.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "npc_world.h"

using namespace engine;
using namespace npc_test;

namespace {

/// A hostile guard standing watch `distance` m in front of the player, facing it (or away), with
/// the player as its target.
CivilionAI* guard(NpcWorld& w, float distance, bool facing = true, const std::function<void(CivilionAI&)>& more = {},
                  float across = 0) {
    // The player is near the origin and the guard stands along positive z, so a heading of 180
    // looks back at the player and 0 looks away. The extra setup runs after the defaults, so a
    // test can override them.
    CivilionAI* b = w.npc({across, 1, distance}, [&](CivilionAI& a) {
        a.standWatch = true;
        a.factionNum = 2;
        if (more) more(a);
    }, facing ? 180 : 0, "guard");
    b->target = &w.player->transform();
    b->targetEyeHeight = w.walker->capsuleHeight() * 0.25f;
    return b;
}

kit::NpcAttack& gun(CivilionAI& b) { return *b.NPCAttackComponent; }

// Each case breaks a running attack in a different way, and the guard must go back to its watch.
// heardPlayer tells the endings apart: leaving range keeps it set, while giving up a search clears
// it.
TEST(CivilionAIAttack, EngagementEnds) {
    struct Case {
        const char* name;
        std::function<void(NpcWorld&, CivilionAI&)> during;  ///< Once the attack runs.
        bool heardAfter;  ///< heardPlayer when it ended.
        bool targetAfter;
    };
    const Case cases[] = {
        {"target gone", [](NpcWorld&, CivilionAI& b) { b.target = nullptr; }, false, false},
        {"out of range",
         [](NpcWorld&, CivilionAI& b) {
             // Far below the 20 m between the two, so the player is suddenly out of range.
             b.attackRangeAmt = 5;
             b.heardPlayer = true;
         },
         true, false},
        {"lost behind a wall",
         [](NpcWorld& w, CivilionAI& b) {
             w.box("wall", {0, 1, 6}, {6, 4, 0.5f}, 10);
             b.heardPlayer = true;
             // The search may last one more second. The first check, 0.35 s later, must find the
             // attack still running, and the one after a further second must find it over.
             b.timeout = Time::time() + 1;
         },
         false, false},
    };
    for (const Case& c : cases) {
        NpcWorld w;
        CivilionAI* b = guard(w, 20);
        // Long enough for the attack to begin, as a guard does not engage during its first second.
        w.seconds(1.4);
        ASSERT_EQ(b->routineCount("AttackTarget"), 1) << c.name;
        c.during(w, *b);
        w.seconds(0.35);
        if (std::string(c.name) == "lost behind a wall") {
            EXPECT_EQ(b->routineCount("AttackTarget"), 1) << c.name << ": searches until the timeout";
            w.seconds(1);
        }
        EXPECT_EQ(b->routineCount("AttackTarget"), 0) << c.name;
        EXPECT_EQ(b->routineCount("StandWatch"), 1) << c.name << ": back to watching";
        EXPECT_EQ(b->heardPlayer, c.heardAfter) << c.name;
        EXPECT_EQ(static_cast<bool>(b->target), c.targetAfter) << c.name;
    }
}

TEST(CivilionAIAttack, ShotTiming) {
    NpcWorld w;
    CivilionAI* b = guard(w, 10);
    kit::NpcAttack& attack = gun(*b);
    // Minus one means not seen yet; each moment is stored once, at the first frame that shows it.
    double animAt = -1, shotAt = -1, doneAt = -1;
    // Gives up after 180 frames, about three seconds, so a guard that never shoots fails the
    // asserts below and does not hang the test.
    for (int f = 0; f < 180 && doneAt < 0; ++f) {
        w.frames(1);
        const double now = Time::timeAsDouble();
        if (animAt < 0 && animState(*b) == 3) {
            animAt = now;
            EXPECT_TRUE(b->AnimatorComponent->isTriggerSet("Attack"));
            EXPECT_FALSE(b->attackFinished);
        }
        if (shotAt < 0 && attack.shotsFired == 1) {
            shotAt = now;
            EXPECT_NEAR(b->attackTime, now + 2, 1e-4);
        }
        if (animAt >= 0 && doneAt < 0 && b->attackFinished) {
            doneAt = now;
            EXPECT_EQ(animState(*b), 0);
        }
    }
    ASSERT_GE(animAt, 1) << "no engagement during the first second";
    ASSERT_GT(shotAt, 0);
    // The shot must come 0.35 s after the attack animation starts, give or take a frame.
    EXPECT_NEAR(shotAt - animAt, 0.35, 1.0 / 60 + 1e-6);
    // The whole attack takes between 0.7 and 1.45 s from the start of the animation, with a frame
    // of slack at either end.
    EXPECT_GE(doneAt - animAt, 0.7 - 1.0 / 60);
    EXPECT_LE(doneAt - animAt, 1.45 + 1.0 / 60);
    EXPECT_GT(w.controller->hitPoints, 0);
}

TEST(CivilionAIAttack, ExactlyAtShootRangeStandsButHoldsFire) {
    NpcWorld w;
    CivilionAI* b = guard(w, 10);
    w.frames(1);
    // Sets the range to the exact distance, to pin down the comparison: equal does not count as
    // within range. The guard stops and keeps its attack running without a shot, and 1 cm more is
    // enough to make it fire.
    b->shootRange = math::distance(b->transform().position(), w.player->transform().position());
    w.seconds(3);
    EXPECT_EQ(b->routineCount("AttackTarget"), 1);
    EXPECT_EQ(gun(*b).shotsFired, 0);
    EXPECT_EQ(b->agent->speed, 0);
    b->shootRange += 0.01f;
    w.seconds(1);
    EXPECT_GE(gun(*b).shotsFired, 1);
}

TEST(CivilionAIAttack, AlertOncePerEngagementThenTaunts) {
    NpcWorld w;
    AudioClip alert("alert", std::vector<float>(800, 0.1f), 8000, 1);
    AudioClip taunt("taunt", std::vector<float>(800, 0.1f), 8000, 1);
    CivilionAI* b = guard(w, 20, true, [&](CivilionAI& a) {
        a.alertSnds = {&alert};
        a.tauntSnds = {&taunt};
        // A chance of 1 takes the luck out of the test, so taunts must follow the alert.
        a.tauntChance = 1;
    });
    w.seconds(7);
    std::vector<std::string> voice;
    // Keeps only the two voice clips, since other sounds may be recorded between them.
    for (const std::string& s : w.sounds)
        if (s == "alert" || s == "taunt") voice.push_back(s);
    ASSERT_GE(voice.size(), 2u);
    EXPECT_EQ(voice[0], "alert");
    EXPECT_EQ(std::count(voice.begin(), voice.end(), "alert"), 1);
    EXPECT_EQ(voice[1], "taunt");
    EXPECT_TRUE(b->alertTaunt);
    EXPECT_GE(b->vocalFx->pitch, 0.94f);
    // The last voice heard was a taunt, so its volume is the one left on the source.
    EXPECT_EQ(b->vocalFx->volume, b->tauntVol);
}

// The wall hides the player and no target is set, so huntPlayer alone must start the attack. Going
// from z 50 to below 40 in three seconds shows the NPC is really closing in.
TEST(CivilionAIAttack, HunterRunsAtThePlayerUnseen) {
    NpcWorld w(120);
    w.box("wall", {0, 1, 30}, {10, 4, 1}, 10);
    CivilionAI* b = w.npc({0, 1, 50}, [](CivilionAI& a) { a.huntPlayer = true; });
    w.seconds(3);
    EXPECT_EQ(b->routineCount("AttackTarget"), 1);
    EXPECT_LT(b->transform().position().z, 40);
    EXPECT_EQ(animState(*b), 2);
}

TEST(CivilionAIKitHooks, TheWeaponsHitCountsAsAnAttackSoAGuardTurnsAndFights) {
    NpcWorld w;
    // Off the line of the view a little: a turn needs a direction with both x and z.
    CivilionAI* b = guard(w, 10, false, {}, 0.1f);
    auto* inventory = w.player->getComponentInChildren<kit::WeaponInventory>();
    inventory->weapon(0)->owned = true;
    inventory->selectWeapon(0);
    // The guard notices someone behind it but must not attack yet, so the fight that follows can
    // only come from the hit.
    w.seconds(2);
    EXPECT_TRUE(b->playerIsBehind);
    EXPECT_EQ(b->routineCount("AttackTarget"), 0);

    inventory->weapon(0)->silent = true;  // Heard or not, the hit alone must do it.
    ASSERT_TRUE(inventory->current()->fire());
    EXPECT_FLOAT_EQ(b->attackedTime, Time::time());
    w.seconds(3);
    EXPECT_EQ(b->routineCount("AttackTarget"), 1);
    EXPECT_GE(gun(*b).shotsFired, 1);
    // The player lies at -0.1, -10 from the guard, and a dot product above 0.999 allows an error
    // of roughly 2.5 degrees.
    EXPECT_GT(glm::dot(b->transform().forward(), glm::normalize(Vector3{-0.1f, 0, -10})), 0.999f) << "turned to the player";
}

TEST(CivilionAIKitHooks, UseCommandsAFriendlyNpcWithinReach) {
    struct Case {
        float distance;
        int faction;
        bool follows;
    };
    // The first row is the one that works; the other two each change one thing, the distance or
    // the faction, so each condition is shown to matter by itself.
    const Case cases[] = {{2.5f, 1, true}, {3.5f, 1, false}, {2.5f, 2, false}};
    for (const Case& c : cases) {
        NpcWorld w;
        CivilionAI* b = w.npc({0, 1, c.distance}, [&](CivilionAI& a) {
            a.standWatch = true;
            a.followOnUse = true;
            a.factionNum = c.faction;
        });
        w.seconds(1);
        kit::PlayerInput::current().setHeld(kit::InputSource::Script, kit::Action::Use, true);
        w.frames(2);
        kit::PlayerInput::current().setHeld(kit::InputSource::Script, kit::Action::Use, false);
        EXPECT_EQ(b->followPlayer, c.follows) << c.distance << " faction " << c.faction;
    }
}

}  // namespace

// A re-spawn stops every routine, a running Shoot with them: the NPC must not be left counting as
// mid-shot, or no travel order would ever move it again. A turn cut off the same way leaves no
// turn behind, so the next attack turns the NPC again.
TEST(CivilionAIAttack, AShotOrTurnCutOffByARespawnLeavesNothingRunning) {
    NpcWorld w;
    CivilionAI* b = guard(w, 10);
    // Stops in the middle of a shot, the state the respawn has to clean up. The assert after it
    // keeps the test from passing when no shot was ever under way.
    for (int f = 0; f < 180 && b->attackFinished; ++f) w.frames(1);
    ASSERT_FALSE(b->attackFinished) << "the guard never fired";
    // Watch and target are cleared first, so the respawned NPC has no reason to start a new attack
    // that would blur the checks.
    b->standWatch = false;
    b->target = nullptr;
    b->SpawnNPC();
    EXPECT_TRUE(b->attackFinished);
    EXPECT_FALSE(b->turning);
    EXPECT_EQ(b->routineCount("Shoot"), 0);
    EXPECT_EQ(b->routineCount("RotateTowards"), 0);

    b->speedAmt = b->runSpeed;
    // The guard stood at x 0, so a destination beyond x 5 shows that this order was taken.
    b->TravelToPoint({6, 0, 10});
    EXPECT_GT(b->agent->destination().x, 5) << "travel orders work again";
}
