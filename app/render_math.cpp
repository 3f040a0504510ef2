/*
 * Turns engine state into plain geometry that a renderer can draw: matrices, triangle lists, line
 * pairs, colours and 2D outlines. Colliders and navigation sources are first reduced to a
 * WorldShape through worldPose; shapeParts then splits that shape into unit meshes, each with a
 * model matrix, so the unit mesh builders and the scalings chosen there must agree on size. The
 * camera functions supply the view and projection for the same world space. Nothing is kept
 * between calls; results depend on the arguments, except for mainCamera, which searches the
 * running engine.
 */
#include "app/render_math.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/shooter_kit.h"

namespace app::render {

namespace {

using engine::math::kDeg2Rad;

glm::mat4 translation(Vector3 t) { return glm::translate(glm::mat4(1.0f), t); }
glm::mat4 scaling(Vector3 s) { return glm::scale(glm::mat4(1.0f), s); }
glm::mat4 rotationMatrix(Quaternion q) { return glm::mat4_cast(q); }

bool finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// Turns a capsule's own y axis onto its chosen axis.
glm::mat4 axisTurn(int axis) {
    // A turn of -90 degrees about z carries +y to +x; for axis 2 below, +90 degrees about x
    // carries +y to +z.
    if (axis == 0) return glm::rotate(glm::mat4(1.0f), -engine::math::kPi / 2, Vector3(0, 0, 1));
    if (axis == 2) return glm::rotate(glm::mat4(1.0f), engine::math::kPi / 2, Vector3(1, 0, 0));
    return glm::mat4(1.0f);
}

// Point on the sphere of radius 1 around the origin: latitude is measured from the xz plane
// towards +y, longitude from +x towards +z.
Vector3 spherePoint(float latitude, float longitude) {
    return {std::cos(latitude) * std::cos(longitude), std::sin(latitude), std::cos(latitude) * std::sin(longitude)};
}

/// Quads between latitude rings `from`..`to` (radians), split into triangles.
void appendBands(std::vector<Vector3>& out, int slices, int stacks, float from, float to) {
    // Appends slices * stacks * 6 vertices. At a pole one side of the quad shrinks to a point, so
    // one of its two triangles has practically no area; it is kept, which leaves the count
    // uniform.
    for (int i = 0; i < stacks; ++i) {
        float a0 = from + (to - from) * static_cast<float>(i) / static_cast<float>(stacks);
        float a1 = from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(stacks);
        for (int j = 0; j < slices; ++j) {
            float b0 = 2 * engine::math::kPi * static_cast<float>(j) / static_cast<float>(slices);
            float b1 = 2 * engine::math::kPi * static_cast<float>(j + 1) / static_cast<float>(slices);
            Vector3 p00 = spherePoint(a0, b0), p01 = spherePoint(a0, b1), p10 = spherePoint(a1, b0),
                    p11 = spherePoint(a1, b1);
            out.insert(out.end(), {p00, p10, p11, p00, p11, p01});
        }
    }
}

// Unit vector for a clockwise angle from the top on a screen whose y grows downwards: 0 gives (0,
// -1), up, and 90 gives (1, 0), right.
Vector2 direction(float degrees) { return {std::sin(degrees * kDeg2Rad), -std::cos(degrees * kDeg2Rad)}; }

}  // namespace

// Tries sources in falling priority: the engine's current camera, the first active CameraControl,
// then an object called MainCamera. The last has no field of view to read, so the pose keeps its
// default. An empty result means no engine or no candidate.
std::optional<CameraPose> mainCamera() {
    if (!engine::Engine::exists()) return std::nullopt;
    if (engine::Camera* shot = engine::Camera::current())
        return CameraPose{shot->transform().position(), shot->transform().rotation(), shot->fieldOfView};
    for (kit::CameraControl* control : engine::findObjectsOfType<kit::CameraControl>())
        if (control->isActiveAndEnabled())
            return CameraPose{control->transform().position(), control->transform().rotation(),
                              control->viewFieldOfView};
    if (engine::GameObject* named = engine::GameObject::find("MainCamera"))
        return CameraPose{named->transform().position(), named->transform().rotation()};
    return std::nullopt;
}

// Fixed fallback view: from 40 up and 60 back, looking at the world origin, about 34 degrees
// downwards.
CameraPose overviewCamera() {
    const Vector3 eye{0, 40, -60};
    return {eye, engine::math::lookRotation(-eye)};
}

glm::mat4 viewMatrix(const CameraPose& camera) {
    // The rotation is normalized because a quaternion that is not of unit length would not give a
    // pure rotation matrix, and the inverse would then distort the picture.
    glm::mat4 world = translation(camera.position) * rotationMatrix(glm::normalize(camera.rotation));
    // The engine's cameras look along +z, OpenGL's eye space along -z, so z is flipped after the
    // inverse: with the camera at the origin and unrotated, (0, 0, 5) becomes (0, 0, -5), in front
    // of the eye. The flip also mirrors triangle winding.
    return scaling({1, 1, -1}) * glm::inverse(world);
}

glm::mat4 projectionMatrix(float ratio, float fieldOfView) {
    // Written as a negated comparison so that NaN is caught along with zero and negative ratios.
    if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1;
    // The clamp keeps the tangent below away from 0 degrees, where f would divide by zero, and
    // from 180, where the view would collapse. At 90 degrees f is 1.
    fieldOfView = std::isfinite(fieldOfView) ? std::clamp(fieldOfView, 1.0f, 179.0f) : kFieldOfViewDegrees;
    // The usual OpenGL frustum: eye -z forward, near plane to depth -1, far plane to +1.
    const float f = 1 / std::tan(fieldOfView * kDeg2Rad / 2), depth = kFarPlane - kNearPlane;
    glm::mat4 m(0.0f);
    m[0][0] = f / ratio;
    m[1][1] = f;
    m[2][2] = -(kFarPlane + kNearPlane) / depth;
    // glm indexes column first, so this is the bottom row's z entry: it sets clip w to -z, the
    // distance ahead of the eye, which the perspective division then uses.
    m[2][3] = -1;
    m[3][2] = -2 * kFarPlane * kNearPlane / depth;
    return m;
}

// Recurses to the root and composes on the way back. Scales multiply component by component, so
// the shear of a rotated child under an unevenly scaled parent is not represented. With an
// unrotated parent at (10, 0, 0) scaled by 2, a child at local (1, 0, 0) lands at (12, 0, 0).
WorldPose worldPose(const engine::Transform& t) {
    WorldPose local{t.localPosition(), t.localRotation(), t.localScale()};
    if (!t.parent()) return local;
    WorldPose p = worldPose(*t.parent());
    return {p.position + p.rotation * (p.scale * local.position), glm::normalize(p.rotation * local.rotation),
            p.scale * local.scale};
}

// Applied to a point from right to left: scale, rotate, then move. Another order would scale or
// swing the position itself.
glm::mat4 poseMatrix(const WorldPose& pose) {
    return translation(pose.position) * rotationMatrix(pose.rotation) * scaling(pose.scale);
}

std::optional<WorldShape> worldShape(const engine::Collider& collider) {
    const WorldPose pose = worldPose(collider.transform());
    // Sizes use the absolute scale, since a mirrored object still has positive extents; the centre
    // offset below uses the signed one, because mirroring does move it to the other side.
    const Vector3 s = glm::abs(pose.scale);
    WorldShape shape;
    shape.rotation = pose.rotation;
    shape.center = pose.position + pose.rotation * (collider.center * pose.scale);
    if (auto* character = dynamic_cast<const engine::CharacterController*>(&collider)) {
        // The mover stays upright and unscaled whatever its object does.
        shape.kind = WorldShape::Kind::Capsule;
        // Replaces the rotation and centre computed above: the offset is added as it is, neither
        // turned nor scaled.
        shape.rotation = Quaternion(1, 0, 0, 0);
        shape.center = pose.position + collider.center;
        shape.radius = std::max(0.0f, character->radius);
        // Height includes both round ends, so height 1.8 with radius 0.4 leaves a straight part of
        // 1.0. When the ends use up the height this is 0 and the shape is a sphere.
        shape.cylinder = std::max(0.0f, character->height - 2 * shape.radius);
        shape.axis = 1;
    } else if (auto* box = dynamic_cast<const engine::BoxCollider*>(&collider)) {
        shape.kind = WorldShape::Kind::Box;
        shape.halfExtents = glm::max(box->size * 0.5f * s, Vector3(0));
    } else if (auto* sphere = dynamic_cast<const engine::SphereCollider*>(&collider)) {
        shape.kind = WorldShape::Kind::Sphere;
        // A sphere stays round under uneven scale by taking the largest component: radius 0.5 at
        // scale (1, 2, 3) becomes 1.5.
        shape.radius = std::max(0.0f, sphere->radius * std::max({s.x, s.y, s.z}));
    } else if (auto* capsule = dynamic_cast<const engine::CapsuleCollider*>(&collider)) {
        shape.kind = WorldShape::Kind::Capsule;
        shape.axis = std::clamp(static_cast<int>(capsule->direction), 0, 2);
        // Height follows the scale along the capsule's axis, the radius the larger of the other
        // two. For a y capsule of radius 0.5 and height 2 at scale (2, 3, 1), the radius is 1, the
        // full height 6 and the straight part 4.
        float along = s[shape.axis], across = std::max(s[(shape.axis + 1) % 3], s[(shape.axis + 2) % 3]);
        shape.radius = std::max(0.0f, capsule->radius * across);
        shape.cylinder = std::max(0.0f, capsule->height * along - 2 * shape.radius);
    } else if (dynamic_cast<const engine::MeshCollider*>(&collider)) {
        shape.kind = WorldShape::Kind::Mesh;
        // A mesh keeps the signed scale in its matrix, as its vertices, unlike a box or sphere,
        // can look different when mirrored.
        shape.meshModel = translation(shape.center) * rotationMatrix(pose.rotation) * scaling(pose.scale);
    } else {
        // A collider type not handled above has no shape; callers must cope with the empty result.
        return std::nullopt;
    }
    return shape;
}

WorldShape worldShape(const engine::NavMeshSource& source) {
    const WorldPose pose = worldPose(source.transform());
    const glm::mat4 model = poseMatrix(pose);
    WorldShape shape;
    shape.rotation = pose.rotation;
    // Vertices take precedence over the box: when there are any, the source's center and size are
    // not used.
    if (!source.vertices.empty()) {
        shape.kind = WorldShape::Kind::Mesh;
        shape.meshModel = model;
        shape.center = pose.position;
        return shape;
    }
    // Navigation keeps the signed scale; a mirrored box is the same box.
    shape.kind = WorldShape::Kind::Box;
    // The w of 1 makes the matrix apply its translation to the centre too.
    shape.center = Vector3(model * glm::vec4(source.center, 1));
    shape.halfExtents = glm::max(source.size * 0.5f * glm::abs(pose.scale), Vector3(0));
    return shape;
}

// The point is brought into the shape's own frame, so each test is axis-aligned. A positive margin
// grows the shape and a negative one shrinks it; for a box it moves the faces, so the corners stay
// square.
bool contains(const WorldShape& shape, Vector3 point, float margin) {
    const Vector3 local = glm::inverse(shape.rotation) * (point - shape.center);
    switch (shape.kind) {
        case WorldShape::Kind::Box:
            return std::abs(local.x) <= shape.halfExtents.x + margin && std::abs(local.y) <= shape.halfExtents.y + margin &&
                   std::abs(local.z) <= shape.halfExtents.z + margin;
        case WorldShape::Kind::Sphere: return glm::length(local) <= shape.radius + margin;
        case WorldShape::Kind::Capsule: {
            Vector3 onAxis{0, 0, 0};
            // Nearest point of the straight part's middle line. With cylinder 1 and radius 0.4, a
            // point 0.8 along the axis is clamped to 0.5, leaving a distance of 0.3: inside.
            onAxis[shape.axis] = std::clamp(local[shape.axis], -shape.cylinder / 2, shape.cylinder / 2);
            return glm::length(local - onAxis) <= shape.radius + margin;
        }
        // Meshes are not tested; a point is reported as outside even when a closed mesh surrounds
        // it.
        case WorldShape::Kind::Mesh: return false;
    }
    return false;
}

std::vector<ShapePart> shapeParts(const WorldShape& shape) {
    const glm::mat4 placed = translation(shape.center) * rotationMatrix(shape.rotation);
    switch (shape.kind) {
        // The unit cube has side 1, so it is scaled by the full size, whereas the unit sphere has
        // radius 1 and is scaled by the radius.
        case WorldShape::Kind::Box: return {{UnitMesh::Cube, placed * scaling(shape.halfExtents * 2.0f)}};
        case WorldShape::Kind::Sphere: return {{UnitMesh::Sphere, placed * scaling(Vector3(shape.radius))}};
        case WorldShape::Kind::Capsule: {
            const glm::mat4 base = placed * axisTurn(shape.axis);
            const float r = shape.radius, half = shape.cylinder / 2;
            if (shape.cylinder <= 0) return {{UnitMesh::Sphere, base * scaling(Vector3(r))}};
            // Only the cylinder is stretched along the axis; the caps are scaled evenly and moved
            // to its ends, so they stay round. The lower cap is the same hemisphere with y
            // negated, which reverses its winding.
            return {{UnitMesh::Cylinder, base * scaling({r, shape.cylinder, r})},
                    {UnitMesh::Hemisphere, base * translation({0, half, 0}) * scaling(Vector3(r))},
                    {UnitMesh::Hemisphere, base * translation({0, -half, 0}) * scaling({r, -r, r})}};
        }
        // The matrix already holds position, rotation and scale, so combining it with the
        // placement above would apply them twice.
        case WorldShape::Kind::Mesh: return {{UnitMesh::Triangles, shape.meshModel}};
    }
    return {};
}

std::vector<Vector3> unitCube() {
    std::vector<Vector3> out;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-0.5f, 0.5f}) {
            // The face spans the two remaining axes. Three axes, two sides and two triangles each
            // make 36 vertices.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            auto corner = [&](float a, float b) {
                Vector3 p{0, 0, 0};
                p[axis] = side;
                p[u] = a;
                p[v] = b;
                return p;
            };
            out.insert(out.end(), {corner(-0.5f, -0.5f), corner(0.5f, -0.5f), corner(0.5f, 0.5f),
                                   corner(-0.5f, -0.5f), corner(0.5f, 0.5f), corner(-0.5f, 0.5f)});
        }
    return out;
}

std::vector<Vector3> unitSphere(int slices, int stacks) {
    std::vector<Vector3> out;
    // Fewer than 3 slices or 2 stacks would enclose no volume, so smaller requests are raised.
    appendBands(out, std::max(slices, 3), std::max(stacks, 2), -engine::math::kPi / 2, engine::math::kPi / 2);
    return out;
}

std::vector<Vector3> unitHemisphere(int slices, int stacks) {
    std::vector<Vector3> out;
    // Runs from the equator at y = 0 to the pole at y = 1, with no disc closing the flat side; in
    // a capsule that side meets the cylinder's end.
    appendBands(out, std::max(slices, 3), std::max(stacks, 1), 0, engine::math::kPi / 2);
    return out;
}

// Side wall only, of radius 1 and height 1 centred on the origin; both ends are open for
// shapeParts to cover with hemispheres.
std::vector<Vector3> unitCylinder(int slices) {
    slices = std::max(slices, 3);
    std::vector<Vector3> out;
    for (int j = 0; j < slices; ++j) {
        float b0 = 2 * engine::math::kPi * static_cast<float>(j) / static_cast<float>(slices);
        float b1 = 2 * engine::math::kPi * static_cast<float>(j + 1) / static_cast<float>(slices);
        Vector3 l0{std::cos(b0), -0.5f, std::sin(b0)}, l1{std::cos(b1), -0.5f, std::sin(b1)};
        Vector3 h0{l0.x, 0.5f, l0.z}, h1{l1.x, 0.5f, l1.z};
        out.insert(out.end(), {l0, h0, h1, l0, h1, l1});
    }
    return out;
}

bool meshTriangles(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                   std::vector<Vector3>& out) {
    // Everything is checked before the first vertex is appended, so a false return leaves the
    // output empty. An empty triangle list is valid and gives an empty result with true.
    out.clear();
    if (triangles.size() % 3 != 0) return false;
    for (Vector3 v : vertices)
        if (!finite(v)) return false;
    for (int i : triangles)
        if (i < 0 || static_cast<std::size_t>(i) >= vertices.size()) return false;
    out.reserve(triangles.size());
    for (int i : triangles) out.push_back(vertices[static_cast<std::size_t>(i)]);
    return true;
}

// A surface counts as closed when each edge is walked equally often in both directions, which also
// demands consistent winding. It does not tell outward from inward: a closed mesh wound entirely
// inside out passes too.
bool closedSurface(const std::vector<Vector3>& positions, const std::vector<std::uint32_t>& indices) {
    if (indices.empty() || indices.size() % 3 != 0) return false;
    // Vertices are often repeated per face for their normals, and a seam's ends computed twice
    // (sin 0 and sin 2 pi): one id per position on a grid far finer than the mesh.
    float extent = 0;
    for (Vector3 p : positions) {
        if (!finite(p)) return false;
        extent = std::max({extent, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    }
    // The grid scales with the mesh: an extent of 2 gives cells of 0.00002. The lower bound avoids
    // dividing by zero when the positions all lie at the origin.
    const double cell = std::max(extent, 1e-6f) * 1e-5;
    std::map<std::tuple<long long, long long, long long>, std::uint32_t> ids;
    std::vector<std::uint32_t> welded(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Vector3 p = positions[i];
        const auto key = std::make_tuple(std::llround(p.x / cell), std::llround(p.y / cell), std::llround(p.z / cell));
        // emplace leaves an existing entry alone and returns it, so the first vertex in a cell
        // sets the id and later ones share it.
        welded[i] = ids.emplace(key, static_cast<std::uint32_t>(ids.size())).first->second;
    }
    // Per edge, the times it is crossed from its lower id up minus the times down.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> crossings;
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        std::uint32_t corner[3];
        for (std::size_t k = 0; k < 3; ++k) {
            if (indices[t + k] >= positions.size()) return false;
            corner[k] = welded[indices[t + k]];
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t a = corner[k], b = corner[(k + 1) % 3];
            if (a == b) continue;  // a degenerate triangle covers nothing
            // Neighbours with matching winding cross their shared edge in opposite directions: one
            // going 1 to 2 adds 1, the other going 2 to 1 subtracts 1, and the edge ends at 0. A
            // border edge keeps a nonzero sum.
            crossings[std::minmax(a, b)] += a < b ? 1 : -1;
        }
    }
    return std::all_of(crossings.begin(), crossings.end(), [](const auto& edge) { return edge.second == 0; });
}

// Matches are exact and case-sensitive; the empty result lets shapeColor go on to the parent.
std::optional<Color> tagColor(std::string_view tag) {
    if (tag == "Player") return Color{0.25f, 0.8f, 0.3f, 1};
    if (tag == "Enemy") return Color{0.85f, 0.2f, 0.2f, 1};
    if (tag == "CompanionAI") return Color{0.25f, 0.45f, 0.9f, 1};
    if (tag == "Traffic" || tag == "enemycar") return Color{0.95f, 0.8f, 0.15f, 1};
    return std::nullopt;
}

Color heightGrey(float height) {
    // Ground level gives 0.38; the grey bottoms out at height -4 and tops out at 21. A height that
    // is not finite gets a middle grey instead of reaching the clamp.
    float v = std::isfinite(height) ? std::clamp(0.38f + 0.02f * height, 0.3f, 0.8f) : 0.5f;
    return {v, v, v, 1};
}

Color shapeColor(const engine::GameObject& object, float height) {
    // Starts at the object itself and climbs, so the nearest coloured tag wins and an untagged
    // body part takes its character's colour.
    for (const engine::Transform* t = &object.transform(); t; t = t->parent())
        if (auto c = tagColor(t->gameObject().tag())) return *c;
    return heightGrey(height);
}

Rect scaleRect(const Rect& rect, Vector2 uiSize, Vector2 targetSize) {
    // An axis whose UI size is not positive is left unscaled rather than divided by zero.
    float sx = uiSize.x > 0 ? targetSize.x / uiSize.x : 1, sy = uiSize.y > 0 ? targetSize.y / uiSize.y : 1;
    return {rect.x * sx, rect.y * sy, rect.width * sx, rect.height * sy};
}

// Returns the centre followed by points along the rectangle's border, ready to draw as a triangle
// fan. Positive sweeps run clockwise. A square swept from 0 by 90 degrees gives the centre, top
// middle, top right corner and right middle.
std::vector<Vector2> radialFillOutline(const Rect& rect, float startDegrees, float sweepDegrees) {
    sweepDegrees = std::clamp(sweepDegrees, -360.0f, 360.0f);
    if (sweepDegrees == 0 || !(rect.width > 0) || !(rect.height > 0)) return {};
    const Vector2 c = rect.center();
    const float hw = rect.width / 2, hh = rect.height / 2;
    auto edgePoint = [&](float degrees) {
        Vector2 d = direction(degrees);
        // Distances along the ray to the vertical and horizontal sides; the nearer one is hit
        // first. A ray parallel to a side never reaches it, hence infinity.
        float tx = std::abs(d.x) > 1e-6f ? hw / std::abs(d.x) : INFINITY;
        float ty = std::abs(d.y) > 1e-6f ? hh / std::abs(d.y) : INFINITY;
        return c + d * std::min(tx, ty);
    };

    const float end = startDegrees + sweepDegrees;
    const float lo = std::min(startDegrees, end), hi = std::max(startDegrees, end);
    // Angle from straight up to the top right corner, 45 degrees for a square. The other corners
    // follow by symmetry.
    const float corner = std::atan2(hw, hh) / kDeg2Rad;
    std::vector<float> angles{startDegrees};
    // Corners inside the sweep must be outline points, or the fan would cut straight across them.
    // Each starts from its last turn at or below lo, so starts beyond 0..360 work, and the strict
    // bounds keep a corner at either end from being added twice.
    for (float k : {corner, 180 - corner, 180 + corner, 360 - corner})
        for (float a = k + 360 * std::floor((lo - k) / 360); a < hi; a += 360)
            if (a > lo) angles.push_back(a);
    auto inSweep = [&](float a, float b) { return sweepDegrees > 0 ? a < b : a > b; };
    // The start stays in place and the end is appended afterwards; only the corners are sorted,
    // descending for a negative sweep.
    std::sort(angles.begin() + 1, angles.end(), inSweep);
    angles.push_back(end);

    std::vector<Vector2> out{c};
    for (float a : angles) out.push_back(edgePoint(a));
    return out;
}

Vector2 alignedPosition(const Rect& rect, Vector2 size, int alignment) {
    if (alignment < 0 || alignment > 8) alignment = 0;
    // Alignments 0 to 8 read row by row from the top left: 5 is column 2, row 1, so the factors
    // are 1 and 0.5, and content 20 wide in a rect 100 wide starts at x + 80. Content larger than
    // the rect overhangs it.
    const float col = static_cast<float>(alignment % 3) * 0.5f, row = static_cast<float>(alignment / 3) * 0.5f;
    return {rect.x + (rect.width - size.x) * col, rect.y + (rect.height - size.y) * row};
}

// Tip first, then the two tail corners. With size 20 and heading 0 the tip is 10 above the centre
// and the tail 8 below it, 7 to either side.
std::vector<Vector2> markerArrow(Vector2 center, float size, float headingDegrees) {
    const Vector2 d = direction(headingDegrees), side{-d.y, d.x};
    return {center + d * (0.5f * size), center - d * (0.4f * size) - side * (0.35f * size),
            center - d * (0.4f * size) + side * (0.35f * size)};
}

// Appends two vertices per segment and keeps what the output already holds, so many shapes can
// share one list.
void appendDebugLines(const engine::DebugShape& shape, std::vector<LineVertex>& out) {
    auto line = [&](Vector3 a, Vector3 b) { out.insert(out.end(), {{a, shape.color}, {b, shape.color}}); };
    switch (shape.kind) {
        case engine::DebugShape::Kind::Line: line(shape.from, shape.to); break;
        case engine::DebugShape::Kind::WireCube: {
            // For a cube, from is the centre and to the full size, not a second corner.
            const Vector3 h = shape.to * 0.5f;
            auto corner = [&](int i) {
                return shape.from + Vector3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
            };
            // Corners differing in exactly one bit share an edge.
            for (int i = 0; i < 8; ++i)
                for (int bit = 1; bit < 8; bit <<= 1)
                    if (!(i & bit)) line(corner(i), corner(i | bit));
            break;
        }
        case engine::DebugShape::Kind::WireSphere: {
            constexpr int kSegments = 32;
            // Three circles around the centre, one in each coordinate plane, 96 segments in total.
            for (int plane = 0; plane < 3; ++plane)
                for (int k = 0; k < kSegments; ++k) {
                    auto at = [&](int step) {
                        float a = 2 * engine::math::kPi * static_cast<float>(step) / kSegments;
                        Vector3 p{0, 0, 0};
                        p[plane] = std::cos(a) * shape.radius;
                        p[(plane + 1) % 3] = std::sin(a) * shape.radius;
                        return shape.from + p;
                    };
                    line(at(k), at(k + 1));
                }
            break;
        }
        // A solid sphere adds no lines here.
        case engine::DebugShape::Kind::Sphere: break;
    }
}

}  // namespace app::render
