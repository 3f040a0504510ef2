#pragma once
// A small world for the traffic cars and the scripted reactions: flat ground baked into a
// navigation mesh, cars made from the game's car prefabs on routes of points built here, and
// characters as bare tagged capsules.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "npc/nav_mesh_traffic_ai.h"
#include "npc/rova_wheel_rotation.h"
#include "platform/engine.h"

namespace traffic_test {

using namespace engine;

struct TrafficWorld {
    std::vector<std::string> logs, errors;
    Engine engine{config()};

    /// `groundSize` metres square, top at y = 0; no navigation mesh when `bake` is off.
    explicit TrafficWorld(float groundSize = 120, bool bake = true) {
        NavMesh::setCacheEnabled(false);
        GameObject* ground = GameObject::create("ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<BoxCollider>()->size = {groundSize, 1, groundSize};
        ground->addComponent<NavMeshSource>()->size = {groundSize, 1, groundSize};
        if (!bake) return;
        NavMeshBakeSettings settings;
        settings.cellSize = 0.5f;
        settings.agentRadius = 0.4f;
        EXPECT_TRUE(NavMesh::bake(settings));
    }

    TrafficWorld(const TrafficWorld&) = delete;
    TrafficWorld& operator=(const TrafficWorld&) = delete;

    EngineConfig config() {
        EngineConfig c;
        c.dataRoot = GB_SOURCE_DIR;
        c.seed = 7;
        c.trace.log = [this](std::string_view line) { logs.emplace_back(line); };
        c.trace.error = [this](std::string_view line) { errors.emplace_back(line); };
        return c;
    }

    /// A parent whose children, in order, are route points at `points`.
    GameObject* route(const std::string& name, const std::vector<Vector3>& points) {
        GameObject* parent = GameObject::create(name);
        for (std::size_t i = 0; i < points.size(); ++i) {
            GameObject* p = GameObject::create(name + "_" + std::to_string(i), &parent->transform());
            p->transform().setPosition(points[i]);
        }
        return parent;
    }

    /// A car from `prefab` on `wpp`'s route, with a list as long as the route unless `length` says.
    NavMeshTrafficAI* car(GameObject* wpp, int spawnIndex, const std::string& prefab = "traffic_car",
                          int length = -1) {
        GameObject* go = instantiate(prefab, {0, 0, 0}, Quaternion{1, 0, 0, 0});
        EXPECT_NE(go, nullptr) << "prefab " << prefab;
        auto* ai = go->getComponent<NavMeshTrafficAI>();
        ai->wpp = wpp;
        ai->waypoints.resize(static_cast<std::size_t>(length >= 0 ? length : wpp->transform().childCount()));
        ai->spawnIndex = spawnIndex;
        return ai;
    }

    /// A bare character: a tagged capsule, standing on the ground at `at`.
    GameObject* character(const std::string& tag, Vector3 at, const std::string& name = "visitor") {
        GameObject* go = GameObject::create(name);
        go->setTag(tag);
        go->transform().setPosition(at + Vector3(0, 0.9f, 0));
        auto* body = go->addComponent<CapsuleCollider>();
        body->radius = 0.4f;
        body->height = 1.8f;
        return go;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }

    long count(const std::string& line) const { return std::count(logs.begin(), logs.end(), line); }
};

/// Driving: the agent and every wheel enabled; halted: all of them off.
inline bool driving(const NavMeshTrafficAI& car) {
    if (!car.agent || !car.agent->enabled()) return false;
    for (auto* wheel : car.gameObject().getComponentsInChildren<RovaWheelRotation>())
        if (!wheel->enabled()) return false;
    return true;
}

inline bool halted(const NavMeshTrafficAI& car) {
    if (!car.agent || car.agent->enabled()) return false;
    for (auto* wheel : car.gameObject().getComponentsInChildren<RovaWheelRotation>())
        if (wheel->enabled()) return false;
    return true;
}

/// The body collider of a car (what other cars meet).
inline Collider& bodyOf(const NavMeshTrafficAI& car) {
    return *car.transform().find("body")->gameObject().getComponent<Collider>();
}

}  // namespace traffic_test
