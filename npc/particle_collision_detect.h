#pragma once

#include "platform/engine.h"

/// Logs the name of each object whose particles hit this object, one line per hit.
class ParticleCollisionDetect : public engine::Behaviour {
public:
    void onParticleCollision(engine::GameObject& other) override;
};
