/*
 * Tests the reader of binary glTF files, the built-in primitives, the materials library and the
 * project's own model files. Bad files are made from one good rig: a case either edits its JSON
 * and buffer before `finish` writes the bytes, or damages the bytes afterwards, and the parser
 * must refuse the result with the matching reason. The good rig is then read back value by value,
 * against the numbers its builder put in.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/engine.h"
#include "tests/engine/model_glb_builder.h"

namespace fs = std::filesystem;
using namespace engine;
using model_test::finish;
using model_test::Glb;
using model_test::riggedCharacter;
using ::testing::HasSubstr;

namespace {

// The fixed name is what the refusals are expected to carry in front of their reason.
std::unique_ptr<ModelAsset> parse(const std::vector<std::uint8_t>& bytes, std::string& error) {
    return ModelAsset::parseGlb(bytes, "test.glb", error);
}

// One way to break the good rig. Either function may be empty, and the case with both empty must
// load.
struct ReaderCase {
    const char* name;
    std::function<void(Glb&)> spoil;                          ///< Before the file is written.
    std::function<void(std::vector<std::uint8_t>&)> damage;   ///< After.
    const char* refusal;                                      ///< nullptr: the file loads.
};

// Found by the test library through the argument's type. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ModelReaderCase : public ::testing::TestWithParam<ReaderCase> {};

// Counts in the refusals include what the rig already has: 4 nodes + 4097 = 4101, 7 clips + 60 =
// 67, 2 joints + 300 = 302. Each case breaks one rule, so that the reason it expects is the one
// the parser meets.
const ReaderCase kReaderCases[] = {
    {"Good", nullptr, nullptr, nullptr},
    {"Truncated", nullptr, [](auto& b) { b.erase(b.end() - 9, b.end()); }, "cut short"},
    {"HeaderOnly", nullptr, [](auto& b) { b.resize(10); }, "not a glTF binary file"},
    {"NotGlb", nullptr, [](auto& b) { b[0] = 'X'; }, "not a glTF binary file"},
    {"JsonChunkPastEnd", nullptr, [](auto& b) { b[12] = 0xff; b[13] = 0xff; }, "JSON chunk runs past"},
    {"BinChunkPastEnd", nullptr,
     [](auto& b) {
         // Reads the JSON chunk's length from its two low bytes, which is enough for a file this
         // small.
         const std::uint32_t json = b[12] | (b[13] << 8);
         // The JSON starts at byte 20, after a 12-byte header and 8 bytes of chunk header, so the
         // BIN chunk's length starts at 20 + json. Its second byte becomes 0x7f: a length of 468
         // turns into 32724, far past the end.
         b[20 + json + 1] = 0x7f;
     },
     "BIN chunk runs past"},
    {"TooManyNodes", [](Glb& g) { for (int i = 0; i < 4097; ++i) g.json["nodes"].push_back(nlohmann::json::object()); },
     nullptr, "4101 nodes (at most 4096)"},
    {"TooManyClips",
     [](Glb& g) { for (int i = 0; i < 60; ++i) g.json["animations"].push_back(g.json["animations"][0]); }, nullptr,
     "67 clips (at most 64)"},
    {"TooManyVertices", [](Glb& g) { g.json["accessors"][0]["count"] = 2000000; }, nullptr, "more than 1048576 vertices"},
    {"TooManyJoints",
     [](Glb& g) {
         for (int i = 0; i < 300; ++i) g.json["skins"][0]["joints"].push_back(1);
     },
     nullptr, "302 joints (at most 256)"},
    {"TooDeep",
     [](Glb& g) {
         nlohmann::json deep = nlohmann::json::array();
         // Each pass wraps the value in one more array, giving about a hundred levels. They sit in
         // a key that the rig does not otherwise use, so depth is all that is wrong.
         for (int i = 0; i < 100; ++i) deep = nlohmann::json::array({deep});
         g.json["extras"] = deep;
     },
     nullptr, "nested deeper"},
    {"OutsideBuffer",
     [](Glb& g) {
         // `finish` leaves a buffer with a `uri` alone, so this entry reaches the file as written.
         g.json["buffers"][0] = {{"uri", "../../secret.bin"}, {"byteLength", g.bin.size()}};
     },
     nullptr, "outside file"},
    {"MissingBinChunk",
     [](Glb& g) {
         // Stored before the data is dropped. As the length is not 0, `finish` keeps it, and the
         // file claims bytes for which no BIN chunk is written.
         g.json["buffers"][0]["byteLength"] = g.bin.size();
         g.bin.clear();
     },
     nullptr, "buffers[0] is missing"},
    {"ViewPastBuffer", [](Glb& g) { g.json["bufferViews"][0]["byteOffset"] = 100000; }, nullptr, "runs past the end of its buffer"},
    {"AccessorPastView", [](Glb& g) { g.json["accessors"][0]["count"] = 4; }, nullptr, "runs past its buffer view"},
    {"MissingAccessor", [](Glb& g) { g.json["meshes"][0]["primitives"][0]["indices"] = 99; }, nullptr, "indices accessor out of bounds"},
    {"IndexPastVertices",
     [](Glb& g) {
         const std::uint16_t bad[] = {0, 1, 7};
         const int v = g.view(bad, sizeof bad);
         // Accessor 3 holds the triangle's indices. Its count stays 3 and just its data is
         // swapped, so the value 7 is the one thing wrong.
         g.json["accessors"][3]["bufferView"] = v;
     },
     nullptr, "index 7 is past the 3 vertices"},
    {"SkinJointNotANode", [](Glb& g) { g.json["skins"][0]["joints"][1] = 42; }, nullptr, "joint 42 is not a node"},
    {"VertexJointPastSkin", [](Glb& g) { g.json["skins"][0]["joints"] = {1}; }, nullptr, "names joint 1 of a skin with 1"},
    {"NanKeyTime",
     [](Glb& g) {
         // JSON has no way to write NaN, but key times live in the binary buffer, where it fits.
         const float keys[] = {0, std::numeric_limits<float>::quiet_NaN()};
         const int v = g.view(keys, sizeof keys);
         // Despite its name this is the accessor index of the sampler's key times; pointing that
         // accessor at the new view replaces them.
         const int sampler = g.json["animations"][2]["samplers"][0]["input"];
         g.json["accessors"][static_cast<std::size_t>(sampler)]["bufferView"] = v;
     },
     nullptr, "not a finite number"},
    {"KeyTimesGoBack",
     [](Glb& g) {
         // Two finite times, the second smaller than the first, so the order is what gets refused.
         const float keys[] = {0.5f, 0.25f};
         const int v = g.view(keys, sizeof keys);
         const int sampler = g.json["animations"][0]["samplers"][0]["input"];
         g.json["accessors"][static_cast<std::size_t>(sampler)]["bufferView"] = v;
     },
     nullptr, "key times must increase"},
    {"ParentLoop",
     [](Glb& g) {
         // The root lets go of its children first. Otherwise node 1 would have both node 0 and
         // node 2 as parents, which is a different refusal.
         g.json["nodes"][0].erase("children");
         g.json["nodes"][1]["children"] = {2};
         g.json["nodes"][2]["children"] = {1};
     },
     nullptr, "loop"},
    {"TwoParents", [](Glb& g) { g.json["nodes"][0]["children"] = {1, 2, 3}; }, nullptr, "two parents"},
    {"NanNodeTranslation", [](Glb& g) { g.json["nodes"][2]["translation"] = {0, 1e300, 0}; }, nullptr, "finite numbers"},
    {"MissingMesh", [](Glb& g) { g.json["nodes"][3]["mesh"] = 5; }, nullptr, "missing mesh"},
};

INSTANTIATE_TEST_SUITE_P(Files, ModelReaderCase, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ModelReaderCase, LoadsAGoodFileAndRefusesABadOneWithItsReason) {
    const ReaderCase& c = GetParam();
    Glb g = riggedCharacter();
    if (c.spoil) c.spoil(g);
    std::vector<std::uint8_t> bytes = finish(std::move(g));
    // Applied after the lengths were written, so the header still describes the undamaged file.
    if (c.damage) c.damage(bytes);
    std::string error;
    auto asset = parse(bytes, error);
    if (!c.refusal) {
        ASSERT_TRUE(asset) << error;
        return;
    }
    EXPECT_FALSE(asset);
    // The reason has to come with the file's name, so a report can be traced to its file.
    EXPECT_THAT(error, HasSubstr("test.glb: "));
    EXPECT_THAT(error, HasSubstr(c.refusal));
}

// The expected numbers come from `riggedCharacter`; a change to the rig has to be made here as
// well.
TEST(ModelReaderTest, ReadsMeshSkinClipsAndBounds) {
    std::string error;
    auto asset = parse(finish(riggedCharacter()), error);
    ASSERT_TRUE(asset) << error;
    const ModelData& d = asset->data;
    ASSERT_EQ(d.nodes.size(), 4u);
    EXPECT_EQ(d.roots, std::vector<int>{0});
    EXPECT_EQ(d.findNode("hand"), 2);
    EXPECT_EQ(d.nodes[2].parent, 1);
    EXPECT_EQ(d.nodes[2].translation, Vector3(0, 1, 0));

    ASSERT_EQ(d.meshes.size(), 1u);
    const MeshPrimitive& p = d.meshes[0].primitives.at(0);
    EXPECT_EQ(p.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_TRUE(p.skinned());
    // The third vertex follows joint 1, the hand. This is an index into the skin's joint list, not
    // a node number.
    EXPECT_EQ(p.joints[2], glm::u16vec4(1, 0, 0, 0));
    // No normals in the file: made from the face, which faces +z.
    EXPECT_NEAR(p.normals[0].z, 1, 1e-6);
    ASSERT_EQ(d.materials.size(), 1u);
    EXPECT_EQ(d.materials[0].name, "cloth");
    EXPECT_EQ(d.materials[0].baseColor, (Color{0.5f, 0.25f, 1, 1}));
    EXPECT_FLOAT_EQ(d.materials[0].roughness, 0.4f);

    ASSERT_EQ(d.skins.size(), 1u);
    EXPECT_EQ(d.skins[0].joints, (std::vector<int>{1, 2}));
    // Column 3, row 1: the inverse bind matrix takes back the hand's rest height of 1.
    EXPECT_FLOAT_EQ(d.skins[0].inverseBindMatrices[1][3][1], -1);

    ASSERT_EQ(d.clips.size(), model_test::kRigClips.size());
    EXPECT_EQ(d.findClip("death_big"), 6);
    EXPECT_FLOAT_EQ(d.clips[1].length, model_test::kRigClipLength);
    // Clip 1 is the walk, which moves x from 0 to 2 in 0.5 s. Halfway, at 0.25 s, x is 1, y stays
    // 1, and the unused fourth part reads 1.
    EXPECT_EQ(d.clips[1].channels[0].sample(0.25f), glm::vec4(1, 1, 0, 1));

    EXPECT_EQ(d.bounds.min, Vector3(0, 0, 0));
    EXPECT_EQ(d.bounds.max, Vector3(1, 1, 0));
}

TEST(ModelReaderTest, AMatrixNodeIsReadAsTranslationRotationAndScale) {
    Glb g = riggedCharacter();
    // 90 degrees about y, scaled by 2, moved to (3, 4, 5).
    g.json["nodes"][2].erase("translation");
    // Written column by column: (0, 0, -2), (0, 2, 0) and (2, 0, 0) are the turned axes at length
    // 2, and (3, 4, 5) is the position. The translation was erased because a glTF node holds
    // either a matrix or separate parts.
    g.json["nodes"][2]["matrix"] = {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 3, 4, 5, 1};
    std::string error;
    auto asset = parse(finish(std::move(g)), error);
    ASSERT_TRUE(asset) << error;
    const ModelNode& n = asset->data.nodes[2];
    EXPECT_EQ(n.translation, Vector3(3, 4, 5));
    EXPECT_NEAR(n.scale.x, 2, 1e-6);
    EXPECT_NEAR(n.scale.z, 2, 1e-6);
    // The third column without its scale is (1, 0, 0), so the z axis must turn onto x.
    const Vector3 forward = n.rotation * Vector3(0, 0, 1);
    EXPECT_NEAR(forward.x, 1, 1e-6);
}

TEST(ModelReaderTest, PrimitivesAreUnitSizedWithOutwardFaces) {
    for (const char* name : {"box", "cylinder", "sphere", "plane"}) {
        SCOPED_TRACE(name);
        const ModelData* d = primitiveModel(name);
        ASSERT_NE(d, nullptr);
        const Bounds b = d->bounds;
        EXPECT_NEAR(b.size().x, 1, 1e-5);
        EXPECT_NEAR(b.size().z, 1, 1e-5);
        EXPECT_NEAR(b.size().y, std::string(name) == "plane" ? 0 : 1, 1e-5);
        // Being centred on the origin is also what lets the loop below use a triangle's centroid
        // as its outward direction.
        EXPECT_NEAR(glm::length(b.center()), 0, 1e-5);
        const MeshPrimitive& p = d->meshes[0].primitives[0];
        for (std::size_t t = 0; t < p.indices.size(); t += 3) {
            const Vector3 a = p.positions[p.indices[t]], bb = p.positions[p.indices[t + 1]], c = p.positions[p.indices[t + 2]];
            // The cross product follows the order of the corners, so its sign tells which way the
            // triangle is wound.
            const Vector3 face = glm::cross(bb - a, c - a);
            if (glm::length(face) < 1e-6f) continue;  // the sphere's poles
            const Vector3 centroid = (a + bb + c) / 3.0f;
            // The plane passes through the origin, so its centroids have no upward part; up is
            // given by hand.
            const Vector3 outward = std::string(name) == "plane" ? Vector3(0, 1, 0) : centroid;
            ASSERT_GT(glm::dot(face, outward), 0) << "triangle " << t / 3;
            // The stored normal must agree with the winding, or lighting and face culling would
            // disagree.
            ASSERT_GT(glm::dot(p.normals[p.indices[t]], face), 0) << "triangle " << t / 3;
        }
    }
    // An unknown name gives null and not some default shape.
    EXPECT_EQ(primitiveModel("cube"), nullptr);
}

TEST(ModelReaderTest, TheMaterialsLibraryHoldsEveryNamedSurface) {
    std::ifstream in(fs::path(GB_SOURCE_DIR) / "assets/materials.json");
    // Braces are used because the same line with parentheses would declare a function.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<Material> all;
    std::string error;
    ASSERT_TRUE(Materials::parse(text, all, error)) << error;
    for (const char* name :
         {"asphalt", "road_line", "pavement", "kerb", "grass", "dirt", "sand", "concrete", "plaster_white", "plaster_cream",
          "plaster_ochre", "brick_red", "brick_brown", "glass", "window_dark", "wood", "wood_dark", "metal_dark", "metal_light",
          "roof_tar", "roof_tile", "stone", "stone_dark", "marble", "gold", "water", "foliage", "bark", "cloth_red", "cloth_blue",
          "canvas", "car_paint_yellow", "car_paint_red", "car_paint_blue", "car_paint_black", "car_paint_white", "tyre", "chrome",
          "skin", "lamp_glow"})
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Material& m) { return m.name == name; })) << name;
    // Looked up again for its value: a lamp surface has to give off light, not just exist.
    const auto glow = std::find_if(all.begin(), all.end(), [](const Material& m) { return m.name == "lamp_glow"; });
    ASSERT_NE(glow, all.end());
    EXPECT_GT(glow->emissive.r, 0);

    // One fault per entry: a value out of range, a colour with too few numbers, an unknown key,
    // and a missing top-level object. The reason must name the place or the key.
    const struct {
        const char* text;
        const char* refusal;
    } bad[] = {{R"({"materials": {"x": {"roughness": 2}}})", "materials.x: roughness: expected a number from 0 to 1"},
               {R"({"materials": {"x": {"baseColor": [1, 0]}}})", "materials.x: baseColor"},
               {R"({"materials": {"x": {"shine": 1}}})", "unknown key \"shine\""},
               {R"({"mats": {}})", "expected an object \"materials\""}};
    for (const auto& b : bad) {
        EXPECT_FALSE(Materials::parse(b.text, all, error)) << b.text;
        EXPECT_THAT(error, HasSubstr(b.refusal));
    }
}

// The project's own model files, made by scripts/make_models: each loads within the limits, and
// the characters have what their clip player picks from.
TEST(ModelReaderTest, TheProjectsModelFilesLoad) {
    const fs::path folder = fs::path(GB_SOURCE_DIR) / "assets/models";
    // A checkout without the folder skips the test; a folder that exists but holds no model fails
    // at the count below.
    if (!fs::exists(folder)) GTEST_SKIP() << "no model files yet";
    const std::vector<std::string> characters = {"guard", "boss", "gangster", "castle_soldier", "final_soldier",
                                                 "civilian_a", "civilian_b", "civilian_c", "companion"};
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".glb") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        std::string error;
        auto asset = ModelAsset::loadFrom(entry.path(), error);
        ASSERT_TRUE(asset) << error;
        // An unchecked cast, which relies on `loadFrom` returning a ModelAsset.
        const ModelData& d = static_cast<ModelAsset&>(*asset).data;
        EXPECT_FALSE(d.bounds.empty());
        const std::string stem = entry.path().stem().string();
        if (std::find(characters.begin(), characters.end(), stem) != characters.end()) {
            ASSERT_EQ(d.skins.size(), 1u);
            // The project's characters need the same seven clip names as the test rig.
            for (const std::string& clip : model_test::kRigClips) EXPECT_GE(d.findClip(clip), 0) << clip;
            // Feet within 5 cm of y = 0, and on the next line a height from 1.5 to 2.1.
            EXPECT_NEAR(d.bounds.min.y, 0, 0.05);
            EXPECT_NEAR(d.bounds.size().y, 1.8, 0.3);
        }
        // Searching backwards from position 0 can match just at the start, so this tests for a
        // prefix.
        if (stem.rfind("fp_", 0) == 0) {
            EXPECT_GE(d.findNode("muzzle"), 0);
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
