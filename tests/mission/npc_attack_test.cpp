/*
 * Pits a kit gunman against the player to check that gunfire reaches the mission's fail flow and
 * that walls stop it. Both tests call fire on every poll and leave the pace to the gun's own
 * fireRate. They then compare the shot counters with the player's state and the fail panel.
 */
#include <gtest/gtest.h>

#include "fixtures/gameplay_scene.h"
#include "platform/shooter_kit.h"

using namespace engine;
using namespace mission_test;

namespace {

/// An enemy gunman 12 m in front of the player at its spawn point, firing as often as its gun
/// allows, as the NPC brain's shoot routine does.
kit::NpcAttack* gunman(const GameplayScene& g) {
    GameObject* enemy = object("gunman");
    enemy->setTag("Enemy");
    enemy->transform().setPosition(g.playerPosition() + Vector3(0, 0, 12));
    enemy->addComponent<kit::NpcAi>();
    auto* attack = enemy->addComponent<kit::NpcAttack>();
    attack->damage = 15;
    attack->fireRate = 0.4f;
    return attack;
}

TEST(NpcAttackOnThePlayer, RepeatedFireKillsThePlayerAndFailsTheLevel) {
    GameplayScene g(2);
    g.startPlaying();
    kit::NpcAttack* attack = gunman(g);
    g.frames(1);
    ASSERT_TRUE(g.runUntil(
        [&] {
            attack->fire();
            return g.player->dead;
        },
        30));
    // Six hits take 90 and leave 10, so the seventh is the first that can kill.
    EXPECT_GE(attack->shotsHit, 7);  // 100 hit points at 15 a hit
    EXPECT_GT(attack->shotsFired, attack->shotsHit) << "12 m off, not every shot hits";
    // Death does not show the panel at once; it follows after a short delay, which the next wait
    // covers.
    EXPECT_FALSE(on(g.ui->failPanel));
    ASSERT_TRUE(g.runUntil([&] { return on(g.ui->failPanel); }, 1));
    g.frames(2);
    EXPECT_EQ(g.trace.count("fail"), 1);
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_FALSE(g.manager->isStopTime);
}

TEST(NpcAttackOnThePlayer, AWallBetweenKeepsThePlayerAlive) {
    GameplayScene g(2);
    g.startPlaying();
    kit::NpcAttack* attack = gunman(g);
    GameObject* wall = object("wall");
    // The wall stands halfway along the 12 m line of fire.
    wall->transform().setPosition(g.playerPosition() + Vector3(0, 0.5f, 6));
    wall->addComponent<BoxCollider>()->size = {6, 4, 0.5f};
    g.frames(1);
    g.runUntil(
        [&] {
            attack->fire();
            // Never reports success, so the run lasts its full limit.
            return false;
        },
        10);
    // Proves the gun kept firing, so zero hits is the wall's doing and not a silent gun's.
    EXPECT_GE(attack->shotsFired, 20);
    EXPECT_EQ(attack->shotsHit, 0);
    EXPECT_EQ(g.player->hitPoints, 100);
    EXPECT_FALSE(on(g.ui->failPanel));
}

}  // namespace
