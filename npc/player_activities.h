#pragma once

#include "platform/engine.h"

/// A one-shot strike: enemies that come inside this object's sphere trigger volume play a big-blow
/// death once the mission's attack delay has passed. The sphere is switched off 0.1 s after the
/// first enemy entered, so only enemies arriving within that first 0.1 s are struck.
class PlayerActivities : public engine::Behaviour {
public:
    /// Game seconds from an enemy's entry to the sphere being spent.
    static constexpr double kArmedWindow = 0.1;
    /// Game seconds the animator's "isBigBlowDeath" stays true.
    static constexpr double kBlowPulse = 0.1;

    void onTriggerEnter(engine::Collider& other) override;

    engine::Routine humanReaction(engine::Ref<engine::Collider> other);
};
