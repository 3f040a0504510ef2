#pragma once
// Models: what an object looks like, apart from its colliders. Mesh data comes from glTF 2.0
// binary files (.glb) under assets/ or from the built-in primitives; materials by name from
// assets/materials.json. Everything here is plain CPU data, known headless: a renderer reads it
// and builds its own GPU copies only when a window exists.
//
// Space and units: metres, +Y up, +Z forward (the engine's Transform forward), right-handed as
// glTF is. "Model space" is the space of the file's scene; an object's world matrix places it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/api/animation.h"
#include "platform/engine/api/core.h"
#include "platform/engine/api/object.h"

namespace engine {

/// The animator parameter "AnimState": what a character's body is doing. The NPC brain writes
/// it; a SkinnedModel's clip player reads it (idle, walk, run, shoot).
enum class AnimState : int {
    Idle = 0,
    Walk = 1,
    Run = 2,
    Shoot = 3,
};

/// An axis-aligned box. Empty (min > max) until something is added.
struct Bounds {
    Vector3 min{1, 1, 1};  ///< Metres.
    Vector3 max{-1, -1, -1};
    bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    void add(Vector3 p);
    void add(const Bounds& b);
    Vector3 center() const { return (min + max) * 0.5f; }
    Vector3 size() const { return empty() ? Vector3{0, 0, 0} : max - min; }
};

/// A named surface look: what the renderer shades a primitive with.
struct Material {
    std::string name;
    Color baseColor{1, 1, 1, 1};    ///< Linear RGB 0..1; alpha below 1 draws see-through.
    float roughness = 0.8f;         ///< 0 mirror-like .. 1 fully matte.
    float metallic = 0;             ///< 0 dielectric .. 1 metal.
    Color emissive{0, 0, 0, 1};     ///< Linear RGB light given off, added after lighting (0: none); may exceed 1.
    std::string texture;            ///< Optional picture under assets/ multiplying baseColor; empty: none.
};

/// The materials of assets/materials.json, loaded once per engine on first use.
class Materials {
public:
    /// The material of that name, or nullptr (a missing library is reported once).
    static const Material* find(std::string_view name);
    /// Every material, in file order; empty when the library could not be read.
    static const std::vector<Material>& all();
    /// Reads a library: {"materials": {"asphalt": {"baseColor": [r, g, b] or [r, g, b, a],
    /// "roughness": 0.9, "metallic": 0, "emissive": [r, g, b], "texture": "sprites/x.png"}, ...}}.
    /// False with `error` naming the entry and what is wrong.
    static bool parse(std::string_view text, std::vector<Material>& out, std::string& error);
};

/// One drawable piece of a mesh: triangles with one material. Every per-vertex list is either
/// empty or has one entry per position.
struct MeshPrimitive {
    std::vector<Vector3> positions;          ///< Metres, in the mesh's own space.
    std::vector<Vector3> normals;            ///< Unit length (made from the faces when the file has none).
    std::vector<Vector2> uvs;                ///< Texture coordinates, 0..1 across a picture; may be empty.
    std::vector<glm::u16vec4> joints;        ///< Four indices into the skin's `joints`; empty unless skinned.
    std::vector<glm::vec4> weights;          ///< Four weights summing to 1, beside `joints`.
    std::vector<std::uint32_t> indices;      ///< Triangle list, three per triangle, into positions.
    int material = -1;                       ///< Index into ModelData::materials; -1: plain white.
    Bounds bounds;                           ///< Of the positions, in mesh space.
    bool skinned() const { return !joints.empty(); }
};

/// A named mesh: one or more primitives drawn with the same node transform.
struct MeshData {
    std::string name;
    std::vector<MeshPrimitive> primitives;
    Bounds bounds;  ///< Of all primitives, in mesh space.
};

/// A node of the file's hierarchy (a mesh holder, a joint, a marker such as "muzzle").
struct ModelNode {
    std::string name;
    int parent = -1;                 ///< Index into ModelData::nodes; -1 for a root.
    std::vector<int> children;
    Vector3 translation{0, 0, 0};    ///< Rest pose relative to the parent, metres.
    Quaternion rotation{1, 0, 0, 0};
    Vector3 scale{1, 1, 1};
    int mesh = -1;                   ///< Index into ModelData::meshes; -1: none.
    int skin = -1;                   ///< Index into ModelData::skins for a skinned mesh; -1: none.
    glm::mat4 localMatrix() const;   ///< The rest pose as a matrix.
};

/// How a skinned mesh follows its joints: vertex' = Σ weight · (jointModelMatrix · inverseBind) · vertex.
struct SkinData {
    std::string name;
    std::vector<int> joints;                     ///< Node indices; a vertex's joint index points in here.
    std::vector<glm::mat4> inverseBindMatrices;  ///< One per joint: model space to the joint's rest space.
};

enum class ClipTarget { Translation, Rotation, Scale };
/// Cubic-spline keys of a file are kept as their values and played linearly.
enum class ClipInterpolation { Step, Linear };

/// Keys of one property of one node.
struct ClipChannel {
    int node = -1;                   ///< Index into ModelData::nodes.
    ClipTarget target = ClipTarget::Translation;
    ClipInterpolation interpolation = ClipInterpolation::Linear;
    std::vector<float> times;        ///< Seconds from the clip's start, increasing, finite.
    std::vector<glm::vec4> values;   ///< One per time: xyz (translation, scale) or a unit quaternion (x, y, z, w).
    /// The value at `time`, held at the first / last key outside the keys; rotations by slerp.
    glm::vec4 sample(float time) const;
};

/// A skeletal clip such as "idle", "walk" or "death".
struct ModelClip {
    std::string name;
    float length = 0;  ///< Seconds: the last key of any channel.
    std::vector<ClipChannel> channels;
};

/// Everything a model file holds that the game draws or plays.
struct ModelData {
    std::vector<ModelNode> nodes;
    std::vector<int> roots;          ///< Nodes of the file's scene without a parent, in file order.
    std::vector<MeshData> meshes;
    std::vector<Material> materials; ///< The file's own materials (name, base colour, roughness, emissive).
    std::vector<SkinData> skins;
    std::vector<ModelClip> clips;
    Bounds bounds;                   ///< Of every mesh in its rest pose, in model space.

    int findNode(std::string_view name) const;  ///< -1 when absent.
    int findClip(std::string_view name) const;  ///< -1 when absent.
    /// Each node's model-space matrix for the given local poses (nodes.size() entries each).
    void modelMatrices(std::span<const glm::mat4> local, std::vector<glm::mat4>& out) const;
};

/// Limits of the model reader: a file beyond any of them is refused as a whole.
struct ModelLimits {
    static constexpr std::uintmax_t kMaxFileBytes = 32u << 20;  ///< 32 MiB.
    static constexpr std::size_t kMaxNodes = 4096;
    static constexpr std::size_t kMaxMeshes = 1024;
    static constexpr std::size_t kMaxPrimitives = 4096;          ///< Over all meshes.
    static constexpr std::size_t kMaxVertices = 1u << 20;        ///< Over all primitives.
    static constexpr std::size_t kMaxIndices = 3u << 20;         ///< Over all primitives.
    static constexpr std::size_t kMaxMaterials = 256;
    static constexpr std::size_t kMaxSkins = 16;
    static constexpr std::size_t kMaxJoints = 256;               ///< Per skin.
    static constexpr std::size_t kMaxClips = 64;
    static constexpr std::size_t kMaxKeys = 1u << 20;            ///< Over all channels of all clips.
    static constexpr std::size_t kMaxDepth = 64;                 ///< Of the node hierarchy.
};

/// A model file loaded through Assets (Assets::load<ModelAsset>("models/guard.glb", error)).
class ModelAsset : public Asset {
public:
    ModelData data;

    /// Reads a .glb file within ModelLimits; nullptr with `error` naming the file and what is wrong.
    static std::unique_ptr<Asset> loadFrom(const std::filesystem::path& file, std::string& error);
    /// The same from bytes; `where` names the source in messages.
    static std::unique_ptr<ModelAsset> parseGlb(std::span<const std::uint8_t> bytes, std::string_view where,
                                                std::string& error);
};

/// The built-in unit primitives "box", "cylinder", "sphere" and "plane" (see Model::mesh);
/// nullptr for any other name. Shared by every engine, never freed.
const ModelData* primitiveModel(std::string_view name);

/// A mesh drawn as part of a model, placed relative to its object.
struct ModelPart {
    int node = -1;             ///< The file node that holds the mesh.
    int mesh = -1;             ///< Index into ModelData::meshes.
    glm::mat4 local{1.0f};     ///< Mesh space to the object's space (unused for skinned meshes: joints place them).
};

/// What an object looks like: a static mesh. Size comes from the object's scale (primitives are
/// unit sized). A mesh that cannot be loaded is reported once on the error log and draws nothing.
class Model : public Component {
public:
    /// "box" (unit cube centred on the object), "cylinder" (diameter 1, height 1, centred, axis
    /// Y), "sphere" (diameter 1), "plane" (1 x 1 in XZ, facing +Y), or a file under assets/,
    /// "models/crate.glb"; "models/props.glb#crate" picks the node of that name (with its
    /// children), drawn at the object's origin: its own translation is dropped.
    std::string mesh;
    /// A name from assets/materials.json for every primitive; empty: the file's own materials.
    std::string material;
    Color tint{1, 1, 1, 1};   ///< Multiplies the base colour.
    bool castShadows = true;

    /// The model's data, loaded when first asked for after `mesh` changed; nullptr: draws nothing.
    const ModelData* data() const;
    /// The meshes to draw with their placement; empty when data() is nullptr.
    std::span<const ModelPart> parts() const;
    /// The material named by `material`, or nullptr (then each primitive's own).
    const Material* materialOverride() const;
    /// Object space to world: the object's world position, rotation and scale.
    glm::mat4 worldMatrix() const;
    /// Of the parts in the object's space (not world).
    Bounds localBounds() const;

    void awake() override;

private:
    mutable std::string loadedMesh_;
    mutable bool loaded_ = false;
    mutable const ModelData* data_ = nullptr;
    mutable std::vector<ModelPart> parts_;
    mutable Bounds bounds_;
};

/// A character's skinned mesh and its clip player. The clips follow the Animator on this object
/// or its nearest parent: "AnimState" (AnimState) picks idle, walk, run or shoot, looping, with
/// `crossFade` seconds of blending; the trigger "Attack" plays "shoot" once and "Hit" plays
/// "hit" once (the clip player consumes both triggers, as nothing else in the game does); when
/// the bool "isDead" turns on (the kit's CharacterHealth at death) "death" plays, or "death_big"
/// while "isBigBlowDeath" is set, and its last pose stays. Clip time is game time, advanced in
/// the animation phase of the frame (after lateUpdate). Without an animator it plays "idle" (or
/// the file's first clip); without clips it holds the rest pose. It is a plain component, not a
/// script, so the kit's death switch-off leaves it playing the fall.
class SkinnedModel : public Component {
public:
    std::string mesh;         ///< A .glb under assets/ with a skin, "models/guard.glb".
    std::string material;     ///< Optional override for every primitive; empty: the file's own.
    Color tint{1, 1, 1, 1};   ///< Multiplies the base colour.
    bool castShadows = true;
    float crossFade = 0.15f;  ///< Seconds one clip blends into the next. [Limit: >= 0]

    const ModelData* data() const;
    /// Every mesh of the file: a skinned one is placed by jointMatrices(), any other follows its
    /// node, nodeMatrices()[part.node] (`local` holds its rest pose).
    std::span<const ModelPart> parts() const;
    const Material* materialOverride() const;
    glm::mat4 worldMatrix() const;

    /// Skinning matrices of the file's first skin, one per joint, in model space (jointModel ·
    /// inverseBind); empty without a skin. Computed from the current clips on each call.
    void jointMatrices(std::vector<glm::mat4>& out) const;
    /// Every node's model-space matrix in the current pose (a weapon at a hand, a "muzzle").
    void nodeMatrices(std::vector<glm::mat4>& out) const;

    /// The clip playing now, "" when none; while a cross-fade runs, the one faded into.
    std::string_view clipName() const;
    /// Seconds into that clip (held at its length once a clip that does not loop has ended).
    float clipTime() const { return static_cast<float>(time_); }
    /// True once the death clip has played to its end; the body then keeps that pose.
    bool deathFinished() const;

    void awake() override;
    void onEnable() override;
    void onDisable() override;

    /// Steps the clip player by `dt` game seconds; the engine calls it once per frame.
    void advance(double dt);

private:
    struct Playing {
        int clip = -1;
        double time = 0;
        bool loop = true;
    };
    enum class Phase { Base, OneShot, Death };
    void follow(const ModelData* d);
    void choose();
    void startClip(int clip, bool loop);
    void samplePose(std::vector<glm::mat4>& local) const;

    mutable std::string loadedMesh_;
    mutable bool loaded_ = false;
    mutable const ModelData* data_ = nullptr;
    mutable std::vector<ModelPart> parts_;
    const ModelData* playerData_ = nullptr;  ///< The data the clip player's state belongs to.
    Phase phase_ = Phase::Base;
    int clip_ = -1;
    double time_ = 0;
    bool loop_ = true;
    Playing from_;             ///< The clip being faded out of; clip -1: none.
    double fade_ = 0;          ///< Seconds into the cross-fade; >= crossFade: done.
    int baseState_ = -1;       ///< The AnimState the base clip was picked for.
    Ref<Animator> animator_;   ///< Found on the object or its nearest parent at the first step.
    std::uint64_t seenChanges_ = ~std::uint64_t{0};  ///< The animator's change count last looked at.
};

}  // namespace engine
