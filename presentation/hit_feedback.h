#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/shooter_kit.h"

/// The side of the player a shot came from, as the damage cue shows it.
enum class DamageSide { None, Front, Right, Back, Left };

/// "front", "right", "back", "left", or "" for none.
const char* damageSideName(DamageSide side);

/// Which quarter round the player `toSource` points into, on the ground plane: front within 45
/// degrees of `forward`, back within 45 of behind, right or left between. None when the source
/// is straight above or below the player (or `forward` has no ground direction).
DamageSide damageSideOf(engine::Vector3 forward, engine::Vector3 toSource);

/// What the player's shots and the shots taken do on screen. A shot of the player's weapon that
/// hurts a living character shows the hit marker at the crosshair and plays the sound manager's
/// hit sound, once per shot however many pellets land; the shot that kills shows the kill marker
/// and the death sound instead. Losing hit points flashes the screen red and lights the arc on
/// the side the newest enemy shot came from (none for damage without a shot, such as a fall).
/// Marks fade in real time, so a pause or the freeze behind a panel does not hold them on screen.
class HitFeedback : public engine::Behaviour {
public:
    engine::Ref<kit::PlayerController> player;
    engine::Ref<kit::WeaponInventory> inventory;
    engine::Ref<engine::Image> hitMarker;
    engine::Ref<engine::Image> killMarker;
    engine::Ref<engine::Image> damageFlash;
    /// The arcs round the crosshair, in the order front, right, back, left.
    std::vector<engine::Ref<engine::Image>> damageArcs;

    float hitMarkerSeconds = 0.25f;  ///< Real seconds a hit marker fades over. [Limit: > 0]
    float killMarkerSeconds = 0.7f;  ///< [Limit: > 0]
    float flashSeconds = 0.3f;       ///< The red flash: short, so a burst does not blind. [Limit: > 0]
    float damageSeconds = 0.9f;      ///< The arc: long enough to turn and look. [Limit: > 0]
    float flashAlpha = 0.3f;         ///< The flash's opacity at the moment of the hit. [Limit: 0..1]
    engine::Color hitColor{1, 1, 1, 1};
    engine::Color killColor{0.95f, 0.16f, 0.12f, 1};
    engine::Color damageColor{0.9f, 0.08f, 0.06f, 1};

    // What the player has been shown, for play scripts and tests.
    int hitsShown = 0;        ///< Shots of the player's that hurt a living character.
    int killsShown = 0;       ///< Of those, the ones that killed.
    int damageShown = 0;      ///< Losses of hit points.
    std::string damageSide;   ///< Side of the last loss: "front", "right", "back", "left" or "".
    float hitMarkerLeft = 0;  ///< Real seconds the marks have still to fade.
    float killMarkerLeft = 0;
    float flashLeft = 0;
    float damageLeft = 0;

    void start() override;
    void lateUpdate() override;

private:
    /// The player's shots and the enemies' shots at the player since the last frame.
    void readShots();
    void playerHit(const engine::ShotRecord& shot);
    void playerHurt();
    void paint();
    std::uint64_t lastShot_ = 0;
    float lastHitPoints_ = -1;
    /// The newest enemy shot that reached the player since the last frame, if any.
    bool incoming_ = false;
    engine::Vector3 incomingFrom_{0, 0, 0};
    DamageSide side_ = DamageSide::None;
};
