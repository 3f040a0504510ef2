/*
 * Turns shot records and drops in the player's hit points into fading marks and sounds. Each
 * lateUpdate runs the countdowns down, reads the shots recorded since the last frame, compares hit
 * points with the previous reading, then paints. The shots must be read before the hit points are
 * compared, because that pass leaves behind the source position the damage arc is aimed by. The
 * handlers set countdowns, counters and the side; paint turns these into image colours.
 */
#include "presentation/hit_feedback.h"

#include <algorithm>
#include <cmath>

#include "frontend/sound_manager.h"

using namespace engine;

namespace {

/// How far from the player's pivot an enemy shot may land and still be a shot at the player
/// (its aim point, or the lean object while the player leans out), metres.
constexpr float kShotAtPlayerReach = 2.5f;

// Scales the colour's own alpha by the clamped factor: a flashAlpha of 0.3 with half its time left
// gives 0.15 for an opaque colour. An unset image is skipped.
void tint(const Ref<Image>& image, Color color, float alpha) {
    if (!image) return;
    color.a *= std::clamp(alpha, 0.0f, 1.0f);
    image->color = color;
}

// Share of a countdown still to run: 0.1 s left of 0.25 gives 0.4. A duration of zero gives 0
// rather than a division by zero.
float fade(float left, float seconds) { return seconds > 0 ? left / seconds : 0; }

}  // namespace

const char* damageSideName(DamageSide side) {
    switch (side) {
        case DamageSide::Front: return "front";
        case DamageSide::Right: return "right";
        case DamageSide::Back: return "back";
        case DamageSide::Left: return "left";
        case DamageSide::None: break;
    }
    return "";
}

DamageSide damageSideOf(Vector3 forward, Vector3 toSource) {
    const Vector2 ahead{forward.x, forward.z}, to{toSource.x, toSource.z};
    constexpr float kFlat = 1e-6f;
    if (glm::length(ahead) < kFlat || glm::length(to) < kFlat) return DamageSide::None;
    // Right of forward on the ground, as the transform's right is: (z, -x).
    const float along = glm::dot(ahead, to), across = ahead.y * to.x - ahead.x * to.y;
    // Neither vector needs unit length, since atan2 depends only on the ratio and the signs.
    // Facing +z with the source at +x, across is positive and along is 0, giving 90 degrees and so
    // Right; a source at -x gives -90 and Left.
    const float degrees = std::atan2(across, along) * math::kRad2Deg;
    if (std::fabs(degrees) <= 45) return DamageSide::Front;
    if (std::fabs(degrees) >= 135) return DamageSide::Back;
    return degrees > 0 ? DamageSide::Right : DamageSide::Left;
}

void HitFeedback::start() {
    // Shots kept from before this scene are not this player's news.
    lastShot_ = ShotRecords::latestSerial();
    // Without a player the stored value stays at -1, which lateUpdate takes as no reading yet, so
    // the first one is recorded without counting as damage.
    if (player) lastHitPoints_ = player->hitPoints;
    paint();
}

void HitFeedback::lateUpdate() {
    const float dt = Time::unscaledDeltaTime();
    // The countdowns run before new events are read, so a mark set in this frame is painted at
    // full strength.
    hitMarkerLeft = std::max(hitMarkerLeft - dt, 0.0f);
    killMarkerLeft = std::max(killMarkerLeft - dt, 0.0f);
    flashLeft = std::max(flashLeft - dt, 0.0f);
    damageLeft = std::max(damageLeft - dt, 0.0f);
    readShots();
    if (kit::PlayerController* body = player.get()) {
        // Healing only raises the level that the next loss is measured from: 100, 80, 90, 85
        // counts two losses. Once the last reading is below zero, further drops are not shown.
        if (lastHitPoints_ >= 0 && body->hitPoints < lastHitPoints_) playerHurt();
        lastHitPoints_ = body->hitPoints;
    }
    paint();
}

void HitFeedback::readShots() {
    // Cleared even when no shot is new, so a later fall cannot inherit the direction of an old
    // shot.
    incoming_ = false;
    if (ShotRecords::latestSerial() == lastShot_) return;
    // Of several player shots landing in one frame, the last in the list is the one reported. The
    // pointer refers into the local list, so it must be used before this method returns.
    const ShotRecord* landed = nullptr;
    const std::vector<ShotRecord> shots = ShotRecords::recent();
    const GameObject* me = player ? &player->gameObject() : nullptr;
    for (const ShotRecord& shot : shots) {
        if (shot.serial <= lastShot_ || shot.surface != ShotSurface::Body) continue;
        if (shot.byPlayer) {
            landed = &shot;
        } else if (me && math::distance(shot.point, me->transform().position()) <= kShotAtPlayerReach) {
            incoming_ = true;
            incomingFrom_ = shot.muzzle;
        }
    }
    lastShot_ = ShotRecords::latestSerial();
    if (landed) playerHit(*landed);
}

// The shot names no target; the weapon that fired it knows what its last pellet met, and that
// character's health whether this shot is what hurt it (a body already dead takes no damage and
// keeps the time of its fatal hit).
void HitFeedback::playerHit(const ShotRecord& shot) {
    bool killed = false;
    if (kit::WeaponInventory* weapons = inventory.get()) {
        // A weapon matches when its last hit time equals the shot's time exactly. If no weapon,
        // struck object or health component is found, the shot still counts as a plain hit.
        const kit::Weapon* fired = nullptr;
        for (const Ref<GameObject>& slot : weapons->weaponOrder)
            if (const auto* w = slot ? slot->getComponent<kit::Weapon>() : nullptr; w && w->lastHitTime == shot.time)
                fired = w;
        GameObject* struck = fired ? fired->lastHitObject.get() : nullptr;
        if (const auto* health = struck ? struck->getComponentInParent<kit::CharacterHealth>() : nullptr) {
            if (health->lastHitTime != shot.time) return;
            killed = health->dead;
        }
    }
    SoundManager* sounds = SoundManager::instance.get();
    if (killed) {
        ++killsShown;
        killMarkerLeft = killMarkerSeconds;
        // The kill mark replaces a hit mark still fading from an earlier shot.
        hitMarkerLeft = 0;
        if (sounds) sounds->playHumenDeath();
    } else {
        hitMarkerLeft = hitMarkerSeconds;
        if (sounds) sounds->playHumanHitButtonSound();
    }
    ++hitsShown;
}

void HitFeedback::playerHurt() {
    ++damageShown;
    flashLeft = flashSeconds;
    damageLeft = damageSeconds;
    // Starting from None puts out the previous arc when this loss has no shot behind it.
    side_ = DamageSide::None;
    if (incoming_ && player) {
        const Transform& body = player->transform();
        side_ = damageSideOf(body.forward(), incomingFrom_ - body.position());
    }
    damageSide = damageSideName(side_);
}

void HitFeedback::paint() {
    tint(hitMarker, hitColor, fade(hitMarkerLeft, hitMarkerSeconds));
    tint(killMarker, killColor, fade(killMarkerLeft, killMarkerSeconds));
    tint(damageFlash, damageColor, flashAlpha * fade(flashLeft, flashSeconds));
    const float hurt = fade(damageLeft, damageSeconds);
    for (std::size_t i = 0; i < damageArcs.size(); ++i) {
        // None takes value 0, so the sides start at 1: Right is 2 and lights arc 1. The other arcs
        // are painted at zero opacity, which clears the old one when the side changes.
        const bool lit = side_ != DamageSide::None && static_cast<std::size_t>(side_) - 1 == i;
        tint(damageArcs[i], damageColor, lit ? hurt : 0);
    }
}

ENGINE_TYPE(HitFeedback, engine::Behaviour) {
    t.field("player", &HitFeedback::player).field("inventory", &HitFeedback::inventory);
    t.field("hitMarker", &HitFeedback::hitMarker).field("killMarker", &HitFeedback::killMarker);
    t.field("damageFlash", &HitFeedback::damageFlash).field("damageArcs", &HitFeedback::damageArcs);
    t.field("hitMarkerSeconds", &HitFeedback::hitMarkerSeconds);
    t.field("killMarkerSeconds", &HitFeedback::killMarkerSeconds);
    t.field("flashSeconds", &HitFeedback::flashSeconds).field("damageSeconds", &HitFeedback::damageSeconds);
    t.field("flashAlpha", &HitFeedback::flashAlpha);
    t.field("hitColor", &HitFeedback::hitColor).field("killColor", &HitFeedback::killColor);
    t.field("damageColor", &HitFeedback::damageColor);
    t.field("hitsShown", &HitFeedback::hitsShown).field("killsShown", &HitFeedback::killsShown);
    t.field("damageShown", &HitFeedback::damageShown).field("damageSide", &HitFeedback::damageSide);
    t.field("hitMarkerLeft", &HitFeedback::hitMarkerLeft).field("killMarkerLeft", &HitFeedback::killMarkerLeft);
    t.field("flashLeft", &HitFeedback::flashLeft).field("damageLeft", &HitFeedback::damageLeft);
}
