#pragma once
// Writes small .glb files in code, so a test states the one thing its file gets wrong.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace model_test {

struct Glb {
    nlohmann::json json = {{"asset", {{"version", "2.0"}}}};
    std::vector<std::uint8_t> bin;

    /// Appends raw bytes as a buffer view (4-byte aligned) and returns its index.
    int view(const void* data, std::size_t bytes) {
        while (bin.size() % 4) bin.push_back(0);
        const std::size_t at = bin.size();
        bin.resize(at + bytes);
        std::memcpy(bin.data() + at, data, bytes);
        json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", bytes}});
        return static_cast<int>(json["bufferViews"].size() - 1);
    }

    /// An accessor over new data: `type` "SCALAR", "VEC2", "VEC3", "VEC4" or "MAT4".
    int floats(const std::vector<float>& values, const char* type, std::size_t perElement) {
        const int v = view(values.data(), values.size() * sizeof(float));
        json["accessors"].push_back({{"bufferView", v}, {"componentType", 5126}, {"count", values.size() / perElement}, {"type", type}});
        return static_cast<int>(json["accessors"].size() - 1);
    }
    int ushorts(const std::vector<std::uint16_t>& values, const char* type, std::size_t perElement) {
        const int v = view(values.data(), values.size() * sizeof(std::uint16_t));
        json["accessors"].push_back({{"bufferView", v}, {"componentType", 5123}, {"count", values.size() / perElement}, {"type", type}});
        return static_cast<int>(json["accessors"].size() - 1);
    }

    std::vector<std::uint8_t> bytes() const {
        std::string text = json.dump();
        while (text.size() % 4) text.push_back(' ');
        std::vector<std::uint8_t> bodyBin = bin;
        while (bodyBin.size() % 4) bodyBin.push_back(0);
        std::vector<std::uint8_t> out;
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        const std::size_t total = 12 + 8 + text.size() + (bodyBin.empty() ? 0 : 8 + bodyBin.size());
        u32(0x46546C67);
        u32(2);
        u32(static_cast<std::uint32_t>(total));
        u32(static_cast<std::uint32_t>(text.size()));
        u32(0x4E4F534A);
        out.insert(out.end(), text.begin(), text.end());
        if (!bodyBin.empty()) {
            u32(static_cast<std::uint32_t>(bodyBin.size()));
            u32(0x004E4942);
            out.insert(out.end(), bodyBin.begin(), bodyBin.end());
        }
        return out;
    }
};

/// Names of the rig's clips, in file order; each moves the joint "hand" along x to its own
/// distance (idle 1, walk 2, ...), so a pose tells which clip made it.
inline const std::vector<std::string> kRigClips = {"idle", "walk", "run", "shoot", "hit", "death", "death_big"};
/// Seconds each rig clip lasts.
inline constexpr float kRigClipLength = 0.5f;

/// A character: root node "rig" holding joints "hips" and its child "hand", a skinned triangle
/// whose vertices follow hips (0) and hand (1), and the clips above.
inline Glb riggedCharacter() {
    Glb g;
    const int positions = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    const int joints = g.ushorts({0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4", 4);
    const int weights = g.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4", 4);
    const int indices = g.ushorts({0, 1, 2}, "SCALAR", 1);
    // Rest pose: hips at the origin, hand 1 m up; the inverse bind matrices undo that.
    const int ibm = g.floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,  //
                              1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1},
                             "MAT4", 16);
    g.json["materials"] = {{{"name", "cloth"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.25, 1, 1}}, {"roughnessFactor", 0.4}}}}};
    g.json["meshes"] = {{{"name", "body"},
                         {"primitives",
                          {{{"attributes", {{"POSITION", positions}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}},
                            {"indices", indices},
                            {"material", 0}}}}}};
    g.json["nodes"] = {{{"name", "rig"}, {"children", {1, 3}}},
                       {{"name", "hips"}, {"children", {2}}},
                       {{"name", "hand"}, {"translation", {0, 1, 0}}},
                       {{"name", "body"}, {"mesh", 0}, {"skin", 0}}};
    g.json["skins"] = {{{"name", "rig"}, {"joints", {1, 2}}, {"inverseBindMatrices", ibm}}};
    g.json["scenes"] = {{{"nodes", {0}}}};
    g.json["scene"] = 0;
    for (std::size_t c = 0; c < kRigClips.size(); ++c) {
        const float x = static_cast<float>(c + 1);
        const int times = g.floats({0, kRigClipLength}, "SCALAR", 1);
        const int values = g.floats({0, 1, 0, x, 1, 0}, "VEC3", 3);
        g.json["animations"].push_back({{"name", kRigClips[c]},
                                        {"samplers", {{{"input", times}, {"output", values}, {"interpolation", "LINEAR"}}}},
                                        {"channels", {{{"sampler", 0}, {"target", {{"node", 2}, {"path", "translation"}}}}}}});
    }
    g.json["buffers"] = {{{"byteLength", 0}}};
    return g;
}

/// The file's bytes with the buffer's length filled in.
inline std::vector<std::uint8_t> finish(Glb g) {
    std::size_t padded = g.bin.size();
    while (padded % 4) ++padded;
    if (g.json.contains("buffers") && !g.json["buffers"].empty() && !g.json["buffers"][0].contains("uri") &&
        g.json["buffers"][0]["byteLength"] == 0)
        g.json["buffers"][0]["byteLength"] = padded;
    return g.bytes();
}

}  // namespace model_test
