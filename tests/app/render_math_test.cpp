/*
 * Checks the geometry behind rendering as plain numbers, with no drawing: camera matrices,
 * collider shapes, unit meshes, colours, UI rectangles and debug lines. Tests that need objects
 * use the RenderScene fixture, whose make builds an object, configures its component and wakes it;
 * the result then goes to functions such as worldShape and shapeParts. Placement is compared with
 * physics raycasts, so the drawn shape and the collision shape must agree. The remaining tests
 * feed literal values in and compare with hand-worked results or with properties such as area and
 * distance.
 */
#include "app/render_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/shooter_kit.h"

namespace {

using namespace app::render;
using engine::GameObject;

constexpr float kEps = 1e-4f;

// Includes the perspective divide, so a visible point lands between -1 and 1 on each axis. The
// point must not lie in the camera's plane, where w is 0.
Vector3 project(const glm::mat4& m, Vector3 p) {
    glm::vec4 c = m * glm::vec4(p, 1);
    return Vector3(c) / c.w;
}

Vector3 apply(const glm::mat4& m, Vector3 p) { return Vector3(m * glm::vec4(p, 1)); }

// Sums the triangles (fan[0], fan[i], fan[i+1]). Absolute values make clockwise and anticlockwise
// fans count alike, and overlapping triangles count twice. Writing i + 1 < size() instead of i <
// size() - 1 keeps an empty fan from wrapping round to a huge unsigned bound.
float fanArea(const std::vector<Vector2>& fan) {
    float area = 0;
    for (std::size_t i = 1; i + 1 < fan.size(); ++i) {
        Vector2 a = fan[i] - fan[0], b = fan[i + 1] - fan[0];
        area += std::abs(a.x * b.y - a.y * b.x) / 2;
    }
    return area;
}

struct RenderScene : ::testing::Test {
    engine::Engine engine;
    RenderScene() { engine.newScene("Render"); }

    /// An object in the scene, set up before it wakes (meshes must be in place by then).
    template <class C>
    C* make(const std::string& name, Vector3 at, std::function<void(C&)> setup = {}, engine::Transform* parent = nullptr) {
        GameObject* go = engine.scene().createObject(name, parent);
        go->transform().setLocalPosition(at);
        C* c = go->template addComponent<C>();
        if (setup) setup(*c);
        // Waking starts at the topmost ancestor, so for a child the whole hierarchy is passed to
        // awaken, by then with the component configured.
        engine.awaken(go->transform().root().gameObject());
        return c;
    }
};

TEST(RenderCamera, ViewAndProjectionPutTheEnginesAxesOnScreen) {
    // Turned 90 degrees right: the camera looks along world +x, its right is world -z.
    const CameraPose camera{{1, 2, 3}, engine::math::euler(0, 90, 0)};
    const glm::mat4 vp = projectionMatrix(16.0f / 9.0f) * viewMatrix(camera);
    struct Case {
        Vector3 offset;
        Vector3 ndcSign;  ///< Expected sign of x and y (0: on the centre line).
    };
    const Case cases[] = {
        {{10, 0, 0}, {0, 0, 1}},
        {{10, 0, -3}, {1, 0, 1}},
        {{10, 0, 3}, {-1, 0, 1}},
        {{10, 3, 0}, {0, 1, 1}},
        {{10, -3, 0}, {0, -1, 1}},
    };
    for (const Case& c : cases) {
        Vector3 ndc = project(vp, camera.position + c.offset);
        for (int axis = 0; axis < 2; ++axis) {
            if (c.ndcSign[axis] == 0) {
                EXPECT_NEAR(ndc[axis], 0, kEps) << c.offset.y << "," << c.offset.z;
                continue;
            }
            // Multiplying by the expected sign turns both directions into one test. For offset
            // (10, 0, 3), x is about -3 / (10 * tan(30 degrees) * 16/9) = -0.29, and times -1
            // gives 0.29.
            EXPECT_GT(ndc[axis] * c.ndcSign[axis], 0.01f) << c.offset.y << "," << c.offset.z;
        }
        EXPECT_GT(ndc.z, -1);
        EXPECT_LT(ndc.z, 1);
    }
    // For a point behind the camera w is negative, and the divide pushes z beyond 1 instead of
    // below -1.
    EXPECT_GT(project(vp, camera.position + Vector3(-10, 0, 0)).z, 1) << "behind the camera is clipped away";
}

TEST(RenderCamera, ClipPlanesAndFieldOfView) {
    const glm::mat4 p = projectionMatrix(2);
    // View space looks along -z, so the planes sit at negative z; they map to depth -1 and 1, as
    // OpenGL expects by default.
    EXPECT_NEAR(project(p, {0, 0, -kNearPlane}).z, -1, kEps);
    EXPECT_NEAR(project(p, {0, 0, -kFarPlane}).z, 1, kEps);
    // The top edge at distance d is d * tan(30 degrees); the side edge twice that at a width twice the height.
    const float d = 10, top = d * std::tan(30 * engine::math::kDeg2Rad);
    EXPECT_NEAR(project(p, {0, top, -d}).y, 1, kEps);
    EXPECT_NEAR(project(p, {2 * top, 0, -d}).x, 1, kEps);
    EXPECT_TRUE(std::isfinite(project(projectionMatrix(0), {0, 1, -5}).y)) << "an empty viewport stays finite";
}

TEST_F(RenderScene, MainCameraIsTheEnabledCameraControlThenMainCameraByName) {
    EXPECT_FALSE(mainCamera());
    GameObject* named = GameObject::create("MainCamera");
    named->transform().setPosition({0, 5, 0});
    ASSERT_TRUE(mainCamera());
    EXPECT_EQ(mainCamera()->position, Vector3(0, 5, 0));

    auto* disabled = make<kit::CameraControl>("OffCam", {7, 0, 0});
    disabled->setEnabled(false);
    EXPECT_EQ(mainCamera()->position, Vector3(0, 5, 0)) << "a disabled control is passed over";
    // The enabled control wins although the named object was created earlier and is still in the
    // scene.
    make<kit::CameraControl>("Cam", {1, 2, 3});
    EXPECT_EQ(mainCamera()->position, Vector3(1, 2, 3));
}

/// Rays from six sides at each shape must meet the physics surface where the drawn shape's
/// surface is: the renderer places shapes exactly as the collision world does.
TEST_F(RenderScene, ShapesSitWhereTheCollisionWorldPutsThem) {
    GameObject* rig = engine.scene().createObject("Rig");
    rig->transform().setLocalPosition({3, 1, -2});
    rig->transform().setLocalRotation(engine::math::euler(20, 35, 10));
    // With the parent moved, turned and unevenly scaled, a collider placed from its local values
    // alone would be missed or met at the wrong point.
    rig->transform().setLocalScale({2, 0.5f, 1.5f});
    engine.awaken(*rig);
    engine::Transform* parent = &rig->transform();

    std::vector<engine::Collider*> colliders{
        make<engine::BoxCollider>("box", {0, 0, 0}, [](auto& b) { b.size = {1, 2, 3}; b.center = {0.5f, 0, 0}; }, parent),
        make<engine::SphereCollider>("sphere", {6, 5, -4}, [](auto& s) { s.radius = 0.7f; s.center = {0, 1, 0}; }, parent),
        make<engine::CapsuleCollider>("capsuleX", {-6, 10, 4}, [](auto& c) { c.direction = engine::CapsuleDirection::X; c.radius = 0.3f; c.height = 3; }, parent),
        make<engine::CapsuleCollider>("capsuleZ", {3, -8, 9}, [](auto& c) { c.direction = engine::CapsuleDirection::Z; c.height = 0.5f; }, parent),
        make<engine::CharacterController>("walker", {-9, -4, -9}, [](auto& c) { c.center = {0, 0.2f, 0}; }, parent),
    };
    for (engine::Collider* c : colliders) {
        const auto shape = worldShape(*c);
        ASSERT_TRUE(shape) << c->gameObject().name();
        for (Vector3 dir : {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0), Vector3(0, 0, 1),
                            Vector3(0, 0, -1)}) {
            engine::RaycastHit hit;
            // Each ray starts 30 units out on the side opposite to dir and travels towards the
            // shape's centre, so it enters through the near surface.
            ASSERT_TRUE(engine::Physics::raycast(shape->center - dir * 30.0f, dir, hit)) << c->gameObject().name();
            ASSERT_EQ(hit.collider.get(), c) << c->gameObject().name() << " is not the first thing the ray meets";
            // Bullet's ray test against curved shapes is good to about a centimetre.
            EXPECT_TRUE(contains(*shape, hit.point, 0.02f)) << c->gameObject().name();
            // Together with the check above this brackets the surface: the hit point lies inside
            // within 0.02, while a point 0.05 earlier on the ray is still outside.
            EXPECT_FALSE(contains(*shape, hit.point - dir * 0.05f, 0)) << c->gameObject().name();
        }
    }
}

TEST_F(RenderScene, CharacterShapeStaysUprightAndUnscaled) {
    auto* mover = make<engine::CharacterController>("mover", {1, 1, 1}, [](auto& c) {
        c.radius = 0.4f;
        c.height = 1.8f;
        c.center = {0, 0.1f, 0};
    });
    mover->transform().setLocalScale({3, 3, 3});
    mover->transform().setLocalRotation(engine::math::euler(0, 0, 90));
    const auto shape = worldShape(*mover);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, WorldShape::Kind::Capsule);
    EXPECT_EQ(shape->center, Vector3(1, 1.1f, 1));
    EXPECT_FLOAT_EQ(shape->radius, 0.4f);
    // The straight part is the height less both caps: 1.8 - 2 * 0.4 = 1.0.
    EXPECT_FLOAT_EQ(shape->cylinder, 1.0f);
    // The top is 0.5 + 0.4 = 0.9 above the centre, so 0.89 is inside and 0.91 outside.
    EXPECT_TRUE(contains(*shape, {1, 1.1f + 0.89f, 1}, 0));
    EXPECT_FALSE(contains(*shape, {1, 1.1f + 0.91f, 1}, 0));
}

TEST_F(RenderScene, CapsulePartsReachTheCapsulesEnds) {
    auto* capsule = make<engine::CapsuleCollider>("c", {0, 0, 0}, [](auto& c) {
        c.direction = engine::CapsuleDirection::Z;
        c.radius = 0.5f;
        c.height = 4;
    });
    const auto parts = shapeParts(*worldShape(*capsule));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].mesh, UnitMesh::Cylinder);
    float minZ = 1e9f, maxZ = -1e9f, maxX = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The cylinder comes first and the other two parts are the caps, so each model matrix is
        // applied to the unit mesh it is meant for.
        const auto unit = i == 0 ? unitCylinder(16) : unitHemisphere(16, 8);
        for (Vector3 v : unit) {
            Vector3 w = apply(parts[i].model, v);
            minZ = std::min(minZ, w.z);
            maxZ = std::max(maxZ, w.z);
            maxX = std::max(maxX, std::abs(w.x));
        }
    }
    // Half the height of 4 is 2: a straight part reaching 1.5 each way and a cap of radius 0.5
    // beyond it.
    EXPECT_NEAR(minZ, -2, kEps);
    EXPECT_NEAR(maxZ, 2, kEps);
    EXPECT_NEAR(maxX, 0.5f, kEps);

    capsule->height = 0.6f;  // shorter than its width: a ball
    const auto ball = shapeParts(*worldShape(*capsule));
    ASSERT_EQ(ball.size(), 1u);
    EXPECT_EQ(ball[0].mesh, UnitMesh::Sphere);
}

TEST_F(RenderScene, MeshAndNavigationSourcesUseTheirObjectsTransform) {
    auto* mesh = make<engine::MeshCollider>("ramp", {1, 0, 0}, [](auto& m) {
        m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
        m.triangles = {0, 1, 2};
        m.center = {0, 1, 0};
    });
    mesh->transform().setLocalScale({2, 2, 2});
    const auto shape = worldShape(*mesh);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, WorldShape::Kind::Mesh);
    // The centre is added before scaling: (1, 0, 0) + (0, 1, 0) = (1, 1, 0), doubled to (2, 2, 0),
    // then moved by (1, 0, 0) to (3, 2, 0).
    EXPECT_EQ(apply(shape->meshModel, {1, 0, 0}), Vector3(3, 2, 0));
    EXPECT_FALSE(contains(*shape, apply(shape->meshModel, {0.2f, 0, 0.2f}), 1)) << "a mesh holds no camera";

    auto* source = make<engine::NavMeshSource>("floor", {0, 0, 5}, [](auto& s) {
        s.size = {4, 1, 2};
        s.center = {1, 0, 0};
    });
    source->transform().setLocalRotation(engine::math::euler(0, 90, 0));
    source->transform().setLocalScale({1, 1, -2});
    const WorldShape box = worldShape(*source);
    EXPECT_EQ(box.kind, WorldShape::Kind::Box);
    EXPECT_NEAR(glm::distance(box.center, source->transform().transformPoint({1, 0, 0})), 0, kEps);
    // Extents use the absolute scale: z is 2 * |-2| / 2 = 2, so a mirrored source keeps a positive
    // extent.
    EXPECT_EQ(box.halfExtents, Vector3(2, 0.5f, 2));
}

TEST(RenderMeshes, UnitMeshesHaveTheirDocumentedExtent) {
    struct Case {
        const char* name;
        std::vector<Vector3> triangles;
        std::function<bool(Vector3)> onSurface;
    };
    // Each predicate says where a vertex may lie. The cylinder's must have radius 1 and height
    // -0.5 or 0.5, which rules out a vertex in the middle of a cap.
    const Case cases[] = {
        {"cube", unitCube(), [](Vector3 v) { return std::abs(std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}) - 0.5f) < kEps; }},
        {"sphere", unitSphere(12, 8), [](Vector3 v) { return std::abs(glm::length(v) - 1) < kEps; }},
        {"hemisphere", unitHemisphere(12, 4), [](Vector3 v) { return std::abs(glm::length(v) - 1) < kEps && v.y > -kEps; }},
        {"cylinder", unitCylinder(12), [](Vector3 v) {
             return std::abs(glm::length(Vector2(v.x, v.z)) - 1) < kEps && std::abs(std::abs(v.y) - 0.5f) < kEps;
         }},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.triangles.empty()) << c.name;
        EXPECT_EQ(c.triangles.size() % 3, 0u) << c.name;
        for (Vector3 v : c.triangles) ASSERT_TRUE(c.onSurface(v)) << c.name;
    }
    EXPECT_EQ(unitCube().size(), 36u);
    // Two triangles per segment cover the side and leave nothing for end caps; in a capsule the
    // hemispheres close the ends.
    EXPECT_EQ(unitCylinder(12).size(), 12u * 6);
}

TEST(RenderMeshes, BadMeshesAreLeftOut) {
    const std::vector<Vector3> verts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<Vector3> out;
    ASSERT_TRUE(meshTriangles(verts, {0, 1, 2, 2, 1, 0}, out));
    EXPECT_EQ(out, (std::vector<Vector3>{verts[0], verts[1], verts[2], verts[2], verts[1], verts[0]}));

    struct Case {
        const char* what;
        std::vector<Vector3> vertices;
        std::vector<int> triangles;
    };
    const Case bad[] = {
        {"not whole triangles", verts, {0, 1}},
        {"index past the end", verts, {0, 1, 3}},
        {"negative index", verts, {0, -1, 2}},
        {"vertex not finite", {{0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}}, {0, 1, 2}},
    };
    for (const Case& c : bad) {
        // A leftover entry in out shows that a failed call empties it, so a caller cannot draw
        // stale triangles.
        out = {Vector3(9)};
        EXPECT_FALSE(meshTriangles(c.vertices, c.triangles, out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST_F(RenderScene, ColourFollowsTheNearestColouredTag) {
    struct Case {
        const char* tag;
        bool coloured;
    };
    for (const Case& c : {Case{"Player", true}, Case{"Enemy", true}, Case{"CompanionAI", true}, Case{"Traffic", true},
                          Case{"enemycar", true}, Case{"Untagged", false}, Case{"player", false}})
        EXPECT_EQ(tagColor(c.tag).has_value(), c.coloured) << c.tag;
    EXPECT_EQ(tagColor("Traffic"), tagColor("enemycar"));
    EXPECT_NE(tagColor("Player"), tagColor("Enemy"));

    GameObject* enemy = GameObject::create("enemy");
    enemy->setTag("Enemy");
    GameObject* head = GameObject::create("head", &enemy->transform());
    // No tag is set on the head, so the colour comes from its parent.
    EXPECT_EQ(shapeColor(*head, 0), *tagColor("Enemy"));
    EXPECT_EQ(shapeColor(*GameObject::create("wall"), 3), heightGrey(3));
    EXPECT_LT(heightGrey(0).r, heightGrey(10).r) << "higher reads lighter";
    // NaN never equals itself, so equality here also shows that NaN did not reach these two
    // channels.
    EXPECT_EQ(heightGrey(NAN).r, heightGrey(NAN).g);
}

TEST(RenderUi, RectsScaleFromTheUiScreenToTheTarget) {
    EXPECT_EQ(scaleRect({100, 50, 200, 100}, {1920, 1080}, {960, 540}), (Rect{50, 25, 100, 50}));
    EXPECT_EQ(scaleRect({100, 50, 200, 100}, {0, 0}, {960, 540}), (Rect{100, 50, 200, 100})) << "no UI size: as is";
}

TEST(RenderUi, RadialFillCoversItsShareOfTheRectangle) {
    const Rect r{10, 20, 200, 100};
    struct Case {
        float start, sweep;
        float share;  ///< Of the rectangle's area; below 0 where a wedge of a rectangle has no simple share.
    };
    // Negative sweeps run anticlockwise, and sweeps past a full turn must cover the rectangle
    // once: at 500 degrees the extra 140 would push the summed area above the share of 1.
    const Case cases[] = {
        {0, 360, 1}, {0, 90, 0.25f}, {0, -90, 0.25f}, {90, 180, 0.5f}, {45, 200, -1}, {270, -360, 1}, {0, 500, 1},
    };
    for (const Case& c : cases) {
        auto fan = radialFillOutline(r, c.start, c.sweep);
        ASSERT_GE(fan.size(), 3u) << c.start << " " << c.sweep;
        EXPECT_EQ(fan[0], r.center());
        for (std::size_t i = 1; i < fan.size(); ++i) {
            Vector2 p = fan[i];
            bool onEdge = std::abs(p.x - r.x) < kEps || std::abs(p.x - r.x - r.width) < 1e-3f || std::abs(p.y - r.y) < kEps ||
                          std::abs(p.y - r.y - r.height) < 1e-3f;
            EXPECT_TRUE(onEdge) << p.x << "," << p.y;
        }
        if (c.share > 0) {
            // The rectangle's area is 200 * 100 = 20000, so a quarter sweep must cover 5000.
            EXPECT_NEAR(fanArea(fan), c.share * r.width * r.height, 0.5f) << c.start << " " << c.sweep;
        }
    }
    // From straight up, clockwise: the first point is the top middle, the next the top-right corner.
    auto quarter = radialFillOutline(r, 0, 90);
    EXPECT_NEAR(quarter[1].x, 110, kEps);
    EXPECT_NEAR(quarter[1].y, 20, kEps);
    EXPECT_NEAR(quarter[2].x, 210, kEps);
    EXPECT_NEAR(quarter[2].y, 20, kEps);
    EXPECT_TRUE(radialFillOutline(r, 0, 0).empty());
    EXPECT_TRUE(radialFillOutline({0, 0, 0, 10}, 0, 90).empty());
}

TEST(RenderUi, AlignmentPlacesTheBlockRowByRow) {
    const Rect r{0, 0, 100, 50};
    const Vector2 size{20, 10};
    const Vector2 expected[] = {{0, 0}, {40, 0}, {80, 0}, {0, 20}, {40, 20}, {80, 20}, {0, 40}, {40, 40}, {80, 40}};
    // Column is a % 3 and row is a / 3, sharing out the free 80 by 40. For a = 5, column 2 and row
    // 1 give (80, 20).
    for (int a = 0; a < 9; ++a) EXPECT_EQ(alignedPosition(r, size, a), expected[a]) << a;
    // 12 lies outside the nine places and falls back to the top left.
    EXPECT_EQ(alignedPosition(r, size, 12), expected[0]);
}

TEST(RenderUi, MarkerArrowPointsAlongItsHeading) {
    // The first point is the tip, half the size ahead of the centre: 50 - 10 / 2 = 45.
    EXPECT_NEAR(markerArrow({50, 50}, 10, 0)[0].y, 45, kEps) << "up is towards smaller y";
    const Vector2 tip = markerArrow({50, 50}, 10, 90)[0];
    EXPECT_NEAR(tip.x, 55, kEps);
    EXPECT_NEAR(tip.y, 50, kEps);
}

TEST(RenderDebug, DebugShapesBecomeLinePairs) {
    std::vector<LineVertex> lines;
    engine::DebugShape cube;
    cube.kind = engine::DebugShape::Kind::WireCube;
    cube.from = {1, 1, 1};
    cube.to = {2, 4, 6};
    cube.color = {1, 0, 0, 1};
    appendDebugLines(cube, lines);
    ASSERT_EQ(lines.size(), 24u);
    int edgesBySize[3] = {};
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        Vector3 d = glm::abs(lines[i + 1].position - lines[i].position);
        // An edge counts for an axis if its extent there equals the box size and its total length
        // is no greater, which excludes diagonals. The sizes 2, 4 and 6 differ, so no edge counts
        // for two axes.
        for (int axis = 0; axis < 3; ++axis)
            if (std::abs(d[axis] - cube.to[axis]) < kEps && glm::length(d) - cube.to[axis] < kEps) ++edgesBySize[axis];
        EXPECT_EQ(lines[i].color, cube.color);
    }
    EXPECT_EQ(edgesBySize[0], 4);
    EXPECT_EQ(edgesBySize[1], 4);
    EXPECT_EQ(edgesBySize[2], 4);

    // appendDebugLines adds to the list, so it has to be emptied before the next shape is checked.
    lines.clear();
    engine::DebugShape sphere;
    sphere.kind = engine::DebugShape::Kind::WireSphere;
    sphere.from = {0, 2, 0};
    sphere.radius = 3;
    appendDebugLines(sphere, lines);
    ASSERT_FALSE(lines.empty());
    for (const LineVertex& v : lines) EXPECT_NEAR(glm::distance(v.position, sphere.from), 3, kEps);

    lines.clear();
    engine::DebugShape solid = sphere;
    solid.kind = engine::DebugShape::Kind::Sphere;
    appendDebugLines(solid, lines);
    engine::DebugShape line;
    line.from = {0, 0, 0};
    line.to = {1, 2, 3};
    appendDebugLines(line, lines);
    ASSERT_EQ(lines.size(), 2u) << "a solid sphere adds no lines";
    EXPECT_EQ(lines[1].position, Vector3(1, 2, 3));
}

}  // namespace

TEST(RenderMeshes, ClosedSurfacesAreTheBuiltInSolids) {
    struct Case {
        const char* name;
        bool closed;
    };
    // The built-in solids repeat their vertices per face, as the files do.
    for (const Case& c : {Case{"box", true}, Case{"cylinder", true}, Case{"sphere", true}, Case{"plane", false}}) {
        const engine::ModelData* model = engine::primitiveModel(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        const engine::MeshPrimitive& prim = model->meshes.at(0).primitives.at(0);
        // With vertices repeated per face, neighbouring faces share no indices, so edges have to
        // be matched by position. The plane fails because its border edges have no second face.
        EXPECT_EQ(closedSurface(prim.positions, prim.indices), c.closed) << c.name;
    }
}

TEST(RenderMeshes, OpenOrMisWoundSurfacesAreNotClosed) {
    // A tetrahedron wound outwards, then broken in each way a mesh can fail.
    const std::vector<Vector3> corners{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::vector<std::uint32_t> closed{0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    EXPECT_TRUE(closedSurface(corners, closed));
    // Without face 1, 2, 3 its three edges each have one neighbour left.
    std::vector<std::uint32_t> missingFace(closed.begin(), closed.end() - 3);
    std::vector<std::uint32_t> flippedFace = closed;
    // The last face becomes 1, 3, 2 and runs its edge from 2 to 1, the same way as the first face
    // 0, 2, 1; in a closed surface the two neighbours run it in opposite directions.
    std::swap(flippedFace[10], flippedFace[11]);
    std::vector<std::uint32_t> outOfRange = closed;
    outOfRange[5] = 4;
    for (const auto& indices : {missingFace, flippedFace, outOfRange, std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{0, 1}})
        EXPECT_FALSE(closedSurface(corners, indices));
}
