/*
 * Tests how the levels manager sets the scene up for a level and switches the player controls. The
 * fixture takes the level number, loadLevel applies it, and the checks read the enemy limit, level
 * roots, player position and building parts. A new fixture is built for each level, so objects
 * switched by one level cannot affect the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixtures/gameplay_scene.h"

using namespace engine;
using namespace mission_test;

namespace {

// The state expected after loadLevel; the four flags say whether each object is active.
struct Row {
    int level;
    int limit;
    bool limitShow, bankBuilding, uperHall, lowerHall;
};

TEST(LevelsManagerLoadLevel, AppliesEachLevelsRow) {
    const Row table[] = {
        {1, 1, false, false, true, true},  {2, 3, true, true, false, false}, {3, 4, true, true, false, false},
        {4, 4, true, true, false, true},   {5, 5, true, true, true, true},   {6, 4, true, true, true, true},
        {7, 6, true, false, true, true},   {8, 6, true, false, true, true},  {9, 6, true, false, true, true},
        {10, 11, true, false, true, true},
    };
    for (const Row& r : table) {
        SCOPED_TRACE("level " + std::to_string(r.level));
        GameplayScene g(r.level);
        g.levels->loadLevel();
        EXPECT_EQ(g.levels->enemyLimit, r.limit);
        EXPECT_EQ(g.levels->limitText->text, std::to_string(r.limit) + "/");
        // Roots are indexed from zero, so level 4 must leave levels[3] on and the other nine off.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(on(g.levels->levels[i]), i == r.level - 1) << "root " << i;
        EXPECT_EQ(g.playerPosition(), GameplayScene::spawnPosition(r.level - 1));
        EXPECT_EQ(on(g.levels->limitShow), r.limitShow);
        EXPECT_EQ(on(g.levels->bankBuilding), r.bankBuilding);
        EXPECT_EQ(on(g.levels->uperHall), r.uperHall);
        EXPECT_EQ(on(g.levels->lowerHall), r.lowerHall);
    }
}

// Levels 0 and 11 sit just past either end of the range. The limit, its text, the roots, the
// player position and the four scene objects must all keep the values the fixture gave them.
TEST(LevelsManagerLoadLevel, LevelOutsideOneToTenChangesNothing) {
    for (int level : {0, 11}) {
        GameplayScene g(level);
        g.levels->loadLevel();
        EXPECT_EQ(g.levels->enemyLimit, 0);
        EXPECT_EQ(g.levels->limitText->text, "scene");
        for (auto& root : g.levels->levels) EXPECT_FALSE(on(root));
        EXPECT_EQ(g.playerPosition(), Vector3(0, 0, 0));
        EXPECT_TRUE(on(g.levels->limitShow) && on(g.levels->bankBuilding) && on(g.levels->uperHall) &&
                    on(g.levels->lowerHall));
    }
}

TEST(LevelsManager, ControlsSwitchAsOneGroup) {
    GameplayScene g(1);
    // Starts the group in a mixed state, so the calls must set each control to the given value;
    // flipping them would leave one out of step.
    g.levels->playerControls[1]->setActive(false);
    g.call(*g.levels, "isControlsActive", {Value::ofBool(false)});
    for (auto& control : g.levels->playerControls) EXPECT_FALSE(on(control));
    g.call(*g.levels, "isControlsActive", {Value::ofBool(true)});
    for (auto& control : g.levels->playerControls) EXPECT_TRUE(on(control));
}

}  // namespace
