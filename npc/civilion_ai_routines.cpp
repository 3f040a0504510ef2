// The routines that keep an NPC busy between engagements (standing watch, patrolling) and the
// ones that animate every NPC beside them (turning, model yaw, footsteps).

#include <algorithm>
#include <cmath>

#include "npc/civilion_ai.h"

using namespace engine;

// Recomputed on each pass of StandWatch and Patrol, so the range shrinks back once
// recentlyAttacked() turns false. An attackRange of 15 becomes 90 while it holds.
void CivilionAI::updateEngagementRange() { attackRangeAmt = recentlyAttacked() ? attackRange * 6 : attackRange; }

// Once per enable: the player and the NPC then walk through each other.
void CivilionAI::passThroughPlayer() {
    // Returning here leaves collisionState unset, so a later pass tries again once the player and
    // its capsule exist.
    if (!playerObj || !playerObj->activeInHierarchy() || collisionState || !FPSWalker) return;
    Collider* capsule = FPSWalker->capsule();
    if (!capsule) return;
    for (const Ref<Collider>& c : colliders)
        if (c) Physics::ignoreCollision(*c, *capsule);
    collisionState = true;
}

// A target counts only while visible, but a noise is enough without one. AttackTarget then finds
// no target, clears both heard flags and returns, so the caller resumes its round.
bool CivilionAI::engageTest() const { return (target && targetVisible) || heardPlayer || heardTarget; }

void CivilionAI::stopMoving() {
    speedAmt = 0;
    if (agent) agent->stop();
    SetSpeed(0);
    // The shooting pose is left alone until the shot has finished and the pause set by Shoot is
    // over.
    if (attackFinished && attackTime < Time::time()) setAnimState(AnimState::Idle);
}

// A follower that broke into a run keeps running for at least 2 s.
void CivilionAI::followThePlayer(bool initializeAnim) {
    if (!playerTransform) return;
    const Vector3 player = playerTransform->position();
    const float d = math::distance(player, transform().position());
    if (d <= pickNextDestDist) {
        stopMoving();
        return;
    }
    const float now = Time::time();
    // With a pickNextDestDist of 2, the follower stops at 2 or less and runs beyond 4. In between
    // it keeps its current speed until the 2 s have passed, then walks, which prevents flicker
    // between gaits at the boundary.
    if (d > 2 * pickNextDestDist) {
        speedAmt = runSpeed;
        lastRunTime = now;
    } else if (lastRunTime + 2 < now) {
        speedAmt = walkSpeed;
    }
    if (initializeAnim) InitializeAnim();
    TravelToPoint(player);
}

Routine CivilionAI::StandWatch() {
    for (;;) {
        if (huntPlayer) {
            SpawnNPC();
            co_return;
        }
        updateEngagementRange();
        passThroughPlayer();
        CanSeeTarget();
        // Awaited, so the watch issues no movement of its own during an engagement and carries on
        // when it returns.
        if (engageTest()) co_await startRoutine("AttackTarget");

        if (attackTime < Time::time()) {
            // An ordered move takes precedence over following. The post is startPosition, which
            // Patrol overwrites when it hands over at a final waypoint.
            if (!followPlayer || orderedMove) {
                if (math::distance(startPosition, transform().position()) > pickNextDestDist) {
                    speedAmt = orderedMove ? runSpeed : walkSpeed;
                    InitializeAnim();
                    TravelToPoint(startPosition);
                } else {
                    stopMoving();
                }
            } else {
                followThePlayer(true);
            }
        }
        co_await waitForSeconds(passWait());
    }
}

// Runs a pass about every 0.3 s. Each handover starts StandWatch and returns at once, so that the
// two loops do not both steer the NPC.
Routine CivilionAI::Patrol() {
    for (;;) {
        if (huntPlayer) {
            SpawnNPC();
            co_return;
        }
        if (!curWayPoint || !waypointGroup) {
            startRoutine("StandWatch");
            co_return;
        }

        const Vector3 w = curWayPoint->position();
        const float d = math::distance(w, transform().position());
        const std::vector<Ref<Transform>> points = waypointGroup->waypoints();
        const auto found = std::find(points.begin(), points.end(), curWayPoint);
        // -1 marks a current point that is not in the group's list. For an empty list `last` is -1
        // too, so patrolOnce then treats the current point as the final one.
        const auto n = found == points.end() ? -1 : static_cast<std::int32_t>(found - points.begin());
        const auto last = static_cast<std::int32_t>(points.size()) - 1;

        if (patrolOnce && n == last) {
            if (d < pickNextDestDist) {
                speedAmt = 0;
                // StandWatch walks back to startPosition, so it must become this point or the NPC
                // would leave the end of its route.
                startPosition = w;
                startRoutine("StandWatch");
                co_return;
            }
        } else if (d < pickNextDestDist) {
            // A route of one point has no next point to pick, so arriving there ends the patrol.
            if (points.size() == 1) {
                speedAmt = 0;
                startPosition = w;
                startRoutine("StandWatch");
                co_return;
            }
            // `w` still holds the point just reached, so this pass travels by the old position and
            // the new waypoint takes effect on the next one.
            curWayPoint = PickNextWaypoint(n);
            if (spawned) walkOnPatrol = true;
        }

        updateEngagementRange();
        passThroughPlayer();

        // No perception pass of its own: only what earlier passes left starts an attack.
        if (engageTest()) {
            co_await startRoutine("AttackTarget");
            co_await waitForSeconds(0.3);
            continue;
        }
        if (attackTime >= Time::time()) {
            co_await waitForSeconds(0.3);
            continue;
        }

        // Equal flags, both false or both true, mean the normal patrol. Only orderedMove sends the
        // NPC running to startPosition, and only followPlayer sends it after the player.
        if (orderedMove == followPlayer) {
            speedAmt = walkOnPatrol ? walkSpeed : runSpeed;
            TravelToPoint(w);
        } else if (orderedMove) {
            if (math::distance(startPosition, transform().position()) > pickNextDestDist) {
                speedAmt = runSpeed;
                TravelToPoint(startPosition);
            } else {
                stopMoving();
                startRoutine("StandWatch");
                co_return;
            }
        } else {
            followThePlayer(false);
        }
        co_await waitForSeconds(0.3);
    }
}

namespace {

// A turn stopped from outside (a new turn, a re-spawn) must not leave `turning` set: the attack
// would never turn the NPC again. The guard runs however the routine's frame ends.
struct TurnEnd {
    Ref<CivilionAI> brain;
    ~TurnEnd() {
        if (CivilionAI* b = brain.get()) {
            b->cancelRotate = false;
            b->turning = false;
        }
    }
};

}  // namespace

// Turns a little each frame until turnTimer runs out or cancelRotate is set. The guard clears
// cancelRotate at the end, so one cancellation does not also stop the next turn.
Routine CivilionAI::RotateTowards(Vector3 position, float rotationSpeed, float turnTimer, bool attacking) {
    const TurnEnd end{this};
    const float startTime = Time::time();
    SetSpeed(0);
    if (agent) agent->stop();
    while (Time::time() < startTime + turnTimer && !cancelRotate) {
        turning = true;
        Vector3 aim;
        // When pursuing, the aim is the shared lastVisibleTargetPosition, which AttackTarget
        // renews on its passes, so the turn tracks a moving target.
        if (pursueTarget) {
            if (Transform* lean = leanTransform()) position = lean->position();
            aim = lastVisibleTargetPosition;
        } else if (target && attacking && (target == playerTransform || targetBrainEnabled())) {
            aim = target->position() + target->up() * targetEyeHeight;
            lastVisibleTargetPosition = aim;
        } else {
            aim = position;
            lastVisibleTargetPosition = aim;
        }
        const Vector3 d = aim - transform().position();
        if (d.x == 0 || d.z == 0) break;
        Transform& self = transform();
        // The factor is a share of the angle that remains, so the turn eases out: at speed 20 and
        // a 0.02 s frame it is 0.4, taking 90 degrees to 54, then 32.4.
        self.setRotation(math::slerp(self.rotation(), math::lookRotation({d.x, 0, d.z}), rotationSpeed * Time::deltaTime()));
        // Keeps only the yaw, so the body stays upright.
        self.setEulerAngles({0, self.eulerAngles().y, 0});
        co_await nextFrame();
    }
}

// Rotates only objectWithAnims, leaving the NPC's own rotation to the turning code. At 180 degrees
// a second, a change from 0 to 45 takes 0.25 s.
Routine CivilionAI::UpdateModelYaw() {
    for (;;) {
        const float goal = stepInterval > 0 ? movingYaw : idleYaw;
        yawAmt = math::moveTowards(yawAmt, goal, 180 * Time::deltaTime());
        if (objectWithAnims) objectWithAnims->setLocalRotation(math::euler(0, yawAmt, 0));
        co_await nextFrame();
    }
}

Routine CivilionAI::PlayFootSteps() {
    for (;;) {
        if (!footSteps.empty() && stepInterval > 0 && footstepsFx) {
            footstepsFx->pitch = 1;
            footstepsFx->volume = footStepVol;
            footstepsFx->clip = footSteps[static_cast<std::size_t>(Random::range(0, static_cast<int>(footSteps.size())))];
            footstepsFx->playOneShot(footstepsFx->clip);
        }
        // stepInterval is also the gap between steps. At zero or below no step sounds, and the
        // clamp keeps a negative value out of the wait.
        co_await waitForSeconds(std::max(stepInterval, 0.0f));
    }
}
