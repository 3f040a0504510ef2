#pragma once

#include "platform/engine.h"

/// Shows a background load's progress (0..1) on a loading panel: the bar fills from the left and
/// the text reads the whole percentage ("90%"). Either part may be missing from the scene.
void showLoadProgress(float progress, engine::Image* bar, engine::Text* percent);
