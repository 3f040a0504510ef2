/*
 * Turns the map items of the scene into markers around a centre object, then into screen positions
 * for drawing. markers() works in map units relative to the centre, and drawList() scales its
 * result to the map's rectangle and fills in colour and icon. Nothing is cached between calls, so
 * moved, hidden or recoloured items show up in the next list. The kind names serve both as default
 * icons and as the text that scene files are decoded from.
 */
#include "platform/minimap.h"

#include <array>
#include <cmath>

namespace minimap {

using namespace engine;

namespace {

// The decoder searches this list, so a kind missing here is rejected in scene files even if
// kindName knows it.
constexpr std::array<MapItemKind, 5> kKinds{MapItemKind::Other, MapItemKind::Player, MapItemKind::Enemy,
                                            MapItemKind::Civilian, MapItemKind::Companion};

/// Degrees of a transform's heading: 0 facing +z, positive towards +x.
float yawOf(const Transform& t) {
    // With x as the first argument, the angle is measured from +z: a forward of (1, 0, 0) gives 90
    // degrees. Height is ignored.
    const Vector3 f = t.forward();
    return std::atan2(f.x, f.z) * math::kRad2Deg;
}

}  // namespace

const char* kindName(MapItemKind kind) {
    switch (kind) {
        case MapItemKind::Player: return "player";
        case MapItemKind::Enemy: return "enemy";
        case MapItemKind::Civilian: return "civilian";
        case MapItemKind::Companion: return "companion";
        case MapItemKind::Other: break;
    }
    return "other";
}

Color MapItem::kindColor(MapItemKind kind) {
    switch (kind) {
        case MapItemKind::Player: return {0.2f, 1, 0.2f, 1};
        case MapItemKind::Enemy: return {1, 0.2f, 0.2f, 1};
        case MapItemKind::Civilian: return {1, 0.85f, 0.2f, 1};
        case MapItemKind::Companion: return {0.3f, 0.6f, 1, 1};
        case MapItemKind::Other: break;
    }
    return {0.8f, 0.8f, 0.8f, 1};
}

Color MapItem::markerColor() const { return color.a > 0 ? color : kindColor(kind); }

std::string MapItem::markerIcon() const { return icon.empty() ? kindName(kind) : icon; }

GameObject* Minimap::centre() const { return target ? target.get() : GameObject::findWithTag("Player"); }

std::vector<Marker> Minimap::markers() const {
    std::vector<Marker> out;
    const GameObject* centreObject = centre();
    // Offsets are divided by range below, so zero must not get past here.
    if (!centreObject || range <= 0) return out;
    const Transform& centreTransform = centreObject->transform();
    const Vector3 origin = centreTransform.position();
    // Target-up turns the world by the target's heading so that its forward points up the map.
    const float mapYaw = rotateWithTarget ? yawOf(centreTransform) : 0.0f;
    // For a target facing +x, mapYaw is 90, so c is 0 and s is 1. An item 30 m away along +x at
    // range 60 then gets right 0 and up 0.5, straight ahead on the map.
    const float c = std::cos(mapYaw * math::kDeg2Rad), s = std::sin(mapYaw * math::kDeg2Rad);
    for (MapItem* item : findObjectsOfType<MapItem>()) {
        if (item->hidden || !item->enabled()) continue;
        const Vector3 d = item->transform().position() - origin;
        const float right = (d.x * c - d.z * s) / range;
        const float up = (d.x * s + d.z * c) / range;
        // Tests the two axes separately, so the covered area is a square: an item in a corner is
        // kept up to about 1.41 times range away. Height difference plays no part.
        if (std::fabs(right) > 1 || std::fabs(up) > 1) continue;
        // Yaws lie within -180..180, so their difference can be negative; adding a full turn
        // before fmod brings it into 0..360. An item at -90 on a map turned by 90 gets 180, facing
        // down the map.
        float heading = std::fmod(yawOf(item->transform()) - mapYaw + 360.0f, 360.0f);
        if (heading < 0) heading += 360.0f;
        out.push_back({item, right, up, heading});
    }
    return out;
}

std::vector<MapDrawItem> Minimap::drawList() const {
    std::vector<MapDrawItem> out;
    Rect rect;
    if (!isActiveAndEnabled() || !UI::screenRect(gameObject(), rect)) return out;
    const Vector2 mid = rect.center();
    for (const Marker& m : markers()) {
        MapDrawItem d;
        d.object = &m.item->gameObject();
        d.kind = m.item->kind;
        d.icon = m.item->markerIcon();
        d.color = m.item->markerColor();
        // Half the rectangle corresponds to one map unit, and y is subtracted because screen y
        // grows downwards. In a rectangle 200 pixels wide, x = 0.5 lands 50 pixels right of the
        // middle.
        d.center = {mid.x + m.x * rect.width * 0.5f, mid.y - m.y * rect.height * 0.5f};
        d.size = markerSize * rect.width;
        d.heading = m.heading;
        out.push_back(std::move(d));
    }
    return out;
}

ENGINE_TYPE(MapItem, Behaviour) {
    t.field("kind", &MapItem::kind).field("icon", &MapItem::icon);
    t.field("color", &MapItem::color).field("hidden", &MapItem::hidden);
    t.op("hide", &MapItem::hide).op("show", &MapItem::show);
}

ENGINE_TYPE(Minimap, Behaviour) {
    t.field("target", &Minimap::target).field("range", &Minimap::range);
    t.field("rotateWithTarget", &Minimap::rotateWithTarget).field("markerSize", &Minimap::markerSize);
}

}  // namespace minimap

namespace engine {

bool FieldCodec<minimap::MapItemKind>::set(minimap::MapItemKind& out, const Value& v, const DecodeContext&,
                                           std::string& error) {
    // The match is exact, including case. On failure `out` keeps its earlier value and only
    // `error` is written.
    if (v.kind == Value::Kind::Text)
        for (minimap::MapItemKind kind : minimap::kKinds)
            if (v.text == minimap::kindName(kind)) {
                out = kind;
                return true;
            }
    error = "expected \"player\", \"enemy\", \"civilian\", \"companion\" or \"other\"";
    return false;
}

}  // namespace engine
