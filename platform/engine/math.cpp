/*
 * Converts between angles, axes and quaternions, and steps or blends numbers, points and rotations
 * towards a target. Angles go in and come out in degrees and turn into radians only around the
 * trigonometric calls. The stepping functions build on the measuring ones: rotateTowards works
 * through angle and slerp, moveTowardsAngle through deltaAngle and moveTowards.
 */
#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace engine::math {

Quaternion angleAxis(float deg, Vector3 axis) {
    float len = glm::length(axis);
    if (len < 1e-6f) return Quaternion(1, 0, 0, 0);
    return glm::angleAxis(deg * kDeg2Rad, axis / len);
}

Quaternion euler(float xDeg, float yDeg, float zDeg) {
    // Roll first, then pitch, then yaw.
    return glm::normalize(angleAxis(yDeg, {0, 1, 0}) * angleAxis(xDeg, {1, 0, 0}) * angleAxis(zDeg, {0, 0, 1}));
}

namespace {
float wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative such as -1e-9 plus 360 rounds to exactly 360 in float, so it is brought back
    // to 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}
}  // namespace

Vector3 eulerAngles(Quaternion q) {
    q = glm::normalize(q);
    // Rotation matrix of q = Ry * Rx * Rz; read the angles back from its entries.
    glm::mat3 m = glm::mat3_cast(q);
    // glm is column-major: m[col][row].
    float m12 = m[2][1];  // row 1, col 2
    float sx = std::clamp(-m12, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // 0.9999 is a pitch of about 89.2 degrees; beyond it both atan2 arguments shrink towards 0 and
    // yaw turns to noise.
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: yaw and roll share an axis, keep roll at 0.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {wrap360(x * kRad2Deg), wrap360(y * kRad2Deg), wrap360(z * kRad2Deg)};
}

Quaternion lookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = normalized(forward);
    if (f == Vector3(0)) return Quaternion(1, 0, 0, 0);
    Vector3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) {
        // Forward parallel to up: any right vector will do.
        r = glm::cross(std::abs(f.y) < 0.99f ? Vector3(0, 1, 0) : Vector3(0, 0, -1), f);
    }
    r = glm::normalize(r);
    Vector3 u = glm::cross(f, r);
    // The columns are the images of x, y and z, so the result turns +z to `forward`; up = y and
    // forward = z give the identity.
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

Quaternion slerp(Quaternion a, Quaternion b, float t) { return glm::normalize(glm::slerp(a, b, clamp01(t))); }

float angle(Quaternion a, Quaternion b) {
    float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    // A quaternion holds half the angle: a dot of 0.7071 gives 45, doubled to 90. Near 1 the
    // result is an exact 0, which rotateTowards tests before dividing.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * kRad2Deg;
}

Quaternion rotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float a = angle(from, to);
    if (a == 0) return to;
    return slerp(from, to, std::min(1.0f, maxDegrees / a));
}

float angle(Vector3 a, Vector3 b) {
    float denom = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (denom < 1e-15f) return 0;
    float c = std::clamp(glm::dot(a, b) / denom, -1.0f, 1.0f);
    return std::acos(c) * kRad2Deg;
}

float distance(Vector3 a, Vector3 b) { return glm::length(a - b); }

Vector3 normalized(Vector3 v) {
    float len = glm::length(v);
    return len < 0.00001f ? Vector3(0) : v / len;
}

Vector3 moveTowards(Vector3 current, Vector3 target, float maxDelta) {
    Vector3 d = target - current;
    float len = glm::length(d);
    if (len <= maxDelta || len == 0) return target;
    return current + d / len * maxDelta;
}

float moveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

float deltaAngle(float current, float target) {
    // From 350 to 10 the difference is -340, which becomes +20, the short way round.
    float d = std::fmod(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

float moveTowardsAngle(float current, float target, float maxDelta) {
    float d = deltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    return moveTowards(current, current + d, maxDelta);
}

float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

bool approximately(float a, float b) {
    // The tolerance scales with the larger value; against 0 it all but vanishes, so 0 and 1e-7 are
    // not approximately equal.
    return std::abs(b - a) < std::max(1e-6f * std::max(std::abs(a), std::abs(b)), 1e-45f * 8);
}

}  // namespace engine::math
