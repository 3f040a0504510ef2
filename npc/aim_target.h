#pragma once

#include "platform/engine.h"

/// Receives the aim ray's "HitByRay" on a character, car or piece of scenery. On an enemy that is
/// still alive (this script is switched off with the rest of a dead body) it turns the crosshair
/// red for the frame; elsewhere it only takes the message, so the aim ray always has a receiver.
class AimTarget : public engine::Behaviour {
public:
    void HitByRay();
};
