#pragma once

#include "platform/engine.h"

/// Spins a car's wheel about its own x axis while enabled; the car switches it off while halted.
class RovaWheelRotation : public engine::Behaviour {
public:
    /// Spin rate, degrees per game second.
    static constexpr float kDegreesPerSecond = 500.0f;

    void update() override;
};
