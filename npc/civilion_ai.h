#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/shooter_kit.h"

/// A ray hit held in a field prints as the object it met (or none); scenes cannot set one.
template <>
struct engine::FieldCodec<engine::RaycastHit> {
    static std::string typeName() { return "ray hit"; }
    static Value get(const RaycastHit& hit) { return Value::ofObject(hit.transform ? &hit.transform->gameObject() : nullptr); }
    static bool set(RaycastHit& out, const Value& v, const DecodeContext&, std::string& error) {
        if (v.kind != Value::Kind::None) {
            error = "a ray hit can only be cleared";
            return false;
        }
        out = {};
        return true;
    }
};

/// The brain of one civilian, companion or hostile character. It has no per-frame method: all it
/// does runs in routines that wait between passes (watch, patrol, attack, turning, model yaw,
/// footsteps), started by the spawn step at every enable.
///
/// Distances are in metres, times in game seconds; now is the current game time.
class CivilionAI : public engine::Behaviour, public kit::GameBrain {
public:
    bool spawned = false;                                   ///< True at enable: no spawn step, no routine.
    engine::Ref<engine::GameObject> playerObj;              ///< The camera control's player object.
    engine::Ref<engine::Transform> playerTransform;
    engine::Ref<engine::GameObject> NPCMgrObj;              ///< The object named "NPC Manager".
    engine::Ref<engine::GameObject> weaponObj;              ///< Not read.
    engine::Ref<kit::Walker> FPSWalker;                     ///< The player's walker.
    engine::Ref<kit::NpcAttack> NPCAttackComponent;         ///< Fired by Shoot.
    engine::Ref<kit::WeaponInventory> PlayerWeaponsComponent;
    engine::Ref<kit::Weapon> WeaponBehaviorComponent;       ///< The player's current weapon, cached by hearing.
    engine::Ref<kit::CharacterHealth> TargetCharacterDamageComponent;  ///< Not read.
    engine::Ref<kit::CharacterHealth> CharacterDamageComponent;        ///< Fetched at enable only.
    /// Not read. The kit has no spawner of its own, so any behaviour may be named here.
    engine::Ref<engine::Behaviour> NPCSpawnerComponent;
    engine::Ref<kit::NpcRegistry> NPCRegistryComponent;
    /// Set only by the scene, for a target NPC run by the kit's own brain; the brain only clears it.
    engine::Ref<kit::NpcAi> TargetAIComponent;
    engine::Ref<engine::NavMeshAgent> agent;
    std::vector<engine::Ref<engine::Collider>> colliders;  ///< Own colliders and the children's, at enable.
    bool collisionState = false;                            ///< The colliders ignore the player's capsule.
    engine::Ref<engine::Animation> AnimationComponent;      ///< Not read.
    engine::Ref<engine::Animator> AnimatorComponent;        ///< "AnimState" and "Attack" go here.
    float animSpeed = 0;                                    ///< Not read.
    bool recycleNpcObjOnDeath = false;                      ///< Not read.
    /// The model carrying the animator; empty means the NPC's own transform. Another object has
    /// its local yaw driven by UpdateModelYaw.
    engine::Ref<engine::Transform> objectWithAnims;
    float randomSpawnChance = 1.0f;  ///< Chance of surviving the first start. [Limit: 0..1]
    float runSpeed = 6.0f;           ///< m/s.
    float walkSpeed = 1.0f;          ///< m/s; anything faster counts as running.
    float walkAnimSpeed = 1.0f;      ///< Not read.
    float runAnimSpeed = 1.0f;       ///< Not read.
    float speedAmt = 1.0f;           ///< Speed of the next travel order, m/s.
    float lastRunTime = 0;           ///< A follower last broke into a run.
    float idleYaw = 0;               ///< Model yaw while standing, degrees.
    float movingYaw = 0;             ///< Model yaw while stepping, degrees.
    float yawAmt = 0;                ///< Model yaw now, degrees.
    std::int32_t factionNum = 1;     ///< 1 friendly; hunting sets 2.
    bool ignoreFriendlyFire = false; ///< Not read.
    bool playerAttacked = false;     ///< A friendly NPC then perceives the player as a hostile one does.
    float attackedTime = 0;          ///< Last attacked; recently while attackedTime + 6 > now. −16 at enable.
    engine::Ref<engine::Transform> myTransform;
    engine::Vector3 upVec{0, 0, 0};  ///< World up from enable; the eye is position + upVec × eyeHeight.
    bool huntPlayer = false;         ///< Hostile, always after the player, from any distance.
    bool patrolOnce = false;         ///< Walk the waypoints once, then stand at the last.
    bool walkOnPatrol = true;        ///< Walk (true) or run between waypoints.
    engine::Ref<engine::Transform> curWayPoint;
    engine::Ref<kit::WaypointGroup> waypointGroup;
    std::int32_t firstWaypoint = 1;  ///< Counted from 1. [Limit: 1..number of waypoints]
    bool standWatch = false;         ///< Stand at the start position instead of patrolling.
    bool followPlayer = false;       ///< Toggled by CommandNPC.
    bool followOnUse = false;        ///< CommandNPC may toggle following and say its lines.
    bool leadPlayer = false;         ///< Not read.
    bool orderedMove = false;        ///< Ordered to startPosition (GoToPosition).
    bool playerFollow = false;       ///< Not read.
    bool animInit = false;           ///< True from the first InitializeAnim to the second.
    bool animInitialized = false;
    float commandedTime = 0;
    float talkedTime = 0;
    bool countBackwards = false;     ///< Waypoints walked backwards.
    float pickNextDestDist = 2.5f;   ///< Arrival radius, m.
    engine::Vector3 startPosition{0, 0, 0};  ///< Home point.
    float spawnTime = 0;
    float vocalVol = 0.7f;           ///< [Limit: 0..1]
    engine::Ref<engine::AudioClip> stayFx1, stayFx2;
    engine::Ref<engine::AudioClip> followFx1, followFx2;
    engine::Ref<engine::AudioClip> moveToFx1, moveToFx2;  ///< Not read.
    engine::Ref<engine::AudioClip> jokeFx, jokeFx2;
    std::int32_t jokeActivate = 33;  ///< Rapid commands to exceed before a joke.
    float jokePlaying = 0;           ///< The last joke started.
    std::int32_t jokeCount = 0;
    std::vector<engine::Ref<engine::AudioClip>> tauntSnds;
    bool cancelAttackTaunt = false;  ///< A shot cuts the voice short.
    float lastTauntTime = 0;
    float tauntDelay = 2.0f;         ///< Seconds between taunts at least.
    float tauntChance = 0.5f;        ///< Per attack pass once the delay is over. [Limit: 0..1]
    float tauntVol = 0.7f;
    std::vector<engine::Ref<engine::AudioClip>> alertSnds;
    float alertVol = 0.7f;
    bool alertTaunt = false;         ///< The alert of this engagement was said.
    engine::Ref<engine::AudioSource> vocalFx;      ///< Added at the first enable.
    engine::Ref<engine::AudioSource> footstepsFx;  ///< Added at the first enable.
    std::vector<engine::Ref<engine::AudioClip>> footSteps;
    float footStepVol = 0.5f;
    float walkStepTime = 1.0f;       ///< Seconds between steps walking.
    float runStepTime = 1.0f;        ///< Seconds between steps running.
    float stepInterval = 0;          ///< Seconds between steps now; −1 standing.
    float stepTime = 0;              ///< Not read.
    float shootRange = 15.0f;        ///< Stops and shoots within it, m.
    float attackRange = 30.0f;       ///< Engagement range, m; 2048 once hunting.
    float listenRange = 30.0f;       ///< Hears shots within it, m.
    float shotDuration = 0;          ///< Base recovery after a shot, s.
    float shootAnimSpeed = 1.0f;     ///< Not read.
    float attackRangeAmt = 30.0f;    ///< Engagement range now: × 6 while recently attacked.
    float sneakRangeMod = 0.4f;      ///< Not read.
    float shootAngle = 3.0f;         ///< Largest aim error for a shot, degrees.
    float delayShootTime = 0.35f;    ///< Attack animation to shot, s.
    float randShotDelay = 0.75f;     ///< Not read.
    float eyeHeight = 0.4f;          ///< Eye above the position, m.
    bool drawDebugGizmos = false;
    engine::Ref<engine::Transform> target;  ///< The player, the player's lean object, or none.
    bool targetVisible = false;
    float lastVisibleTime = 0;       ///< Not read.
    engine::Vector3 targetPos{0, 0, 0};
    float targetRadius = 0;          ///< Not read.
    float attackTime = -16;          ///< Attacking until then; a shot sets now + 2.
    bool attackFinished = true;      ///< False while Shoot runs.
    bool turning = false;
    bool cancelRotate = false;
    bool followed = false;           ///< Not read.
    float targetDistance = 0;
    engine::Vector3 targetDirection{0, 0, 0};
    std::vector<engine::RaycastHit> hits;  ///< Of the last sight ray, in query order.
    bool sightBlocked = false;
    bool playerIsBehind = false;
    float targetEyeHeight = 0;       ///< Aim point above the target, m.
    bool pursueTarget = false;       ///< The target is the lean object.
    engine::Vector3 lastVisibleTargetPosition{0, 0, 0};
    float timeout = 0;               ///< Engages until then after last seeing or hearing.
    bool heardPlayer = false;
    bool heardTarget = false;
    bool damaged = false;
    bool damagedState = false;       ///< Not read.
    float lastDamageTime = 0;        ///< Not read.
    int searchMask = 0;              ///< Layers the sight ray tests, as bits.
    engine::RaycastHit attackHit;

    void onEnable() override;
    void start() override;
    void onDrawGizmos() override;

    void SpawnNPC();
    void TravelToPoint(engine::Vector3 position);
    void SetSpeed(float speed);
    engine::Ref<engine::Transform> PickNextWaypoint(std::int32_t curWaypointNumber);
    void InitializeAnim();
    void CommandNPC();
    /// A character the player's weapon damaged counts as attacked.
    void hitByPlayer() override;
    /// Only a friendly character takes the player's use, as its follow-or-stay command.
    bool usedByPlayer() override;
    void GoToPosition(engine::Vector3 position, bool runToPos);
    void ChangeFaction(std::int32_t factionChange);
    void CanSeeTarget();
    void SearchTarget();

    engine::Routine StandWatch();
    engine::Routine Patrol();
    engine::Routine RotateTowards(engine::Vector3 position, float rotationSpeed, float turnTimer, bool attacking);
    engine::Routine UpdateModelYaw();
    engine::Routine PlayFootSteps();
    engine::Routine AttackTarget();
    engine::Routine Shoot();

    /// StandWatch, Patrol and AttackTarget routines running now: one after a spawn, none before.
    int behaviourRoutines() const;

    /// Recently attacked: attackedTime + 6 > now.
    bool recentlyAttacked() const;

private:
    void setUpSource(engine::AudioSource& source, float volume) const;
    void setAnimState(engine::AnimState state) const;
    /// A voice line: random pitch 0.94..1, fully 3D, over whatever already plays.
    void sayClip(const engine::Ref<engine::AudioClip>& clip);
    /// A taunt or alert: one line of `lines` at `volume`.
    void sayLine(const std::vector<engine::Ref<engine::AudioClip>>& lines, float volume);
    bool jokeIsPlaying() const;

    engine::Vector3 eyePoint() const;
    engine::Transform* leanTransform() const;
    bool isLean(const engine::Transform* t) const;
    bool targetIsPlayerOrLean() const;
    bool targetBrainEnabled() const;
    void aimAtPlayer();
    void aimAtLean();
    float playerCapsuleHeight() const;

    void updateEngagementRange();
    void passThroughPlayer();
    bool engageTest() const;
    void stopMoving();
    /// Runs, walks or stops near the player; `initializeAnim` before a travel order.
    void followThePlayer(bool initializeAnim);
    /// One frame while animInit is set, else 0.3 s.
    double passWait() const { return animInit ? 0.0 : 0.3; }
};
