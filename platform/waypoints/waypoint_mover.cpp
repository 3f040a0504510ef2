/*
 * Rebuilds the route on each update, takes the waypoint at `currentWaypoint`, turns the object
 * towards it and moves it a step closer, then moves the index on once the object is near enough.
 * That index is the only record of progress, so a resumed walk, or one whose route has changed,
 * carries on from the same position in the list.
 */
#include "platform/waypoint_mover.h"

namespace waypoints {

using namespace engine;

std::vector<Ref<Transform>> WaypointMover::route() const {
    if (group) return group->waypoints();
    std::vector<Ref<Transform>> out;
    out.reserve(waypoints.size());
    for (const Ref<GameObject>& point : waypoints) out.emplace_back(point ? &point->transform() : nullptr);
    return out;
}

// Without `loop` the index stops at the route's size, so three waypoints are finished at index 3,
// and an empty route is finished from the outset.
bool WaypointMover::finished() const {
    return !loop && currentWaypoint >= static_cast<int>(route().size());
}

void WaypointMover::advance(int count) {
    ++currentWaypoint;
    if (loop && currentWaypoint >= count) currentWaypoint = 0;
}

void WaypointMover::update() {
    if (stopped) return;
    const std::vector<Ref<Transform>> points = route();
    const int count = static_cast<int>(points.size());
    if (count == 0 || (!loop && currentWaypoint >= count)) return;
    if (currentWaypoint < 0 || currentWaypoint >= count) currentWaypoint = 0;
    const Transform* next = points[currentWaypoint].get();
    // A gone waypoint uses up this update: the index moves on but the object does not.
    if (!next) return advance(count);
    Transform& self = transform();
    Vector3 goal = next->position();
    Vector3 heading = goal - self.position();
    // Only the turn ignores height; the move below still goes to the full `goal`.
    heading.y = 0;
    // Directly above or below the goal the flat heading has no length to normalize, so the facing
    // is kept.
    if (glm::length(heading) > 1e-4f) {
        Quaternion facing = math::lookRotation(glm::normalize(heading), {0, 1, 0});
        self.setRotation(math::rotateTowards(self.rotation(), facing, turnSpeed * Time::deltaTime()));
    }
    self.setPosition(math::moveTowards(self.position(), goal, speed * Time::deltaTime()));
    if (glm::length(goal - self.position()) <= arriveDistance) advance(count);
}

ENGINE_TYPE(WaypointMover, Behaviour) {
    t.field("waypoints", &WaypointMover::waypoints).field("group", &WaypointMover::group);
    t.field("speed", &WaypointMover::speed).field("turnSpeed", &WaypointMover::turnSpeed);
    t.field("loop", &WaypointMover::loop).field("arriveDistance", &WaypointMover::arriveDistance);
    t.field("currentWaypoint", &WaypointMover::currentWaypoint).field("stopped", &WaypointMover::stopped);
    t.op("stop", &WaypointMover::stop).op("resume", &WaypointMover::resume);
}

}  // namespace waypoints
