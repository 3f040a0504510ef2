#pragma once
// A small world for the NPC brain: flat ground baked into a navigation mesh, the kit's player
// prefab standing at the origin facing +z, the "NPC Manager" registry, and NPCs built the way the
// character prefabs are, with their fields set before their first enable.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "npc/civilion_ai.h"
#include "platform/engine.h"
#include "platform/shooter_kit.h"

namespace npc_test {

using namespace engine;

struct NpcWorld {
    std::vector<std::string> logs, sounds;
    Engine engine{config()};
    GameObject* player = nullptr;
    kit::Walker* walker = nullptr;
    kit::PlayerController* controller = nullptr;
    kit::NpcRegistry* registry = nullptr;

    /// `groundSize` metres square, top at y = 0.
    explicit NpcWorld(float groundSize = 80) {
        NavMesh::setCacheEnabled(false);
        GameObject* ground = box("ground", {0, -0.5f, 0}, {groundSize, 1, groundSize});
        ground->addComponent<NavMeshSource>()->size = {groundSize, 1, groundSize};
        NavMeshBakeSettings settings;
        settings.cellSize = 0.5f;
        settings.agentRadius = 0.4f;
        EXPECT_TRUE(NavMesh::bake(settings));
        registry = GameObject::create(kit::NpcRegistry::kObjectName)->addComponent<kit::NpcRegistry>();
        player = instantiate("player", {0, 0.9f, 0}, Quaternion{1, 0, 0, 0});
        walker = player->getComponent<kit::Walker>();
        controller = player->getComponent<kit::PlayerController>();
        frames(1);
    }

    NpcWorld(const NpcWorld&) = delete;
    NpcWorld& operator=(const NpcWorld&) = delete;

    EngineConfig config() {
        EngineConfig c;
        c.dataRoot = GB_SOURCE_DIR;
        c.seed = 11;
        c.trace.log = [this](std::string_view line) { logs.emplace_back(line); };
        c.trace.sound = [this](std::string_view clip) { sounds.emplace_back(clip); };
        return c;
    }

    GameObject* box(const std::string& name, Vector3 at, Vector3 size, int layer = 0) {
        GameObject* go = GameObject::create(name);
        go->setLayer(layer);
        go->transform().setPosition(at);
        go->addComponent<BoxCollider>()->size = size;
        return go;
    }

    /// A character at `at` (its pivot 1 m above the ground) facing `yaw` degrees; `setup` sets
    /// the brain's fields before its first enable.
    CivilionAI* npc(Vector3 at, const std::function<void(CivilionAI&)>& setup = {}, float yaw = 0,
                    const std::string& name = "npc") {
        GameObject* go = GameObject::create(name);
        go->setActive(false);
        go->setLayer(kit::kCharacterLayer);
        go->transform().setPosition(at);
        go->transform().setEulerAngles({0, yaw, 0});
        auto* body = go->addComponent<CapsuleCollider>();
        body->radius = 0.35f;
        body->height = 1.8f;
        auto* legs = go->addComponent<NavMeshAgent>();
        legs->radius = 0.4f;
        legs->height = 1.8f;
        legs->baseOffset = 1;
        go->addComponent<Animator>();
        go->addComponent<kit::NpcAi>()->ownBrain = false;
        go->addComponent<kit::NpcAttack>();
        go->addComponent<kit::CharacterHealth>();
        auto* brain = go->addComponent<CivilionAI>();
        if (setup) setup(*brain);
        go->setActive(true);
        return brain;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }

    long count(const std::string& line) const { return std::count(logs.begin(), logs.end(), line); }
};

inline int animState(const CivilionAI& brain) {
    return brain.AnimatorComponent ? brain.AnimatorComponent->getInteger("AnimState") : -1;
}

}  // namespace npc_test
