#pragma once

#include "platform/engine.h"

/// The state of the player's crosshair: red while the aim ray rests on an enemy. The desktop HUD
/// draws it; headless, `onEnemy` is the state.
class Crosshair : public engine::Behaviour {
public:
    /// True for a frame in which the aim ray met a live enemy. Set in lateUpdate, after the ray.
    bool onEnemy = false;

    /// An AimTarget on an enemy heard the aim ray this frame.
    static void enemyAimedAt();

    void lateUpdate() override;
    void onDisable() override;
};
