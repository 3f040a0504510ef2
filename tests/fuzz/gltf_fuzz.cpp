// A .glb model file, and what the game does with one it accepts: every clip sampled and every
// skin posed, so an index the reader let through unchecked shows up here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.h"

// An index out of range ends the run in one of two ways: at() throws, which nothing here catches,
// or an explicit check traps. Negative indices that are cast to size_t become huge, so at()
// rejects them too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto asset = engine::ModelAsset::parseGlb({data, size}, "fuzz.glb", error);
    if (!asset) return 0;
    const engine::ModelData& d = asset->data;
    std::vector<glm::mat4> local(d.nodes.size()), model;
    for (std::size_t i = 0; i < d.nodes.size(); ++i) local[i] = d.nodes[i].localMatrix();
    for (const engine::ModelClip& clip : d.clips)
        for (const engine::ClipChannel& ch : clip.channels) {
            (void)local.at(static_cast<std::size_t>(ch.node));
            // Samples before the start, at both ends, in the middle and past the end; a clip of
            // length 2 is asked at -1, 0, 1, 2 and 3.
            for (float t : {-1.0f, 0.0f, clip.length * 0.5f, clip.length, clip.length + 1})
                if (glm::any(glm::isnan(ch.sample(t)))) __builtin_trap();
        }
    d.modelMatrices(local, model);
    // Joint j needs both a node's matrix and an inverse bind matrix, so a skin with fewer matrices
    // than joints throws here.
    for (const engine::SkinData& skin : d.skins)
        for (std::size_t j = 0; j < skin.joints.size(); ++j) (void)(model.at(static_cast<std::size_t>(skin.joints[j])) * skin.inverseBindMatrices.at(j));
    for (const engine::ModelNode& n : d.nodes) {
        if (n.mesh < 0) continue;
        const engine::MeshData& mesh = d.meshes.at(static_cast<std::size_t>(n.mesh));
        for (const engine::MeshPrimitive& p : mesh.primitives) {
            for (std::uint32_t i : p.indices) (void)p.positions.at(i);
            if (n.skin < 0) continue;
            const std::size_t joints = d.skins.at(static_cast<std::size_t>(n.skin)).joints.size();
            // All four joint slots of a vertex are checked without regard to weights: in a skin of
            // 3 joints, 2 passes and 3 traps.
            for (const glm::u16vec4& j : p.joints)
                if (j.x >= joints || j.y >= joints || j.z >= joints || j.w >= joints) __builtin_trap();
        }
    }
    return 0;
}
