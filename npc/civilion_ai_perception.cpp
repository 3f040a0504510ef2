// What the NPC perceives: whom it aims at, whether it heard the player shoot, whether its line
// of sight to the target is clear; the run to a heard or lost target; the editor aid.

#include <cmath>

#include "npc/civilion_ai.h"

using namespace engine;

namespace {

// Seconds after spawnTime during which CanSeeTarget returns at once, leaving every flag as it was.
constexpr float kSpawnGrace = 1;
constexpr float kDropQuiet = 2.5f;      ///< Hearing is off this long after the player dropped something.
constexpr float kShotHeardFor = 2;      ///< A burst of shooting is heard this long after it began.
// In metres; closer than this the player is aimed at directly, however far they lean.
constexpr float kLeanDistance = 2;
constexpr float kLeanAmount = 0.1f;
constexpr float kBehindCosine = -0.45f; ///< About 116.7 degrees off the NPC's forward direction.

}  // namespace

Vector3 CivilionAI::eyePoint() const { return transform().position() + upVec * eyeHeight; }

Transform* CivilionAI::leanTransform() const {
    return FPSWalker && FPSWalker->leanObject ? &FPSWalker->leanObject->transform() : nullptr;
}

// A missing lean object is no target: an empty target must not count as the lean object.
bool CivilionAI::isLean(const Transform* t) const {
    Transform* lean = leanTransform();
    return lean && t == lean;
}

// The first test matters: an empty target would otherwise equal an empty playerTransform and pass
// for the player.
bool CivilionAI::targetIsPlayerOrLean() const {
    return target && (target == playerTransform || isLean(target.get()));
}

bool CivilionAI::targetBrainEnabled() const { return TargetAIComponent && TargetAIComponent->enabled(); }

float CivilionAI::playerCapsuleHeight() const { return FPSWalker ? FPSWalker->capsuleHeight() : 0; }

// The aim point is a quarter of the capsule height above the player's position: 0.5 m for a 2 m
// capsule.
void CivilionAI::aimAtPlayer() {
    target = playerTransform;
    targetEyeHeight = playerCapsuleHeight() * 0.25f;
}

// Without a lean object this empties target, which CanSeeTarget then reports as not visible.
void CivilionAI::aimAtLean() {
    target = leanTransform();
    targetEyeHeight = 0;
}

// Works in two stages: first it settles whether the player is heard and which part of them to aim
// at, then it tests the line of sight to the target. The answer is left in targetVisible,
// heardPlayer, heardTarget and timeout, which engageTest and AttackTarget read, so it must run
// before them in a pass.
void CivilionAI::CanSeeTarget() {
    const float now = Time::time();
    if (spawnTime + kSpawnGrace > now) return;

    if ((TargetAIComponent && !TargetAIComponent->enabled()) || (target && !target->gameObject().activeInHierarchy())) {
        TargetAIComponent = nullptr;
        target = nullptr;
        targetVisible = false;
        heardTarget = false;
        return;
    }

    const Vector3 eye = eyePoint();
    // A faction 1 NPC skips hearing and aiming at the player until playerAttacked is set.
    if ((factionNum != 1 || playerAttacked) && FPSWalker && FPSWalker->capsule() && playerTransform) {
        const Vector3 playerPoint = playerTransform->position() + upVec * playerCapsuleHeight() * 0.25f;
        const float d = math::distance(eye, playerPoint);
        if (huntPlayer) {
            aimAtPlayer();
        } else if (!heardPlayer) {
            kit::Weapon* weapon = PlayerWeaponsComponent ? PlayerWeaponsComponent->current() : nullptr;
            // Hearing may take up the player only when no other target is held, so gunfire does
            // not pull the NPC away from a fight with another character.
            if (FPSWalker->lastDropTime + kDropQuiet < now && d < listenRange &&
                (!target || target == playerTransform || isLean(target.get())) && weapon) {
                WeaponBehaviorComponent = weapon;
                // A burst begun at 10 s is heard by passes before 12 s, which leaves room for
                // several passes at 0.3 s each.
                if (weapon->shootStartTime + kShotHeardFor > now && !weapon->silent) {
                    if (isLean(target.get())) {
                        targetEyeHeight = 0;
                        pursueTarget = true;
                    } else {
                        aimAtPlayer();
                    }
                    heardPlayer = true;
                    timeout = now + 6;
                    // Being heard is enough for engageTest, so the sight test is skipped and
                    // targetVisible keeps its earlier value.
                    return;
                }
            }
        }
        if (d < attackRangeAmt) {
            const float lean = std::fabs(FPSWalker->leanAmount);
            // Aim moves to the lean object only in an engagement already under way. At 5 m a lean
            // of 0.3 switches to it; straightening to 0.05, or coming within 2 m, switches back on
            // the next line.
            if (d > kLeanDistance && lean > kLeanAmount && target == playerTransform && (recentlyAttacked() || heardPlayer))
                aimAtLean();
            if ((d < kLeanDistance || lean < kLeanAmount) && isLean(target.get())) aimAtPlayer();
        }
    }

    // Past this point target is set, and it is the player, the lean object or an NPC with a
    // running brain.
    if (!(targetIsPlayerOrLean() || (targetBrainEnabled() && target))) {
        targetVisible = false;
        return;
    }

    const Vector3 aim = target->position() + target->up() * targetEyeHeight;
    targetPos = aim;
    targetDistance = math::distance(eye, aim);
    targetDirection = math::normalized(aim - eye);
    if (targetDistance > attackRangeAmt) {
        targetVisible = false;
        sightBlocked = true;
        return;
    }

    // The ray ends at the aim point, so nothing behind the target can count as an obstacle.
    hits = Physics::raycastAll(eye, targetDirection, targetDistance, searchMask);
    sightBlocked = false;

    // A player behind the NPC goes unnoticed only while it is calm: the last contact has timed
    // out, no attack came in the past 6 s, and the player is neither heard nor sprinting. The lean
    // object is exempt.
    const bool behindMatters = !huntPlayer && timeout < now && attackedTime + 6 < now && target == playerTransform &&
                               !heardPlayer && !(FPSWalker && FPSWalker->sprinting);
    // A target straight to the side gives 0 and passes; one directly behind gives -1 and is
    // ignored.
    if (behindMatters && glm::dot(math::normalized(aim - eye), transform().forward()) < kBehindCosine) {
        playerIsBehind = true;
        sightBlocked = true;
        targetVisible = false;
        return;
    }

    playerIsBehind = false;
    const Transform& self = transform();
    Collider* capsule = FPSWalker ? FPSWalker->capsule() : nullptr;
    Collider* leanCollider = FPSWalker ? FPSWalker->leanCollider() : nullptr;
    // Hits on the NPC's own hierarchy are passed over, a hit on the target ends the search with a
    // clear view, and anything else blocks it. No hits at all also means a clear view.
    for (const RaycastHit& hit : hits) {
        const Transform* t = hit.transform.get();
        const bool onTarget = t && t->isChildOf(*target);
        if (!t || (!onTarget && !t->isChildOf(self))) {
            sightBlocked = true;
            break;
        }
        // For a friendly NPC the player's body is an obstacle, even when it belongs to the target,
        // so it does not fire through the player at someone else.
        if (!playerAttacked && factionNum == 1 && hit.collider &&
            (hit.collider == capsule || hit.collider == leanCollider)) {
            sightBlocked = true;
            break;
        }
        if (onTarget) {
            attackHit = hit;
            break;
        }
    }

    if (!sightBlocked) {
        targetVisible = true;
        pursueTarget = isLean(target.get());
        return;
    }
    // A target out of sight is still noticed if it is attacking within listenRange, which renews
    // the 6 s timeout. The earlier returns for distance and for a player behind do not reach this.
    if (TargetAIComponent && !huntPlayer && TargetAIComponent->attackUntil > now &&
        math::distance(transform().position(), target->position()) < listenRange) {
        heardTarget = true;
        timeout = now + 6;
    }
    targetVisible = false;
}

// Orders a run to where the target really is, not to where it was last seen. It does nothing
// during a shot, nor while hunting, when AttackTarget gives the travel order itself.
void CivilionAI::SearchTarget() {
    if (!attackFinished) return;
    if (!targetIsPlayerOrLean() && !targetBrainEnabled()) {
        damaged = false;
        // With timeout at zero, AttackTarget gives up on its next pass without sight of a target.
        timeout = 0;
        return;
    }
    if (huntPlayer) return;
    speedAmt = runSpeed;
    if (target) TravelToPoint(target->position());
}

void CivilionAI::onDrawGizmos() {
    if (!drawDebugGizmos) return;
    agent = getComponent<NavMeshAgent>();
    constexpr float r = 0.2f;
    const Color yellow{1, 0.92f, 0.016f, 1}, red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    const Transform& self = transform();
    const Vector3 position = self.position();
    // upVec is zero until enable, so eyePoint would give the bare position for an object that has
    // not been enabled yet.
    const Vector3 eye = position + self.up() * eyeHeight;

    Gizmos::setColor(yellow);
    Gizmos::drawSphere(position, r);
    Gizmos::setColor(red);
    Gizmos::drawSphere(position + Vector3{0, eyeHeight, 0}, r);

    // Red means something lies between the eye and the last aim point.
    Gizmos::setColor(Physics::linecast(eye, lastVisibleTargetPosition) ? red : green);
    Gizmos::drawLine(eye, lastVisibleTargetPosition);
    Gizmos::drawSphere(lastVisibleTargetPosition, r);

    if (target) {
        Gizmos::setColor(yellow);
        Gizmos::drawLine(eye, target->position() + self.up() * targetEyeHeight);
    }
    Gizmos::setColor(green);
    Gizmos::drawSphere(eye + self.forward() * 0.6f, r);

    // The two blue spheres mark the agent's width at eye height; without an agent they coincide at
    // the eye.
    const float side = agent ? agent->radius : 0;
    const Vector3 left = math::angleAxis(-90, {0, 1, 0}) * self.forward();
    Gizmos::setColor(blue);
    Gizmos::drawSphere(eye + left * side, r);
    Gizmos::drawSphere(eye - left * side, r);
}
