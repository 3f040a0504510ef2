#pragma once
// Walks an object along a list of waypoints at a steady speed.

#include <vector>

#include "platform/engine.h"

namespace waypoints {

class WaypointMover : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> waypoints;  ///< Visited in order.
    float speed = 1.5f;          ///< Metres per game second.
    float turnSpeed = 360;       ///< Degrees per game second toward the heading.
    bool loop = true;            ///< After the last waypoint, go on from the first.
    float arriveDistance = 0.1f; ///< Metres; counts as reached.
    int currentWaypoint = 0;
    bool stopped = false;

    void update() override;
    /// Halts where it stands; `resume` walks on to the same waypoint.
    void stop() { stopped = true; }
    void resume() { stopped = false; }
    bool finished() const;

private:
    void advance();
};

}  // namespace waypoints
