/*
 * Loads the gameplay scene once for each level from 1 to 10 in a single engine, presses the
 * objective panel's skip button, and then inspects the CivilionAI components found under that
 * level's root. The level is chosen through the "levelno" preference, so it has to be stored
 * before the scene loads. Log lines gathered by the trace callback are searched and then cleared
 * at the end of each pass, so a navigation warning counts against the level that produced it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "npc/civilion_ai.h"
#include "platform/engine.h"
#include "platform/shooter_kit.h"

using namespace engine;

namespace {

// Every level of the real gameplay scene: once the objective closes, each of its characters is
// on the navigation mesh and runs exactly one behaviour routine, and no off-mesh warning shows.
TEST(GameplayNpcs, EveryLevelsCharactersSpawnOnTheMesh) {
    const std::filesystem::path cache = std::filesystem::temp_directory_path() / "gatebreak_npc_test_navmesh";
    NavMesh::setCacheFolder(cache);
    NavMesh::setCacheEnabled(true);
    // Declared before the engine because the log callback holds a reference to it. Locals are
    // destroyed in reverse order, so the vector still exists for anything logged while the engine
    // shuts down.
    std::vector<std::string> logs;
    EngineConfig config;
    config.dataRoot = GB_SOURCE_DIR;
    config.trace.log = [&](std::string_view line) { logs.emplace_back(line); };
    Engine engine(config);
    for (int level = 1; level <= 10; ++level) {
        Prefs::deleteAll();
        Prefs::setInt("levelno", level);
        std::string error;
        ASSERT_TRUE(engine.loadSceneNow(1, error)) << error;
        engine.frame(1.0 / 60);
        GameObject* skip = engine.scene().findByPath("/Canvas/objectivPanel/skip");
        ASSERT_NE(skip, nullptr);
        skip->getComponent<Button>()->click();
        engine.frame(1.0 / 60);

        GameObject* root = engine.scene().findByPath("/Levels/level" + std::to_string(level));
        ASSERT_NE(root, nullptr);
        const std::vector<CivilionAI*> brains = root->getComponentsInChildren<CivilionAI>();
        EXPECT_FALSE(brains.empty()) << level;
        for (CivilionAI* b : brains) {
            const std::string who = b->gameObject().path();
            ASSERT_TRUE(b->agent) << who;
            EXPECT_TRUE(b->agent->isOnNavMesh()) << who;
            EXPECT_EQ(b->behaviourRoutines(), 1) << who;
            EXPECT_FALSE(b->getComponent<kit::NpcAi>()->ownBrain) << who;
            EXPECT_TRUE(b->playerTransform) << who;
            // Faction 1 is exempt: a character of any other faction must already have the player
            // as its target at this point.
            if (b->factionNum != 1) {
                EXPECT_EQ(b->target, b->playerTransform) << who;
            }
        }
        for (const std::string& line : logs) EXPECT_EQ(line.find("can't find Navmesh"), std::string::npos) << level;
        logs.clear();
    }
    NavMesh::setCacheFolder({});
    std::filesystem::remove_all(cache);
}

}  // namespace
