/*
 * Plays animation clips on game objects. Once per frame a built-in system advances the enabled
 * players; each moves its playhead, writes the clip's curve values to their targets, then sends
 * the events that have come due. Starting a clip only resets the player, and the next advance
 * finds the targets and writes the first values. Events and activation changes can run code that
 * stops, restarts or destroys the player, so an advance remembers its pass number and gives up
 * once that has changed.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/animation_paths.h"
#include "platform/engine/runtime.h"

namespace engine {

namespace detail {

/// Advances every enabled player once per frame, after lateUpdate, in the order they were enabled.
class AnimationSystem final : public System {
public:
    // Adding a player twice keeps one entry, so it is not advanced twice in a frame.
    void add(Animation& player) {
        if (std::find(players_.begin(), players_.end(), &player) == players_.end()) players_.emplace_back(&player);
    }
    void remove(Animation& player) {
        // Also sweeps out entries whose player no longer exists.
        std::erase_if(players_, [&](const Ref<Animation>& r) { return r == &player || !r; });
    }

    void lateStep(double dt) override {
        // A handler may enable, disable or destroy players; those enabled now wait for the next frame.
        const std::vector<Ref<Animation>> now = players_;
        // Checked at each player's turn, because one advanced earlier in this loop may have
        // disabled or destroyed it.
        for (const Ref<Animation>& r : now)
            if (Animation* player = r.get(); player && player->isActiveAndEnabled()) player->advance(dt);
    }

private:
    std::vector<Ref<Animation>> players_;
};

namespace {
[[maybe_unused]] const bool kAnimationSystemRegistered = registerBuiltinSystem(
    {kAnimationSystemOrder, [](Runtime&) -> std::unique_ptr<System> { return std::make_unique<AnimationSystem>(); }});

AnimationSystem* animationSystem() {
    Runtime* rt = runtime();
    return rt ? rt->findSystem<AnimationSystem>() : nullptr;
}
}  // namespace

}  // namespace detail

namespace {

/// Slack for "has the playhead reached this time": far below a frame, far above the drift of
/// summing frame times.
constexpr double kReachSlack = 1e-6;
/// Shorter loops than this are held like ClampForever, as they would spin without end.
constexpr double kShortestLoop = 1e-4;
/// A frame that spans more passes of a loop than this skips the rest rather than stall.
constexpr int kMaxPassesPerStep = 256;

}  // namespace

bool Animation::play() {
    AnimationClip* c = clip.get();
    if (!c) return false;
    return play(*c);
}

bool Animation::play(std::string_view clipName) {
    // The default clip wins over a clip of the same name in the list, and within the list the
    // first match wins. An unknown name leaves whatever is playing untouched.
    AnimationClip* found = clip && clip->name == clipName ? clip.get() : nullptr;
    for (const Ref<AnimationClip>& r : clips)
        if (!found && r && r->name == clipName) found = r.get();
    if (!found) {
        Debug::logError("animation " + gameObject().path() + ": no clip named " + std::string(clipName));
        return false;
    }
    return play(*found);
}

bool Animation::play(AnimationClip& c) {
    current_ = &c;
    playing_ = true;
    resolved_ = false;
    time_ = 0;
    nextEvent_ = 0;
    // A new number tells an advance already under way, such as one whose event handler called
    // this, to stop working on the old clip.
    ++pass_;
    targets_.clear();
    return true;
}

void Animation::stop() {
    // The animated objects keep the values last written to them; only the playhead goes back to
    // the start.
    playing_ = false;
    time_ = 0;
    nextEvent_ = 0;
    ++pass_;
}

bool Animation::isPlaying(std::string_view clipName) const {
    const AnimationClip* c = playingClip();
    return c && c->name == clipName;
}

const AnimationClip* Animation::playingClip() const { return playing_ ? current_.get() : nullptr; }

float Animation::normalizedTime() const {
    const AnimationClip* c = current_.get();
    if (!c || c->length() <= 0) return 0;
    return static_cast<float>(std::min(1.0, time_ / c->length()));
}

void Animation::onEnable() {
    if (auto* system = detail::animationSystem()) system->add(*this);
    // A clip already started by hand is not restarted. Disabling stops the player, so enabling it
    // again begins the automatic clip from zero.
    if (playAutomatically && !playing_) play();
}

void Animation::onDisable() {
    stop();
    if (auto* system = detail::animationSystem()) system->remove(*this);
}

AnimationWrapMode Animation::effectiveWrap(const AnimationClip& c) const {
    // The player's own mode comes first, then the clip's; when both are Default the clip plays
    // once.
    if (wrapMode != AnimationWrapMode::Default) return wrapMode;
    return c.wrapMode == AnimationWrapMode::Default ? AnimationWrapMode::Once : c.wrapMode;
}

void Animation::resolveTargets(const AnimationClip& c) {
    targets_.clear();
    for (const AnimationCurve& curve : c.curves()) {
        GameObject* target = detail::findAnimationTarget(gameObject(), curve.path);
        if (!target)
            Debug::logError("animation " + gameObject().path() + ": clip " + c.name + ": no object at \"" + curve.path + "\"");
        // A missing target is stored as null too, since apply pairs curves and targets by index.
        targets_.emplace_back(target);
    }
    resolved_ = true;
}

bool Animation::stillPlaying(std::uint64_t pass) const { return playing_ && pass_ == pass && current_; }

bool Animation::apply(const AnimationClip& c, float t, std::uint64_t pass) {
    // Copied while the player surely exists: after a hook has run, the lookup by id must come
    // before any member is read.
    const ObjectId self = id();
    for (std::size_t i = 0; i < c.curves().size() && i < targets_.size(); ++i) {
        GameObject* target = targets_[i].get();
        if (!target) continue;
        const AnimationCurve& curve = c.curves()[i];
        detail::applyCurveValue(curve, *target, t);
        // Switching an object runs its hooks, which may stop this player, start another clip on it
        // or, through a scene replaced in place, destroy it.
        if (curve.property == AnimatedProperty::Active && (detail::lookupObject(self) != this || !stillPlaying(pass)))
            return false;
    }
    return true;
}

bool Animation::fire(const AnimationClip& c, double until, std::uint64_t pass) {
    const ObjectId self = id();
    while (nextEvent_ < c.events().size() && c.events()[nextEvent_].time <= until) {
        // The index moves on before the message is sent, so a handler that advances this player
        // again does not get the same event twice. The walk stops at the first event later than
        // the limit, which relies on events being in time order.
        const AnimationEvent event = c.events()[nextEvent_++];
        GameObject* target = detail::findAnimationTarget(gameObject(), event.path);
        if (!target) {
            Debug::logError("animation " + gameObject().path() + ": clip " + c.name + ": event " + event.operation +
                            ": no object at \"" + event.path + "\"");
            continue;
        }
        target->sendMessage(event.operation, event.arg);
        if (detail::lookupObject(self) != this || !stillPlaying(pass)) return false;
    }
    return true;
}

void Animation::finishPass() {
    // Advances by just the time left: at 0.5 of a 2 second clip that is 1.5, which applies the end
    // values and sends the remaining events. A looping clip then goes on to time 0 of its next
    // pass.
    if (AnimationClip* c = current_.get(); playing_ && c)
        advance(std::max(0.0, static_cast<double>(c->length()) - time_));
}

void Animation::advance(double dt) {
    if (!playing_) return;
    AnimationClip* c = current_.get();
    if (!c) {
        stop();
        return;
    }
    const std::uint64_t pass = pass_;
    if (!resolved_) resolveTargets(*c);
    const double length = c->length();
    const AnimationWrapMode mode = effectiveWrap(*c);
    const bool loops = mode == AnimationWrapMode::Loop && length >= kShortestLoop;
    time_ += std::max(0.0, dt);
    // One turn per pass of the clip. With length 1, playhead 0.9 and a step of 0.3, the first turn
    // applies the end at 1 and sends the remaining events; the second applies 0.2.
    for (int passes = 1;; ++passes) {
        if (time_ + kReachSlack < length) {
            if (apply(*c, static_cast<float>(time_), pass)) fire(*c, time_ + kReachSlack, pass);
            return;
        }
        const double beyond = std::max(0.0, time_ - length);
        time_ = length;
        if (!apply(*c, static_cast<float>(length), pass)) return;
        // No upper limit, so events timed at or past the clip's end are still sent before the pass
        // closes.
        if (!fire(*c, std::numeric_limits<double>::infinity(), pass)) return;
        if (!loops) {
            // Once ends here with the playhead left at the end, so normalizedTime reads 1 for a
            // clip with length. Other modes stay playing and apply the end values again each
            // frame, without repeating events.
            if (mode == AnimationWrapMode::Once) {
                playing_ = false;
                ++pass_;
            }
            return;
        }
        // At the pass limit whole passes are dropped but the phase is kept: with length 0.01 and
        // 0.445 left over, play resumes at 0.005. Events in the dropped passes are not sent.
        time_ = passes < kMaxPassesPerStep ? beyond : std::fmod(beyond, length);
        nextEvent_ = 0;
    }
}

}  // namespace engine

using engine::Animation;

ENGINE_TYPE(Animation, engine::Behaviour) {
    t.field("clip", &Animation::clip);
    t.field("clips", &Animation::clips);
    t.field("playAutomatically", &Animation::playAutomatically);
    t.field("wrapMode", &Animation::wrapMode);
    // The casts pick one overload each; playing by clip reference is not registered.
    t.property("isPlaying", static_cast<bool (Animation::*)() const>(&Animation::isPlaying));
    t.property("normalizedTime", &Animation::normalizedTime);
    t.op("play", static_cast<bool (Animation::*)()>(&Animation::play));
    t.op("play", static_cast<bool (Animation::*)(std::string_view)>(&Animation::play));
    t.op("stop", &Animation::stop);
}
