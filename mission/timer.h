#pragma once

#include "platform/engine.h"

/// A stand-alone countdown that fails the level through the mission manager when it runs out.
/// It counts from the moment its object starts, with no running flag of its own.
class Timer : public engine::Behaviour {
public:
    float minutes = 0;  ///< Minutes left (whole numbers).
    float seconds = 0;  ///< Seconds left (whole numbers).
    engine::Ref<engine::Text> timerTxt;

    void start() override;
    void timerFunction();
};
