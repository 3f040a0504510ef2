// The ten levels of the real gameplay scene, each as its briefing promises: enough enemies for
// the kill limit, every character on the navigation mesh with one behaviour routine, every enemy
// reachable on foot from the spawn point and in sight from somewhere on the way there (within
// its own sight range, so it can see back), and a city that moves: civilians walk their paths
// and the cars drive.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mission/levels_manager.h"
#include "npc/civilion_ai.h"
#include "npc/nav_mesh_traffic_ai.h"
#include "platform/engine.h"
#include "platform/shooter_kit.h"

using namespace engine;

namespace {

constexpr int kSightMask = 1059841;  // the layers that block an NPC's sight

class WorldLevels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        NavMesh::setCacheFolder(cacheFolder());
        NavMesh::setCacheEnabled(true);
    }
    static void TearDownTestSuite() {
        NavMesh::setCacheFolder({});
        std::filesystem::remove_all(cacheFolder());
    }
    static std::filesystem::path cacheFolder() {
        return std::filesystem::temp_directory_path() / "gatebreak_world_test_navmesh";
    }

    WorldLevels() {
        EngineConfig config;
        config.dataRoot = GB_SOURCE_DIR;
        config.trace.log = [this](std::string_view line) { logs.emplace_back(line); };
        config.trace.error = [this](std::string_view line) { errors.emplace_back(line); };
        engine = std::make_unique<Engine>(config);
    }

    /// The level after its objective closed, one frame in.
    GameObject& start(int level) {
        Prefs::deleteAll();
        Prefs::setInt("levelno", level);
        std::string error;
        EXPECT_TRUE(engine->loadSceneNow(1, error)) << error;
        frames(1);
        engine->scene().findByPath("/Canvas/objectivPanel/skip")->getComponent<Button>()->click();
        frames(1);
        return *engine->scene().findByPath("/Levels/level" + std::to_string(level));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0 / 60);
    }

    std::unique_ptr<Engine> engine;
    std::vector<std::string> logs, errors;
};

Vector3 onMesh(Vector3 p) {
    Vector3 out{0, 0, 0};
    EXPECT_TRUE(NavMesh::samplePosition(p, 3, out)) << p.x << " " << p.y << " " << p.z;
    return out;
}

/// Whether nothing on the sight layers, other than the NPC itself, lies between `eye` and the
/// NPC's eye point.
bool seesNpc(Vector3 eye, const CivilionAI& npc) {
    const Vector3 target = npc.transform().position() + Vector3{0, npc.eyeHeight, 0};
    const Vector3 path = target - eye;
    for (const RaycastHit& hit : Physics::raycastAll(eye, path, glm::length(path), kSightMask))
        if (hit.transform && !hit.transform->isChildOf(npc.transform())) return false;
    return true;
}

/// Whether the NPC can be walked to from `from`: a complete path to the mesh under it.
bool reachable(Vector3 from, const CivilionAI& npc, std::vector<Vector3>& corners) {
    return NavMesh::calculatePath(from, onMesh(npc.transform().position()), corners);
}

/// A point on the way from `from` to the NPC, at least 8 m from it and within its sight range,
/// from whose eye height the NPC is in plain view; false when there is none.
bool inViewOnTheWay(Vector3 from, const CivilionAI& npc) {
    std::vector<Vector3> corners;
    if (!reachable(from, npc, corners)) return false;
    const Vector3 at = npc.transform().position();
    for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
        const Vector3 a = corners[i], b = corners[i + 1];
        const int steps = std::max(1, static_cast<int>(glm::length(b - a) / 1.0f));
        for (int k = 0; k <= steps; ++k) {
            const Vector3 p = a + (b - a) * (static_cast<float>(k) / steps);
            const float d = glm::length(p - at);
            if (d < 8 || d > npc.attackRange) continue;
            if (seesNpc(p + Vector3{0, 1.6f, 0}, npc)) return true;
        }
    }
    return false;
}

TEST_F(WorldLevels, EachLevelHoldsWhatItsBriefingPromises) {
    const bool cityLevel[] = {false, true, true, true, true, true, false, false, true, false, false};
    for (int level = 1; level <= 10; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        GameObject& root = start(level);
        const int limit = LevelsManager::_instance->enemyLimit;
        const Vector3 spawn = onMesh(LevelsManager::_instance->characterSpawnPoint[level - 1]->transform().position());

        int enemies = 0;
        std::vector<CivilionAI*> walkers;
        for (CivilionAI* npc : root.getComponentsInChildren<CivilionAI>(true)) {
            const std::string who = npc->gameObject().path();
            if (npc->compareTag("Enemy")) ++enemies;
            if (!npc->gameObject().activeInHierarchy()) continue;  // level 1's witness, until its cut scene
            ASSERT_TRUE(npc->agent) << who;
            EXPECT_TRUE(npc->agent->isOnNavMesh()) << who;
            EXPECT_EQ(npc->behaviourRoutines(), 1) << who;
            if (npc->compareTag("Enemy")) {
                EXPECT_EQ(npc->target, npc->playerTransform) << who;
                std::vector<Vector3> corners;
                EXPECT_TRUE(reachable(spawn, *npc, corners)) << who << " cannot be reached from the spawn point";
                EXPECT_TRUE(inViewOnTheWay(spawn, *npc)) << who << " is never in sight on the way there";
            }
            if (npc->waypointGroup) walkers.push_back(npc);
        }
        EXPECT_GE(enemies, limit);
        if (level == 1) {
            EXPECT_EQ(enemies, 1) << "the witness is level 1's only enemy";
        }

        std::map<Component*, Vector3> before;
        for (CivilionAI* npc : walkers) before[npc] = npc->transform().position();
        const std::vector<NavMeshTrafficAI*> cars = findObjectsOfType<NavMeshTrafficAI>();
        for (NavMeshTrafficAI* car : cars) before[car] = car->transform().position();
        frames(60 * 6);
        int civilians = 0;
        for (CivilionAI* npc : walkers) {
            if (npc->compareTag("Enemy")) continue;
            ++civilians;
            EXPECT_GT(glm::length(npc->transform().position() - before[npc]), 2.0f) << npc->gameObject().path() << " stands";
        }
        if (cityLevel[level]) {
            EXPECT_GE(civilians, 2) << "civilians walk the streets";
        }
        ASSERT_EQ(cars.size(), 6u);
        for (NavMeshTrafficAI* car : cars)
            EXPECT_GT(glm::length(car->transform().position() - before[car]), 10.0f) << car->gameObject().path() << " stands";
        for (const std::string& line : logs) EXPECT_EQ(line.find("can't find Navmesh"), std::string::npos) << line;
        EXPECT_TRUE(errors.empty()) << errors.front();
        logs.clear();
        errors.clear();
    }
}

// Level 1's witness comes with the cut scene at the meeting place: on the mesh, with its one
// routine, reachable and in view from where the player is put afterwards.
TEST_F(WorldLevels, LevelOnesWitnessComesWithTheCutScene) {
    start(1);
    GameObject* meeting = engine->scene().findByPath("/Levels/level1/meetingPlace");
    GameObject* player = engine->scene().findByPath("/Player");
    player->transform().setPosition(meeting->transform().position());
    for (int i = 0; i < 60 * 10 && !engine->scene().findByPath("/Canvas/tutorialPanal")->activeSelf(); ++i) frames(1);
    ASSERT_TRUE(engine->scene().findByPath("/Canvas/tutorialPanal")->activeSelf());
    engine->scene().findByPath("/Canvas/tutorialPanal/ok")->getComponent<Button>()->click();
    frames(2);
    auto* witness = engine->scene().findByPath("/Levels/level1/jasoos")->getComponent<CivilionAI>();
    ASSERT_TRUE(witness->gameObject().activeInHierarchy());
    EXPECT_TRUE(witness->agent->isOnNavMesh());
    EXPECT_EQ(witness->behaviourRoutines(), 1);
    const Vector3 after = onMesh(LevelsManager::_instance->characterSpawnPoint[10]->transform().position());
    EXPECT_TRUE(inViewOnTheWay(after, *witness));
}

}  // namespace
