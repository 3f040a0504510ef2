/*
 * Pins the fields that scenes and play scripts reach by name, read through the type registry and
 * not as C++ members. For CivilionAI one table drives two checks: the reflected names against the
 * rows in order, then the printed defaults of a component made straight from the type. Values that
 * depend on the enable steps are read from an NPC placed in a world instead. The remaining tests
 * look up the brain's operations and routines by name and compare the field lists of the smaller
 * scripts, so a rename or reorder fails here even though it still compiles.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "npc_world.h"

using namespace engine;
using namespace npc_test;

namespace {

// Values are compared as printed text, so one table can hold flags, numbers, vectors, lists and
// references alike.
struct FieldCase {
    const char* name;
    /// The printed value before the first enable; nullptr where only the enable steps give one.
    const char* initial;
};

// Every field in declaration order: a play script may print or set any of them by name, and a
// scene that sets nothing gets these values.
const FieldCase kBrainFields[] = {
    {"spawned", "false"}, {"playerObj", "none"}, {"playerTransform", "none"}, {"NPCMgrObj", "none"},
    {"weaponObj", "none"}, {"FPSWalker", "none"}, {"NPCAttackComponent", "none"},
    {"PlayerWeaponsComponent", "none"}, {"WeaponBehaviorComponent", "none"},
    {"TargetCharacterDamageComponent", "none"}, {"CharacterDamageComponent", "none"},
    {"NPCSpawnerComponent", "none"}, {"NPCRegistryComponent", "none"}, {"TargetAIComponent", "none"},
    {"agent", "none"}, {"colliders", "[]"}, {"collisionState", "false"}, {"AnimationComponent", "none"},
    {"AnimatorComponent", "none"}, {"animSpeed", "0"}, {"recycleNpcObjOnDeath", "false"},
    {"objectWithAnims", "none"}, {"randomSpawnChance", "1"}, {"runSpeed", "6"}, {"walkSpeed", "1"},
    {"walkAnimSpeed", "1"}, {"runAnimSpeed", "1"}, {"speedAmt", "1"}, {"lastRunTime", "0"}, {"idleYaw", "0"},
    {"movingYaw", "0"}, {"yawAmt", "0"}, {"factionNum", "1"}, {"ignoreFriendlyFire", "false"},
    {"playerAttacked", "false"}, {"attackedTime", nullptr}, {"myTransform", "none"}, {"upVec", nullptr},
    {"huntPlayer", "false"}, {"patrolOnce", "false"}, {"walkOnPatrol", "true"}, {"curWayPoint", "none"},
    {"waypointGroup", "none"}, {"firstWaypoint", "1"}, {"standWatch", "false"}, {"followPlayer", "false"},
    {"followOnUse", "false"}, {"leadPlayer", "false"}, {"orderedMove", "false"}, {"playerFollow", "false"},
    {"animInit", "false"}, {"animInitialized", "false"}, {"commandedTime", "0"}, {"talkedTime", "0"},
    {"countBackwards", "false"}, {"pickNextDestDist", "2.5"}, {"startPosition", nullptr}, {"spawnTime", "0"},
    {"vocalVol", "0.7"}, {"stayFx1", "none"}, {"stayFx2", "none"}, {"followFx1", "none"}, {"followFx2", "none"},
    {"moveToFx1", "none"}, {"moveToFx2", "none"}, {"jokeFx", "none"}, {"jokeFx2", "none"},
    {"jokeActivate", "33"}, {"jokePlaying", nullptr}, {"jokeCount", "0"}, {"tauntSnds", "[]"},
    {"cancelAttackTaunt", "false"}, {"lastTauntTime", "0"}, {"tauntDelay", "2"}, {"tauntChance", "0.5"},
    {"tauntVol", "0.7"}, {"alertSnds", "[]"}, {"alertVol", "0.7"}, {"alertTaunt", "false"}, {"vocalFx", "none"},
    {"footstepsFx", "none"}, {"footSteps", "[]"}, {"footStepVol", "0.5"}, {"walkStepTime", "1"},
    {"runStepTime", "1"}, {"stepInterval", "0"}, {"stepTime", "0"}, {"shootRange", "15"}, {"attackRange", "30"},
    {"listenRange", "30"}, {"shotDuration", "0"}, {"shootAnimSpeed", "1"}, {"attackRangeAmt", "30"},
    {"sneakRangeMod", "0.4"}, {"shootAngle", "3"}, {"delayShootTime", "0.35"}, {"randShotDelay", "0.75"},
    {"eyeHeight", "0.4"}, {"drawDebugGizmos", "false"}, {"target", "none"}, {"targetVisible", "false"},
    {"lastVisibleTime", "0"}, {"targetPos", "(0, 0, 0)"}, {"targetRadius", "0"}, {"attackTime", "-16"},
    {"attackFinished", "true"}, {"turning", "false"}, {"cancelRotate", "false"}, {"followed", "false"},
    {"targetDistance", "0"}, {"targetDirection", "(0, 0, 0)"}, {"hits", "[]"}, {"sightBlocked", "false"},
    {"playerIsBehind", "false"}, {"targetEyeHeight", "0"}, {"pursueTarget", "false"},
    {"lastVisibleTargetPosition", "(0, 0, 0)"}, {"timeout", "0"}, {"heardPlayer", "false"},
    {"heardTarget", "false"}, {"damaged", "false"}, {"damagedState", "false"}, {"lastDamageTime", "0"},
    {"searchMask", "0"}, {"attackHit", "none"},
};

// Keeps the order of type.fields, since the callers compare whole vectors element by element.
// Static fields are left to staticFieldNames; read-only ones are in neither list, so adding one
// does not upset these tests.
std::vector<std::string> instanceFieldNames(const TypeInfo& type) {
    std::vector<std::string> names;
    for (const FieldInfo& f : type.fields)
        if (!f.isStatic && !f.readOnly) names.push_back(f.name);
    return names;
}

// Same filter for statics, kept apart because such a value belongs to the type and is shared by
// its instances.
std::vector<std::string> staticFieldNames(const TypeInfo& type) {
    std::vector<std::string> names;
    for (const FieldInfo& f : type.fields)
        if (f.isStatic && !f.readOnly) names.push_back(f.name);
    return names;
}

}  // namespace

TEST(CivilionAIFields, EveryFieldByNameInOrderWithItsInitialValue) {
    NpcWorld w;
    const TypeInfo* type = Registry::instance().find("CivilionAI");
    // Stops the test here, since type is dereferenced below.
    ASSERT_NE(type, nullptr);

    // Comparing the full list makes a missing, extra, renamed or moved field fail, including the
    // rows that have no initial value. A new field on the brain therefore needs a row at its place
    // in the declaration order.
    std::vector<std::string> expected;
    for (const FieldCase& c : kBrainFields) expected.emplace_back(c.name);
    EXPECT_EQ(instanceFieldNames(*type), expected);

    // Made straight from the type and given no setup by this test, so what is read are the member
    // defaults.
    const std::unique_ptr<Component> fresh = type->create();
    for (const FieldCase& c : kBrainFields) {
        const FieldInfo* f = type->field(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        // Four rows have no default to compare: attackedTime, upVec, jokePlaying and
        // startPosition. They are still looked up by name, and the next test reads their values
        // after enabling.
        if (c.initial) {
            EXPECT_EQ(formatValue(f->get(fresh.get())), c.initial) << c.name;
        }
    }
}

TEST(CivilionAIFields, TheEnableStepsSetTheirFields) {
    NpcWorld w;
    // The callback has to take effect before the enable steps copy the settings: attackRangeAmt
    // comes out as the 12 set here and not as its default 30. Setting spawned keeps the brain from
    // starting a behaviour routine.
    CivilionAI* brain = w.npc({3, 1, 4}, [](CivilionAI& b) {
        b.attackRange = 12;
        b.spawned = true;
    });
    const TypeInfo* type = Registry::instance().find("CivilionAI");
    ASSERT_NE(type, nullptr);
    // The expected jokePlaying of 0 belongs to an NPC with no joke clip; the spawn tests give one
    // a clip of one second and get -2.
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"attackedTime", "-16"}, {"upVec", "(0, 1, 0)"}, {"timeout", "0"}, {"searchMask", "1059841"},
                 {"attackRangeAmt", "12"}, {"jokePlaying", "0"}, {"collisionState", "false"}};
    for (const auto& c : cases) EXPECT_EQ(formatValue(type->field(c.name)->get(brain)), c.value) << c.name;
    // The expected text comes from the NPC's own position and not from the {3, 1, 4} asked for, so
    // the check holds even where placing the NPC shifts it.
    EXPECT_EQ(formatValue(type->field("startPosition")->get(brain)), formatValue(Value::ofVector3(brain->transform().position())));
}

// Checks only that the names resolve; nothing is called. Operations and routines are separate
// lookups, so a function moved from one kind to the other fails as well.
TEST(CivilionAIFields, OrdersAndRoutinesAreReachableByName) {
    const TypeInfo* type = Registry::instance().find("CivilionAI");
    ASSERT_NE(type, nullptr);
    for (const char* op : {"SpawnNPC", "TravelToPoint", "SetSpeed", "PickNextWaypoint", "InitializeAnim", "CommandNPC",
                           "GoToPosition", "ChangeFaction", "CanSeeTarget", "SearchTarget"})
        EXPECT_NE(type->operation(op), nullptr) << op;
    for (const char* r : {"StandWatch", "Patrol", "UpdateModelYaw", "PlayFootSteps", "AttackTarget", "Shoot"})
        EXPECT_NE(type->routine(r), nullptr) << r;
}

// Names are matched letter by letter, so spellings such as isStopedByCharacter and amCivilion are
// part of what scenes rely on. An empty list is a requirement too: PlayerActivities fails as soon
// as it gains a writable field.
TEST(NpcScriptFields, TrafficAndReactionFieldsInDeclarationOrder) {
    const struct {
        const char* type;
        std::vector<std::string> fields;
        std::vector<std::string> statics;
    } cases[] = {
        {"NavMeshTrafficAI", {"waypoints", "wpp", "spawnIndex", "nextWayPointIndex", "agent"}, {"isStopedByCharacter"}},
        {"EnemyAI", {"agent", "target", "currentTarget"}, {}},
        {"Raycaster", {"wepBehav", "mainCamTransform"}, {}},
        {"civilianHitScript", {"amCivilion"}, {}},
        {"EdgeClimbTriggerActivate", {"triggerToActivate"}, {}},
        {"PlayerActivities", {}, {}},
        {"ParticleCollisionDetect", {}, {}},
        {"RovaWheelRotation", {}, {}},
    };
    for (const auto& c : cases) {
        const TypeInfo* type = Registry::instance().find(c.type);
        // A missing type ends the whole test, so the rows after it are not tried.
        ASSERT_NE(type, nullptr) << c.type;
        EXPECT_EQ(instanceFieldNames(*type), c.fields) << c.type;
        EXPECT_EQ(staticFieldNames(*type), c.statics) << c.type;
    }
}
