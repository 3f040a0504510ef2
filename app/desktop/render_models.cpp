#include "app/desktop/render_models.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include <glm/gtc/type_ptr.hpp>

#include "app/desktop/render_shaders.h"
#include "app/render_math.h"

namespace app {

namespace {

using shaders::kJointTextureWidth;
constexpr float kSlabThickness = 0.6f, kSlabWidth = 24.0f;  ///< m.
constexpr float kLargeRadius = 30.0f;                      ///< m.
/// Above every distance in a level: large pieces sort after the rest (drawGrouped).
constexpr float kLargeDrawKey = 1e6f;
/// A mesh that spans the view is drawn from a refined copy: each triangle cut into a grid of
/// steps along its edges (4, 8 or 16 as it is longer), for meshes of at most
/// kRefineMaxTriangles (boxes, planes). Where that leaves cells of at most kRefineCell the fog
/// follows the vertices; longer cells would show their corners where the fog starts near the
/// eye, so such a mesh goes on fogging per pixel. Either way its light is worked out nearer
/// each point, and the rasteriser takes small triangles on its faster path.
constexpr float kRefineCell = 40.0f;  ///< m.
/// An edge no longer than this is left whole, and a triangle only cut along its longer edges
/// (the sides of a paving slab, a wall's top): its points are close enough for the light and
/// fog to follow them, and the copy keeps far fewer vertices.
constexpr float kRefineWhole = kRefineCell / 4;  ///< m.
constexpr int kRefineSteps[] = {4, 8, 16};
constexpr std::size_t kRefineMaxTriangles = 48;
/// A pass is handed to the GL in parts of about this many triangles. A software rasteriser
/// starts shading only what it has been handed, so its threads work through the first draws of
/// a pass while the game's thread still sets up the rest, instead of waiting for all of it at
/// the swap; a hardware driver takes a flush that often in its stride.
constexpr std::int64_t kTrianglesPerFlush = 2000;
/// A skinned body's pose reaches past its rest bounds (an arm thrown out, a body fallen flat).
constexpr float kSkinnedBoundsSlack = 1.6f;

enum TextureUnit : GLint { kShadowUnit = 0, kJointUnit = 1 };

/// Interleaved vertex of a static primitive; skinned ones add joints and weights as floats.
constexpr std::size_t kStaticFloats = 6, kSkinnedFloats = 14;

bool active(const engine::Component& c) { return c.gameObject().activeInHierarchy(); }

}  // namespace

void restPose(const engine::ModelData& data, std::vector<glm::mat4>& out) {
    std::vector<glm::mat4> local;
    local.reserve(data.nodes.size());
    for (const engine::ModelNode& node : data.nodes) local.push_back(node.localMatrix());
    data.modelMatrices(local, out);
}

bool ModelRenderer::init(std::string& error) {
    const std::string litV = shaders::litVertex(), litF = shaders::litFragment();
    const std::string shadowV = shaders::shadowVertex(), shadowF = shaders::shadowFragment();
    for (int v = 0; v < kLitVariants; ++v) {
        std::string defines = (v & kPixelFog) ? "#define PIXEL_FOG\n" : "";
        if (v & kUnshadowed) defines += "#define UNSHADOWED\n";
        if (!lit_[v].build("lit", litV.c_str(), litF.c_str(), defines, error) ||
            !litSkinned_[v].build("skinned lit", litV.c_str(), litF.c_str(), "#define SKINNED\n" + defines, error) ||
            !litRigid_[v].build("rigidly skinned lit", litV.c_str(), litF.c_str(),
                                "#define SKINNED\n#define RIGID_SKIN\n" + defines, error)) {
            shutdown();
            return false;
        }
    }
    if (!shadow_.build("shadow", shadowV.c_str(), shadowF.c_str(), "", error) ||
        !shadowSkinned_.build("skinned shadow", shadowV.c_str(), shadowF.c_str(), "#define SKINNED\n", error) ||
        !shadowRigid_.build("rigidly skinned shadow", shadowV.c_str(), shadowF.c_str(),
                            "#define SKINNED\n#define RIGID_SKIN\n", error)) {
        shutdown();
        return false;
    }
    glGenBuffers(1, &instanceBuffer_);
    glGenTextures(1, &jointTexture_);
    glBindTexture(GL_TEXTURE_2D, jointTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kJointTextureWidth, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    jointTextureRows_ = 1;
    glBindTexture(GL_TEXTURE_2D, 0);
    ready_ = true;
    return true;
}

void ModelRenderer::shutdown() {
    for (auto& [key, p] : primitives_) {
        glDeleteVertexArrays(1, &p.vao);
        glDeleteBuffers(1, &p.vertices);
        glDeleteBuffers(1, &p.indices);
    }
    for (auto& [key, p] : refined_) {
        glDeleteVertexArrays(1, &p.vao);
        glDeleteBuffers(1, &p.vertices);
        glDeleteBuffers(1, &p.indices);
    }
    primitives_.clear();
    refined_.clear();
    if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
    if (jointTexture_) glDeleteTextures(1, &jointTexture_);
    instanceBuffer_ = jointTexture_ = 0;
    jointTextureRows_ = 0;
    for (int v = 0; v < kLitVariants; ++v) {
        lit_[v].release();
        litSkinned_[v].release();
        litRigid_[v].release();
    }
    for (GlProgram* p : {&shadow_, &shadowSkinned_, &shadowRigid_}) p->release();
    scene_.clear();
    loose_.clear();
    ready_ = false;
}

const ModelRenderer::GpuPrimitive* ModelRenderer::gpuPrimitive(const engine::MeshPrimitive& prim) {
    // Model data lives in the engine's asset cache for the engine's whole life (primitives for
    // the process's): its address names it, and it is uploaded the first time it is drawn.
    if (auto it = primitives_.find(&prim); it != primitives_.end())
        return it->second.indexCount > 0 ? &it->second : nullptr;
    GpuPrimitive& gpu = primitives_[&prim];
    if (!upload(prim, gpu)) return nullptr;
    gpu.closed = !gpu.skinned && render::closedSurface(prim.positions, prim.indices);
    return &gpu;
}

const ModelRenderer::GpuPrimitive* ModelRenderer::refinedPrimitive(const engine::MeshPrimitive& prim, int steps,
                                                                   const glm::mat4& model) {
    const std::size_t n = prim.positions.size();
    if (prim.skinned() || prim.indices.size() / 3 > kRefineMaxTriangles || n == 0 ||
        std::any_of(prim.indices.begin(), prim.indices.end(), [n](std::uint32_t i) { return i >= n; }))
        return nullptr;
    // Which edges are cut, by their length in the world: an edge is cut the same way in both
    // triangles that share it, so the copy has no cracks.
    std::string key = std::to_string(steps) + ':';
    for (std::size_t t = 0; t + 2 < prim.indices.size(); t += 3)
        for (std::size_t k = 0; k < 3; ++k) {
            const engine::Vector3 edge = prim.positions[prim.indices[t + (k + 1) % 3]] - prim.positions[prim.indices[t + k]];
            key += glm::length(engine::Vector3(model * glm::vec4(edge, 0))) > kRefineWhole ? '1' : '0';
        }
    const auto slot = std::make_pair(&prim, key);
    if (auto it = refined_.find(slot); it != refined_.end()) return it->second.indexCount > 0 ? &it->second : nullptr;
    GpuPrimitive& gpu = refined_[slot];
    engine::MeshPrimitive fine;
    auto normalAt = [&](std::uint32_t i) {
        return i < prim.normals.size() ? prim.normals[i] : engine::Vector3(0, 1, 0);
    };
    // A point of the triangle by its weights on corners p and q (the third corner takes the rest).
    auto emit = [&](const std::uint32_t (&corner)[3], float wp, float wq, int p, int q) {
        const int r = 3 - p - q;
        const float wr = 1 - wp - wq;
        fine.positions.push_back(prim.positions[corner[p]] * wp + prim.positions[corner[q]] * wq +
                                 prim.positions[corner[r]] * wr);
        fine.normals.push_back(
            glm::normalize(normalAt(corner[p]) * wp + normalAt(corner[q]) * wq + normalAt(corner[r]) * wr));
        return static_cast<std::uint32_t>(fine.positions.size() - 1);
    };
    for (std::size_t t = 0; t + 2 < prim.indices.size(); t += 3) {
        const std::uint32_t corner[3] = {prim.indices[t], prim.indices[t + 1], prim.indices[t + 2]};
        const char* cut = key.c_str() + key.find(':') + 1 + t;
        const int cuts = (cut[0] == '1') + (cut[1] == '1') + (cut[2] == '1');
        const float step = 1.0f / static_cast<float>(steps);
        if (cuts == 0) {
            const std::uint32_t a = emit(corner, 1, 0, 0, 1), b = emit(corner, 0, 1, 0, 1), c = emit(corner, 0, 0, 0, 1);
            fine.indices.insert(fine.indices.end(), {a, b, c});
            continue;
        }
        if (cuts == 1) {
            // A fan from the corner across the one long edge x -> y.
            const int x = cut[0] == '1' ? 0 : cut[1] == '1' ? 1 : 2, y = (x + 1) % 3;
            const std::uint32_t z = emit(corner, 0, 0, x, y);
            std::uint32_t previous = emit(corner, 1, 0, x, y);
            for (int i = 1; i <= steps; ++i) {
                const float along = static_cast<float>(i) * step;
                const std::uint32_t next = emit(corner, 1 - along, along, x, y);
                fine.indices.insert(fine.indices.end(), {previous, next, z});
                previous = next;
            }
            continue;
        }
        if (cuts == 2) {
            // A strip of quads between the two long edges p -> q and p -> r, across the short one.
            const int p = cut[0] == '1' && cut[2] == '1' ? 0 : cut[0] == '1' ? 1 : 2, q = (p + 1) % 3;
            const std::uint32_t apex = emit(corner, 1, 0, p, q);
            std::uint32_t lastQ = apex, lastR = apex;
            for (int i = 1; i <= steps; ++i) {
                const float along = static_cast<float>(i) * step;
                const std::uint32_t nextQ = emit(corner, 1 - along, along, p, q), nextR = emit(corner, 1 - along, 0, p, q);
                if (i == 1) {
                    fine.indices.insert(fine.indices.end(), {apex, nextQ, nextR});
                } else {
                    fine.indices.insert(fine.indices.end(), {lastQ, nextQ, nextR});
                    fine.indices.insert(fine.indices.end(), {lastQ, nextR, lastR});
                }
                lastQ = nextQ;
                lastR = nextR;
            }
            continue;
        }
        const std::uint32_t ia = corner[0], ib = corner[1], ic = corner[2];
        const engine::Vector3 a = prim.positions[ia], ab = prim.positions[ib] - a, ac = prim.positions[ic] - a;
        const engine::Vector3 na = normalAt(ia), nab = normalAt(ib) - na, nac = normalAt(ic) - na;
        // Rows of the triangle's grid: row j holds steps + 1 - j points from the edge ab upwards.
        const auto first = static_cast<std::uint32_t>(fine.positions.size());
        std::vector<std::uint32_t> rowStart;
        for (int j = 0; j <= steps; ++j) {
            rowStart.push_back(static_cast<std::uint32_t>(fine.positions.size()) - first);
            for (int i = 0; i + j <= steps; ++i) {
                const float u = static_cast<float>(i) / steps, v = static_cast<float>(j) / steps;
                fine.positions.push_back(a + ab * u + ac * v);
                fine.normals.push_back(glm::normalize(na + nab * u + nac * v));
            }
        }
        auto at = [&](int i, int j) {
            return first + rowStart[static_cast<std::size_t>(j)] + static_cast<std::uint32_t>(i);
        };
        for (int j = 0; j < steps; ++j)
            for (int i = 0; i + j < steps; ++i) {
                fine.indices.insert(fine.indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
                if (i + j + 1 < steps)
                    fine.indices.insert(fine.indices.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            }
    }
    if (!upload(fine, gpu)) return nullptr;
    gpu.refined = true;
    return &gpu;
}

bool ModelRenderer::upload(const engine::MeshPrimitive& prim, GpuPrimitive& gpu) {
    const std::size_t n = prim.positions.size();
    if (n == 0 || prim.indices.empty()) return false;
    const bool skinned = prim.skinned() && prim.joints.size() == n && prim.weights.size() == n;
    const std::size_t stride = skinned ? kSkinnedFloats : kStaticFloats;
    // Most bodies move each vertex with one joint: their programs read one joint matrix, not
    // four, which is the same sum without the terms weighted zero.
    bool rigid = skinned;
    for (std::size_t i = 0; rigid && i < n; ++i) {
        const glm::vec4 w = prim.weights[i];
        rigid = (w.x != 0) + (w.y != 0) + (w.z != 0) + (w.w != 0) <= 1;
    }
    std::vector<float> vertices;
    vertices.reserve(n * stride);
    for (std::size_t i = 0; i < n; ++i) {
        const engine::Vector3 p = prim.positions[i];
        const engine::Vector3 normal = i < prim.normals.size() ? prim.normals[i] : engine::Vector3(0, 1, 0);
        vertices.insert(vertices.end(), {p.x, p.y, p.z, normal.x, normal.y, normal.z});
        if (skinned) {
            glm::u16vec4 j = prim.joints[i];
            glm::vec4 w = prim.weights[i];
            if (rigid) {
                int k = 0;
                while (k < 3 && w[k] == 0) ++k;
                j = {j[k], 0, 0, 0};
                w = {w[k], 0, 0, 0};
            }
            vertices.insert(vertices.end(), {float(j.x), float(j.y), float(j.z), float(j.w), w.x, w.y, w.z, w.w});
        }
    }
    glGenVertexArrays(1, &gpu.vao);
    glGenBuffers(1, &gpu.vertices);
    glGenBuffers(1, &gpu.indices);
    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    const auto strideBytes = static_cast<GLsizei>(stride * sizeof(float));
    auto floatAttribute = [&](GLuint location, GLint size, std::size_t offset) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, strideBytes,
                              reinterpret_cast<const void*>(offset * sizeof(float)));
    };
    floatAttribute(shaders::kPosition, 3, 0);
    floatAttribute(shaders::kNormal, 3, 3);
    if (skinned) {
        floatAttribute(shaders::kJoints, 4, 6);
        floatAttribute(shaders::kWeights, 4, 10);
    }
    for (GLuint a = shaders::kModel; a <= shaders::kEmissive; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indices);
    // Indices out of range would read past the vertex buffer: such a primitive is not drawn.
    const bool inRange = std::all_of(prim.indices.begin(), prim.indices.end(), [n](std::uint32_t i) { return i < n; });
    if (inRange)
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(prim.indices.size() * sizeof(std::uint32_t)),
                     prim.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    gpu.indexCount = inRange ? static_cast<GLsizei>(prim.indices.size() / 3 * 3) : 0;
    gpu.vertexCount = n;
    gpu.skinned = skinned;
    gpu.rigid = rigid;
    gpu.boundsMin = gpu.boundsMax = prim.positions[0];
    for (const engine::Vector3& p : prim.positions) {
        gpu.boundsMin = glm::min(gpu.boundsMin, p);
        gpu.boundsMax = glm::max(gpu.boundsMax, p);
    }
    return gpu.indexCount > 0;
}

void ModelRenderer::addPrimitive(const engine::ModelData& data, const engine::MeshPrimitive& prim,
                                 const glm::mat4& model, const Look& look, int firstJoint, const view::Sphere& bounds,
                                 std::vector<Instance>& out) {
    const GpuPrimitive* gpu = gpuPrimitive(prim);
    if (!gpu) return;
    const engine::Material* material = look.override;
    if (!material && prim.material >= 0 && static_cast<std::size_t>(prim.material) < data.materials.size())
        material = &data.materials[static_cast<std::size_t>(prim.material)];
    static const engine::Material kPlain{};
    if (!material) material = &kPlain;
    Instance instance;
    instance.primitive = instance.caster = gpu;
    instance.data.model = model;
    const engine::Color base = material->baseColor;
    instance.data.color = {base.r * look.tint.r, base.g * look.tint.g, base.b * look.tint.b, base.a * look.tint.a};
    instance.data.surface = {material->roughness, material->metallic, static_cast<float>(std::max(firstJoint, 0)), 0};
    instance.data.emissive = {material->emissive.r, material->emissive.g, material->emissive.b, 0};
    instance.bounds = bounds;
    // The world box round the primitive: a wide, thin slab (the ground, a square's paving) can
    // only shade what lies beneath it, and it would fill the whole shadow map; and a piece that
    // large is drawn after the rest, so the depth test has already hidden most of it.
    const engine::Vector3 half = (gpu->boundsMax - gpu->boundsMin) * 0.5f;
    engine::Vector3 extent{0, 0, 0};
    for (int axis = 0; axis < 3; ++axis)
        for (int j = 0; j < 3; ++j) extent[axis] += std::abs(model[j][axis]) * half[j];
    const bool slab = extent.y < kSlabThickness * 0.5f && std::max(extent.x, extent.z) > kSlabWidth * 0.5f;
    instance.castsShadow = look.castsShadow && !slab;
    // A mirroring matrix turns the faces' winding inside out.
    instance.closedCaster = gpu->closed && glm::determinant(glm::mat3(model)) > 0;
    instance.large = bounds.radius > kLargeRadius;
    if (instance.large) {
        const float length = 2 * std::max({extent.x, extent.y, extent.z});
        int steps = kRefineSteps[0];
        for (int s : kRefineSteps)
            if ((steps = s) * kRefineCell >= length) break;
        if (const GpuPrimitive* fine = refinedPrimitive(prim, steps, model)) instance.primitive = fine;
        instance.pixelFog = !instance.primitive->refined || length > kRefineCell * static_cast<float>(steps);
    }
    instance.translucent = instance.data.color.a < 0.995f;
    // What neither this frame's view nor its shadow pass would draw is not kept at all.
    if (gatherViews_ && !gatherViews_->eye.sees(bounds.center, bounds.radius) &&
        !(instance.castsShadow && !instance.translucent && gatherViews_->sun.sees(bounds.center, bounds.radius)))
        return;
    out.push_back(instance);
}

void ModelRenderer::gatherScene(const view::Frustum& eyeView, const view::Frustum& sunView) {
    scene_.clear();
    jointTexels_.clear();
    if (!ready_ || !engine::Engine::exists()) return;
    const GatherViews views{eyeView, sunView};
    gatherViews_ = &views;
    for (engine::Model* m : engine::findObjectsOfType<engine::Model>()) {
        if (!active(*m)) continue;
        const engine::ModelData* data = m->data();
        if (!data) continue;
        const glm::mat4 world = m->worldMatrix();
        const Look look{m->materialOverride(), m->tint, m->castShadows};
        for (const engine::ModelPart& part : m->parts()) {
            if (part.mesh < 0 || static_cast<std::size_t>(part.mesh) >= data->meshes.size()) continue;
            const engine::MeshData& mesh = data->meshes[static_cast<std::size_t>(part.mesh)];
            const glm::mat4 model = world * part.local;
            for (const engine::MeshPrimitive& prim : mesh.primitives) {
                const GpuPrimitive* gpu = gpuPrimitive(prim);
                if (gpu) addPrimitive(*data, prim, model, look, -1, view::worldSphere(model, gpu->boundsMin, gpu->boundsMax), scene_);
            }
        }
    }
    for (engine::SkinnedModel* s : engine::findObjectsOfType<engine::SkinnedModel>()) {
        if (!active(*s)) continue;
        const engine::ModelData* data = s->data();
        if (!data) continue;
        const glm::mat4 world = s->worldMatrix();
        engine::Vector3 low{1e30f}, high{-1e30f};
        for (const engine::ModelPart& part : s->parts()) {
            if (part.mesh < 0 || static_cast<std::size_t>(part.mesh) >= data->meshes.size()) continue;
            for (const engine::MeshPrimitive& prim : data->meshes[static_cast<std::size_t>(part.mesh)].primitives)
                if (const GpuPrimitive* gpu = gpuPrimitive(prim)) {
                    low = glm::min(low, gpu->boundsMin);
                    high = glm::max(high, gpu->boundsMax);
                }
        }
        if (low.x > high.x) continue;
        view::Sphere bounds = view::worldSphere(world, low, high);
        bounds.radius *= kSkinnedBoundsSlack;
        const bool seen = eyeView.sees(bounds.center, bounds.radius);
        if (!seen && !(s->castShadows && sunView.sees(bounds.center, bounds.radius))) continue;
        // Posed only when someone sees the body or its shadow.
        s->jointMatrices(scratchJoints_);
        s->nodeMatrices(scratchNodes_);
        const int firstJoint = static_cast<int>(jointTexels_.size() / 3);
        for (const glm::mat4& j : scratchJoints_) {
            const glm::mat4 rows = glm::transpose(j);
            jointTexels_.insert(jointTexels_.end(), {rows[0], rows[1], rows[2]});
        }
        const Look look{s->materialOverride(), s->tint, s->castShadows};
        for (const engine::ModelPart& part : s->parts()) {
            if (part.mesh < 0 || static_cast<std::size_t>(part.mesh) >= data->meshes.size()) continue;
            const engine::MeshData& mesh = data->meshes[static_cast<std::size_t>(part.mesh)];
            const bool nodePosed = part.node >= 0 && static_cast<std::size_t>(part.node) < scratchNodes_.size();
            const glm::mat4 rigid = world * (nodePosed ? scratchNodes_[static_cast<std::size_t>(part.node)] : part.local);
            for (const engine::MeshPrimitive& prim : mesh.primitives) {
                const bool skinned = prim.skinned() && !scratchJoints_.empty();
                addPrimitive(*data, prim, skinned ? world : rigid, look, skinned ? firstJoint : -1, bounds, scene_);
            }
        }
    }
    gatherViews_ = nullptr;
    uploadJoints();
}

void ModelRenderer::uploadJoints() {
    if (jointTexels_.empty()) return;
    const int rows = static_cast<int>((jointTexels_.size() + kJointTextureWidth - 1) / kJointTextureWidth);
    jointTexels_.resize(static_cast<std::size_t>(rows) * kJointTextureWidth, glm::vec4(0));
    glBindTexture(GL_TEXTURE_2D, jointTexture_);
    if (rows > jointTextureRows_) {
        jointTextureRows_ = std::max(rows, jointTextureRows_ * 2);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kJointTextureWidth, jointTextureRows_, 0, GL_RGBA, GL_FLOAT, nullptr);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kJointTextureWidth, rows, GL_RGBA, GL_FLOAT, jointTexels_.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

template <class Variant>
void ModelRenderer::drawGrouped(const std::vector<Instance>& instances, const GpuPrimitive* Instance::*piece,
                                Variant variantOf, GlProgram* staticPrograms, GlProgram* skinnedPrograms,
                                GlProgram* rigidPrograms, const engine::Vector3* eye, bool blended, int& drawCalls,
                                std::int64_t& triangles, int* drawn) {
    order_.clear();
    nearest_.clear();
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const Instance& instance = instances[i];
        const int variant = variantOf(instance);
        if (variant < 0) continue;
        // Groups nearest first, large pieces last: what is hidden is then mostly never shaded.
        // The large ones go smallest first, as they lie on each other: a path on a square's
        // paving, the paving on the ground. The other way round, the ground under the paving
        // would be shaded in full and then covered (in the castle, half again the screen).
        // Within a group, the instances go nearest first too: from inside a room its own walls
        // then hide the rooms behind them, which the same batch draws. Blended ones, groups and
        // instances, go farthest first instead, each laid over what lies behind it.
        float key = 0, distance = 0;
        if (eye) {
            distance = glm::length(instance.bounds.center - *eye) * (blended ? -1.0f : 1.0f);
            key = instance.large ? kLargeDrawKey + instance.bounds.radius : distance;
            auto [it, added] = nearest_.emplace(Group{instance.*piece, instance.large}, key);
            if (!added) it->second = std::min(it->second, key);
        }
        order_.push_back({instance.*piece, instance.large, variant, i, 0, distance});
    }
    if (order_.empty()) return;
    for (Ordered& o : order_) o.key = eye ? nearest_[Group{o.primitive, o.large}] : 0;
    std::stable_sort(order_.begin(), order_.end(), [](const Ordered& a, const Ordered& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.primitive != b.primitive) return a.primitive < b.primitive;
        if (a.large != b.large) return a.large < b.large;
        if (a.variant != b.variant) return a.variant < b.variant;
        return a.distance < b.distance;
    });
    upload_.clear();
    for (const Ordered& o : order_) upload_.push_back(instances[o.index].data);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload_.size() * sizeof(InstanceData)), upload_.data(),
                 GL_STREAM_DRAW);
    const GlProgram* current = nullptr;
    for (std::size_t start = 0; start < order_.size();) {
        const GpuPrimitive* primitive = order_[start].primitive;
        std::size_t end = start + 1;
        const Ordered& first = order_[start];
        while (end < order_.size() && order_[end].primitive == primitive && order_[end].large == first.large &&
               order_[end].variant == first.variant)
            ++end;
        GlProgram& program =
            (primitive->skinned ? (primitive->rigid ? rigidPrograms : skinnedPrograms) : staticPrograms)[first.variant];
        if (current != &program) {
            program.use();
            current = &program;
        }
        glBindVertexArray(primitive->vao);
        const std::size_t base = start * sizeof(InstanceData);
        constexpr auto stride = static_cast<GLsizei>(sizeof(InstanceData));
        for (GLuint column = 0; column < 4; ++column)
            glVertexAttribPointer(shaders::kModel + column, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(base + offsetof(InstanceData, model) + column * sizeof(glm::vec4)));
        glVertexAttribPointer(shaders::kColor, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + offsetof(InstanceData, color)));
        glVertexAttribPointer(shaders::kSurface, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + offsetof(InstanceData, surface)));
        glVertexAttribPointer(shaders::kEmissive, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + offsetof(InstanceData, emissive)));
        const auto count = static_cast<GLsizei>(end - start);
        glDrawElementsInstanced(GL_TRIANGLES, primitive->indexCount, GL_UNSIGNED_INT, nullptr, count);
        ++drawCalls;
        const std::int64_t drawnTriangles = static_cast<std::int64_t>(primitive->indexCount / 3) * count;
        triangles += drawnTriangles;
        if (drawn) *drawn += count;
        if ((unflushedTriangles_ += drawnTriangles) >= kTrianglesPerFlush) {
            glFlush();
            unflushedTriangles_ = 0;
        }
        start = end;
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ModelRenderer::drawShadows(const glm::mat4& lightViewProjection, FrameStats& stats) {
    if (!ready_) return;
    const view::Frustum sun = view::Frustum::of(lightViewProjection);
    for (GlProgram* p : {&shadow_, &shadowSkinned_, &shadowRigid_}) {
        p->use();
        glUniformMatrix4fv(p->uniform("uLightViewProjection"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
    }
    for (GlProgram* p : {&shadowSkinned_, &shadowRigid_}) {
        p->use();
        glUniform1i(p->uniform("uJoints"), kJointUnit);
    }
    glActiveTexture(GL_TEXTURE0 + kJointUnit);
    glBindTexture(GL_TEXTURE_2D, jointTexture_);
    int calls = 0;
    // Closed casters show the sun only their front faces' depth: their back faces are left out,
    // which spares the rasteriser half their area. The sun's view does not mirror z as the
    // eye's does, so its front faces reach the map counter-clockwise.
    for (const bool closed : {true, false}) {
        if (closed) {
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            glCullFace(GL_BACK);
        } else {
            glDisable(GL_CULL_FACE);
        }
        drawGrouped(
            scene_, &Instance::caster,
            [&](const Instance& i) {
                return i.castsShadow && !i.translucent && i.closedCaster == closed &&
                               sun.sees(i.bounds.center, i.bounds.radius)
                           ? 0
                           : -1;
            },
            &shadow_, &shadowSkinned_, &shadowRigid_, nullptr, false, calls, stats.triangles, nullptr);
    }
    stats.drawCalls += calls;
    stats.shadowDrawCalls += calls;
    glActiveTexture(GL_TEXTURE0);
}

void ModelRenderer::setLitUniforms(GlProgram& p, const ViewSetup& view, const Atmosphere& air) {
    p.use();
    glUniformMatrix4fv(p.uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(view.viewProjection));
    glUniformMatrix4fv(p.uniform("uLightMatrix"), 1, GL_FALSE, glm::value_ptr(view.shadowTexture));
    glUniform3fv(p.uniform("uEye"), 1, glm::value_ptr(view.eye));
    glUniform3fv(p.uniform("uSunDirection"), 1, glm::value_ptr(air.towardsSun));
    glUniform3fv(p.uniform("uSunColor"), 1, glm::value_ptr(air.sunColor));
    glUniform3fv(p.uniform("uSkyZenith"), 1, glm::value_ptr(air.skyZenith));
    glUniform3fv(p.uniform("uSkyHorizon"), 1, glm::value_ptr(air.skyHorizon));
    glUniform3fv(p.uniform("uGroundHaze"), 1, glm::value_ptr(air.groundHaze));
    glUniform3fv(p.uniform("uAmbientSky"), 1, glm::value_ptr(air.ambientSky));
    glUniform3fv(p.uniform("uAmbientGround"), 1, glm::value_ptr(air.ambientGround));
    glUniform1f(p.uniform("uFogDensity"), air.fogDensity);
    glUniform1f(p.uniform("uFogStart"), air.fogStart);
    glUniform1f(p.uniform("uShadowStrength"), view.shadowMap ? air.shadowStrength : 0.0f);
    glUniform1f(p.uniform("uShadowNormalOffset"), 0.04f);
    glUniform1f(p.uniform("uEmissiveScale"), air.emissiveScale);
    glUniform1i(p.uniform("uShadowMap"), kShadowUnit);
    glUniform1i(p.uniform("uJoints"), kJointUnit);
}

void ModelRenderer::bindLitTextures(const ViewSetup& view) {
    glActiveTexture(GL_TEXTURE0 + kJointUnit);
    glBindTexture(GL_TEXTURE_2D, jointTexture_);
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, view.shadowMap);
}

void ModelRenderer::drawInstances(const std::vector<Instance>& instances, const ViewSetup& view, const Atmosphere& air,
                                  bool cull, FrameStats& stats) {
    for (int v = 0; v < kLitVariants; ++v) {
        setLitUniforms(lit_[v], view, air);
        setLitUniforms(litSkinned_[v], view, air);
        setLitUniforms(litRigid_[v], view, air);
    }
    bindLitTextures(view);
    const view::Frustum eye = view::Frustum::of(view.viewProjection);
    const view::Frustum sun = view::Frustum::of(view.shadowViewProjection);
    auto variantOf = [&](const Instance& i, bool translucent) {
        if (i.translucent != translucent || (cull && !eye.sees(i.bounds.center, i.bounds.radius))) return -1;
        // Outside the map's box across the sun's view, the lookup would always answer "lit".
        const bool unshadowed = !view.shadowMap || !sun.seesAcross(i.bounds.center, i.bounds.radius);
        return (i.pixelFog ? kPixelFog : 0) | (unshadowed ? kUnshadowed : 0);
    };
    drawGrouped(
        instances, &Instance::primitive, [&](const Instance& i) { return variantOf(i, false); }, lit_.data(),
        litSkinned_.data(), litRigid_.data(), &view.eye, false, stats.drawCalls, stats.triangles, &stats.instances);
    // See-through surfaces over what they show, without hiding each other.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawGrouped(
        instances, &Instance::primitive, [&](const Instance& i) { return variantOf(i, true); }, lit_.data(),
        litSkinned_.data(), litRigid_.data(), &view.eye, true, stats.drawCalls, stats.triangles, &stats.instances);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0 + kJointUnit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ModelRenderer::drawScene(const ViewSetup& view, const Atmosphere& air, FrameStats& stats) {
    if (ready_) drawInstances(scene_, view, air, true, stats);
}

void ModelRenderer::drawLoose(const engine::ModelData& data, const glm::mat4& world, const ViewSetup& view,
                              const Atmosphere& air, FrameStats& stats) {
    if (!ready_) return;
    loose_.clear();
    restPose(data, scratchNodes_);
    const Look look{nullptr, {1, 1, 1, 1}, false};
    for (std::size_t n = 0; n < data.nodes.size() && n < scratchNodes_.size(); ++n) {
        const int meshIndex = data.nodes[n].mesh;
        if (meshIndex < 0 || static_cast<std::size_t>(meshIndex) >= data.meshes.size()) continue;
        const glm::mat4 model = world * scratchNodes_[n];
        // Their own bounds, as the scene's meshes have: whether the shadow map reaches them goes
        // by them (with none, it went by the world's origin, and the weapon in hand stayed lit
        // in every shade far from it).
        for (const engine::MeshPrimitive& prim : data.meshes[static_cast<std::size_t>(meshIndex)].primitives)
            if (const GpuPrimitive* gpu = gpuPrimitive(prim))
                addPrimitive(data, prim, model, look, -1, view::worldSphere(model, gpu->boundsMin, gpu->boundsMax),
                             loose_);
    }
    drawInstances(loose_, view, air, false, stats);
}

}  // namespace app
