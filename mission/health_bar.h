#pragma once

#include "platform/engine.h"

/// Fills the image on `owner`'s object to current / maximum health; the one rule both health
/// readouts share.
void showHealthFill(engine::Component& owner, float current, float maximum);
