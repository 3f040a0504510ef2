#pragma once
// Walks an object along a list of waypoints at a steady speed.

#include <vector>

#include "platform/engine.h"
#include "platform/shooter_kit.h"

namespace waypoints {

/// Walks its object from waypoint to waypoint, turning towards each. The route is the waypoint
/// group's when `group` is set, else `waypoints`; a gone waypoint is skipped.
class WaypointMover : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> waypoints;  ///< Visited in order.
    engine::Ref<kit::WaypointGroup> group;  ///< Takes the place of `waypoints` when set.
    float speed = 1.5f;          ///< Metres per game second. [Limit: >= 0]
    float turnSpeed = 360;       ///< Degrees per game second toward the heading.
    bool loop = true;            ///< After the last waypoint, go on from the first.
    float arriveDistance = 0.1f; ///< Metres; counts as reached. [Limit: >= 0]
    int currentWaypoint = 0;     ///< Position in the route of the waypoint walked to.
    bool stopped = false;

    void update() override;
    /// Halts where it stands; `resume` walks on to the same waypoint.
    void stop() { stopped = true; }
    void resume() { stopped = false; }
    bool finished() const;
    /// The waypoints walked, in order; an entry is empty where its object is gone.
    std::vector<engine::Ref<engine::Transform>> route() const;

private:
    void advance(int count);
};

}  // namespace waypoints
