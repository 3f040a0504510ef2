// The project's character prefabs carry the game's brains, so they are tested with the game.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"
#include "platform/minimap.h"
#include "platform/shooter_kit.h"

using namespace engine;

namespace {

/// An engine over the project's own scenes and assets, with the game's rules switched off.
struct NpcWorld {
    // Members initialise in declaration order, so the rules are already off when the engine below
    // is built. Keep this one first.
    kit::GameRules* saved = kit::installGameRules(nullptr);
    Engine engine{config()};

    NpcWorld() {
        NavMesh::setCacheEnabled(false);
    }
    // Puts the previous rules back for tests that run later in the same process.
    ~NpcWorld() { kit::installGameRules(saved); }

    // Static because it runs inside a member initialiser, before the object is complete.
    static EngineConfig config() {
        EngineConfig c;
        c.dataRoot = GB_SOURCE_DIR;
        c.seed = 7;
        c.trace.log = [](std::string_view) {};
        return c;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
};

TEST(NpcPrefabs, BodiesOnTheCharacterLayerThatWeaponRaysHit) {
    NpcWorld w;
    struct Case {
        const char* prefab;
        const char* tag;
        minimap::MapItemKind kind;
    };
    const Case cases[] = {{"enemy", "Enemy", minimap::MapItemKind::Enemy},
                          {"civilian", "Untagged", minimap::MapItemKind::Civilian},
                          {"companion", "CompanionAI", minimap::MapItemKind::Companion}};
    // Spawns the characters 5 m apart, at x = 0, 5 and 10, so each ray down the z axis can meet
    // only its own target.
    float x = 0;
    for (const auto& c : cases) {
        GameObject* npc = instantiate(c.prefab, {x, 1, 10}, Quaternion{1, 0, 0, 0});
        ASSERT_NE(npc, nullptr) << c.prefab;
        EXPECT_EQ(npc->tag(), c.tag);
        EXPECT_EQ(npc->layer(), kit::kCharacterLayer);
        EXPECT_NE(npc->getComponent<kit::NpcAi>(), nullptr);
        EXPECT_NE(npc->getComponent<kit::CharacterHealth>(), nullptr);
        EXPECT_EQ(npc->getComponent<minimap::MapItem>()->kind, c.kind);
        w.frames(1);
        RaycastHit hit;
        ASSERT_TRUE(Physics::raycast({x, 1.5f, 0}, {0, 0, 1}, hit)) << c.prefab;
        EXPECT_EQ(hit.transform.get(), &npc->transform());
        // The pivot stands at z = 10 and the body's radius is 0.35, so the ray from z = 0 meets
        // its front at about 9.65.
        EXPECT_NEAR(hit.distance, 10 - 0.35f, 0.06f);
        // The same ray with a reach of 20 would still get to the body, so the miss is due to the
        // mask alone.
        EXPECT_FALSE(Physics::raycast({x, 1.5f, 0}, {0, 0, 1}, 20, kit::kNpcBlockingMask)) << "blocks no NPC's shots";
        x += 5;
    }
    // Looks up the enemy spawned in the loop, by object name and not by the lower-case prefab
    // name.
    GameObject* enemy = GameObject::find("Enemy");
    auto* attack = enemy->getComponent<kit::NpcAttack>();
    ASSERT_NE(attack, nullptr);
    ASSERT_TRUE(attack->fireSound);
    EXPECT_EQ(attack->fireSound->name(), "sounds/rifle.wav");
    EXPECT_NE(enemy->getComponent<AudioSource>(), nullptr);
}

}  // namespace
