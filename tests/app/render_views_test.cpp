/*
 * Checks pure view calculations by feeding them hand-picked values, with no window or drawing
 * involved. Frustum culling, bounding spheres and the shadow projection are tested against
 * positions in metres, the hand pose against the direction of its movement, and particle colours
 * against a yes or no. Most cases sit in tables whose text is printed on failure, so a broken row
 * names itself.
 */
#include "app/desktop/render_views.h"

#include <gtest/gtest.h>

#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "app/desktop/render_effects.h"

namespace {

using namespace app::view;

// The divide by w brings the point into the range where -1 to 1 on each axis is inside the view
// volume.
Vector3 project(const glm::mat4& m, Vector3 p) {
    const glm::vec4 c = m * glm::vec4(p, 1);
    return Vector3(c) / c.w;
}

TEST(RenderViews, TheFrustumSeesSpheresInsideOrTouchingItAndNoneWhollyOutside) {
    // The engine's camera at the origin looking along +z, as the renderer builds it.
    const app::render::CameraPose camera;
    const glm::mat4 viewProjection =
        glm::perspective(glm::radians(60.0f), 16.0f / 9, kNearPlane, kFarPlane) * app::render::viewMatrix(camera);
    const Frustum f = Frustum::of(viewProjection);
    struct Case {
        const char* what;
        Vector3 center;
        float radius;
        bool seen;
    };
    // The view is 60 degrees high at 16:9, so 10 units ahead its right edge is at 10 * tan(30°) *
    // 16/9, about 10.3. A centre at x 12 lies outside, yet only about 1.2 from the slanted side
    // plane, so radius 3 still reaches in.
    const Case table[] = {
        {"straight ahead", {0, 0, 10}, 0.5f, true},
        {"behind the eye", {0, 0, -10}, 0.5f, false},
        {"behind, but reaching past the eye", {0, 0, -1}, 2, true},
        {"far off to the right", {40, 0, 10}, 1, false},
        {"just over the right edge, touching it", {12, 0, 10}, 3, true},
        {"beyond the far plane", {0, 0, kFarPlane + 10}, 5, false},
    };
    for (const Case& c : table) EXPECT_EQ(f.sees(c.center, c.radius), c.seen) << c.what;
}

TEST(RenderViews, ABoxsSphereFollowsItsMatrixAndItsLongestScale) {
    const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), Vector3(5, 0, 0)), Vector3(2, 1, 1));
    const Sphere s = worldSphere(m, {-1, -1, -1}, {1, 1, 1});
    EXPECT_NEAR(s.center.x, 5, 1e-5f);
    // The half diagonal of the box is sqrt(3), and the longest scale, 2, multiplies all of it. The
    // farthest corner is really sqrt(6) away, so the sphere is roomy but cuts nothing off.
    EXPECT_NEAR(s.radius, 2 * std::sqrt(3.0f), 1e-5f);
}

TEST(RenderViews, TheShadowBoxCoversTheGroundAheadOfTheEyeAndCastersSunwards) {
    const Vector3 towardsSun = glm::normalize(Vector3(-0.45f, 0.78f, -0.42f));
    const Vector3 eye{100, 1.7f, 50};
    const glm::mat4 sun = shadowViewProjection(eye, {0, 0, 1}, towardsSun, 45, 30, 250, 1024);
    auto inside = [&](Vector3 p) {
        const Vector3 c = project(sun, p);
        return c.x > -1 && c.x < 1 && c.y > -1 && c.y < 1 && c.z > -1 && c.z < 1;
    };
    EXPECT_TRUE(inside({100, 0, 80})) << "the focus, 30 m ahead";
    EXPECT_TRUE(inside({100, 0, 50})) << "the ground under the eye";
    EXPECT_TRUE(inside(Vector3(100, 0, 80) + towardsSun * 200.0f)) << "a caster high up sunwards";
    EXPECT_FALSE(inside({100, 0, 200})) << "far ahead, past the box";
    // Moving the eye a little keeps a fixed point on the same texel grid: its place in the map
    // changes by whole texels.
    const glm::mat4 moved = shadowViewProjection(eye + Vector3(0.013f, 0, 0.007f), {0, 0, 1}, towardsSun, 45, 30, 250, 1024);
    // Clip space is 2 wide across 1024 texels, so one unit is 512 texels. A fractional shift here
    // would make shadow edges shimmer as the eye moves.
    const float texels = (project(moved, {100, 0, 80}).x - project(sun, {100, 0, 80}).x) * 512;
    EXPECT_NEAR(texels, std::round(texels), 1e-2f);
}

TEST(RenderViews, TheWeaponKicksDipsAndRisesAndRestsOtherwise) {
    struct Case {
        const char* what;
        HandMotion motion;
        float back, up, pitch;  ///< Signs expected: -1, 0 or 1.
    };
    HandMotion rest, shot, reload, drawn, settled;
    shot.sinceShot = 0;
    reload.reloadPhase = 0.5f;
    drawn.sinceSwitch = 0;
    settled.sinceShot = 1;
    settled.sinceSwitch = 5;
    const Case table[] = {
        {"at rest", rest, 0, 0, 0},
        {"the frame of a shot: back, up, muzzle raised", shot, 1, 1, 1},
        {"half way through a reload: down, muzzle lowered", reload, 0, -1, -1},
        {"just taken in hand: below the view", drawn, 0, -1, -1},
        {"long after the shot and the switch", settled, 0, 0, 0},
    };
    // Values within a thousandth count as rest, so the table fixes directions and leaves the
    // amounts free to be tuned.
    auto sign = [](float v) { return v > 1e-3f ? 1.0f : v < -1e-3f ? -1.0f : 0.0f; };
    for (const Case& c : table) {
        const HandPose p = handPose(c.motion);
        // Backwards is negative z, hence the minus sign.
        EXPECT_EQ(sign(-p.offset.z), c.back) << c.what;
        EXPECT_EQ(sign(p.offset.y), c.up) << c.what;
        EXPECT_EQ(sign(p.turn.x), c.pitch) << c.what;
    }
}

TEST(RenderEffects, BrightParticlesAddLightAndDimOnesCover) {
    struct Case {
        engine::Color color;
        bool glow;
    };
    // The last row rules out a plain average: 0.9, 0.1, 0.1 averages less than the grey at 0.5,
    // yet it glows.
    const Case table[] = {{{1, 0.8f, 0.3f, 1}, true},  {{1, 1, 1, 1}, true},        {{0.5f, 0.5f, 0.5f, 1}, false},
                          {{0.5f, 0, 0, 1}, false},     {{0.9f, 0.1f, 0.1f, 1}, true}};
    for (const Case& c : table)
        EXPECT_EQ(app::glowing(c.color), c.glow) << c.color.r << " " << c.color.g << " " << c.color.b;
}

}  // namespace
