#include "platform/waypoint_mover.h"

namespace waypoints {

using namespace engine;

bool WaypointMover::finished() const {
    return !loop && currentWaypoint >= static_cast<int>(waypoints.size());
}

void WaypointMover::advance() {
    ++currentWaypoint;
    if (loop && currentWaypoint >= static_cast<int>(waypoints.size())) currentWaypoint = 0;
}

void WaypointMover::update() {
    if (stopped || waypoints.empty() || finished()) return;
    if (currentWaypoint < 0 || currentWaypoint >= static_cast<int>(waypoints.size())) currentWaypoint = 0;
    const Ref<GameObject>& next = waypoints[currentWaypoint];
    if (!next) return advance();
    Transform& self = transform();
    Vector3 goal = next->transform().position();
    Vector3 heading = goal - self.position();
    heading.y = 0;
    if (glm::length(heading) > 1e-4f) {
        Quaternion facing = math::lookRotation(glm::normalize(heading), {0, 1, 0});
        self.setRotation(math::rotateTowards(self.rotation(), facing, turnSpeed * Time::deltaTime()));
    }
    self.setPosition(math::moveTowards(self.position(), goal, speed * Time::deltaTime()));
    if (glm::length(goal - self.position()) <= arriveDistance) advance();
}

ENGINE_TYPE(WaypointMover, Behaviour) {
    t.field("waypoints", &WaypointMover::waypoints).field("speed", &WaypointMover::speed);
    t.field("turnSpeed", &WaypointMover::turnSpeed).field("loop", &WaypointMover::loop);
    t.field("arriveDistance", &WaypointMover::arriveDistance);
    t.field("currentWaypoint", &WaypointMover::currentWaypoint).field("stopped", &WaypointMover::stopped);
    t.op("stop", &WaypointMover::stop).op("resume", &WaypointMover::resume);
}

}  // namespace waypoints
