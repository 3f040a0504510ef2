#pragma once

#include "platform/engine.h"

/// Slides a pointer along its own down direction during its first second of updates (game time),
/// about one unit in all, and then leaves it where it is.
class ArrowPointing : public engine::Behaviour {
public:
    float pt = 0;  ///< Game seconds since the script began updating; never reset.

    void update() override;
};
