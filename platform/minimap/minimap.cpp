#include "platform/minimap.h"

#include <cmath>

namespace minimap {

using namespace engine;

std::vector<Marker> Minimap::markers() const {
    std::vector<Marker> out;
    if (!target || range <= 0) return out;
    const Transform& centre = target->transform();
    Vector3 origin = centre.position();
    // Target-up turns the world by the target's heading so that its forward points up the map.
    float yaw = rotateWithTarget ? std::atan2(centre.forward().x, centre.forward().z) : 0.0f;
    float c = std::cos(yaw), s = std::sin(yaw);
    for (MapItem* item : findObjectsOfType<MapItem>()) {
        if (item->hidden || !item->enabled()) continue;
        Vector3 d = item->transform().position() - origin;
        float right = (d.x * c - d.z * s) / range;
        float up = (d.x * s + d.z * c) / range;
        if (std::fabs(right) > 1 || std::fabs(up) > 1) continue;
        out.push_back({item, right, up});
    }
    return out;
}

ENGINE_TYPE(MapItem, Behaviour) {
    t.field("icon", &MapItem::icon).field("color", &MapItem::color).field("hidden", &MapItem::hidden);
    t.op("hide", &MapItem::hide).op("show", &MapItem::show);
}

ENGINE_TYPE(Minimap, Behaviour) {
    t.field("target", &Minimap::target).field("range", &Minimap::range);
    t.field("rotateWithTarget", &Minimap::rotateWithTarget);
}

}  // namespace minimap
