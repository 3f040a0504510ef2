#pragma once

#include "platform/engine.h"

/// Keeps an object (an emitter) turned towards a target at no more than 10 radians per second.
/// It only turns the object, never moves it.
class TranslateParticle : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;

    void update() override;

    static constexpr float maxRadiansPerSecond = 10;
};
