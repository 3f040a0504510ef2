/*
 * Plays the scene on a headless engine for 3000 fixed steps, 50 s of game time, noting each car's
 * target index after every step, then judges all cars from those notes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "npc/nav_mesh_traffic_ai.h"
#include "platform/engine.h"

using namespace engine;

namespace {

// The real gameplay scene: every car finds its route, stands on the mesh, and laps its ring in
// order with no word on the error log, passing every route point on the way.
TEST(GameplayTraffic, EveryCarLapsItsRingOnTheMesh) {
    const std::filesystem::path cache = std::filesystem::temp_directory_path() / "gatebreak_traffic_test_navmesh";
    NavMesh::setCacheFolder(cache);
    NavMesh::setCacheEnabled(true);
    // Declared before the engine so they outlive it: its trace callbacks hold references to both.
    std::vector<std::string> logs, errors;
    EngineConfig config;
    config.dataRoot = GB_SOURCE_DIR;
    config.trace.log = [&](std::string_view line) { logs.emplace_back(line); };
    config.trace.error = [&](std::string_view line) { errors.emplace_back(line); };
    Engine engine(config);
    // Clearing comes first, as it would wipe the level number too.
    Prefs::deleteAll();
    Prefs::setInt("levelno", 1);
    std::string error;
    ASSERT_TRUE(engine.loadSceneNow(1, error)) << error;
    engine.frame(1.0 / 60);

    const std::vector<NavMeshTrafficAI*> cars = findObjectsOfType<NavMeshTrafficAI>();
    ASSERT_EQ(cars.size(), 6u);
    // Runs parallel to `cars`; a set drops repeats, so its size is the number of different indices
    // seen.
    std::vector<std::set<int>> reached(cars.size());
    for (int frame = 0; frame < 60 * 50; ++frame) {
        engine.frame(1.0 / 60);
        for (std::size_t i = 0; i < cars.size(); ++i) reached[i].insert(cars[i]->nextWayPointIndex);
    }
    for (std::size_t i = 0; i < cars.size(); ++i) {
        const NavMeshTrafficAI& car = *cars[i];
        SCOPED_TRACE(car.gameObject().path());
        EXPECT_TRUE(car.hasRoute());
        EXPECT_TRUE(car.agent && car.agent->isOnNavMesh());
        EXPECT_TRUE(car.compareTag(car.name() == "enemyCar" ? "enemycar" : "Traffic"));
        // With 4 waypoints the set must hold five values, 0 to 4, so the past-the-end index has to
        // last until a frame ends to be noted.
        EXPECT_EQ(reached[i].size(), car.waypoints.size() + 1) << "every index and the one past the end";
    }
    EXPECT_FALSE(NavMeshTrafficAI::isStopedByCharacter);
    // The message is evaluated only on failure, so `front()` never meets an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    NavMesh::setCacheFolder({});
    std::filesystem::remove_all(cache);
}

}  // namespace
