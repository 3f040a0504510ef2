#pragma once

#include "platform/engine.h"

/// Marks a character as a civilian. Nothing in the game reads the mark; scenes may.
class civilianHitScript : public engine::Behaviour {
public:
    bool amCivilion = false;
};
