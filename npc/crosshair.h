#pragma once

#include "platform/engine.h"

/// The state of the player's crosshair: red while the aim ray rests on an enemy. It shows on the
/// HUD as `reticle`, a UI object whose images it tints; headless, `onEnemy` is the state.
class Crosshair : public engine::Behaviour {
public:
    /// True for a frame in which the aim ray met a live enemy. Set in lateUpdate, after the ray.
    bool onEnemy = false;
    /// The crosshair's picture under the HUD canvas: every image on it and below it takes the
    /// colour. May be none (the state alone).
    engine::Ref<engine::GameObject> reticle;
    engine::Color color{1, 1, 1, 0.86f};
    engine::Color enemyColor{0.92f, 0.16f, 0.16f, 1};

    /// An AimTarget on an enemy heard the aim ray this frame.
    static void enemyAimedAt();

    void lateUpdate() override;
    void onDisable() override;

private:
    /// Tints the reticle: hidden while a cut-scene camera holds the view (nothing to aim at),
    /// or when `shown` is false.
    void paint(bool shown);
};
