#pragma once

#include <vector>

#include "platform/engine.h"

/// A traffic car: drives a closed chain of route points on its navigation agent, halts while a
/// character stays in its trigger volume (and, while some car is halted by a character, while
/// another car stays in it), and drives on when something of those tags leaves the volume.
///
/// The trigger volume is a collider on the car's own object; the car's solid body sits on a child
/// object, so every trigger event this script hears is about its own volume.
class NavMeshTrafficAI : public engine::Behaviour {
public:
    /// Distance to a route point at which it counts as reached, m.
    static constexpr float kReachDistance = 3.0f;

    /// Shared by every car: true while some car is halted by a character. False when a scene loads.
    static inline bool isStopedByCharacter = false;

    /// The route points, filled from `wpp` at start; the list's length is the route's length.
    std::vector<engine::Ref<engine::GameObject>> waypoints;
    /// Parent whose direct children, in child order, are the route points.
    engine::Ref<engine::GameObject> wpp;
    /// Route point the car is placed at when it starts. [Limit: 0..waypoints length - 2]
    int spawnIndex = 0;
    /// Route point the car is driving to.
    int nextWayPointIndex = 0;
    engine::Ref<engine::NavMeshAgent> agent;

    void awake() override;
    void start() override;
    void update() override;
    void onTriggerStay(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;

    /// False for a car whose route could not be set up at start: it stands still for good.
    bool hasRoute() const { return hasRoute_; }

private:
    /// Fills the route from `wpp`; false, after one log line naming the car, when the route
    /// cannot be driven.
    bool takeRoute();
    engine::Vector3 pointPosition(int index) const;
    void halt();
    void setWheelsEnabled(bool on);

    bool hasRoute_ = false;
    /// The first car awake in the running scene; once it is gone a new scene has started.
    static inline engine::Ref<engine::GameObject> sceneCar_;
};
