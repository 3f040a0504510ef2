#pragma once
// The sniper's scope: while the player aims through a weapon with a scope, the view is a round
// sight with a fine cross, black around it. Drawn with ImGui under the UI, from kit state only.

#include <imgui.h>

#include "platform/engine.h"

namespace app {

/// Draws the scope over `display` (ImGui units) when the main camera control is scoped; true
/// when it drew.
bool drawScope(ImDrawList& list, engine::Vector2 display);

}  // namespace app
