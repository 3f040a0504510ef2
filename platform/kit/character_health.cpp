#include <algorithm>

#include "platform/minimap.h"
#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

bool applyDamage(GameObject& hit, float damage) {
    Damageable* target = hit.getComponentInParent<Damageable>();
    if (!target) return false;
    target->ApplyDamage(damage);
    return true;
}

void CharacterHealth::ApplyDamage(float damage) {
    // The negated test also stops NaN, which would make hitPoints NaN and keep the death test from
    // ever passing.
    if (dead || !(damage > 0)) return;
    hitPoints -= damage;
    lastHitTime = Time::time();
    // hitPoints is not clamped: 30 less 50 leaves -20. Returning here keeps the hit trigger and
    // sound out of a death.
    if (hitPoints <= 0) {
        die();
        return;
    }
    if (Animator* a = animator()) a->setTrigger("Hit");
    playClip(hitSound);
}

// The model's animator may sit on a child object.
Animator* CharacterHealth::animator() const {
    if (auto* own = getComponent<Animator>()) return own;
    return getComponentInChildren<Animator>();
}

void CharacterHealth::playClip(const Ref<AudioClip>& clip) const {
    if (!clip) return;
    if (auto* source = getComponent<AudioSource>(); source && source->isActiveAndEnabled()) source->playOneShot(clip);
}

// The character turns into its own dead body, so the game's body hook finds the brain data, the
// map item and the waypoint mover where the character had them.
void CharacterHealth::die() {
    dead = true;
    // Animators and audio sources survive this step, so the death pose and sound below still work.
    switchOffLivingParts();
    if (Animator* a = animator()) a->setBool("isDead", true);
    playClip(deathSound);
    auto* body = gameObject().addComponent<DeadBody>();
    body->bodyStayTime = bodyStayTime;
}

bool CharacterHealth::keptOnDeath(const Behaviour& part) const {
    if (&part == this || dynamic_cast<const DeadBody*>(&part) || dynamic_cast<const CharacterHealth*>(&part))
        return true;
    if (dynamic_cast<const Animator*>(&part) || dynamic_cast<const Animation*>(&part) ||
        dynamic_cast<const AudioSource*>(&part) || dynamic_cast<const minimap::MapItem*>(&part))
        return true;
    // The first test matters: an empty bodyCollider would equal the null cast of every part that
    // is not a collider, and keep them all.
    if (bodyCollider && bodyCollider.get() == dynamic_cast<const Collider*>(&part)) return true;
    return std::any_of(keepOnDeath.begin(), keepOnDeath.end(), [&](const Ref<Behaviour>& k) { return k == &part; });
}

// Inactive children count too: a part switched on later must not bring the body back to life.
void CharacterHealth::switchOffLivingParts() {
    for (Behaviour* part : getComponentsInChildren<Behaviour>(true)) {
        if (keptOnDeath(*part)) continue;
        // Routines and delayed calls are ended too, so none is left to act for the dead character.
        part->stopAllRoutines();
        part->cancelInvoke();
        part->setEnabled(false);
    }
}

ENGINE_TYPE(CharacterHealth, Behaviour) {
    t.field("hitPoints", &CharacterHealth::hitPoints).field("bodyStayTime", &CharacterHealth::bodyStayTime);
    t.field("dead", &CharacterHealth::dead).field("lastHitTime", &CharacterHealth::lastHitTime);
    t.field("hitSound", &CharacterHealth::hitSound).field("deathSound", &CharacterHealth::deathSound);
    t.field("bodyCollider", &CharacterHealth::bodyCollider).field("keepOnDeath", &CharacterHealth::keepOnDeath);
    // applyDamage looks this name up as a string, so renaming it here would make hits pass the
    // character by without an error.
    t.op("ApplyDamage", &CharacterHealth::ApplyDamage);
}

}  // namespace kit
