#include "npc/nav_mesh_traffic_ai.h"

#include <string>

#include "npc/rova_wheel_rotation.h"

using namespace engine;

namespace {

bool isCharacter(const GameObject& other) {
    return other.compareTag("Player") || other.compareTag("Enemy") || other.compareTag("CompanionAI");
}

}  // namespace

void NavMeshTrafficAI::awake() {
    // A scene load destroys the previous scene's cars, so a car that finds no first car of its
    // scene is the first one of a fresh scene.
    if (!sceneCar_) {
        sceneCar_ = &gameObject();
        isStopedByCharacter = false;
    }
}

void NavMeshTrafficAI::start() {
    hasRoute_ = takeRoute();
    if (!hasRoute_) return;
    transform().setPosition(pointPosition(spawnIndex));
    agent = getComponent<NavMeshAgent>();
    if (agent) agent->setEnabled(true);
    nextWayPointIndex = spawnIndex + 1;
    if (agent) agent->setDestination(pointPosition(nextWayPointIndex));
}

bool NavMeshTrafficAI::takeRoute() {
    const int length = static_cast<int>(waypoints.size());
    const int children = wpp ? wpp->transform().childCount() : 0;
    const std::string car = "NavMeshTrafficAI on " + gameObject().path() + ": ";
    if (children > length) {
        Debug::log(car + "the route holds " + std::to_string(length) + " points but " + wpp->path() + " has " +
                   std::to_string(children) + " children; the car stays still");
        return false;
    }
    for (int i = 0; i < children; ++i) waypoints[static_cast<std::size_t>(i)] = &wpp->transform().child(i)->gameObject();
    if (spawnIndex < 0 || spawnIndex > length - 2) {
        Debug::log(car + "spawnIndex " + std::to_string(spawnIndex) + " leaves no next route point on a route of " +
                   std::to_string(length) + "; the car stays still");
        return false;
    }
    for (int i = 0; i < length; ++i)
        if (!waypoints[static_cast<std::size_t>(i)]) {
            Debug::log(car + "route point " + std::to_string(i) + " is empty; the car stays still");
            return false;
        }
    return true;
}

Vector3 NavMeshTrafficAI::pointPosition(int index) const {
    // A point gone since the start (or an index set from outside) reads as where the car stands,
    // so the car passes on to the next point instead of reading a missing one.
    if (index < 0 || index >= static_cast<int>(waypoints.size()) || !waypoints[static_cast<std::size_t>(index)])
        return transform().position();
    return waypoints[static_cast<std::size_t>(index)]->transform().position();
}

void NavMeshTrafficAI::update() {
    if (!hasRoute_) return;
    const int length = static_cast<int>(waypoints.size());
    if (nextWayPointIndex >= 0 && nextWayPointIndex < length) {
        if (math::distance(pointPosition(nextWayPointIndex), transform().position()) > kReachDistance) return;
        ++nextWayPointIndex;
        if (nextWayPointIndex < length && agent) agent->setDestination(pointPosition(nextWayPointIndex));
        return;
    }
    // Past the last point the route closes on the first, one frame after the last was reached.
    nextWayPointIndex = 0;
    if (agent) agent->setDestination(pointPosition(0));
}

void NavMeshTrafficAI::onTriggerStay(Collider& other) {
    if (!hasRoute_ || compareTag("enemycar")) return;
    const GameObject& visitor = other.gameObject();
    if (isCharacter(visitor)) {
        halt();
        isStopedByCharacter = true;
    }
    if (visitor.compareTag("Traffic") && isStopedByCharacter) halt();
}

void NavMeshTrafficAI::onTriggerExit(Collider& other) {
    if (!hasRoute_ || compareTag("enemycar")) return;
    const GameObject& visitor = other.gameObject();
    if (!isCharacter(visitor) && !visitor.compareTag("Traffic")) return;
    if (agent) {
        agent->setEnabled(true);
        const int length = static_cast<int>(waypoints.size());
        const int index = nextWayPointIndex >= 0 && nextWayPointIndex < length ? nextWayPointIndex : 0;
        agent->setDestination(pointPosition(index));
    }
    isStopedByCharacter = false;
    setWheelsEnabled(true);
}

void NavMeshTrafficAI::halt() {
    if (agent) agent->setEnabled(false);
    setWheelsEnabled(false);
}

void NavMeshTrafficAI::setWheelsEnabled(bool on) {
    // Looked up at each halt and resume: wheels may come and go with the car's active parts.
    for (RovaWheelRotation* wheel : gameObject().getComponentsInChildren<RovaWheelRotation>()) wheel->setEnabled(on);
}

ENGINE_TYPE(NavMeshTrafficAI, engine::Behaviour) {
    t.staticField("isStopedByCharacter", &NavMeshTrafficAI::isStopedByCharacter);
    t.field("waypoints", &NavMeshTrafficAI::waypoints).field("wpp", &NavMeshTrafficAI::wpp);
    t.field("spawnIndex", &NavMeshTrafficAI::spawnIndex).field("nextWayPointIndex", &NavMeshTrafficAI::nextWayPointIndex);
    t.field("agent", &NavMeshTrafficAI::agent);
    t.property("hasRoute", &NavMeshTrafficAI::hasRoute);
}
