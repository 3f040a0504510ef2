#include "app/desktop/render_crosshair.h"

#include <algorithm>

#include <imgui.h>

#include "npc/crosshair.h"

namespace app {

void drawCrosshair(ImDrawList& list, engine::Vector2 display) {
    // A cut-scene camera has taken the view: there is nothing to aim at.
    if (!engine::Engine::exists() || engine::Camera::current()) return;
    const Crosshair* crosshair = nullptr;
    for (Crosshair* c : engine::findObjectsOfType<Crosshair>())
        if (c->isActiveAndEnabled()) {
            crosshair = c;
            break;
        }
    if (!crosshair) return;
    const ImU32 color = crosshair->onEnemy ? IM_COL32(235, 40, 40, 255) : IM_COL32(255, 255, 255, 220);
    const ImVec2 c{display.x * 0.5f, display.y * 0.5f};
    // Arms a fiftieth of the shorter side long, with a gap in the middle so the target stays visible.
    const float arm = std::max(6.0f, std::min(display.x, display.y) * 0.02f), gap = arm * 0.4f;
    const float thickness = std::max(1.5f, arm * 0.15f);
    list.AddLine({c.x - gap - arm, c.y}, {c.x - gap, c.y}, color, thickness);
    list.AddLine({c.x + gap, c.y}, {c.x + gap + arm, c.y}, color, thickness);
    list.AddLine({c.x, c.y - gap - arm}, {c.x, c.y - gap}, color, thickness);
    list.AddLine({c.x, c.y + gap}, {c.x, c.y + gap + arm}, color, thickness);
}

}  // namespace app
