// The engagement: taunts and the alert, the chase, the turn to aim, and the shots.

#include "npc/civilion_ai.h"

using namespace engine;

namespace {

constexpr float kLevelStartHold = 1;  ///< Seconds after the level loaded before anyone engages.
constexpr float kShotRecoverySpread = 0.75f;

// A shot cut off (a re-spawn, a deactivation, a death) must not leave the NPC counting as
// mid-shot, or it could never travel again. The guard runs however the routine's frame ends.
struct ShotEnd {
    // Held as a Ref and tested for null, because the frame may be destroyed after the NPC itself
    // is gone.
    Ref<CivilionAI> brain;
    ~ShotEnd() {
        if (CivilionAI* b = brain.get()) b->attackFinished = true;
    }
};

}  // namespace

// Every spoken line stamps lastTauntTime, so an alert also holds back the next taunt: with a
// tauntDelay of 2, an alert at 10 s allows no taunt until after 12 s. With no audio source or no
// clips it returns without touching the stamp.
void CivilionAI::sayLine(const std::vector<Ref<AudioClip>>& lines, float volume) {
    if (!vocalFx || lines.empty()) return;
    vocalFx->volume = volume;
    vocalFx->pitch = Random::range(0.94f, 1.0f);
    vocalFx->spatialBlend = 1;
    vocalFx->clip = lines[static_cast<std::size_t>(Random::range(0, static_cast<int>(lines.size())))];
    vocalFx->playOneShot(vocalFx->clip);
    lastTauntTime = Time::time();
}

Routine CivilionAI::AttackTarget() {
    for (;;) {
        // This waits a full second, not the remainder: a routine that starts at 0.4 s goes on at
        // about 1.4 s.
        if (Time::timeSinceLevelLoad() < kLevelStartHold) co_await waitForSeconds(kLevelStartHold);

        if (!target || (TargetAIComponent && !TargetAIComponent->enabled() && !huntPlayer)) {
            heardPlayer = false;
            heardTarget = false;
            damaged = false;
            TargetAIComponent = nullptr;
            timeout = 0;
            co_return;
        }

        float now = Time::time();
        if (lastTauntTime + tauntDelay < now && Random::value() < tauntChance && (alertTaunt || alertSnds.empty()) &&
            !tauntSnds.empty())
            sayLine(tauntSnds, tauntVol);
        // Within this routine the flag is cleared only when the search times out. Leaving because
        // the target is out of range keeps it set, so the alert is not repeated on the next
        // engagement.
        if (!alertTaunt && !alertSnds.empty()) {
            sayLine(alertSnds, alertVol);
            alertTaunt = true;
        }

        const float d = math::distance(transform().position(), target->position());

        if (huntPlayer) {
            InitializeAnim();
            target = playerTransform;
            speedAmt = runSpeed;
            if (playerTransform) TravelToPoint(playerTransform->position());
        } else {
            if (heardPlayer && targetIsPlayerOrLean()) {
                InitializeAnim();
                speedAmt = runSpeed;
                SearchTarget();
            }
            if (heardTarget) {
                InitializeAnim();
                speedAmt = runSpeed;
                SearchTarget();
            }
            // StandWatch and Patrol set attackRangeAmt before they start this routine, and the
            // loop here does not refresh it. A hunting NPC skips this test and keeps its target at
            // any distance.
            if (d > attackRangeAmt) {
                target = nullptr;
                speedAmt = walkSpeed;
                co_return;
            }
        }
        // The hunt branch copies playerTransform, which may be none, and the code below
        // dereferences target.
        if (!target) {
            co_await waitForSeconds(passWait());
            continue;
        }

        if (pursueTarget && leanTransform()) lastVisibleTargetPosition = leanTransform()->position();
        else lastVisibleTargetPosition = target->position() + target->up() * targetEyeHeight;

        CanSeeTarget();

        now = Time::time();
        if (targetVisible) {
            // Each sighting moves the deadline: a target last seen at 40 s is searched for until
            // 46 s, then given up.
            timeout = now + 6;
            if (d > shootRange) {
                if (!huntPlayer) SearchTarget();
            } else {
                // The turn is not awaited, so it runs beside this loop for up to 2 s. Testing
                // `turning` keeps later passes from restarting a turn that is under way.
                if (!turning) {
                    stopRoutine("RotateTowards");
                    startRoutine(RotateTowards(lastVisibleTargetPosition, 20, 2, true), "RotateTowards");
                }
                speedAmt = 0;
                SetSpeed(0);
                if (agent) agent->speed = 0;
            }
            InitializeAnim();
            speedAmt = runSpeed;

            const Vector3 v = lastVisibleTargetPosition - (transform().position() + transform().up() * eyeHeight);
            // Height is dropped so that a target above or below is judged by heading alone: an
            // offset of (3, 5, 4) counts as (3, 0, 4), about 37 degrees off a forward of (0, 0,
            // 1).
            const float angle = math::angle(Vector3{v.x, 0, v.z}, transform().forward());
            if (d < shootRange && angle < shootAngle) {
                if (attackFinished) {
                    // Awaiting the shot holds this loop through wind-up and recovery, so no chase
                    // or turn is begun from here meanwhile.
                    co_await startRoutine("Shoot");
                    co_await waitForSeconds(passWait());
                    continue;
                }
                speedAmt = 0;
                SetSpeed(0);
                if (agent) agent->stop();
            }
        } else if (!huntPlayer && attackFinished) {
            if (timeout <= now) {
                heardTarget = false;
                heardPlayer = false;
                alertTaunt = false;
                speedAmt = 0;
                SetSpeed(0);
                if (agent) agent->stop();
                target = nullptr;
                co_return;
            }
            InitializeAnim();
            speedAmt = runSpeed;
            SetSpeed(runSpeed);
            SearchTarget();
        }
        co_await waitForSeconds(passWait());
    }
}

// With a delayShootTime of 0.2 and a shotDuration of 1, the weapon fires after 0.2 s and recovery
// takes another 1.2 to 1.95 s. attackFinished stays false for all of it.
Routine CivilionAI::Shoot() {
    const ShotEnd end{this};
    speedAmt = 0;
    attackFinished = false;
    SetSpeed(0);
    if (agent) agent->stop();
    setAnimState(AnimState::Shoot);
    if (AnimatorComponent) AnimatorComponent->setTrigger("Attack");
    co_await waitForSeconds(delayShootTime);

    if (NPCAttackComponent) NPCAttackComponent->fire();
    if (cancelAttackTaunt && vocalFx) vocalFx->stop();
    // StandWatch and Patrol give no movement orders until this time has passed, which can be later
    // than the end of the recovery.
    attackTime = Time::time() + 2;
    co_await waitForSeconds(delayShootTime + Random::range(shotDuration, shotDuration + kShotRecoverySpread));

    attackFinished = true;
    setAnimState(AnimState::Idle);
}
