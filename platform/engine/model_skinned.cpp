// The skinned model's clip player: the animator's parameters pick the clip, time moves it on.

#include <algorithm>
#include <cmath>

#include "platform/engine/model_internal.h"
#include "platform/engine/runtime.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace detail {

/// Advances every enabled skinned model once per frame, after the clip players of Animation.
class SkinnedModelSystem final : public System {
public:
    static constexpr int kOrder = kAnimationSystemOrder + 10;
    void add(SkinnedModel& m) {
        // A model listed twice would advance twice per frame and play at double speed.
        if (std::find(models_.begin(), models_.end(), &m) == models_.end()) models_.emplace_back(&m);
    }
    void remove(SkinnedModel& m) {
        // Also sweeps out references whose model is gone.
        std::erase_if(models_, [&](const Ref<SkinnedModel>& r) { return r == &m || !r; });
    }
    void lateStep(double dt) override {
        // Works on a copy, so a model added or removed during a step cannot invalidate the loop; a
        // reference that has gone null in the meantime is skipped.
        const std::vector<Ref<SkinnedModel>> now = models_;
        for (const Ref<SkinnedModel>& r : now)
            if (SkinnedModel* m = r.get(); m && m->gameObject().activeInHierarchy()) m->advance(dt);
    }

private:
    std::vector<Ref<SkinnedModel>> models_;
};

namespace {
// The constant exists for its initialiser, which registers the system during static
// initialisation, before anything asks for it by name.
[[maybe_unused]] const bool kSkinnedModelsRegistered = registerBuiltinSystem(
    {SkinnedModelSystem::kOrder, [](Runtime&) -> std::unique_ptr<System> { return std::make_unique<SkinnedModelSystem>(); }});

SkinnedModelSystem* skinnedModels() {
    Runtime* rt = runtime();
    return rt ? rt->findSystem<SkinnedModelSystem>() : nullptr;
}

// Translation, rotation and scale stay apart until blending is done, because rotations need slerp
// and finished matrices cannot be mixed that way.
struct Pose {
    Vector3 t;
    Quaternion r;
    Vector3 s;
};

// Indexed by the animator's "AnimState" number, so the order is fixed, and the range check in
// choose() must match the length.
const char* const kBaseClips[] = {"idle", "walk", "run", "shoot"};

}  // namespace

}  // namespace detail

// Refreshes the mesh data only. The player's own state moves to the new model in follow(), so
// between the two `data_` and `playerData_` can differ. The bounds are not kept.
const ModelData* SkinnedModel::data() const {
    if (!loaded_ || loadedMesh_ != mesh) {
        loaded_ = true;
        loadedMesh_ = mesh;
        Bounds unused;
        data_ = detail::loadModel(mesh, gameObject(), parts_, unused);
    }
    return data_;
}

std::span<const ModelPart> SkinnedModel::parts() const {
    data();
    return parts_;
}

const Material* SkinnedModel::materialOverride() const { return material.empty() ? nullptr : Materials::find(material); }

glm::mat4 SkinnedModel::worldMatrix() const { return detail::worldMatrixOf(transform()); }

std::string_view SkinnedModel::clipName() const {
    // `clip_` indexes the clips of the model the player follows, which need not be the one loaded
    // last.
    const ModelData* d = playerData_;
    if (!d || clip_ < 0 || clip_ >= static_cast<int>(d->clips.size())) return {};
    return d->clips[static_cast<std::size_t>(clip_)].name;
}

bool SkinnedModel::deathFinished() const {
    if (phase_ != Phase::Death || !playerData_ || clip_ < 0) return false;
    // `time_` keeps growing past the end of a clip, so once this is true it stays true until the
    // model changes.
    return time_ >= playerData_->clips[static_cast<std::size_t>(clip_)].length;
}

void SkinnedModel::awake() {
    follow(data());
    detail::checkMaterial(material, gameObject());
}

// A new file starts its player afresh, resting in its idle clip until the animator says more.
void SkinnedModel::follow(const ModelData* d) {
    // Makes the call in every advance() cheap and keeps the running clip unless the model really
    // changed.
    if (d == playerData_) return;
    playerData_ = d;
    phase_ = Phase::Base;
    clip_ = -1;
    time_ = 0;
    loop_ = true;
    from_ = {};
    fade_ = 0;
    baseState_ = -1;
    // Chosen so that the next choose() does not take the animator's parameters for already seen.
    seenChanges_ = ~std::uint64_t{0};
    if (d && !d->clips.empty()) {
        const int idle = d->findClip("idle");
        // Falls back to the first clip when there is no "idle". A model without clips keeps -1,
        // which applyClip ignores, so it shows its rest pose.
        clip_ = idle >= 0 ? idle : 0;
    }
}

void SkinnedModel::onEnable() {
    if (auto* sys = detail::skinnedModels()) sys->add(*this);
}

void SkinnedModel::onDisable() {
    if (auto* sys = detail::skinnedModels()) sys->remove(*this);
}

// Makes `clip` current from time 0 and keeps the old one as the source of a cross-fade. A negative
// index changes nothing, so the current clip plays on. Only two clips are ever blended: starting
// another during a fade drops the older source.
void SkinnedModel::startClip(int clip, bool loop) {
    if (clip < 0) return;
    if (clip_ >= 0 && crossFade > 0) {
        from_ = {clip_, time_, loop_};
        fade_ = 0;
    } else {
        from_ = {};
    }
    clip_ = clip;
    time_ = 0;
    loop_ = loop;
}

// Picks by rank: death, then the one-shot triggers, then the base state. Death is final; only
// follow(), on a new model, leaves that phase.
void SkinnedModel::choose() {
    const ModelData* d = data_;
    if (!d || d->clips.empty() || phase_ == Phase::Death) return;
    // Looked up again on each call until one is found, then kept.
    if (!animator_) animator_ = gameObject().getComponentInParent<Animator>();
    Animator* animator = animator_.get();
    if (!animator || !animator->isActiveAndEnabled()) return;
    // Parameters that have not changed pick what they picked last frame; only a one-shot clip
    // ends by itself.
    if (animator->changeCount() == seenChanges_ && phase_ != Phase::OneShot) return;
    seenChanges_ = animator->changeCount();
    if (animator->getBool("isDead")) {
        int death = animator->getBool("isBigBlowDeath") ? d->findClip("death_big") : -1;
        // Without a "death_big" clip a big blow uses the ordinary death.
        if (death < 0) death = d->findClip("death");
        phase_ = Phase::Death;
        startClip(death, false);
        return;
    }
    // The clip player is what the triggers are for: nothing else in the game takes them, and a
    // trigger left set would hide the next shot or hit.
    for (const auto& [trigger, clipName] : {std::pair{"Attack", "shoot"}, std::pair{"Hit", "hit"}}) {
        // Attack is asked first. If its clip starts, Hit stays set and is taken on the next step,
        // since a running one-shot does not skip the parameters.
        if (!animator->consumeTrigger(trigger)) continue;
        // The trigger is used up even if the model has no such clip; the search then goes on.
        if (const int clip = d->findClip(clipName); clip >= 0) {
            phase_ = Phase::OneShot;
            startClip(clip, false);
            return;
        }
    }
    if (phase_ == Phase::OneShot) {
        const bool over = clip_ < 0 || time_ >= d->clips[static_cast<std::size_t>(clip_)].length;
        if (!over) return;
        phase_ = Phase::Base;
        // Forgets the base state so that its clip is picked again; otherwise an unchanged
        // "AnimState" would return below and leave the finished one-shot showing.
        baseState_ = -1;
    }
    const int state = animator->getInteger("AnimState");
    if (state == baseState_) return;
    baseState_ = state;
    // Numbers outside 0 to 3 play idle: 7 becomes AnimState::Idle.
    const int index = state >= 0 && state < 4 ? state : static_cast<int>(AnimState::Idle);
    int clip = d->findClip(detail::kBaseClips[index]);
    if (clip < 0) clip = d->findClip("idle");
    // A clip already playing is not restarted. It may have begun as a one-shot, as "shoot" serves
    // both the Attack trigger and state 3, so the other branch only turns looping on.
    if (clip >= 0 && clip != clip_) startClip(clip, true);
    else if (clip >= 0) loop_ = true;
}

// Time moves before the choice, so a clip picked in this step is first shown at time 0. The old
// clip keeps running during a fade and is dropped once `crossFade` seconds have passed.
void SkinnedModel::advance(double dt) {
    follow(data());
    if (!data_) return;
    time_ += dt;
    if (from_.clip >= 0) {
        from_.time += dt;
        fade_ += dt;
        if (fade_ >= crossFade) from_ = {};
    }
    choose();
}

namespace {

// For a clip of 1.5 seconds, time 4 wraps to 1 when looping and holds at 1.5 otherwise. A clip
// without length gives 0, as fmod by zero would yield NaN.
double clipTimeOf(const ModelClip& c, double time, bool loop) {
    if (c.length <= 0) return 0;
    if (loop) return std::fmod(time, static_cast<double>(c.length));
    return std::min(time, static_cast<double>(c.length));
}

// Overwrites only what the clip has channels for, so `pose` must come in filled; the other nodes
// keep their rest values.
void applyClip(const ModelData& d, int clip, double time, bool loop, std::vector<detail::Pose>& pose) {
    if (clip < 0 || clip >= static_cast<int>(d.clips.size())) return;
    const ModelClip& c = d.clips[static_cast<std::size_t>(clip)];
    const float t = static_cast<float>(clipTimeOf(c, time, loop));
    for (const ClipChannel& ch : c.channels) {
        if (ch.node < 0 || ch.node >= static_cast<int>(pose.size())) continue;
        const glm::vec4 v = ch.sample(t);
        detail::Pose& p = pose[static_cast<std::size_t>(ch.node)];
        switch (ch.target) {
        case ClipTarget::Translation: p.t = Vector3(v); break;
        // Turning a quaternion into a rotation matrix needs unit length, which a stored key need
        // not have exactly.
        case ClipTarget::Rotation: p.r = glm::normalize(Quaternion(v.w, v.x, v.y, v.z)); break;
        case ClipTarget::Scale: p.s = Vector3(v); break;
        }
    }
}

std::vector<detail::Pose> restPose(const ModelData& d) {
    std::vector<detail::Pose> pose;
    pose.reserve(d.nodes.size());
    for (const ModelNode& n : d.nodes) pose.push_back({n.translation, n.rotation, n.scale});
    return pose;
}

}  // namespace

// Needs `data_` to be set; nodeMatrices() makes sure of that before calling.
void SkinnedModel::samplePose(std::vector<glm::mat4>& local) const {
    const ModelData& d = *data_;
    if (playerData_ != data_) {
        // The mesh changed since the last step: its rest pose until the player catches up.
        local.resize(d.nodes.size());
        for (std::size_t i = 0; i < d.nodes.size(); ++i) local[i] = d.nodes[i].localMatrix();
        return;
    }
    std::vector<detail::Pose> pose = restPose(d);
    applyClip(d, clip_, time_, loop_, pose);
    if (from_.clip >= 0 && crossFade > 0 && fade_ < crossFade) {
        std::vector<detail::Pose> old = restPose(d);
        applyClip(d, from_.clip, from_.time, from_.loop, old);
        // The share of the new clip: 0.05 seconds into a fade of 0.2 gives 0.25, so three quarters
        // still come from the old one.
        const float w = static_cast<float>(std::clamp(fade_ / crossFade, 0.0, 1.0));
        for (std::size_t i = 0; i < pose.size(); ++i) {
            pose[i].t = glm::mix(old[i].t, pose[i].t, w);
            pose[i].s = glm::mix(old[i].s, pose[i].s, w);
            pose[i].r = math::slerp(old[i].r, pose[i].r, w);
        }
    }
    local.resize(pose.size());
    for (std::size_t i = 0; i < pose.size(); ++i)
        local[i] = glm::translate(glm::mat4(1.0f), pose[i].t) * glm::mat4_cast(pose[i].r) * glm::scale(glm::mat4(1.0f), pose[i].s);
}

// Leaves `out` empty when there is no model; otherwise it holds one matrix per node, relative to
// the model.
void SkinnedModel::nodeMatrices(std::vector<glm::mat4>& out) const {
    out.clear();
    if (!data()) return;
    std::vector<glm::mat4> local;
    samplePose(local);
    data_->modelMatrices(local, out);
}

void SkinnedModel::jointMatrices(std::vector<glm::mat4>& out) const {
    out.clear();
    if (!data() || data_->skins.empty()) return;
    std::vector<glm::mat4> nodes;
    nodeMatrices(nodes);
    // Only the first skin is used, whatever the number in the model.
    const SkinData& skin = data_->skins.front();
    out.reserve(skin.joints.size());
    // The inverse bind matrix takes a vertex from the bind pose into the joint's space, and the
    // node matrix carries it to the joint's current place. The order follows skin.joints, which is
    // what vertex joint numbers refer to.
    for (std::size_t j = 0; j < skin.joints.size(); ++j)
        out.push_back(nodes[static_cast<std::size_t>(skin.joints[j])] * skin.inverseBindMatrices[j]);
}

}  // namespace engine

using engine::SkinnedModel;

// Clip, time and fade are left out: they are playback state, which follow() sets up from the
// model.
ENGINE_TYPE(SkinnedModel, engine::Component) {
    t.field("mesh", &SkinnedModel::mesh).field("material", &SkinnedModel::material);
    t.field("tint", &SkinnedModel::tint).field("castShadows", &SkinnedModel::castShadows);
    t.field("crossFade", &SkinnedModel::crossFade);
}
