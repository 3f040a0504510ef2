#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/gameplay_scene.h"
#include "platform/minimap.h"
#include "platform/shooter_kit.h"
#include "platform/waypoint_mover.h"

using namespace engine;
using namespace mission_test;

namespace {

/// Five weapons, none owned, woken as a scene would wake them; reads back "first owned-set".
std::string startingWeapons(int level, int gun) {
    GameplayScene g(level);
    Prefs::setInt("Gun", gun);
    Scene& scene = Engine::current().scene();
    GameObject* holder = scene.createObject("Weapons");
    auto* inventory = holder->addComponent<kit::WeaponInventory>();
    // A preset that shows whether waking changed the value: levels 0 and 11 expect "3 " even
    // though Gun is 2, so there the field was left alone.
    inventory->firstWeapon = 3;
    for (int i = 0; i < 5; ++i) {
        GameObject* w = scene.createObject("weapon" + std::to_string(i), &holder->transform());
        w->addComponent<kit::Weapon>();
        inventory->weaponOrder.push_back(w);
    }
    // The inventory must hold its five weapons before this call, since waking it is what hands out
    // the level's weapons.
    Engine::current().awaken(*holder);
    std::string owned;
    // Appends the index of each owned weapon, so owning the first and the last reads "04" and
    // owning none leaves nothing after the space.
    for (int i = 0; i < 5; ++i) owned += inventory->owned(i) ? std::to_string(i) : "";
    return std::to_string(inventory->firstWeapon) + " " + owned;
}

// Level 1 starts with the stored gun and owns just that one. Level 2 gives 4 and owns 0 and 4
// whatever Gun says. From level 3 to 10 the first weapon follows Gun, but the owned set depends on
// the level, so level 3 with Gun 2 starts on a weapon it does not own.
TEST(StartingWeapons, FollowTheLevelAndTheStoredChoice) {
    struct Case {
        int level, gun;
        std::string expected;
    };
    const Case cases[] = {
        {1, 0, "0 0"},    {1, 3, "3 3"},    {2, 0, "4 04"},   {2, 3, "4 04"},   {3, 2, "2 01"},
        {4, 0, "0 01"},   {5, 1, "1 012"},  {6, 2, "2 012"},  {7, 3, "3 0123"}, {10, 0, "0 0123"},
        {0, 2, "3 "},     {11, 2, "3 "},    {1, 9, "9 "},  // a stored choice past the list owns nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(startingWeapons(c.level, c.gun), c.expected) << "level " << c.level << " Gun " << c.gun;
}

struct Npc {
    GameObject* object;
    kit::CharacterHealth* health;
    minimap::MapItem* item;
    waypoints::WaypointMover* mover;
};

// Setting neither flag makes an enemy, the one kind whose death counts.
Npc npc(const std::string& name, bool civilian, bool companion) {
    GameObject* go = object(name);
    auto* ai = go->addComponent<kit::NpcAi>();
    ai->isCivilian = civilian;
    ai->followOnUse = companion;
    auto* mover = go->addComponent<waypoints::WaypointMover>();
    mover->waypoints = {object(name + " waypoint")};
    return {go, go->addComponent<kit::CharacterHealth>(), go->addComponent<minimap::MapItem>(), mover};
}

TEST(DeadBodies, OnlyEnemiesCountAndHideTheirMapItem) {
    GameplayScene g(5);
    g.startPlaying();
    Npc enemy = npc("enemy", false, false);
    Npc civilian = npc("civilian", true, false);
    Npc companion = npc("companion", false, true);
    GameObject* stranger = object("stranger");  // a character without the kit's brain data
    auto* strangerHealth = stranger->addComponent<kit::CharacterHealth>();
    g.frames(1);
    for (auto* n : {&enemy, &civilian, &companion}) n->health->ApplyDamage(500);
    // Four characters die in all, so a counter of 1 shows that the civilian, the companion and the
    // stranger were each left out.
    strangerHealth->ApplyDamage(500);
    g.frames(2);

    EXPECT_EQ(g.levels->enemyDeathCounter, 1);
    EXPECT_EQ(g.manager->deadEnemy->text, "1");
    EXPECT_TRUE(enemy.item->hidden);
    EXPECT_FALSE(enemy.mover->stopped);
    EXPECT_FALSE(civilian.item->hidden);
    EXPECT_TRUE(civilian.mover->stopped);
    EXPECT_FALSE(companion.item->hidden);
    EXPECT_FALSE(companion.mover->stopped);
}

TEST(DeadBodies, TheLastEnemyOfTheLimitCompletesTheLevelAfterTheWholeFreeze) {
    GameplayScene g(1);
    g.startPlaying();
    Npc enemy = npc("enemy", false, false);
    g.frames(1);
    enemy.health->ApplyDamage(500);
    // The body counts the kill as it starts, before the player's update in the same frame.
    ASSERT_TRUE(g.runUntil([&] { return g.levels->enemyDeathCounter == 1; }, 1));
    EXPECT_LT(Time::timeScale(), 0.00001f) << "the frame of the kill eases the freeze by that frame's own step";
    const double killedAt = Time::realtimeAsDouble();
    ASSERT_TRUE(g.runUntil([&] { return on(g.ui->successPanel); }, 10));
    // The 2.5 game seconds of the wait: about 0.33 of them while the freeze eases back over about
    // ln(10^6)/3 real seconds (a little more in whole frames), the rest at full speed.
    EXPECT_NEAR(Time::realtimeAsDouble() - killedAt, std::log(1e6) / 3 + 2.5 - 1.0 / 3, 0.2);
    EXPECT_EQ(g.trace.count("complete"), 1);
    EXPECT_EQ(Prefs::getInt("levelno"), 2);
}

TEST(PlayerDeath, FailsTheLevelAfterTheDelayAndLeavesGameTimeStopped) {
    GameplayScene g(3);
    g.startPlaying();
    g.frames(1);
    g.call(*g.player, "ApplyDamage", {Value::ofFloat(100)});
    // The panel must still be off after 47 frames and on after 50, which pins the delay to a
    // window of three frames.
    g.frames(47);
    EXPECT_FALSE(on(g.ui->failPanel));
    g.frames(3);
    EXPECT_TRUE(on(g.ui->failPanel));
    EXPECT_EQ(g.trace.count("fail"), 1);
    EXPECT_EQ(Time::timeScale(), 0);
    g.seconds(10);  // the 3-second end delay never elapses at time scale 0
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_EQ(Prefs::getInt("levelno"), 3);
}

}  // namespace
