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

/// Gives the fixture's player a main camera with the kit's camera control and a five-weapon
/// inventory below it, woken as the player prefab is, so the level's starting weapons apply.
kit::WeaponInventory* arm(GameplayScene& g, float damage) {
    Scene& scene = Engine::current().scene();
    GameObject* player = g.manager->character.get();
    GameObject* camera = scene.createObject("MainCamera", &player->transform());
    camera->transform().setLocalPosition({0, 0.8f, 0});
    auto* control = camera->addComponent<kit::CameraControl>();
    control->playerObject = player;
    GameObject* holder = scene.createObject("Weapons", &camera->transform());
    control->weaponObject = holder;
    auto* inventory = holder->addComponent<kit::WeaponInventory>();
    for (int i = 0; i < 5; ++i) {
        GameObject* w = scene.createObject("weapon" + std::to_string(i), &holder->transform());
        w->setActive(false);
        auto* weapon = w->addComponent<kit::Weapon>();
        weapon->damage = damage;
        weapon->fireRate = 0.1f;
        inventory->weaponOrder.push_back(w);
    }
    Engine::current().awaken(*camera);
    return inventory;
}

struct Character {
    kit::CharacterHealth* health;
    minimap::MapItem* item;
    waypoints::WaypointMover* mover;
};

/// A character as the NPC prefabs make it, standing `ahead` metres in front of the player's
/// camera, with the capsule that shots meet.
Character character(GameplayScene& g, bool civilian, bool companion, float hitPoints, float ahead) {
    GameObject* go = object(civilian ? "civilian" : companion ? "companion" : "enemy");
    go->transform().setPosition(g.playerPosition() + Vector3{0, 0.8f, ahead});
    go->addComponent<CapsuleCollider>();
    auto* ai = go->addComponent<kit::NpcAi>();
    ai->isCivilian = civilian;
    ai->followOnUse = companion;
    GameObject* post = object("post");  // its one waypoint is where it stands
    post->transform().setPosition(go->transform().position());
    auto* mover = go->addComponent<waypoints::WaypointMover>();
    mover->waypoints = {post};
    auto* health = go->addComponent<kit::CharacterHealth>();
    health->hitPoints = hitPoints;
    return {health, go->addComponent<minimap::MapItem>(), mover};
}

/// The player taps Fire once per fire interval until the character is dead; the taps it took.
int shootDead(GameplayScene& g, const Character& target) {
    auto& input = kit::PlayerInput::current();
    int taps = 0;
    while (!target.health->dead && taps < 30) {
        input.setHeld(kit::InputSource::Script, kit::Action::Fire, true);
        g.frames(1);
        input.setHeld(kit::InputSource::Script, kit::Action::Fire, false);
        g.frames(8);
        ++taps;
    }
    return taps;
}

TEST(Shooting, KillsTakeTheirHitsAndOnlyEnemiesCount) {
    struct Case {
        bool civilian, companion;
        float hitPoints, damage;
        int shots;
        bool counted;
    };
    const Case cases[] = {
        {false, false, 100, 25, 4, true},
        {false, false, 100, 30, 4, true},
        {false, false, 100, 150, 1, true},
        {false, false, 100, 100, 1, true},  // exactly 0 left is dead
        {true, false, 60, 18, 4, false},
        {false, true, 150, 25, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.damage) + " against " + std::to_string(c.hitPoints));
        GameplayScene g(5);
        g.startPlaying();
        arm(g, c.damage);
        Character target = character(g, c.civilian, c.companion, c.hitPoints, 12);
        g.frames(1);
        EXPECT_EQ(shootDead(g, target), c.shots);
        g.frames(2);
        EXPECT_EQ(g.levels->enemyDeathCounter, c.counted ? 1 : 0);
        EXPECT_EQ(g.manager->deadEnemy->text, c.counted ? "1" : "0");
        EXPECT_EQ(target.item->hidden, c.counted);
        EXPECT_EQ(target.mover->stopped, c.civilian);
    }
}

TEST(Shooting, ShootingTheLastEnemyOfTheLimitCompletesTheLevel) {
    GameplayScene g(1);
    g.startPlaying();
    arm(g, 25);
    Character enemy = character(g, false, false, 50, 20);
    g.frames(1);
    EXPECT_EQ(shootDead(g, enemy), 2);
    ASSERT_TRUE(g.runUntil([&] { return on(g.ui->successPanel); }, 10));
    EXPECT_EQ(g.levels->enemyDeathCounter, 1);
    EXPECT_EQ(g.trace.count("complete"), 1);
    EXPECT_EQ(Prefs::getInt("levelno"), 2);
}

}  // namespace
