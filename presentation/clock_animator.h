#pragma once

#include "platform/engine.h"

/// Turns the hands of a clock model to the device's local time, every frame.
class ClockAnimator : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> hours;
    engine::Ref<engine::Transform> minutes;
    engine::Ref<engine::Transform> seconds;
    bool analog = false;  ///< Smooth hands (fractional time) instead of whole hours, minutes, seconds.

    void update() override;

    /// Hand angles about local z, degrees, hour, minute and second; past 360 as they come.
    static engine::Vector3 handAngles(const engine::DateTime& now, bool analog);
};
