/*
 * Lists a group's waypoints in order, from the points list when it has entries and from the child
 * transforms otherwise.
 */
#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

std::vector<Ref<Transform>> WaypointGroup::waypoints() const {
    std::vector<Ref<Transform>> out;
    if (!points.empty()) {
        out.reserve(points.size());
        // An unset point stays as a null entry, so indices keep matching points.
        for (const Ref<GameObject>& point : points) out.emplace_back(point ? &point->transform() : nullptr);
        return out;
    }
    for (Transform* child : transform().children()) out.emplace_back(child);
    return out;
}

ENGINE_TYPE(WaypointGroup, Behaviour) { t.field("points", &WaypointGroup::points); }

}  // namespace kit
