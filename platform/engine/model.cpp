// Model components: which meshes an object draws and where, and the materials library.

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/engine/data_files.h"
#include "platform/engine/model_internal.h"
#include "platform/engine/runtime.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

// The first point becomes both corners. Later ones only widen the box: (1, 2, 3) and then (0, 5,
// 3) give min (0, 2, 3) and max (1, 5, 3).
void Bounds::add(Vector3 p) {
    if (empty()) {
        min = max = p;
        return;
    }
    min = glm::min(min, p);
    max = glm::max(max, p);
}

void Bounds::add(const Bounds& b) {
    // An empty box has no real corners, so adding them would spoil the result.
    if (b.empty()) return;
    add(b.min);
    add(b.max);
}

// Applied to a point from right to left: scale, then rotate, then translate.
glm::mat4 ModelNode::localMatrix() const {
    return glm::translate(glm::mat4(1.0f), translation) * glm::mat4_cast(rotation) * glm::scale(glm::mat4(1.0f), scale);
}

// With duplicate names the first node wins; -1 means there is none.
int ModelData::findNode(std::string_view name) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

// Callers rely on -1 to fall back to another clip, so a missing name is not reported here.
int ModelData::findClip(std::string_view name) const {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

// Turns matrices relative to the parent into matrices relative to the model. `local` needs one
// entry per node, in node order; on any other size every result stays the identity.
void ModelData::modelMatrices(std::span<const glm::mat4> local, std::vector<glm::mat4>& out) const {
    out.assign(nodes.size(), glm::mat4(1.0f));
    if (local.size() != nodes.size()) return;
    // The reader guarantees a forest without cycles, so a walk from the roots meets each node once.
    std::vector<int> stack;
    for (int r : roots) {
        out[static_cast<std::size_t>(r)] = local[static_cast<std::size_t>(r)];
        stack.push_back(r);
    }
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        // A node is pushed only once its own matrix is final, so the parent's product can be used
        // here directly.
        for (int c : nodes[static_cast<std::size_t>(n)].children) {
            out[static_cast<std::size_t>(c)] = out[static_cast<std::size_t>(n)] * local[static_cast<std::size_t>(c)];
            stack.push_back(c);
        }
    }
}

// Needs key times in ascending order, with one value per time. Times outside the keys hold the
// first or last value instead of extrapolating.
glm::vec4 ClipChannel::sample(float time) const {
    if (times.empty() || values.size() != times.size()) return {0, 0, 0, 1};
    // Written as a negated test so that a NaN time also lands on the first key.
    if (!(time > times.front())) return values.front();
    if (time >= times.back()) return values.back();
    // The first key later than `time`. The two returns above ensure that it is neither the first
    // key nor the end, so both i - 1 and i are valid. With keys at 0, 0.5 and 1, a time of 0.75
    // gives i = 2 and t = 0.25 / 0.5 = 0.5.
    const auto next = std::upper_bound(times.begin(), times.end(), time);
    const std::size_t i = static_cast<std::size_t>(next - times.begin());
    const glm::vec4& a = values[i - 1];
    const glm::vec4& b = values[i];
    if (interpolation == ClipInterpolation::Step) return a;
    const float span = times[i] - times[i - 1];
    const float t = span > 0 ? (time - times[i - 1]) / span : 1.0f;
    if (target == ClipTarget::Rotation) {
        // Keys store x, y, z, w while the quaternion constructor takes w first, hence the
        // reordering here and on the way back.
        const Quaternion q = math::slerp(Quaternion(a.w, a.x, a.y, a.z), Quaternion(b.w, b.x, b.y, b.z), t);
        return {q.x, q.y, q.z, q.w};
    }
    return a + (b - a) * t;
}

// Materials

namespace {

// Channels have no upper limit of 1 here. `out` is written only after the whole array has passed,
// so a bad colour leaves the default in place.
bool readColor(const detail::DataJson& j, Color& out, bool withAlpha, std::string& error) {
    if (!j.is_array() || j.size() < 3 || j.size() > (withAlpha ? 4u : 3u)) {
        error = withAlpha ? "expected [r, g, b] or [r, g, b, a]" : "expected [r, g, b]";
        return false;
    }
    // Alpha starts at 1, so [0.2, 0.4, 0.6] reads as an opaque colour.
    float c[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number() || !std::isfinite(j[i].get<double>()) || j[i].get<double>() < 0) {
            error = "colour channels must be numbers of at least 0";
            return false;
        }
        c[i] = j[i].get<float>();
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

bool readUnit(const detail::DataJson& j, float& out, std::string& error) {
    if (!j.is_number() || !(j.get<double>() >= 0 && j.get<double>() <= 1)) {
        error = "expected a number from 0 to 1";
        return false;
    }
    out = j.get<float>();
    return true;
}

// `read` records that loading was tried, not that it worked.
struct MaterialLibrary {
    bool read = false;
    std::vector<Material> materials;
};

}  // namespace

// Stops at the first problem and names it in `error`. `out` is replaced only when the whole text
// is good, so a caller keeps its old list on failure.
bool Materials::parse(std::string_view text, std::vector<Material>& out, std::string& error) {
    detail::DataJson doc;
    if (!detail::parseJson(text, detail::kSceneFileRules, doc, error)) return false;
    const auto list = doc.is_object() ? doc.find("materials") : doc.end();
    if (list == doc.end() || !list->is_object()) {
        error = "expected an object \"materials\" of materials by name";
        return false;
    }
    std::vector<Material> read;
    for (const auto& [name, entry] : list->items()) {
        Material m;
        m.name = name;
        std::string why;
        if (!entry.is_object()) why = "expected an object";
        for (const auto& [key, value] : entry.is_object() ? entry.items() : detail::DataJson::object().items()) {
            if (!why.empty()) break;
            if (key == "baseColor") readColor(value, m.baseColor, true, why);
            else if (key == "emissive") readColor(value, m.emissive, false, why);
            else if (key == "roughness") readUnit(value, m.roughness, why);
            else if (key == "metallic") readUnit(value, m.metallic, why);
            else if (key == "texture") {
                if (value.is_string()) m.texture = value.get<std::string>();
                else why = "expected a text";
            } else why = "unknown key \"" + key + "\"";
            // The message is built from the inside out: "expected a number from 0 to 1" becomes
            // "roughness: expected…", and then "materials.steel: roughness: expected…" below.
            if (!why.empty()) why = key + ": " + why;
        }
        if (!why.empty()) {
            error = "materials." + name + ": " + why;
            return false;
        }
        read.push_back(std::move(m));
    }
    out = std::move(read);
    return true;
}

// Reads the file on first use and keeps the result for this engine. The list is not changed after
// that, which keeps the pointers given out by find() valid while the library lives.
const std::vector<Material>& Materials::all() {
    MaterialLibrary& lib = perEngine<MaterialLibrary>();
    if (!lib.read) {
        // Set before reading, so a missing or broken file is logged once and leaves an empty list
        // instead of being read again on each lookup.
        lib.read = true;
        const auto file = Assets::dataRoot() / "assets" / "materials.json";
        std::string text, error;
        if (!detail::readBoundedFile(file, detail::kSceneFileRules.maxBytes, text, error) ||
            !parse(text, lib.materials, error))
            Debug::logError("assets/materials.json: " + error);
    }
    return lib.materials;
}

const Material* Materials::find(std::string_view name) {
    for (const Material& m : all())
        if (m.name == name) return &m;
    return nullptr;
}

// Loading a component's mesh

namespace detail {

namespace {

/// Files that failed to load, with why, so fifty guards of one bad file read it and say so once.
struct FailedModels {
    std::map<std::string, std::string, std::less<>> reasons;
};

/// The data `mesh` names, with the picked node in `node` (-1: the whole file).
const ModelData* resolveModel(const std::string& mesh, const GameObject& owner, int& node) {
    node = -1;
    if (mesh.empty()) return nullptr;
    // "props#door" splits into the file "props" and the node "door". Without a '#', substr takes
    // the whole text as the file; with nothing after the '#', the whole model is used.
    const std::size_t hash = mesh.find('#');
    const std::string file = mesh.substr(0, hash);
    const std::string nodeName = hash == std::string::npos ? std::string() : mesh.substr(hash + 1);
    // Primitives are asked first, so their names take precedence over files.
    const ModelData* data = primitiveModel(file);
    if (!data) {
        FailedModels& failed = perEngine<FailedModels>();
        // This file has already failed and been logged in this engine, so it is neither tried nor
        // reported again.
        if (failed.reasons.count(file)) return nullptr;
        std::string error;
        if (ModelAsset* asset = Assets::load<ModelAsset>(file, error)) {
            data = &asset->data;
        } else {
            failed.reasons.emplace(file, error);
            Debug::logError(owner.path() + ": " + error);
            return nullptr;
        }
    }
    if (!nodeName.empty()) {
        node = data->findNode(nodeName);
        if (node < 0) {
            Debug::logError(owner.path() + ": model " + file + " has no node \"" + nodeName + "\"");
            return nullptr;
        }
    }
    return data;
}

/// Adds the meshes below `picked` (or every root when -1) in their rest pose, and their bounds.
void collectParts(const ModelData& data, int picked, std::vector<ModelPart>& parts, Bounds& bounds) {
    std::vector<glm::mat4> local(data.nodes.size());
    for (std::size_t i = 0; i < data.nodes.size(); ++i) local[i] = data.nodes[i].localMatrix();
    std::vector<int> stack;
    std::vector<glm::mat4> placed(data.nodes.size(), glm::mat4(1.0f));
    if (picked >= 0) {
        const ModelNode& n = data.nodes[static_cast<std::size_t>(picked)];
        // The picked node keeps its rotation and scale but loses its translation and everything
        // from its parents, so a part placed at (5, 0, 0) in the file stands at the object's
        // origin.
        placed[static_cast<std::size_t>(picked)] = glm::mat4_cast(n.rotation) * glm::scale(glm::mat4(1.0f), n.scale);
        stack.push_back(picked);
    } else {
        for (int r : data.roots) {
            placed[static_cast<std::size_t>(r)] = local[static_cast<std::size_t>(r)];
            stack.push_back(r);
        }
    }
    std::vector<int> order;
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        order.push_back(n);
        const auto& children = data.nodes[static_cast<std::size_t>(n)].children;
        // Pushed in reverse because the stack hands back the last one first; children are thus
        // visited in their listed order.
        for (auto c = children.rbegin(); c != children.rend(); ++c) {
            placed[static_cast<std::size_t>(*c)] = placed[static_cast<std::size_t>(n)] * local[static_cast<std::size_t>(*c)];
            stack.push_back(*c);
        }
    }
    for (int n : order) {
        const ModelNode& node = data.nodes[static_cast<std::size_t>(n)];
        // A node without a mesh still matters: its matrix has already been passed on to its
        // children.
        if (node.mesh < 0) continue;
        const MeshData& mesh = data.meshes[static_cast<std::size_t>(node.mesh)];
        const bool skinned = node.skin >= 0;
        // A skinned mesh is placed by its joints, whose matrices are already relative to the
        // model; applying the node's own matrix as well would move it twice.
        const glm::mat4 m = skinned ? glm::mat4(1.0f) : placed[static_cast<std::size_t>(n)];
        parts.push_back({n, node.mesh, m});
        if (mesh.bounds.empty()) continue;
        // Each bit of `corner` picks max or min on one axis: 5 is binary 101, so max x, min y, max
        // z. All eight are needed because a rotation can make any corner the outermost. The result
        // encloses the mesh but may be looser than its vertices.
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3 p{corner & 1 ? mesh.bounds.max.x : mesh.bounds.min.x, corner & 2 ? mesh.bounds.max.y : mesh.bounds.min.y,
                            corner & 4 ? mesh.bounds.max.z : mesh.bounds.min.z};
            bounds.add(Vector3(m * glm::vec4(p, 1.0f)));
        }
    }
}

}  // namespace

void checkMaterial(const std::string& material, const GameObject& owner) {
    // An empty name means that no material was chosen, which is no error. Nothing is changed here;
    // a wrong name is only logged.
    if (!material.empty() && !Materials::find(material))
        Debug::logError(owner.path() + ": there is no material \"" + material + "\" in assets/materials.json");
}

glm::mat4 worldMatrixOf(const Transform& t) {
    // World scale as the product down the chain: the engine keeps no world scale of its own.
    Vector3 scale = t.localScale();
    // Scales multiply per axis, so a local scale of 3 under a parent of 2 gives 6. Parent
    // rotations play no part, so the matrix never holds shear.
    for (const Transform* p = t.parent(); p; p = p->parent()) scale *= p->localScale();
    return glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation()) * glm::scale(glm::mat4(1.0f), scale);
}

const ModelData* loadModel(const std::string& mesh, const GameObject& owner, std::vector<ModelPart>& parts,
                           Bounds& bounds) {
    int node = -1;
    const ModelData* data = resolveModel(mesh, owner, node);
    // Cleared even when loading failed, so the caller is not left with the parts of an earlier
    // mesh.
    parts.clear();
    bounds = Bounds{};
    if (data) collectParts(*data, node, parts, bounds);
    return data;
}

}  // namespace detail

// Loads on first use and again whenever `mesh` differs from the name last loaded, so changing the
// field is enough to switch models. A failed load is remembered as well: the null result stands
// until the name changes.
const ModelData* Model::data() const {
    if (!loaded_ || loadedMesh_ != mesh) {
        loaded_ = true;
        loadedMesh_ = mesh;
        data_ = detail::loadModel(mesh, gameObject(), parts_, bounds_);
    }
    return data_;
}

// Calls data() first so that the parts match the current `mesh`. The span points into this
// component and does not outlast the next reload.
std::span<const ModelPart> Model::parts() const {
    data();
    return parts_;
}

Bounds Model::localBounds() const {
    // Brings the bounds up to date with `mesh` before they are copied out.
    data();
    return bounds_;
}

// Null covers both no material set and a name the library does not hold.
const Material* Model::materialOverride() const { return material.empty() ? nullptr : Materials::find(material); }

glm::mat4 Model::worldMatrix() const { return detail::worldMatrixOf(transform()); }

// Loading here brings file and material errors up at the start; later calls find the data in
// place.
void Model::awake() {
    data();
    detail::checkMaterial(material, gameObject());
}

}  // namespace engine

using engine::Model;

// Only the settings are registered. Data, parts and bounds follow from `mesh` and are rebuilt by
// data().
ENGINE_TYPE(Model, engine::Component) {
    t.field("mesh", &Model::mesh).field("material", &Model::material);
    t.field("tint", &Model::tint).field("castShadows", &Model::castShadows);
}
