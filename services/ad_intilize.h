#pragma once

#include "platform/engine.h"

/// Starts the ad service when its object first starts; put it in a scene that wakes before any
/// scene that shows ads.
class AdIntilize : public engine::Behaviour {
public:
    void start() override;
};
