#include "app/desktop/render_scope.h"

#include <algorithm>
#include <cmath>

#include "platform/shooter_kit.h"

namespace app {

namespace {
constexpr float kSightRadius = 0.46f;  ///< Of the screen's shorter side.
constexpr float kLine = 1.5f;          ///< Cross hairs, ImGui units.
const ImU32 kBlack = IM_COL32(0, 0, 0, 255);
const ImU32 kHair = IM_COL32(10, 10, 10, 230);
}  // namespace

bool drawScope(ImDrawList& list, engine::Vector2 display) {
    if (engine::Camera::current()) return false;  // a cut-scene shot holds the view
    kit::CameraControl* control = kit::CameraControl::main();
    if (!control || !control->scoped()) return false;
    const ImVec2 centre{display.x / 2, display.y / 2};
    const float radius = std::min(display.x, display.y) * kSightRadius;
    // Black outside the sight: one ring thick enough to reach every corner.
    const float reach = std::hypot(display.x, display.y) / 2 - radius + 2;
    list.AddCircle(centre, radius + reach / 2, kBlack, 128, reach + 2);
    list.AddCircle(centre, radius, IM_COL32(20, 20, 20, 255), 128, 6);
    // The cross: thin through the middle, thick posts towards the rim.
    list.AddLine({centre.x - radius, centre.y}, {centre.x + radius, centre.y}, kHair, kLine);
    list.AddLine({centre.x, centre.y - radius}, {centre.x, centre.y + radius}, kHair, kLine);
    const float post = radius * 0.55f, thick = std::max(4.0f, radius * 0.02f);
    list.AddLine({centre.x - radius, centre.y}, {centre.x - post, centre.y}, kBlack, thick);
    list.AddLine({centre.x + post, centre.y}, {centre.x + radius, centre.y}, kBlack, thick);
    list.AddLine({centre.x, centre.y + post}, {centre.x, centre.y + radius}, kBlack, thick);
    // Range marks under the centre, for holding over at distance.
    for (int mark = 1; mark <= 3; ++mark) {
        const float y = centre.y + radius * 0.08f * static_cast<float>(mark), half = radius * 0.03f;
        list.AddLine({centre.x - half, y}, {centre.x + half, y}, kHair, kLine);
    }
    return true;
}

}  // namespace app
