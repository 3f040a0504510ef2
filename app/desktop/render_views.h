#pragma once
// The renderer's geometry that needs no OpenGL, kept apart so tests can check it headless:
// view volumes and culling, the sun's shadow box that follows the camera, and the first-person
// weapon's motion.

#include <array>

#include "app/render_math.h"

namespace app::view {

using engine::Vector3;

inline constexpr float kNearPlane = 0.1f;   ///< m.
inline constexpr float kFarPlane = 900.0f;  ///< m; the fog has swallowed everything by then.

/// The six planes of a view volume, from a view-projection matrix (OpenGL clip space).
struct Frustum {
    std::array<glm::vec4, 6> planes{};  ///< xyz inward normal, w offset; not normalised.
    static Frustum of(const glm::mat4& viewProjection);
    /// False only when the sphere lies wholly outside one plane.
    bool sees(Vector3 center, float radius) const;
    /// Like sees, but only across the view: the near and far planes do not count.
    bool seesAcross(Vector3 center, float radius) const;
};

/// A bounding sphere round a box given in a space that `toWorld` maps into the world.
struct Sphere {
    Vector3 center{0, 0, 0};
    float radius = 0;
};
Sphere worldSphere(const glm::mat4& toWorld, Vector3 boxMin, Vector3 boxMax);

/// The sun's view for the shadow map: an orthographic box `radius` m round a point `reach` m
/// ahead of the eye (where the shadows that matter lie), looking along the sunlight, its
/// centre snapped to whole shadow texels so edges do not crawl as the player moves.
/// `towardsSun` is a unit direction. The depth range takes casters up to `depth` m sunwards.
glm::mat4 shadowViewProjection(Vector3 eye, Vector3 viewForward, Vector3 towardsSun, float radius, float reach,
                               float depth, int mapSize);
/// Clip space to shadow-map texture space (0..1 in x, y and depth).
glm::mat4 shadowTextureMatrix(const glm::mat4& shadowViewProjection);

/// Where the weapon in hand sits relative to the camera: an offset in the camera's own axes
/// (x right, y up, z forward, m) and a turn (degrees: pitch up, yaw right, roll).
struct HandPose {
    Vector3 offset{0, 0, 0};
    Vector3 turn{0, 0, 0};
};

/// Times since the weapon's last events, in game seconds (below 0: never, or not now).
struct HandMotion {
    float sinceShot = -1;     ///< The last shot.
    float reloadPhase = -1;   ///< 0..1 through a reload in progress.
    float sinceSwitch = -1;   ///< The weapon came into hand.
    float walkCycle = 0;      ///< Metres walked, for the bob.
    float walkSpeed = 0;      ///< m/s over the ground now.
};

/// The kick of a shot (back and up, gone in a fifth of a second), the dip and roll of a reload,
/// the rise of a weapon taken in hand, and a light bob while walking, added to the rest pose.
HandPose handPose(const HandMotion& motion);
/// How long a weapon takes to come up into view after a switch, s.
inline constexpr float kSwitchSeconds = 0.3f;

}  // namespace app::view
