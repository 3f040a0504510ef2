#pragma once

#include "platform/engine.h"

/// A trigger volume at a climbable edge: the first thing to enter switches on a second,
/// box-shaped volume, for good.
class EdgeClimbTriggerActivate : public engine::Behaviour {
public:
    engine::Ref<engine::BoxCollider> triggerToActivate;

    void onTriggerEnter(engine::Collider& other) override;
};
