/*
 * Drives the brain's perception by hand and checks what one pass leaves in its fields: target,
 * visibility, hearing, timeout and eye height. Pass builds a world with one NPC and a player 10 m
 * apart and starts no behaviour routine, so a test arranges the state, calls CanSeeTarget or
 * SearchTarget itself and reads the result at the same clock time. The table tests build a new
 * Pass for each row; the leaning and kit brain tests reuse one on purpose, so there the order of
 * the steps matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "npc_world.h"

using namespace engine;
using namespace npc_test;

namespace {

// Which transform the brain is aimed at. Pass::aim also gives None for a transform that is neither
// the player nor the lean object.
enum class Aim { None, Player, Lean };

/// One perception pass of a hostile NPC 10 m in front of the player, facing it (or, with
/// `behind`, facing away), its target the player unless the case says otherwise.
struct Case {
    const char* name;
    // May be left empty, which means the scene is used as Pass builds it.
    std::function<void(NpcWorld&, CivilionAI&)> arrange;
    bool visible, heard;
    Aim aim;
    // Turns the NPC away in the scene and also feeds the expected playerIsBehind.
    bool behind = false;
};

// The world is declared first, so it is built before the weapon and brain pointers are filled from
// it and outlives them.
struct Pass {
    NpcWorld w;
    CivilionAI* brain = nullptr;
    kit::Weapon* weapon = nullptr;

    // The NPC stands at z = 10 with the player near the origin: a yaw of 180 looks down -z at the
    // player, a yaw of 0 looks away.
    explicit Pass(bool facingAway) {
        auto* inventory = w.player->getComponentInChildren<kit::WeaponInventory>();
        inventory->weapon(0)->owned = true;
        inventory->selectWeapon(0);
        // Read after the selection, so the hearing cases change the weapon the player really
        // holds.
        weapon = inventory->current();
        brain = w.npc({0, 1, 10}, [](CivilionAI& b) {
            // A brain marked as spawned starts no routine, so the calls made by the tests are the
            // only perception passes.
            b.spawned = true;
            b.factionNum = 2;
        }, facingAway ? 0 : 180);
        brain->target = &w.player->transform();
        // A quarter of the capsule height, the same share a hunting NPC sets for itself when it
        // targets the player.
        brain->targetEyeHeight = w.walker->capsuleHeight() * 0.25f;
        // Moves the clock past the spawn grace, which still holds 0.9 s after spawning, so that
        // only the case that resets spawnTime falls into it.
        w.seconds(2);
    }
    Aim aim() const {
        if (!brain->target) return Aim::None;
        if (brain->target == brain->playerTransform) return Aim::Player;
        if (brain->target.get() == &w.walker->leanObject->transform()) return Aim::Lean;
        return Aim::None;
    }
};

float now() { return Time::time(); }

TEST(CivilionAIPerception, OnePass) {
    const Case cases[] = {
        {"seen in front", {}, true, false, Aim::Player},
        {"behind", [](NpcWorld&, CivilionAI&) {}, false, false, Aim::Player, true},
        {"behind, sprinting", [](NpcWorld& w, CivilionAI&) { w.walker->sprinting = true; }, true, false, Aim::Player, true},
        {"behind, recently attacked", [](NpcWorld&, CivilionAI& b) { b.attackedTime = now() - 5; }, true, false, Aim::Player, true},
        {"behind, timeout running", [](NpcWorld&, CivilionAI& b) { b.timeout = now() + 1; }, true, false, Aim::Player, true},
        {"behind, heard the player", [](NpcWorld&, CivilionAI& b) { b.heardPlayer = true; }, true, true, Aim::Player, true},
        {"behind, hunting", [](NpcWorld&, CivilionAI& b) { b.huntPlayer = true; }, true, false, Aim::Player, true},
        {"spawn grace changes nothing",
         [](NpcWorld&, CivilionAI& b) {
             // Within the grace the pass returns early. The odd mix set here, no target but
             // targetVisible true, has to survive unchanged to prove it.
             b.spawnTime = now() - 0.9f;
             b.target = nullptr;
             b.targetVisible = true;
         },
         true, false, Aim::None},
        {"beyond the engagement range",
         [](NpcWorld&, CivilionAI& b) { b.attackRangeAmt = 9; }, false, false, Aim::Player},
        {"exactly at the engagement range",
         [](NpcWorld&, CivilionAI& b) {
             // Measures between the same two raised points as the sight test, so the range equals
             // the distance and the row shows that the limit itself still counts as in range.
             const Vector3 eye = b.transform().position() + b.upVec * b.eyeHeight;
             b.attackRangeAmt = math::distance(eye, b.target->position() + b.target->up() * b.targetEyeHeight);
         },
         true, false, Aim::Player},
        {"a wall on a sight layer blocks",
         [](NpcWorld& w, CivilionAI&) { w.box("wall", {0, 1, 5}, {4, 3, 0.5f}, 11); }, false, false, Aim::Player},
        {"a wall on another layer does not",
         [](NpcWorld& w, CivilionAI&) { w.box("glass", {0, 1, 5}, {4, 3, 0.5f}, 12); }, true, false, Aim::Player},
        {"a friendly NPC's ray stops at the player's capsule",
         [](NpcWorld&, CivilionAI& b) { b.factionNum = 1; }, false, false, Aim::Player},
        {"unless the player attacked it",
         [](NpcWorld&, CivilionAI& b) {
             b.factionNum = 1;
             // The layout is that of the row before, so this flag alone turns a blocked line into
             // a clear one.
             b.playerAttacked = true;
         },
         true, false, Aim::Player},
        {"an empty hit list is a clear line",
         [](NpcWorld& w, CivilionAI& b) {
             b.factionNum = 1;
             // On this layer the ray no longer meets the player's capsule and returns no hits. The
             // same friendly NPC that was blocked by that capsule above now counts as having a
             // clear line.
             w.player->setLayer(8);
         },
         true, false, Aim::Player},
        {"a target gone inactive is dropped",
         [](NpcWorld& w, CivilionAI& b) {
             b.target = &w.walker->leanObject->transform();
             // Starts as true so that the expected false shows that dropping the target clears it.
             b.targetVisible = true;
             b.heardTarget = true;
             w.walker->leanObject->setActive(false);
         },
         false, false, Aim::None},
        {"no target, nothing heard: unseen", [](NpcWorld&, CivilionAI& b) { b.target = nullptr; }, false, false, Aim::None},
    };
    for (const Case& c : cases) {
        Pass p(c.behind);
        // Calling an empty std::function would throw.
        if (c.arrange) c.arrange(p.w, *p.brain);
        p.brain->CanSeeTarget();
        EXPECT_EQ(p.brain->targetVisible, c.visible) << c.name;
        EXPECT_EQ(p.brain->heardPlayer, c.heard) << c.name;
        EXPECT_EQ(p.aim(), c.aim) << c.name;
        // The flag stays set only when the player goes unnoticed. Sprinting, a recent attack, a
        // running timeout, hearing and hunting let an NPC facing away see the player, and they
        // clear it.
        EXPECT_EQ(p.brain->playerIsBehind, c.behind && !c.visible) << c.name;
    }
}

// The NPC faces away and a wall stands between it and the player, so sight cannot account for a
// result. The rows then spoil one condition at a time: a shot 2 s old is too old, a listen range
// of 9 is short of the 10 m, and a drop 2.4 s ago still mutes hearing.
TEST(CivilionAIPerception, HearingTheShot) {
    struct HearCase {
        const char* name;
        std::function<void(Pass&)> arrange;
        bool heard;
    };
    const HearCase cases[] = {
        {"a shot a second ago", {}, true},
        {"a shot 2 s ago", [](Pass& p) { p.weapon->shootStartTime = now() - 2; }, false},
        {"a silenced weapon", [](Pass& p) { p.weapon->silent = true; }, false},
        {"beyond the listen range", [](Pass& p) { p.brain->listenRange = 9; }, false},
        {"just after a drop", [](Pass& p) { p.w.walker->lastDropTime = now() - 2.4f; }, false},
        {"a friendly NPC", [](Pass& p) { p.brain->factionNum = 1; }, false},
        {"with no target yet", [](Pass& p) { p.brain->target = nullptr; }, true},
    };
    for (const HearCase& c : cases) {
        Pass p(true);
        p.w.box("wall", {0, 1, 5}, {4, 3, 0.5f}, 0);
        // The default shot comes before arrange, which may overwrite it with an older one.
        p.weapon->shootStartTime = now() - 1;
        p.brain->targetVisible = true;
        if (c.arrange) c.arrange(p);
        p.brain->CanSeeTarget();
        EXPECT_EQ(p.brain->heardPlayer, c.heard) << c.name;
        if (!c.heard) continue;
        EXPECT_EQ(p.aim(), Aim::Player) << c.name;
        // Hearing keeps the NPC alert for 6 s. No frame runs between the pass and this check, so
        // both read the same time.
        EXPECT_FLOAT_EQ(p.brain->timeout, now() + 6) << c.name;
        EXPECT_TRUE(p.brain->targetVisible) << c.name << ": the pass ends before the sight test";
        // Hearing also stores the weapon that fired.
        EXPECT_EQ(p.brain->WeaponBehaviorComponent.get(), p.weapon) << c.name;
    }
}

// One scene taken through four passes: a full lean switches the target, a slight lean switches it
// back, and then the switch is refused twice, each time for a different reason.
TEST(CivilionAIPerception, LeaningPlayerBecomesTheTargetOfAnAttackedNpc) {
    Pass p(false);
    p.brain->attackedTime = now();
    // Out past the capsule, as the walker slides it at full lean.
    p.w.walker->leanObject->transform().setLocalPosition({0.5f, 0.8f, 0});
    p.w.walker->leanAmount = 0.5f;
    p.brain->CanSeeTarget();
    EXPECT_EQ(p.aim(), Aim::Lean);
    // The lean object is aimed at directly, so the height added for the player's body has to go.
    EXPECT_EQ(p.brain->targetEyeHeight, 0);
    EXPECT_TRUE(p.brain->pursueTarget) << "seen as the lean object";

    p.w.walker->leanAmount = 0.05f;
    p.brain->CanSeeTarget();
    EXPECT_EQ(p.aim(), Aim::Player);
    EXPECT_FALSE(p.brain->pursueTarget);

    // Back to the value the enable steps give, which lies too far in the past to count as an
    // attack.
    p.brain->attackedTime = -16;
    p.w.walker->leanAmount = 0.5f;
    p.brain->CanSeeTarget();
    EXPECT_EQ(p.aim(), Aim::Player) << "not attacked, nothing heard: no switch";

    p.brain->attackedTime = now();
    // Leaves 1.5 m between the two. The attack is fresh again and the lean still 0.5, so only the
    // distance can refuse the switch.
    p.w.player->transform().setPosition({0, 0.9f, 8.5f});
    p.brain->CanSeeTarget();
    EXPECT_EQ(p.aim(), Aim::Player) << "within 2 m";
}

// A target run by the kit's own brain, set by the scene: heard while it attacks behind cover,
// dropped once its brain is switched off.
TEST(CivilionAIPerception, KitBrainTarget) {
    Pass p(false);
    CivilionAI& b = *p.brain;
    GameObject* other = p.w.box("other", {6, 1, 2}, {0.6f, 1.8f, 0.6f}, 0);
    auto* ai = other->addComponent<kit::NpcAi>();
    // The cover stands midway between the NPC at (0, 10) and the target at (6, 2) in x and z. They
    // are 10 m apart, well inside the range, so only the cover hides the target.
    p.w.box("cover", {3, 1, 6}, {0.5f, 3, 0.5f}, 13);
    b.target = &other->transform();
    // Set together with the target, because the pass learns through it whether the target is
    // attacking and whether its brain is still on.
    b.TargetAIComponent = ai;
    b.targetEyeHeight = 0;

    ai->attackUntil = now() - 1;
    b.CanSeeTarget();
    EXPECT_FALSE(b.targetVisible);
    EXPECT_FALSE(b.heardTarget) << "quiet behind cover";

    ai->attackUntil = now() + 1;
    b.CanSeeTarget();
    EXPECT_FALSE(b.targetVisible);
    EXPECT_TRUE(b.heardTarget);
    EXPECT_FLOAT_EQ(b.timeout, now() + 6);

    // Only the component is switched off. The object stays active, so this drop differs from that
    // of an inactive target.
    ai->setEnabled(false);
    b.CanSeeTarget();
    EXPECT_FALSE(b.target);
    EXPECT_FALSE(b.TargetAIComponent);
    EXPECT_FALSE(b.heardTarget);
}

TEST(CivilionAIPerception, SearchRunsToTheTargetUnlessShootingOrHunting) {
    Pass p(false);
    CivilionAI& b = *p.brain;
    b.SearchTarget();
    EXPECT_TRUE(b.agent->hasPath());
    EXPECT_EQ(b.speedAmt, b.runSpeed);
    EXPECT_EQ(animState(b), 2);

    // Without the reset the path of the first search would hide whether the second one ordered a
    // new path.
    b.agent->resetPath();
    b.attackFinished = false;
    b.SearchTarget();
    EXPECT_FALSE(b.agent->hasPath()) << "during a shot";

    b.attackFinished = true;
    // With nothing to search for, the call gives up the alert: the timeout goes back to 0 and
    // damaged is cleared, though both are set just before.
    b.target = nullptr;
    b.timeout = now() + 3;
    b.damaged = true;
    b.SearchTarget();
    EXPECT_FALSE(b.agent->hasPath());
    EXPECT_EQ(b.timeout, 0);
    EXPECT_FALSE(b.damaged);
}

TEST(CivilionAIPerception, EditorAidDrawsEyeAndSightLines) {
    Pass p(false);
    p.brain->drawDebugGizmos = true;
    Gizmos::runDrawGizmos();
    int spheres = 0, lines = 0;
    for (const DebugShape& s : Gizmos::shapes()) {
        // Shapes that did not come from the gizmo pass are left out of the counts.
        if (!s.gizmo) continue;
        if (s.kind == DebugShape::Kind::Sphere) ++spheres;
        if (s.kind == DebugShape::Kind::Line) ++lines;
    }
    EXPECT_EQ(spheres, 6);
    EXPECT_EQ(lines, 2);
    p.brain->drawDebugGizmos = false;
    Gizmos::runDrawGizmos();
    // The brain's spheres are told by their radius of 0.2, so other gizmos may remain. The second
    // run has to replace the shapes of the first, or the old spheres would still be found.
    for (const DebugShape& s : Gizmos::shapes()) EXPECT_FALSE(s.gizmo && s.radius == 0.2f);
}

}  // namespace
