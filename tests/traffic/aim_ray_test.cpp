/*
 * Drives the aim ray frame by frame and checks whom it messages, how far it reaches, which debug
 * line it leaves and when the crosshair turns to its enemy state. Each test builds an AimWorld,
 * places box targets on the look direction, runs frames and then reads the receiver counts, the
 * drawn shapes or the error list. The ray is cast from the camera along the weapon's look
 * direction, while the drawn line starts at the script's own object, so the two start points
 * differ on purpose.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "npc/aim_target.h"
#include "npc/crosshair.h"
#include "npc/raycaster.h"
#include "platform/shooter_kit.h"
#include "traffic_world.h"

using namespace engine;
using namespace traffic_test;

/// Counts the aim ray's messages to its object.
class RayCounter : public Behaviour {
public:
    int hits = 0;
    void HitByRay() { ++hits; }
};

// Registers the method under the name the ray sends, so the message finds it on this test type.
ENGINE_TYPE(RayCounter, engine::Behaviour) { t.op("HitByRay", &RayCounter::HitByRay); }

namespace {

/// The main camera 1.6 m up at the origin looking along +z, a weapon whose look direction the
/// test sets (on an inactive object, so nothing overwrites it), the aim ray on a separate object
/// and the crosshair state beside it.
struct AimWorld {
    // Declared first, so the world stands before the constructor body creates objects in it and is
    // destroyed after the other members.
    TrafficWorld world{40, false};
    GameObject* camera = nullptr;
    kit::Weapon* weapon = nullptr;
    Raycaster* ray = nullptr;
    Crosshair* crosshair = nullptr;

    AimWorld() {
        camera = GameObject::create("MainCamera");
        camera->transform().setPosition({0, 1.6f, 0});
        camera->addComponent<kit::CameraControl>();
        GameObject* gun = GameObject::create("gun");
        gun->setActive(false);
        weapon = gun->addComponent<kit::Weapon>();
        weapon->weaponLookDirection = {0, 0, 1};
        GameObject* aim = GameObject::create("aim");
        aim->transform().setPosition({0.2f, 1.4f, 0});
        ray = aim->addComponent<Raycaster>();
        ray->wepBehav = weapon;
        crosshair = aim->addComponent<Crosshair>();
    }

    /// A target 2 m across, centred on the aim line `distance` m ahead.
    GameObject* target(const std::string& name, float distance, const std::string& tag = "Untagged") {
        GameObject* go = GameObject::create(name);
        go->setTag(tag);
        // The box is 2 m deep, so a centre 1 m further on puts its near face at `distance`: 99.5
        // gives a face just inside the 100 unit reach, 100.5 one just outside.
        go->transform().setPosition({0, 1.6f, distance + 1});
        go->addComponent<BoxCollider>()->size = {2, 2, 2};
        return go;
    }

    std::vector<DebugShape> aimLines() const {
        std::vector<DebugShape> out;
        // Keeps only opaque green lines that are not gizmos, which leaves other debug shapes out
        // of the count.
        for (const DebugShape& s : Gizmos::shapes())
            if (s.kind == DebugShape::Kind::Line && !s.gizmo && s.color == Color{0, 1, 0, 1}) out.push_back(s);
        return out;
    }
};

TEST(Raycaster, TakesTheMainCameraAndMessagesWhatTheRayMeetsWithinAHundredUnits) {
    struct Case {
        float distance;
        int hits;
    };
    // Three frames give three messages, one a frame, for a target in reach. Each row gets a fresh
    // world, so the counts start at zero.
    const Case table[] = {{5, 3}, {99.5f, 3}, {100.5f, 0}};
    for (const auto& [distance, hits] : table) {
        SCOPED_TRACE("target " + std::to_string(distance) + " m ahead");
        AimWorld a;
        auto* counter = a.target("wall", distance)->addComponent<RayCounter>();
        a.world.frames(3);
        EXPECT_EQ(a.ray->mainCamTransform.get(), &a.camera->transform());
        EXPECT_EQ(counter->hits, hits);
        EXPECT_TRUE(a.world.errors.empty());
    }
}

TEST(Raycaster, UnarmedCastsNothingButStillDrawsItsGreenRayForAHundredSeconds) {
    for (bool unarmed : {false, true}) {
        SCOPED_TRACE(unarmed ? "unarmed" : "armed");
        AimWorld a;
        a.weapon->unarmed = unarmed;
        a.weapon->weaponLookDirection = {0, 0.6f, 0.8f};
        GameObject* wall = a.target("wall", 5);
        wall->transform().setPosition({0, 5.2f, 4.8f});  // 6 m along the look
        auto* counter = wall->addComponent<RayCounter>();
        a.world.frames(60);
        EXPECT_EQ(counter->hits, unarmed ? 0 : 60);
        const auto lines = a.aimLines();
        ASSERT_EQ(lines.size(), 60u) << "one a frame, none expired";
        EXPECT_EQ(lines.back().from, Vector3(0.2f, 1.4f, 0)) << "from the script's own position";
        // The line ends one look vector from its start: 1.4 + 0.6 = 2.0 in y and 0 + 0.8 in z.
        EXPECT_EQ(lines.back().to, Vector3(0.2f, 2.0f, 0.8f));
    }
}

TEST(Raycaster, TheCrosshairIsRedExactlyWhileTheRayRestsOnALiveEnemy) {
    AimWorld a;
    GameObject* enemy = a.target("enemy", 10, "Enemy");
    auto* receiver = enemy->addComponent<AimTarget>();
    // Moved aside to x = 3, since at x = 0 its box would stand between the camera and the enemy.
    // The look (3, 0, 5) then meets its near face at z = 5.
    a.target("civilian", 5)->addComponent<AimTarget>()->gameObject().transform().setPosition({3, 1.6f, 6});
    a.world.frames(1);
    EXPECT_TRUE(a.crosshair->onEnemy);
    a.weapon->weaponLookDirection = math::normalized({3, 0, 5});  // at the civilian
    a.world.frames(1);
    EXPECT_FALSE(a.crosshair->onEnemy);
    a.weapon->weaponLookDirection = {0, 0, 1};
    a.world.frames(1);
    EXPECT_TRUE(a.crosshair->onEnemy);
    // Only the component goes off, the collider stays, so the ray still meets the enemy but the
    // crosshair no longer counts it.
    receiver->setEnabled(false);  // as on a dead body
    a.world.frames(1);
    EXPECT_FALSE(a.crosshair->onEnemy);
    receiver->setEnabled(true);
    a.weapon->unarmed = true;
    a.world.frames(1);
    EXPECT_FALSE(a.crosshair->onEnemy);
    EXPECT_TRUE(a.world.errors.empty()) << "every object the ray met had a receiver";
}

TEST(Raycaster, WithoutAReceiverTheMessageIsReportedOncePerObject) {
    AimWorld a;
    a.target("crate", 5);
    a.world.frames(10);
    // Ten frames hit the crate ten times, yet the list must hold exactly this one line.
    EXPECT_EQ(a.world.errors, std::vector<std::string>{"message HitByRay sent to /crate has no receiver"});
}

}  // namespace
