#pragma once
// What the desktop renderer computes without touching OpenGL: camera matrices, where each
// collision shape sits in the world, the unit meshes the shapes are drawn from, colours, and the
// geometry of UI fills and debug lines. Kept apart from the GL code so it can be tested headless.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace app::render {

using engine::Color;
using engine::Quaternion;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;

inline constexpr float kFieldOfViewDegrees = 60;  ///< Vertical.
inline constexpr float kNearPlane = 0.05f;        ///< m.
inline constexpr float kFarPlane = 2000;          ///< m.
inline constexpr Color kSkyColor{0.53f, 0.70f, 0.88f, 1};

// Camera

struct CameraPose {
    Vector3 position{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    float fieldOfView = kFieldOfViewDegrees;  ///< Vertical, degrees.
};

/// Where the world is seen from: the engine's current Camera (a cut-scene shot), else the first
/// enabled CameraControl on an active object, else the active object named "MainCamera", else
/// nothing (the caller falls back to the overview).
std::optional<CameraPose> mainCamera();
/// A fixed view from above and behind the origin, looking at it.
CameraPose overviewCamera();

/// World to OpenGL eye space. The engine looks along +z with y up; OpenGL eyes look along -z.
glm::mat4 viewMatrix(const CameraPose& camera);
/// OpenGL clip space (depth -1..1) for a viewport whose width / height is `ratio`, with a
/// vertical field of view in degrees (clamped to 1..179).
glm::mat4 projectionMatrix(float ratio, float fieldOfView = kFieldOfViewDegrees);

// Collision shapes in the world, placed the way the collision world places them

/// Position, rotation and component-wise scale of a transform in the world, composed down the
/// parent chain as the collision world does (scale stays axis-aligned in each object's frame).
struct WorldPose {
    Vector3 position{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 scale{1, 1, 1};
};
WorldPose worldPose(const engine::Transform& t);
/// Translation × rotation × scale.
glm::mat4 poseMatrix(const WorldPose& pose);

/// One collision shape resolved to world units.
struct WorldShape {
    enum class Kind { Box, Sphere, Capsule, Mesh };
    Kind kind = Kind::Box;
    Vector3 center{0, 0, 0};        ///< World centre of the shape.
    Quaternion rotation{1, 0, 0, 0};
    Vector3 halfExtents{0, 0, 0};   ///< Box, world units along its own axes.
    float radius = 0;               ///< Sphere and capsule.
    float cylinder = 0;             ///< Capsule: length of the straight part between the caps.
    int axis = 1;                   ///< Capsule: own axis 0 x, 1 y, 2 z.
    glm::mat4 meshModel{1.0f};      ///< Mesh: local vertex to world.
};

/// The shape of a box, sphere, capsule, character or mesh collider; nothing for other kinds.
std::optional<WorldShape> worldShape(const engine::Collider& collider);
/// The box of a navigation source without vertices (its mesh otherwise, as a Mesh shape).
WorldShape worldShape(const engine::NavMeshSource& source);

/// Whether `point` lies inside the shape or within `margin` of it. Meshes hold nothing.
bool contains(const WorldShape& shape, Vector3 point, float margin);

/// Which unit mesh a part is drawn with.
enum class UnitMesh { Cube, Sphere, Hemisphere, Cylinder, Triangles };

/// One draw: a unit mesh and the matrix that places it.
struct ShapePart {
    UnitMesh mesh = UnitMesh::Cube;
    glm::mat4 model{1.0f};
};

/// The parts a shape is drawn from: a box is one cube, a sphere one sphere, a capsule a
/// cylinder and two hemispheres (one sphere when it has no straight part), a mesh its triangles.
std::vector<ShapePart> shapeParts(const WorldShape& shape);

// Unit meshes, as plain triangle lists (flat shading needs no shared vertices)

/// Edge 1, centred on the origin.
std::vector<Vector3> unitCube();
/// Radius 1. [Limit: slices >= 3, stacks >= 2]
std::vector<Vector3> unitSphere(int slices, int stacks);
/// Radius 1, the dome above y = 0, open at the base.
std::vector<Vector3> unitHemisphere(int slices, int stacks);
/// Radius 1, height 1 from y = -0.5 to 0.5, open at both ends.
std::vector<Vector3> unitCylinder(int slices);

/// A collider's or navigation source's triangles, three positions per triangle, in local space.
/// False (and `out` empty) when the mesh is bad: index count not a multiple of three, an index
/// out of range, or a vertex that is not finite. The collision world leaves such a mesh out too.
bool meshTriangles(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                   std::vector<Vector3>& out);

/// Whether indexed triangles wind one closed surface: every edge, its vertices matched by
/// position, is crossed once each way. Seen from outside such a surface only shows its front
/// faces, so the nearest depth along any line is a front face's, and a depth-only pass may
/// drop the back faces without changing a texel. False for an open mesh (a plane, a box
/// without its bottom), for faces wound against their neighbours, and for a bad index.
bool closedSurface(const std::vector<Vector3>& positions, const std::vector<std::uint32_t>& indices);

// Colours

/// The colour of a tag: Player green, Enemy red, CompanionAI blue, Traffic and enemycar yellow.
std::optional<Color> tagColor(std::string_view tag);
/// Grey, lighter the higher the shape's centre (m): ground reads dark, roofs light.
Color heightGrey(float height);
/// The colour of the nearest object up the chain with a coloured tag (a head collider on a
/// child of an enemy is the enemy's), else grey by height.
Color shapeColor(const engine::GameObject& object, float height);

// UI geometry in pixels (y down)

/// `rect` from a UI of `uiSize` pixels to a target of `targetSize` pixels.
Rect scaleRect(const Rect& rect, Vector2 uiSize, Vector2 targetSize);

/// Outline of a radial fill of `rect` around its centre: the centre first, then points on the
/// rectangle's edge from `startDegrees` (clockwise from straight up) through `sweepDegrees`
/// (positive clockwise), corners included, so a fan from the centre covers the filled part
/// exactly. Empty for a sweep of 0 or an empty rectangle.
std::vector<Vector2> radialFillOutline(const Rect& rect, float startDegrees, float sweepDegrees);

/// Top-left corner of a block of `size` placed in `rect` by alignment 0 upper left .. 8 lower
/// right, row by row (out-of-range alignments read as upper left).
Vector2 alignedPosition(const Rect& rect, Vector2 size, int alignment);

/// A marker arrow of edge `size` at `center`, its tip towards `headingDegrees` clockwise from up.
std::vector<Vector2> markerArrow(Vector2 center, float size, float headingDegrees);

// Debug lines

struct LineVertex {
    Vector3 position{0, 0, 0};
    Color color;
};

/// Line-list vertices (pairs) for a debug or gizmo shape: a line as it is, a wire cube as its
/// twelve edges, a wire sphere as three great circles. Solid spheres add nothing: they are
/// drawn as shapes.
void appendDebugLines(const engine::DebugShape& shape, std::vector<LineVertex>& out);

}  // namespace app::render
