/*
 * Starts one strike routine per enemy entry: it waits out the armed window, disables the shared
 * sphere, waits the attack delay, then pulses the animator flag.
 */
#include "npc/player_activities.h"

#include "mission/game_playmanager.h"

using namespace engine;

namespace {

void setBigBlow(const Ref<Collider>& other, bool on) {
    // The enemy may be gone by the time the waits end.
    if (!other) return;
    if (Animator* animator = other->gameObject().getComponent<Animator>()) animator->setBool("isBigBlowDeath", on);
}

}  // namespace

void PlayerActivities::onTriggerEnter(Collider& other) {
    if (!other.gameObject().compareTag("Enemy")) return;
    SphereCollider* sphere = getComponent<SphereCollider>();
    if (!sphere || !sphere->enabled()) return;
    startRoutine(humanReaction(&other), "humanReaction");
}

Routine PlayerActivities::humanReaction(Ref<Collider> other) {
    co_await waitForSeconds(kArmedWindow);
    if (SphereCollider* sphere = getComponent<SphereCollider>()) sphere->setEnabled(false);
    // Read now, not when the enemy entered: a change during the armed window still counts.
    const GamePlaymanager* manager = GamePlaymanager::_instance.get();
    // With atkTime 2 the flag rises 2.1 s after entry and falls at 2.2 s; without a manager this
    // wait is zero.
    co_await waitForSeconds(manager ? manager->atkTime : 0.0);
    setBigBlow(other, true);
    co_await waitForSeconds(kBlowPulse);
    setBigBlow(other, false);
}

ENGINE_TYPE(PlayerActivities, engine::Behaviour) {}
