#include <algorithm>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

float NpcAttack::hitChance(float distance, float nearDistance, float nearChance, float farDistance, float farChance) {
    float chance = farChance;
    if (distance <= nearDistance) chance = nearChance;
    else if (distance < farDistance) chance = math::lerp(nearChance, farChance, (distance - nearDistance) / (farDistance - nearDistance));
    return math::clamp01(chance);
}

float NpcAttack::hitChanceAt(float distance) const {
    return hitChance(distance, nearDistance, nearHitChance, farDistance, farHitChance);
}

void NpcAttack::start() {
    player_ = GameObject::findWithTag("Player");
    playerSought_ = true;
}

// The player is kept, as the brain keeps it: a search of the scene at every shot grows with the
// scene, and every NPC shoots.
GameObject* NpcAttack::currentTarget() {
    if (!target && !playerSought_) {
        player_ = GameObject::findWithTag("Player");
        playerSought_ = true;
    }
    GameObject* at = target ? target.get() : player_.get();
    if (!at || !at->activeInHierarchy() || at == &gameObject()) return nullptr;
    return at;
}

Vector3 NpcAttack::muzzle() const { return transform().position() + transform().up() * muzzleHeight; }

Vector3 NpcAttack::aimPoint(const GameObject& at) const {
    return at.transform().position() + at.transform().up() * aimHeight;
}

// The nearest blocker decides, except that the shooter's own colliders and the target's do not
// block; only when the nearest one is the shooter's own are the hits behind it looked at.
bool NpcAttack::hasLineOfSight(GameObject& at) const {
    const Vector3 from = muzzle(), to = aimPoint(at);
    const Transform& self = transform();
    const Transform& aimed = at.transform();
    auto isBlocker = [&](const RaycastHit& hit) {
        const Transform* t = hit.transform.get();
        return t && !t->isChildOf(self) && !t->isChildOf(aimed);
    };
    RaycastHit nearest;
    if (!Physics::linecast(from, to, nearest, blockingMask, QueryTriggers::Ignore)) return true;
    if (isBlocker(nearest)) return false;
    if (nearest.transform && nearest.transform->isChildOf(aimed)) return true;
    const Vector3 path = to - from;
    for (const RaycastHit& hit : Physics::raycastAll(from, path, glm::length(path), blockingMask, QueryTriggers::Ignore)) {
        if (isBlocker(hit)) return false;
        if (hit.transform && hit.transform->isChildOf(aimed)) return true;
    }
    return true;
}

// Any damage component (the player's controller, a character's health) takes the hit; a hit on
// a part of a character reaches the nearest one up its hierarchy.
void NpcAttack::fire() {
    const float now = Time::time();
    if (!isActiveAndEnabled() || getComponent<DeadBody>() || now - lastFireTime < fireRate) return;
    GameObject* at = currentTarget();
    if (!at) return;
    const float distance = math::distance(muzzle(), aimPoint(*at));
    if (distance > range) return;

    lastFireTime = now;
    ++shotsFired;
    if (auto* ai = getComponent<NpcAi>()) ai->attackUntil = std::max(ai->attackUntil, now + attackMemory);
    if (auto* source = getComponent<AudioSource>(); source && fireSound && source->isActiveAndEnabled())
        source->playOneShot(fireSound, fireVolume);

    if (!hasLineOfSight(*at)) {
        recordShot(*at, ShotSurface::Wall);
        return;
    }
    const float chance = hitChanceAt(distance);
    if (chance < 1 && Random::value() >= chance) {
        recordShot(*at, ShotSurface::None);
        return;
    }
    recordShot(*at, ShotSurface::Body);
    if (applyDamage(*at, damage)) ++shotsHit;
}

// Where the shot is seen to land, for the renderer's tracer and impact. A blocked shot stops at
// the blocker; a miss passes the target's side and flies on to the weapon's range. No random
// numbers are drawn here, so the game's sequence stays as it was.
void NpcAttack::recordShot(GameObject& at, ShotSurface surface) const {
    const Vector3 from = muzzle(), to = aimPoint(at);
    ShotRecord shot{from, math::normalized(to - from), to, {0, 0, 0}, surface, false, Time::time()};
    if (surface == ShotSurface::Wall) {
        RaycastHit blocker;
        for (const RaycastHit& hit : Physics::raycastAll(from, to - from, glm::length(to - from), blockingMask, QueryTriggers::Ignore)) {
            const Transform* t = hit.transform.get();
            if (t && !t->isChildOf(transform()) && !t->isChildOf(at.transform())) {
                blocker = hit;
                break;
            }
        }
        shot.point = blocker.transform ? blocker.point : to;
        shot.normal = blocker.transform ? blocker.normal : -shot.direction;
    } else if (surface == ShotSurface::None) {
        const Vector3 side = math::normalized(glm::cross(shot.direction, Vector3{0, 1, 0}));
        const Vector3 past = math::normalized(to + side * kMissOffset - from);
        shot.direction = past;
        shot.point = from + past * range;
    } else {
        shot.normal = -shot.direction;
    }
    ShotRecords::record(shot);
}

ENGINE_TYPE(NpcAttack, Behaviour) {
    t.field("target", &NpcAttack::target).field("damage", &NpcAttack::damage);
    t.field("fireRate", &NpcAttack::fireRate).field("range", &NpcAttack::range);
    t.field("nearDistance", &NpcAttack::nearDistance).field("nearHitChance", &NpcAttack::nearHitChance);
    t.field("farDistance", &NpcAttack::farDistance).field("farHitChance", &NpcAttack::farHitChance);
    t.field("muzzleHeight", &NpcAttack::muzzleHeight).field("aimHeight", &NpcAttack::aimHeight);
    t.field("blockingMask", &NpcAttack::blockingMask).field("attackMemory", &NpcAttack::attackMemory);
    t.field("fireSound", &NpcAttack::fireSound).field("fireVolume", &NpcAttack::fireVolume);
    t.field("lastFireTime", &NpcAttack::lastFireTime);
    t.field("shotsFired", &NpcAttack::shotsFired).field("shotsHit", &NpcAttack::shotsHit);
    t.op("fire", &NpcAttack::fire);
}

}  // namespace kit
