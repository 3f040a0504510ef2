/*
 * Pure geometry for the renderer: culling volumes, the sun's projection and the motion of the held
 * weapon, each computed from its arguments with no state kept between calls. A view-projection
 * matrix becomes six planes, against which bounding spheres are tested. The shadow matrix serves
 * both to draw the map and, after the bias to texture space, to look it up.
 */
#include "app/desktop/render_views.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace app::view {

Frustum Frustum::of(const glm::mat4& m) {
    // Gribb and Hartmann: each plane is the fourth row of the matrix plus or minus another row.
    const glm::vec4 r0{m[0][0], m[1][0], m[2][0], m[3][0]}, r1{m[0][1], m[1][1], m[2][1], m[3][1]},
        r2{m[0][2], m[1][2], m[2][2], m[3][2]}, r3{m[0][3], m[1][3], m[2][3], m[3][3]};
    Frustum f;
    // From -w <= x <= w, and likewise for y and z. The order is left, right, bottom, top, near,
    // far, and seesAcross relies on the first four being the sides.
    f.planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (glm::vec4& p : f.planes) {
        float length = glm::length(glm::vec3(p));
        // Unit normals make the plane sums real distances, which sees compares with a radius in
        // world units.
        if (length > 0) p /= length;
    }
    return f;
}

// The sum is the signed distance from the plane, positive inside: at radius 2 a centre 1.5 outside
// is kept, one 2.5 outside is dropped. A sphere near a corner may pass though it is out of view.
bool Frustum::sees(Vector3 center, float radius) const {
    for (const glm::vec4& p : planes)
        if (glm::dot(glm::vec3(p), center) + p.w < -radius) return false;
    return true;
}

bool Frustum::seesAcross(Vector3 center, float radius) const {
    for (std::size_t i = 0; i < 4; ++i)
        if (glm::dot(glm::vec3(planes[i]), center) + planes[i].w < -radius) return false;
    return true;
}

Sphere worldSphere(const glm::mat4& toWorld, Vector3 boxMin, Vector3 boxMax) {
    const Vector3 center = (boxMin + boxMax) * 0.5f, half = (boxMax - boxMin) * 0.5f;
    // The box's half diagonal stretched by the longest axis of the matrix.
    const float scale = std::max({glm::length(glm::vec3(toWorld[0])), glm::length(glm::vec3(toWorld[1])),
                                  glm::length(glm::vec3(toWorld[2]))});
    return {Vector3(toWorld * glm::vec4(center, 1)), glm::length(half) * scale};
}

glm::mat4 shadowViewProjection(Vector3 eye, Vector3 viewForward, Vector3 towardsSun, float radius, float reach,
                               float depth, int mapSize) {
    Vector3 flatForward{viewForward.x, 0, viewForward.z};
    // Looking straight up or down leaves no flat direction to normalise, so +z stands in.
    flatForward = glm::length(flatForward) > 1e-4f ? glm::normalize(flatForward) : Vector3(0, 0, 1);
    const Vector3 focus = eye + flatForward * reach;
    // lookAt breaks down when up is parallel to the view direction, as with the sun near the
    // zenith.
    const Vector3 up = std::abs(towardsSun.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    // Seen from the origin, so the view only turns and the texel grid stays fixed in the world
    // while the eye moves.
    const glm::mat4 view = glm::lookAt(Vector3(0, 0, 0), -towardsSun, up);
    // Snap the focus, as seen by the sun, to the texel grid.
    const float texel = 2 * radius / static_cast<float>(std::max(mapSize, 1));
    glm::vec3 seen = Vector3(view * glm::vec4(focus, 1));
    // With radius 45 and 1024 texels a texel is about 0.088, so x = 1 snaps down to 0.967.
    seen.x = std::floor(seen.x / texel) * texel;
    seen.y = std::floor(seen.y / texel) * texel;
    const glm::mat4 projection =
        glm::ortho(seen.x - radius, seen.x + radius, seen.y - radius, seen.y + radius, -seen.z - depth, -seen.z + depth);
    return projection * view;
}

glm::mat4 shadowTextureMatrix(const glm::mat4& shadowViewProjection) {
    // Halves first, then shifts: -1 goes to 0, 0 to 0.5 and 1 to 1.
    const glm::mat4 bias = glm::translate(glm::mat4(1.0f), Vector3(0.5f)) * glm::scale(glm::mat4(1.0f), Vector3(0.5f));
    return bias * shadowViewProjection;
}

HandPose handPose(const HandMotion& m) {
    HandPose pose;
    // By 0.4 s the kick has decayed to under a thousandth, so cutting it off there does not show.
    if (m.sinceShot >= 0 && m.sinceShot < 0.4f) {
        // A sharp kick that settles: back and up at once, then eased home.
        const float k = std::exp(-m.sinceShot * 18.0f);
        pose.offset.z -= 0.04f * k;
        pose.offset.y += 0.01f * k;
        pose.turn.x += 6.0f * k;
    }
    if (m.reloadPhase >= 0 && m.reloadPhase <= 1) {
        // Down and rolled over for the magazine, back up at the end.
        const float dip = std::sin(std::clamp(m.reloadPhase, 0.0f, 1.0f) * engine::math::kPi);
        pose.offset.y -= 0.11f * dip;
        pose.turn.x -= 22.0f * dip;
        pose.turn.z += 28.0f * dip;
    }
    if (m.sinceSwitch >= 0 && m.sinceSwitch < kSwitchSeconds) {
        // Falls from 1 to 0, slowing towards the end: halfway through, a quarter of the drop is
        // left, 0.075.
        const float t = m.sinceSwitch / kSwitchSeconds, rest = (1 - t) * (1 - t);
        pose.offset.y -= 0.3f * rest;
        pose.turn.x -= 35.0f * rest;
    }
    const float bob = std::clamp(m.walkSpeed / 7.0f, 0.0f, 1.0f);
    if (bob > 0) {
        const float phase = m.walkCycle * 1.7f;
        pose.offset.x += 0.012f * bob * std::sin(phase);
        // Never above zero, and at twice the sway's rate, so the hand dips twice for each full
        // swing sideways.
        pose.offset.y += 0.008f * bob * (std::cos(phase * 2) - 1);
    }
    return pose;
}

}  // namespace app::view
