#pragma once
// The player's crosshair at the centre of the screen: white, red while the aim ray rests on an
// enemy.

#include "app/render_math.h"

struct ImDrawList;

namespace app {

/// Draws the crosshair of the first active, enabled Crosshair of the scene; nothing without one,
/// or while a cut-scene camera holds the view.
void drawCrosshair(ImDrawList& list, engine::Vector2 display);

}  // namespace app
