#pragma once
// Animation: animator parameters and keyframed clips.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/api/core.h"
#include "platform/engine/api/object.h"
#include "platform/engine/api/registry.h"

namespace engine {

enum class AnimatorParameterType { Int, Float, Bool, Trigger };

/// One animator parameter. A trigger keeps its "fired" flag in `boolValue`.
struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Int;
    int intValue = 0;
    float floatValue = 0;
    bool boolValue = false;
    bool operator==(const AnimatorParameter&) const = default;
};

/// What a renderer reads from an animator: every parameter as it stands, and a counter that
/// grows with each change, so a reader can tell at a glance whether anything moved.
struct AnimatorState {
    std::vector<AnimatorParameter> parameters;
    std::uint64_t changeCount = 0;
    const AnimatorParameter* find(std::string_view name) const;
};

/// Named integer, float, bool and trigger parameters that game code sets and a model's
/// renderer reads. A fired trigger stays set until someone consumes or resets it.
/// Setting a parameter that was never declared adds it with the setter's type (scenes need not
/// declare every parameter up front); a setter of the wrong type for an existing parameter is
/// reported on the error log and changes nothing. Reading an absent parameter, or one of
/// another type, gives 0 / false.
class Animator : public Behaviour {
public:
    void setInteger(std::string_view name, int value);
    void setFloat(std::string_view name, float value);
    void setBool(std::string_view name, bool value);
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    /// Whether the trigger was set; clears it.
    bool consumeTrigger(std::string_view name);

    int getInteger(std::string_view name) const;
    float getFloat(std::string_view name) const;
    bool getBool(std::string_view name) const;
    bool isTriggerSet(std::string_view name) const;
    bool hasParameter(std::string_view name) const;

    AnimatorState snapshot() const { return {parameters_, changeCount_}; }
    std::uint64_t changeCount() const { return changeCount_; }

    /// The parameters in declaration order. A scene file declares them as the field
    /// "parameters": [{"name": "AnimState", "type": "int", "value": 0}, {"name": "Attack", "type": "trigger"}]
    /// (type int, float, bool or trigger; value optional, 0 / false by default).
    std::vector<AnimatorParameter> parameters() const { return parameters_; }
    /// Replaces every parameter; names must be distinct (a repeated name keeps the last entry).
    void setParameters(std::vector<AnimatorParameter> declared);

private:
    AnimatorParameter* find(std::string_view name);
    const AnimatorParameter* find(std::string_view name) const;
    /// The parameter to write, added when absent; nullptr (reported) when its type differs.
    AnimatorParameter* writable(std::string_view name, AnimatorParameterType type);
    std::vector<AnimatorParameter> parameters_;
    std::uint64_t changeCount_ = 0;
};

template <>
struct FieldCodec<std::vector<AnimatorParameter>> {
    static std::string typeName() { return "animator parameters"; }
    static Value get(const std::vector<AnimatorParameter>& params);
    static bool set(std::vector<AnimatorParameter>& out, const Value& v, const DecodeContext& ctx, std::string& error);
};

/// What a clip does at its end. `Default` (players only) defers to the clip's own mode.
enum class AnimationWrapMode {
    Default,
    Once,          ///< Stops at the end; the last pose stays.
    Loop,          ///< Starts over; a clip of length 0 holds like ClampForever.
    ClampForever,  ///< Holds the last pose and stays playing until stopped.
};

/// Scene files and clip files write "default", "once", "loop" or "clampForever".
template <>
struct FieldCodec<AnimationWrapMode> {
    static std::string typeName() { return "wrap mode"; }
    static Value get(const AnimationWrapMode& mode);
    static bool set(AnimationWrapMode& out, const Value& v, const DecodeContext& ctx, std::string& error);
};

enum class AnimatedProperty { LocalPosition, LocalRotation, LocalScale, Active };

/// Keys of one property of one object.
struct AnimationCurve {
    /// Target relative to the playing object: "" or "." is that object, "a/b" a descendant.
    std::string path;
    AnimatedProperty property = AnimatedProperty::LocalPosition;
    /// Seconds from the clip's start, strictly increasing. [Limit: >= 0]
    std::vector<float> times;
    /// One per time: xyz for position and scale, the quaternion (x, y, z, w) for rotation,
    /// x != 0 for "active".
    std::vector<glm::vec4> values;

    /// The value at `time`: linear between keys (rotations by slerp, the shorter way round),
    /// stepped for the active flag, the first / last key before / after the keys.
    glm::vec4 evaluate(float time) const;
};

/// At `time`, the operation `operation` is called on the scripts of the object at `path`
/// (relative to the playing object, "" for itself), the way GameObject::sendMessage does.
struct AnimationEvent {
    float time = 0;  ///< Seconds. [Limit: 0 .. clip length]
    std::string operation;
    Value arg;  ///< None, or a bool, number or text.
    std::string path;
};

/// Keyframed local position, rotation, scale and active flags of an object and its descendants,
/// with events. Loaded from assets (assets/animations/NAME.json, comments allowed) or built in code:
///   {"name": "shot1", "length": 4, "wrapMode": "once",
///    "curves": [{"path": "Cam", "property": "localPosition", "keys": [{"time": 0, "value": [0, 1, 0]}, ...]},
///               {"path": "", "property": "localRotation", "keys": [{"time": 0, "value": [0, 90, 0]}, ...]},
///               {"path": "Door", "property": "active", "keys": [{"time": 1.5, "value": false}]}],
///    "events": [{"time": 4, "operation": "endCutScene"}, {"time": 2, "operation": "say", "arg": "hi", "path": "Cam"}]}
/// All keys are optional except a curve's "property" and "keys" and an event's "time" and "operation".
/// Properties are localPosition, localScale ([x, y, z]), localRotation (Euler degrees [x, y, z]
/// or a quaternion [x, y, z, w]) and active (true / false). The length defaults to the last key
/// or event; wrapMode to "once".
class AnimationClip : public Asset {
public:
    /// What Animation::play(name) looks for; a loaded clip's "name", or its file name without .json.
    std::string name;
    AnimationWrapMode wrapMode = AnimationWrapMode::Once;

    /// Seconds: the set length, but never shorter than the last key or event.
    float length() const { return length_; }
    void setLength(float seconds);

    /// Adds keys, sorted by time (at equal times the later one wins).
    AnimationCurve& addPositionKeys(std::string path, std::vector<std::pair<float, Vector3>> keys);
    AnimationCurve& addRotationKeys(std::string path, std::vector<std::pair<float, Quaternion>> keys);
    AnimationCurve& addScaleKeys(std::string path, std::vector<std::pair<float, Vector3>> keys);
    AnimationCurve& addActiveKeys(std::string path, std::vector<std::pair<float, bool>> keys);
    /// Adds a curve as it is; its times must strictly increase.
    AnimationCurve& addCurve(AnimationCurve curve);
    void addEvent(AnimationEvent event);

    const std::vector<AnimationCurve>& curves() const { return curves_; }
    /// In time order; events at equal times keep the order they were added in.
    const std::vector<AnimationEvent>& events() const { return events_; }

    /// Poses the objects below `root` as at `time` (no events). Missing targets are skipped.
    void sample(GameObject& root, float time) const;

    /// Reads a clip file. Bad files are refused with the file and what is wrong, e.g.
    /// "assets/animations/door.json: curves[0].keys[2]: times must increase".
    static std::unique_ptr<Asset> loadFrom(const std::filesystem::path& file, std::string& error);
    /// The same from text; `where` names the source in messages.
    static std::unique_ptr<AnimationClip> parse(std::string_view text, std::string_view where, std::string& error);

private:
    float length_ = 0;
    std::vector<AnimationCurve> curves_;
    std::vector<AnimationEvent> events_;
};

namespace detail {
class AnimationSystem;
}

/// Plays clips on its object, advanced after lateUpdate in game time (it stands still at time
/// scale 0, though the first step after play reaches time 0: its pose and events there). Each
/// event fires once per pass over its time, in time order, also when one frame crosses several;
/// a loop fires them again each pass. Deactivating the object or disabling the player stops the
/// clip; the pose stays where it was, and with `playAutomatically` the next enable plays from the
/// start. When a handler stops the player, plays another clip or deactivates the object, the rest
/// of the old pass is dropped; a destroy takes effect at the end of the frame, as always.
class Animation : public Behaviour {
public:
    Ref<AnimationClip> clip;                ///< The default clip, for play() and playAutomatically.
    std::vector<Ref<AnimationClip>> clips;  ///< Further clips that play(name) can pick.
    bool playAutomatically = true;          ///< Plays the default clip each time the player is enabled.
    AnimationWrapMode wrapMode = AnimationWrapMode::Default;  ///< Default: each clip's own.

    /// Starts the default clip from its beginning; false when there is none.
    bool play();
    /// Starts the clip of that name (the default clip or one of `clips`); false, reported, when absent.
    bool play(std::string_view clipName);
    /// Starts `c` from its beginning; its first pose and its events at 0 come with the next step.
    bool play(AnimationClip& c);
    /// Runs the rest of the current pass at once, as if its time had run out: the last pose,
    /// then every event still due, in order (a skipped cut-scene shot ends as a full one does).
    void finishPass();
    void stop();
    bool isPlaying() const { return playing_; }
    bool isPlaying(std::string_view clipName) const;
    const AnimationClip* playingClip() const;
    /// Seconds into the current pass.
    float time() const { return static_cast<float>(time_); }
    /// time / length, 0..1 within the current pass.
    float normalizedTime() const;

    void onEnable() override;
    void onDisable() override;

private:
    friend class detail::AnimationSystem;
    void advance(double dt);
    AnimationWrapMode effectiveWrap(const AnimationClip& c) const;
    void resolveTargets(const AnimationClip& c);
    /// Applies the curves at `t`; false when a hook run by an active flag ended this pass.
    bool apply(const AnimationClip& c, float t, std::uint64_t pass);
    /// Fires the pass's events up to `until`; false when a handler ended this pass.
    bool fire(const AnimationClip& c, double until, std::uint64_t pass);
    bool stillPlaying(std::uint64_t pass) const;

    Ref<AnimationClip> current_;
    bool playing_ = false;
    bool resolved_ = false;
    double time_ = 0;
    std::size_t nextEvent_ = 0;
    std::uint64_t pass_ = 0;  ///< Grows with every play and stop, so a handler's restart is noticed.
    std::vector<Ref<GameObject>> targets_;  ///< Per curve; empty when the path found nothing.
};

}  // namespace engine
