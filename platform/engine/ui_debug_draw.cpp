/*
 * Collects debug lines and gizmo shapes in the engine's UI state and hands them back as one list.
 * The draw calls build a DebugShape and pass it to record, which prunes old entries before
 * appending, and shapes() filters again on reading. Gizmo calls take the shared gizmoColor at the
 * moment of drawing, so setColor must come first. Without a running engine, nothing is recorded.
 */
#include <algorithm>
#include <cmath>

#include "platform/engine/ui_state.h"

namespace engine {

namespace {

// The frame test is what shows a shape of zero duration, since its expiresAt equals the real time
// it was drawn at. Drawn at 2.0 s for 0.5 s, a shape lasts through 2.4 s and is gone at 2.5 s,
// unless that is still its own frame.
bool stillShows(const detail::RecordedShape& s, const detail::Runtime& rt) {
    return s.frame == rt.frameCount || s.expiresAt > rt.realtime;
}

void record(DebugShape shape, float duration) {
    detail::Runtime* rt = detail::runtime();
    detail::UiState* ui = detail::uiState();
    if (!rt || !ui) return;
    // Pruning here keeps the list as short as one frame's drawing without a per-frame hook.
    std::erase_if(ui->shapes, [&](const detail::RecordedShape& s) { return !stillShows(s, *rt); });
    // NaN, infinite and negative durations become 0, so the shape shows for one frame. An infinite
    // one would never be pruned.
    double seconds = std::isfinite(duration) && duration > 0 ? duration : 0.0;
    ui->shapes.push_back({shape, rt->frameCount, rt->realtime + seconds});
}

void recordGizmo(DebugShape::Kind kind, Vector3 from, Vector3 to, float radius = 0) {
    DebugShape shape;
    shape.kind = kind;
    shape.from = from;
    shape.to = to;
    shape.radius = radius;
    shape.gizmo = true;
    if (detail::UiState* ui = detail::uiState()) shape.color = ui->gizmoColor;
    record(shape, 0);
}

}  // namespace

void Debug::drawRay(Vector3 from, Vector3 direction, Color color, float duration) {
    drawLine(from, from + direction, color, duration);
}

void Debug::drawLine(Vector3 from, Vector3 to, Color color, float duration) {
    DebugShape shape;
    shape.from = from;
    shape.to = to;
    shape.color = color;
    record(shape, duration);
}

void Gizmos::setColor(Color c) {
    if (detail::UiState* ui = detail::uiState()) ui->gizmoColor = c;
}

Color Gizmos::color() {
    detail::UiState* ui = detail::uiState();
    return ui ? ui->gizmoColor : Color{};
}

void Gizmos::drawSphere(Vector3 center, float radius) {
    recordGizmo(DebugShape::Kind::Sphere, center, {0, 0, 0}, radius);
}

void Gizmos::drawWireSphere(Vector3 center, float radius) {
    recordGizmo(DebugShape::Kind::WireSphere, center, {0, 0, 0}, radius);
}

// For a wire cube, the shape's `to` carries the size, not an end point.
void Gizmos::drawWireCube(Vector3 center, Vector3 size) { recordGizmo(DebugShape::Kind::WireCube, center, size); }

void Gizmos::drawLine(Vector3 from, Vector3 to) { recordGizmo(DebugShape::Kind::Line, from, to); }

void Gizmos::drawRay(Vector3 from, Vector3 direction) { drawLine(from, from + direction); }

void Gizmos::runDrawGizmos() {
    detail::Runtime* rt = detail::runtime();
    detail::UiState* ui = detail::uiState();
    if (!rt || !ui || !rt->scene) return;
    // Dropping the previous gizmos first keeps a second run in the same frame from doubling them.
    // Debug lines stay.
    std::erase_if(ui->shapes, [](const detail::RecordedShape& s) { return s.shape.gizmo; });
    for (GameObject* go : rt->scene->allObjects()) {
        if (!go->activeInHierarchy()) continue;
        // Copied: a gizmo hook that adds a component must not invalidate the walk.
        std::vector<Component*> components;
        for (auto& c : go->components()) components.push_back(c.get());
        for (Component* c : components) {
            if (!c->isEnabledSelf()) continue;
            // Reset before each hook, so a colour set by one component does not leak into the
            // next.
            ui->gizmoColor = Color{};
            detail::callGameCode(c, "onDrawGizmos", [&] { c->onDrawGizmos(); });
        }
    }
    ui->gizmoColor = Color{};
}

std::vector<DebugShape> Gizmos::shapes() {
    std::vector<DebugShape> out;
    detail::Runtime* rt = detail::runtime();
    detail::UiState* ui = detail::uiState();
    if (!rt || !ui) return out;
    // Two passes put Debug lines before gizmos, each group in the order recorded.
    for (bool gizmos : {false, true})
        for (const auto& s : ui->shapes)
            if (s.shape.gizmo == gizmos && stillShows(s, *rt)) out.push_back(s.shape);
    return out;
}

}  // namespace engine
