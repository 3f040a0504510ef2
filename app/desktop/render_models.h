#pragma once
// Models on the GPU and the passes that draw them: every Model and SkinnedModel of the active
// scene, gathered once a frame into instances grouped by mesh primitive, culled per view and
// drawn instanced (one draw call for every copy of a primitive in view), lit by the sun with its
// shadow map, the sky's light and the fog. Skinned instances read their joints from one float
// texture, so a crowd of one character file is one draw as well.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>

#include "app/desktop/render_gl.h"
#include "app/desktop/render_views.h"
#include "platform/engine.h"

namespace app {

/// What a frame cost, for the developer overlay and the benchmark.
struct FrameStats {
    int drawCalls = 0;
    std::int64_t triangles = 0;
    int instances = 0;        ///< Mesh instances drawn in the main view.
    int shadowDrawCalls = 0;  ///< Of drawCalls, those into the shadow map.
    /// Fragments of the world's meshes that passed the depth test, so were shaded, and the
    /// pixels of the view: more fragments than the meshes cover is what the draw order left to
    /// be shaded and then hidden. Counted a frame late, and only with Renderer::countFragments;
    /// -1 when not counted.
    std::int64_t fragments = -1;
    std::int64_t pixels = 0;
};

/// The light and the air. Colours are linear RGB; the sun's direction points towards it.
struct Atmosphere {
    engine::Vector3 towardsSun = glm::normalize(engine::Vector3(-0.5f, 0.66f, -0.56f));
    engine::Vector3 sunColor{1.6f, 1.48f, 1.3f};
    engine::Vector3 skyZenith{0.16f, 0.34f, 0.72f};
    engine::Vector3 skyHorizon{0.62f, 0.72f, 0.82f};
    engine::Vector3 groundHaze{0.42f, 0.44f, 0.45f};
    engine::Vector3 ambientSky{0.25f, 0.31f, 0.44f};
    engine::Vector3 ambientGround{0.13f, 0.11f, 0.09f};
    float fogDensity = 0.0035f;  ///< Per metre beyond fogStart.
    float fogStart = 30;         ///< m.
    /// Emissive materials are made to glow at night; by day a fraction of that reads as a lit lamp.
    float emissiveScale = 0.35f;
    float shadowStrength = 0.85f;  ///< 0 no shadows .. 1 no sunlight in shade.
};

/// What one view of the world needs: where it looks from and how the sun's shadow map maps.
struct ViewSetup {
    glm::mat4 viewProjection{1.0f};
    engine::Vector3 eye{0, 0, 0};
    glm::mat4 shadowTexture{1.0f};  ///< World to shadow-map texture space.
    GLuint shadowMap = 0;
    int shadowMapSize = 1;
    glm::mat4 shadowViewProjection{1.0f};  ///< The box the shadow map holds, as the sun sees it.
};

/// Every node's model-space matrix in the file's rest pose.
void restPose(const engine::ModelData& data, std::vector<glm::mat4>& out);

class ModelRenderer {
public:
    bool init(std::string& error);
    void shutdown();

    /// Collects the instances of every active Model and SkinnedModel for this frame; skinned
    /// bodies that neither view can see are not posed.
    void gatherScene(const view::Frustum& eyeView, const view::Frustum& sunView);
    /// The depth of the gathered shadow casters into the bound shadow framebuffer.
    void drawShadows(const glm::mat4& lightViewProjection, FrameStats& stats);
    /// The gathered instances in the view; opaque ones first, see-through ones after.
    void drawScene(const ViewSetup& view, const Atmosphere& air, FrameStats& stats);

    /// One extra model outside the scene (the weapon in hand), drawn at once with its own view:
    /// every mesh of `data` at its node's rest pose, placed by `world`.
    void drawLoose(const engine::ModelData& data, const glm::mat4& world, const ViewSetup& view, const Atmosphere& air,
                   FrameStats& stats);

private:
    struct GpuPrimitive {
        GLuint vao = 0, vertices = 0, indices = 0;
        GLsizei indexCount = 0;
        std::size_t vertexCount = 0;
        bool skinned = false;
        bool rigid = false;    ///< Skinned with one joint a vertex, in the first slot (RIGID_SKIN).
        bool refined = false;  ///< Each triangle cut into many, for a copy that spans the view.
        bool closed = false;   ///< A static closed surface (render::closedSurface).
        engine::Vector3 boundsMin{0, 0, 0}, boundsMax{0, 0, 0};  ///< Of the positions, in mesh space.
    };
    /// Per instance, as the shaders read it (attributes 4..10).
    struct InstanceData {
        glm::mat4 model{1.0f};
        glm::vec4 color{1, 1, 1, 1};
        glm::vec4 surface{0.8f, 0, 0, 0};  ///< Roughness, metallic, first joint, unused.
        glm::vec4 emissive{0, 0, 0, 0};
    };
    struct Instance {
        const GpuPrimitive* primitive = nullptr;
        const GpuPrimitive* caster = nullptr;  ///< What the shadow pass draws: never the refined copy.
        InstanceData data;
        view::Sphere bounds;
        bool castsShadow = true;
        bool closedCaster = false;  ///< Its caster is closed and not mirrored: back faces need not cast.
        bool translucent = false;
        bool large = false;  ///< Drawn after the rest of its pass.
        bool pixelFog = false;  ///< Its vertices lie too far apart for the fog to follow them.
    };
    /// Instances of one draw call: a primitive, split by size.
    struct Group {
        const GpuPrimitive* primitive = nullptr;
        bool large = false;
        bool operator==(const Group&) const = default;
    };
    struct GroupHash {
        std::size_t operator()(const Group& g) const { return std::hash<const void*>()(g.primitive) ^ (g.large ? 1 : 0); }
    };
    struct Ordered {
        const GpuPrimitive* primitive = nullptr;
        bool large = false;
        int variant = 0;  ///< Of the lit programs (kPixelFog, kUnshadowed bits).
        std::size_t index = 0;
        float key = 0;       ///< The group's: its first instance's distance.
        float distance = 0;  ///< The instance's own (negated when blended: farthest first).
    };
    /// The lit programs' variants, by the bits that pick them.
    static constexpr int kPixelFog = 1, kUnshadowed = 2, kLitVariants = 4;

    /// How a model's primitives are shaded, whatever their own materials say.
    struct Look {
        const engine::Material* override = nullptr;
        engine::Color tint{1, 1, 1, 1};
        bool castsShadow = true;
    };

    /// The primitive's GPU copy, uploaded on first use; nullptr for one that cannot be drawn.
    const GpuPrimitive* gpuPrimitive(const engine::MeshPrimitive& primitive);
    /// A copy of a static primitive of few triangles with each cut into many, uploaded on first
    /// use; nullptr for one too detailed or skinned, which keeps its own triangles.
    const GpuPrimitive* refinedPrimitive(const engine::MeshPrimitive& primitive, int steps, const glm::mat4& model);
    bool upload(const engine::MeshPrimitive& primitive, GpuPrimitive& gpu);
    void addPrimitive(const engine::ModelData& data, const engine::MeshPrimitive& primitive, const glm::mat4& model,
                      const Look& look, int firstJoint, const view::Sphere& bounds, std::vector<Instance>& out);
    void uploadJoints();
    /// Draws the instances that `variant` gives a program variant (-1: not drawn), one instanced
    /// call per primitive and variant, each with the static, skinned or rigidly skinned program
    /// of its variant (their uniforms already set). With `eye`, groups go nearest first and large
    /// pieces last, and a group's instances nearest first; `blended` ones farthest first.
    template <class Variant>
    void drawGrouped(const std::vector<Instance>& instances, const GpuPrimitive* Instance::*piece, Variant variant,
                     GlProgram* staticPrograms, GlProgram* skinnedPrograms, GlProgram* rigidPrograms,
                     const engine::Vector3* eye, bool blended, int& drawCalls, std::int64_t& triangles, int* drawn);
    void setLitUniforms(GlProgram& program, const ViewSetup& view, const Atmosphere& air);
    void bindLitTextures(const ViewSetup& view);
    void drawInstances(const std::vector<Instance>& instances, const ViewSetup& view, const Atmosphere& air, bool cull,
                       FrameStats& stats);

    std::array<GlProgram, kLitVariants> lit_, litSkinned_, litRigid_;
    GlProgram shadow_, shadowSkinned_, shadowRigid_;
    std::unordered_map<const engine::MeshPrimitive*, GpuPrimitive> primitives_;
    /// By primitive, steps and which of its edges are cut (render_models.cpp: refinedPrimitive).
    std::map<std::pair<const engine::MeshPrimitive*, std::string>, GpuPrimitive> refined_;
    struct GatherViews {
        const view::Frustum& eye;
        const view::Frustum& sun;
    };
    const GatherViews* gatherViews_ = nullptr;  ///< While gatherScene runs: what may be drawn from.
    GLuint instanceBuffer_ = 0;
    GLuint jointTexture_ = 0;
    int jointTextureRows_ = 0;
    std::vector<Instance> scene_, loose_;
    std::vector<glm::vec4> jointTexels_;  ///< Three a joint, every skinned instance of the frame.
    std::vector<glm::mat4> scratchJoints_, scratchNodes_;
    std::vector<InstanceData> upload_;
    std::vector<Ordered> order_;
    std::unordered_map<Group, float, GroupHash> nearest_;
    std::int64_t unflushedTriangles_ = 0;  ///< Drawn since the last glFlush (kTrianglesPerFlush).
    bool ready_ = false;
};

}  // namespace app
