/*
 * Follows which camera the window renders from while a cut scene with two shot cameras is switched
 * on and off. After each change the test reads Camera::current() and the pose from mainCamera(),
 * which falls back to the player's view when no shot camera is live.
 */
#include <gtest/gtest.h>

#include "app/render_math.h"
#include "platform/shooter_kit.h"
#include "presentation_fixture.h"

using namespace engine;
using namespace presentation_test;

namespace {

TEST(ShotCamera, TheWindowLooksThroughTheDeepestLiveShotCameraElseThePlayersView) {
    Stage s;
    GameObject* player = object("MainCamera");
    player->transform().setPosition({0, 1.7f, 0});
    player->addComponent<kit::CameraControl>();
    GameObject* cutScene = object("cutScene", false);
    GameObject* shot1 = object("Cam", true, &cutScene->transform());
    shot1->transform().setPosition({5, 3, -4});
    auto* camera1 = shot1->addComponent<Camera>();
    camera1->depth = 1;
    camera1->fieldOfView = 40;
    GameObject* shot2 = object("Cam2", true, &cutScene->transform());
    shot2->transform().setPosition({-5, 3, -4});
    auto* camera2 = shot2->addComponent<Camera>();
    camera2->depth = 2;
    s.frames(1);

    EXPECT_EQ(Camera::current(), nullptr) << "the cut scene is off";
    EXPECT_EQ(app::render::mainCamera()->position, Vector3(0, 1.7f, 0));

    cutScene->setActive(true);
    EXPECT_EQ(Camera::current(), camera2);
    EXPECT_EQ(app::render::mainCamera()->position, Vector3(-5, 3, -4));
    // Disabling the camera of depth 2 hands the view to the one of depth 1 at once, with no frame
    // run in between.
    camera2->setEnabled(false);
    EXPECT_EQ(Camera::current(), camera1);
    const auto pose = app::render::mainCamera();
    EXPECT_EQ(pose->position, Vector3(5, 3, -4));
    EXPECT_EQ(pose->fieldOfView, 40);
    // A narrower view magnifies: a point off the axis lands further out on screen.
    const glm::vec4 p{1, 0, -10, 1};
    // Dividing by w gives the position on screen: 0.1 / tan 30° is about 0.17 for the wide view,
    // and 0.1 / tan 20° about 0.27 for the narrow one.
    const glm::vec4 wide = app::render::projectionMatrix(1, 60) * p, narrow = app::render::projectionMatrix(1, 40) * p;
    EXPECT_GT(narrow.x / narrow.w, wide.x / wide.w);

    // The first camera is still enabled itself, but switching off its parent is enough to take it
    // out of the choice.
    cutScene->setActive(false);
    EXPECT_EQ(app::render::mainCamera()->position, Vector3(0, 1.7f, 0));
}

}  // namespace
