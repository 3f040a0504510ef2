// The unit primitives, built in code once per process: what a scene uses for a plain shape
// without a model file.

#include <cmath>

#include "platform/engine/api/model.h"

namespace engine {

namespace {

constexpr int kRoundSegments = 24;  ///< Around a cylinder or a sphere.
constexpr int kSphereRings = 12;    ///< Pole to pole.

// Collects one primitive. Positions, normals and uvs grow together and stay equally long, so the
// index returned by vertex() is good for all three, and the bounds follow each position.
struct Builder {
    MeshPrimitive p;
    std::uint32_t vertex(Vector3 pos, Vector3 normal, Vector2 uv) {
        p.positions.push_back(pos);
        p.normals.push_back(normal);
        p.uvs.push_back(uv);
        p.bounds.add(pos);
        return static_cast<std::uint32_t>(p.positions.size() - 1);
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { p.indices.insert(p.indices.end(), {a, b, c}); }
    /// Corners counter-clockwise seen from the front.
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
};

// Each face gets four vertices of its own, 24 in all, because a corner shared by three faces needs
// three different normals.
void boxFaces(Builder& b) {
    struct Face {
        Vector3 normal, u, v;
    };
    // u × v = normal, so corners go counter-clockwise seen from outside.
    const Face faces[] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                          {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                          {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    for (const Face& f : faces) {
        const Vector3 c = f.normal * 0.5f;
        // For the +x face, c is (0.5, 0, 0) and this corner is (0.5, -0.5, 0.5). Texture v runs
        // downwards: 1 at the lower edge, 0 at the upper.
        const auto v0 = b.vertex(c - f.u * 0.5f - f.v * 0.5f, f.normal, {0, 1});
        const auto v1 = b.vertex(c + f.u * 0.5f - f.v * 0.5f, f.normal, {1, 1});
        const auto v2 = b.vertex(c + f.u * 0.5f + f.v * 0.5f, f.normal, {1, 0});
        const auto v3 = b.vertex(c - f.u * 0.5f + f.v * 0.5f, f.normal, {0, 0});
        b.quad(v0, v1, v2, v3);
    }
}

void cylinderFaces(Builder& b) {
    std::vector<std::uint32_t> ring;
    // Runs to kRoundSegments inclusive: the last column repeats the first one's position but has u
    // = 1 instead of 0. Sharing them would squeeze the whole texture backwards into the last
    // segment.
    for (int i = 0; i <= kRoundSegments; ++i) {
        const float a = 2 * math::kPi * static_cast<float>(i) / kRoundSegments;
        const Vector3 n{std::sin(a), 0, std::cos(a)};
        const float u = static_cast<float>(i) / kRoundSegments;
        ring.push_back(b.vertex(n * 0.5f + Vector3{0, -0.5f, 0}, n, {u, 1}));
        ring.push_back(b.vertex(n * 0.5f + Vector3{0, 0.5f, 0}, n, {u, 0}));
    }
    for (int i = 0; i < kRoundSegments; ++i) {
        // `ring` holds bottom and top vertices in turn, so column i starts at 2i. The first quad
        // is 0, 2, 3, 1: bottom, next bottom, next top, top.
        const auto k = static_cast<std::size_t>(i) * 2;
        b.quad(ring[k], ring[k + 2], ring[k + 3], ring[k + 1]);
    }
    // The caps need rim vertices of their own, since their normals point up or down while those of
    // the side point outwards.
    for (float y : {0.5f, -0.5f}) {
        const Vector3 n{0, y > 0 ? 1.0f : -1.0f, 0};
        const auto centre = b.vertex({0, y, 0}, n, {0.5f, 0.5f});
        std::vector<std::uint32_t> rim;
        for (int i = 0; i <= kRoundSegments; ++i) {
            const float a = 2 * math::kPi * static_cast<float>(i) / kRoundSegments;
            // Maps the rim to a circle that fills the texture: at angle 0 the uv is (0.5, 0).
            rim.push_back(b.vertex({0.5f * std::sin(a), y, 0.5f * std::cos(a)}, n, {0.5f + 0.5f * std::sin(a), 0.5f - 0.5f * std::cos(a)}));
        }
        for (int i = 0; i < kRoundSegments; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // Seen from below the rim runs the other way round, so the lower cap swaps two corners
            // to keep its front outside.
            if (y > 0) b.triangle(centre, rim[k], rim[k + 1]);
            else b.triangle(centre, rim[k + 1], rim[k]);
        }
    }
}

// Lays out 13 rows of 25 vertices from the top pole to the bottom one. Each pole is a whole row at
// one point, differing only in u, so one triangle of each quad there has practically no area.
void sphereFaces(Builder& b) {
    const int columns = kRoundSegments + 1;
    for (int r = 0; r <= kSphereRings; ++r) {
        // Row 0 is the top pole, row 6 the equator at a quarter turn, and row 12 the bottom pole.
        const float polar = math::kPi * static_cast<float>(r) / kSphereRings;
        for (int s = 0; s <= kRoundSegments; ++s) {
            const float a = 2 * math::kPi * static_cast<float>(s) / kRoundSegments;
            const Vector3 n{std::sin(polar) * std::sin(a), std::cos(polar), std::sin(polar) * std::cos(a)};
            b.vertex(n * 0.5f, n, {static_cast<float>(s) / kRoundSegments, static_cast<float>(r) / kSphereRings});
        }
    }
    for (int r = 0; r < kSphereRings; ++r)
        for (int s = 0; s < kRoundSegments; ++s) {
            // Computed instead of stored: it relies on the vertices having been added row by row
            // to an empty builder.
            const auto top = static_cast<std::uint32_t>(r * columns + s);
            const auto bottom = static_cast<std::uint32_t>((r + 1) * columns + s);
            b.quad(top, bottom, bottom + 1, top + 1);
        }
}

// Lies flat at y = 0 with its front upwards; its bounds therefore have no height.
void planeFaces(Builder& b) {
    const Vector3 up{0, 1, 0};
    const auto v0 = b.vertex({-0.5f, 0, 0.5f}, up, {0, 1});
    const auto v1 = b.vertex({0.5f, 0, 0.5f}, up, {1, 1});
    const auto v2 = b.vertex({0.5f, 0, -0.5f}, up, {1, 0});
    const auto v3 = b.vertex({-0.5f, 0, -0.5f}, up, {0, 0});
    b.quad(v0, v1, v2, v3);
}

// Wraps the shape as a model of one mesh, one node and one root, so collectParts and findNode
// treat it like a model from a file.
ModelData makePrimitive(const char* name, void (*faces)(Builder&)) {
    Builder b;
    faces(b);
    ModelData d;
    MeshData mesh;
    mesh.name = name;
    // Must be copied before the builder's primitive is moved away on the next line.
    mesh.bounds = b.p.bounds;
    mesh.primitives.push_back(std::move(b.p));
    d.meshes.push_back(std::move(mesh));
    ModelNode node;
    node.name = name;
    node.mesh = 0;
    d.nodes.push_back(std::move(node));
    d.roots.push_back(0);
    d.bounds = d.meshes[0].bounds;
    return d;
}

}  // namespace

// The first call builds all four shapes, whichever name it asks for. They are function statics, so
// the pointers stay valid until the program ends. An unknown name gives null, which sends
// resolveModel on to the files.
const ModelData* primitiveModel(std::string_view name) {
    static const ModelData box = makePrimitive("box", boxFaces);
    static const ModelData cylinder = makePrimitive("cylinder", cylinderFaces);
    static const ModelData sphere = makePrimitive("sphere", sphereFaces);
    static const ModelData plane = makePrimitive("plane", planeFaces);
    if (name == "box") return &box;
    if (name == "cylinder") return &cylinder;
    if (name == "sphere") return &sphere;
    if (name == "plane") return &plane;
    return nullptr;
}

}  // namespace engine
