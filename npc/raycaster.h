#pragma once

#include "platform/engine.h"
#include "platform/shooter_kit.h"

/// The aim ray: every frame, from the main camera along the weapon's look direction, up to 100
/// units; what it meets gets the message "HitByRay". Draws the aim as a green debug ray.
class Raycaster : public engine::Behaviour {
public:
    /// Longest aim, m.
    static constexpr float kRange = 100.0f;
    /// Real seconds each frame's debug ray stays on show.
    static constexpr float kDebugRaySeconds = 100.0f;

    /// Supplies `unarmed` and `weaponLookDirection`.
    engine::Ref<kit::Weapon> wepBehav;
    /// The main camera's transform, taken at start; the ray's origin.
    engine::Ref<engine::Transform> mainCamTransform;

    void start() override;
    void update() override;
};
