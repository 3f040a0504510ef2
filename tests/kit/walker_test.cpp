/*
 * Drives the player's walker through scripted input and checks where the body, camera and lean
 * object end up. Each fixture test gets a new engine, and SetUp builds the player dormant, wires
 * the lean object and camera into the walker and wakes it once. Input set for the Script source
 * stays in force across frames until it is changed, so tests set it, run frames at 60 per second
 * and compare the result with the walker's own speeds and heights.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/shooter_kit.h"

using namespace engine;
using kit::Action;
using kit::InputSource;
using kit::PlayerInput;

namespace {

constexpr int kPlayerLayer = 8;

/// A flat ground whose top is y = 0 and a player standing on it, built the way the player
/// prefab is: capsule 1.8 x 0.4 with its centre at the pivot, the camera and the lean object at
/// head height.
class WalkerTest : public ::testing::Test {
protected:
    // The pivot sits at 0.9, half of the height 1.8, so the feet start on y = 0. The references
    // are set before the wake, and one frame then runs so that tests begin with a started walker.
    void SetUp() override {
        box("Ground", {0, -0.5f, 0}, {200, 1, 200});
        player = engine.scene().createObject("Player");
        player->setLayer(kPlayerLayer);
        player->transform().setPosition({0, 0.9f, 0});
        body = player->addComponent<CharacterController>();
        body->height = 1.8f;
        body->radius = 0.4f;
        walker = player->addComponent<kit::Walker>();
        GameObject* camera = engine.scene().createObject("MainCamera", &player->transform());
        camera->transform().setLocalPosition({0, 0.8f, 0});
        lean = engine.scene().createObject("Lean", &player->transform());
        lean->setLayer(kPlayerLayer);
        lean->transform().setLocalPosition({0, 0.8f, 0});
        leanSphere = lean->addComponent<SphereCollider>();
        leanSphere->radius = 0.25f;
        walker->leanObject = lean;
        walker->cameraObject = camera;
        engine.awaken(*player);
        frames(1);
    }

    BoxCollider* box(const std::string& name, Vector3 at, Vector3 size) {
        GameObject* go = engine.scene().createObject(name);
        go->transform().setPosition(at);
        auto* b = go->addComponent<BoxCollider>();
        b->size = size;
        engine.awaken(*go);
        return b;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    PlayerInput& input() { return PlayerInput::current(); }
    Vector3 position() const { return player->transform().position(); }
    // Uses the collider's current centre and height, so it stays right when crouching changes
    // them.
    float feet() const { return position().y + body->center.y - body->height / 2; }

    Engine engine;
    GameObject* player = nullptr;
    GameObject* lean = nullptr;
    CharacterController* body = nullptr;
    SphereCollider* leanSphere = nullptr;
    kit::Walker* walker = nullptr;
};

TEST_F(WalkerTest, WalksForwardAtItsSpeedAlongItsYawAndStopsAtAWall) {
    frames(30);
    ASSERT_TRUE(walker->grounded);
    Vector3 start = position();
    // 60 frames are one second, so the distance walked equals the speed.
    input().setMove(InputSource::Script, {0, 1});
    frames(60);
    EXPECT_NEAR(position().z - start.z, walker->walkSpeed, 0.1f);
    EXPECT_NEAR(position().x, 0, 1e-3f);
    EXPECT_NEAR(feet(), 0, 0.05f);
    EXPECT_TRUE(walker->grounded);

    // Turned a quarter to the right, forward is +x; a wall there stops it at its face.
    player->transform().setEulerAngles({0, 90, 0});
    box("Wall", {start.x + 3, 1, position().z}, {1, 4, 10});
    frames(120);
    // The wall is 1 m thick with its centre at 3, so its face is at 2.5; less the radius 0.4, the
    // body's centre stops at 2.1.
    EXPECT_NEAR(position().x, 3 - 0.5f - body->radius, 0.05f);
    EXPECT_FALSE(walker->sprinting);
}

TEST_F(WalkerTest, SprintAndLeanAsTheNpcBrainReadsThem) {
    frames(30);
    input().setMove(InputSource::Script, {0, 1});
    input().setHeld(InputSource::Script, Action::Sprint, true);
    Vector3 start = position();
    frames(60);
    EXPECT_TRUE(walker->sprinting);
    EXPECT_NEAR(position().z - start.z, walker->sprintSpeed, 0.15f);
    input().setMove(InputSource::Script, {0, -1});  // backing off is never a sprint
    frames(2);
    EXPECT_FALSE(walker->sprinting);
    input().setMove(InputSource::Script, {0, 0});
    input().setHeld(InputSource::Script, Action::Sprint, false);

    // The lean eases out at leanSpeed per second, signed: negative is left.
    input().setHeld(InputSource::Script, Action::LeanLeft, true);
    frames(6);
    // Six frames are 0.1 s, so -0.4 means 4 per second; a full lean takes 0.25 s and stops at -1.
    EXPECT_NEAR(walker->leanAmount, -0.4f, 1e-4f);
    frames(60);
    EXPECT_EQ(walker->leanAmount, -1);
    input().setHeld(InputSource::Script, Action::LeanLeft, false);
    input().setHeld(InputSource::Script, Action::LeanRight, true);
    frames(60);
    EXPECT_EQ(walker->leanAmount, 1);

    // The lean object sits out to the right at head height, with its own collider on the
    // player's layer, and a ray from an NPC's eye meets that collider.
    Vector3 expected = position() + player->transform().right() * walker->leanDistance + Vector3{0, 0.8f, 0};
    EXPECT_NEAR(glm::length(lean->transform().position() - expected), 0, 1e-4f);
    EXPECT_EQ(walker->leanCollider(), leanSphere);
    EXPECT_EQ(lean->layer(), player->layer());
    EXPECT_EQ(walker->capsule(), body);
    EXPECT_FLOAT_EQ(walker->capsuleHeight(), 1.8f);
    Vector3 eye = lean->transform().position() + Vector3{10, 0, 0};
    RaycastHit hit;
    // The eye is 10 m to the right and looks back along -x, so it meets the sphere that leans out
    // to the right before the body's capsule. The mask admits the player's layer alone.
    ASSERT_TRUE(Physics::raycast(eye, {-1, 0, 0}, hit, 20, 1 << kPlayerLayer));
    EXPECT_EQ(hit.collider.get(), leanSphere);
}

TEST_F(WalkerTest, LeaningIntoAWallStopsTheHeadShortOfIt) {
    box("Wall", {-1.1f, 1, 0}, {1, 4, 4});  // its face 0.6 m to the left
    frames(30);
    input().setHeld(InputSource::Script, Action::LeanLeft, true);
    frames(60);
    EXPECT_EQ(walker->leanAmount, -1);  // the amount is what the player asks for
    // The wall limits the offset, not the amount: the face is 0.6 m away and the head sphere has
    // radius 0.25, so its centre stops at 0.35 m, and the camera moves with it.
    EXPECT_NEAR(lean->transform().localPosition().x, -(0.6f - leanSphere->radius), 1e-3f);
    EXPECT_NEAR(walker->cameraObject->transform().localPosition().x, -(0.6f - leanSphere->radius), 1e-3f);
}

TEST_F(WalkerTest, JumpRisesByItsHeightAndLandsGrounded) {
    frames(30);
    float standing = position().y;
    // Press and release both happen before the next frame, so the press has to be remembered until
    // a frame handles it.
    input().setHeld(InputSource::Script, Action::Jump, true);
    input().setHeld(InputSource::Script, Action::Jump, false);  // a tap between frames
    float top = standing;
    for (int i = 0; i < 120; ++i) {
        frames(1);
        top = std::max(top, position().y);
    }
    // The height is sampled once per frame and may miss the exact peak.
    EXPECT_NEAR(top - standing, walker->jumpHeight, 0.1f);
    EXPECT_TRUE(walker->grounded);
    EXPECT_NEAR(position().y, standing, 0.02f);
}

TEST_F(WalkerTest, CrouchLowersTheCapsuleOnItsFeetAndStaysDownUnderACeiling) {
    frames(30);
    input().setHeld(InputSource::Script, Action::Crouch, true);
    frames(60);
    EXPECT_TRUE(walker->crouching);
    EXPECT_FLOAT_EQ(walker->capsuleHeight(), walker->crouchHeight);
    EXPECT_NEAR(feet(), 0, 0.05f);
    // The feet stay put, so the camera sinks by the whole height that the capsule loses.
    EXPECT_NEAR(walker->cameraObject->transform().localPosition().y, 0.8f - (1.8f - walker->crouchHeight), 1e-4f);

    // A low ceiling overhead keeps it down until the walker comes out from under it.
    box("Ceiling", {0, 1.6f, 0}, {3, 0.2f, 3});
    input().setHeld(InputSource::Script, Action::Crouch, false);
    frames(60);
    // The ceiling's underside is at 1.5, below the standing height of 1.8, so releasing the key is
    // not enough.
    EXPECT_TRUE(walker->crouching);
    EXPECT_FLOAT_EQ(walker->capsuleHeight(), walker->crouchHeight);
    input().setMove(InputSource::Script, {0, 1});
    // The ceiling ends at z = 1.5; the body has to get its radius past that edge, 1.9 m in all, to
    // be clear of it.
    frames(90);
    input().setMove(InputSource::Script, {0, 0});
    frames(60);
    EXPECT_FALSE(walker->crouching);
    EXPECT_FLOAT_EQ(walker->capsuleHeight(), 1.8f);
    EXPECT_NEAR(feet(), 0, 0.05f);
}

TEST_F(WalkerTest, DroppingTheHeldObjectNotesTheGameTime) {
    // -1 stands for no drop so far.
    EXPECT_EQ(walker->lastDropTime, -1);
    walker->dropHeldObject();  // nothing held: nothing dropped
    EXPECT_EQ(walker->lastDropTime, -1);
    GameObject* crate = GameObject::create("Crate", &player->transform());
    walker->heldObject = crate;
    frames(10);
    walker->dropHeldObject();
    EXPECT_EQ(walker->lastDropTime, Time::time());
    EXPECT_EQ(crate->transform().parent(), nullptr);
    EXPECT_FALSE(walker->heldObject);
}

TEST(WalkerWithoutGround, HoldsItsHeightAndStillWalks) {
    Engine engine;
    engine.newScene();
    GameObject* player = engine.scene().createObject("Player");
    player->transform().setPosition({0, 1, 0});
    player->addComponent<CharacterController>();
    auto* walker = player->addComponent<kit::Walker>();
    engine.awaken(*player);
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);
    // With nothing below, the walker does not fall: after a second the height is still exactly 1.
    EXPECT_EQ(player->transform().position(), Vector3(0, 1, 0));
    PlayerInput::current().setMove(InputSource::Script, {1, 0});
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);
    EXPECT_NEAR(player->transform().position().x, walker->walkSpeed, 0.1f);
    EXPECT_EQ(player->transform().position().y, 1);
    EXPECT_FALSE(walker->grounded);
}

}  // namespace
