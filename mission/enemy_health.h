#pragma once

#include "platform/engine.h"

/// Shows a health value as the fill of the bar image on the same object.
class EnemyHealth : public engine::Behaviour {
public:
    void showCurrentHealth(float ch, float mh);
};
