/*
 * Builds keyframed clips, either in code or from JSON text, and works out the pose they give at a
 * time. Text goes through parse, where a ClipReader checks curves and events and adds them to a
 * new clip; the first problem throws a ClipError, which parse turns into an error text and a null
 * result. Keys given in code are sorted by makeCurve and end up in addCurve like those from a
 * file. Values are held as vec4 whatever the property, so evaluate can blend them and
 * applyCurveValue can write them to the object. The clip's length grows as curves and events
 * arrive.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "platform/engine/animation_paths.h"
#include "platform/engine/data_files.h"
#include "platform/engine/runtime.h"

namespace engine {

namespace {

using Json = detail::DataJson;

const char* wrapWord(AnimationWrapMode mode) {
    switch (mode) {
        case AnimationWrapMode::Default: return "default";
        case AnimationWrapMode::Once: return "once";
        case AnimationWrapMode::Loop: return "loop";
        case AnimationWrapMode::ClampForever: return "clampForever";
    }
    // Reached only by a value outside the enum.
    return "default";
}

// Tries each mode's own word, so reading and writing share one spelling. A mode added to wrapWord
// must join this list too, or its word would be written but not read back. On failure `out` is
// left as it was.
bool wrapFromWord(std::string_view word, AnimationWrapMode& out) {
    for (auto mode : {AnimationWrapMode::Default, AnimationWrapMode::Once, AnimationWrapMode::Loop,
                      AnimationWrapMode::ClampForever})
        if (word == wrapWord(mode)) {
            out = mode;
            return true;
        }
    return false;
}

// The Quaternion constructor takes w first, while curve values keep it last; these two helpers are
// where the order changes. Passing a vec4's components straight through would turn the identity
// (0, 0, 0, 1) into a half turn.
Quaternion toQuaternion(const glm::vec4& v) { return Quaternion(v.w, v.x, v.y, v.z); }
glm::vec4 fromQuaternion(Quaternion q) { return {q.x, q.y, q.z, q.w}; }

}  // namespace

Value FieldCodec<AnimationWrapMode>::get(const AnimationWrapMode& mode) { return Value::ofText(wrapWord(mode)); }

bool FieldCodec<AnimationWrapMode>::set(AnimationWrapMode& out, const Value& v, const DecodeContext&, std::string& error) {
    // Accepts "default" as well, which a clip file's own "wrapMode" refuses.
    if (v.kind == Value::Kind::Text && wrapFromWord(v.text, out)) return true;
    error = "expected \"default\", \"once\", \"loop\" or \"clampForever\"";
    return false;
}

// Curves ---------------------------------------------------------------------------------------------

glm::vec4 AnimationCurve::evaluate(float time) const {
    // Also keeps front() and back() below from running on an empty vector.
    if (times.empty() || values.size() != times.size()) return glm::vec4(0);
    // These two returns hold the end keys outside the range and settle a one-key curve. Past them,
    // time lies strictly between the first and last key, so `next` is at least 1 and below the
    // size.
    if (time <= times.front()) return values.front();
    if (time >= times.back()) return values.back();
    // Finds the first key later than `time`. With times 0, 2, 4 and time 3, next is 2, prev is 1
    // and u is (3 - 2) / (4 - 2) = 0.5. At time 2 exactly, prev is already the key at 2, so an
    // active flag switches on its key's time.
    const auto next = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    const std::size_t prev = next - 1;
    if (property == AnimatedProperty::Active) return values[prev];
    // Strictly increasing times keep this divisor above zero.
    const float u = (time - times[prev]) / (times[next] - times[prev]);
    if (property == AnimatedProperty::LocalRotation)
        return fromQuaternion(math::slerp(toQuaternion(values[prev]), toQuaternion(values[next]), u));
    return glm::mix(values[prev], values[next], u);
}

namespace detail {

// Undoes the vec4 packing by property: position and scale drop w, rotation uses all four
// components, and the active flag is x alone.
void applyCurveValue(const AnimationCurve& curve, GameObject& target, float time) {
    const glm::vec4 v = curve.evaluate(time);
    Transform& t = target.transform();
    switch (curve.property) {
        case AnimatedProperty::LocalPosition: t.setLocalPosition(Vector3(v)); break;
        case AnimatedProperty::LocalRotation: t.setLocalRotation(toQuaternion(v)); break;
        case AnimatedProperty::LocalScale: t.setLocalScale(Vector3(v)); break;
        case AnimatedProperty::Active: target.setActive(v.x != 0); break;
    }
}

// Strips one leading "./" and no more: "./a/b" gives "a/b", "./" gives "", but "././a" gives
// "./a", which the clip reader then refuses.
std::string normalizeAnimationPath(std::string_view path) {
    if (path == ".") return {};
    if (path.starts_with("./")) path.remove_prefix(2);
    return std::string(path);
}

GameObject* findAnimationTarget(GameObject& root, std::string_view path) {
    Transform* t = root.transform().find(path);
    return t ? &t->gameObject() : nullptr;
}

}  // namespace detail

// Building in code -----------------------------------------------------------------------------------

namespace {

// Turns unsorted keys into a curve with strictly increasing times, as evaluate needs. `convert`
// packs one key's value into the vec4 form of the property.
template <class V>
AnimationCurve makeCurve(std::string path, AnimatedProperty property, std::vector<std::pair<float, V>> keys,
                         glm::vec4 (*convert)(const V&)) {
    // The sort must be stable: among keys of equal time, the one given later has to come later for
    // the loop below to let it win.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    AnimationCurve curve;
    curve.path = detail::normalizeAnimationPath(path);
    curve.property = property;
    for (auto& [time, value] : keys) {
        // Overwrites the value instead of adding a second key at that time. Keys (1, A), (0, B),
        // (1, C) become times 0, 1 with values B, C.
        if (!curve.times.empty() && curve.times.back() == time) {
            curve.values.back() = convert(value);
            continue;
        }
        curve.times.push_back(time);
        curve.values.push_back(convert(value));
    }
    return curve;
}

glm::vec4 fromVector(const Vector3& v) { return {v, 0}; }
// Scales to unit length, since the slerp in evaluate expects unit quaternions.
glm::vec4 fromRotation(const Quaternion& q) { return fromQuaternion(glm::normalize(q)); }
// Takes a const bool& because makeCurve's `convert` must have exactly the form const V&.
glm::vec4 fromFlag(const bool& b) { return {b ? 1.0f : 0.0f, 0, 0, 0}; }

}  // namespace

// Measures the last key and event afresh, so a longer length set before can be shortened, though
// not below them: with the last key at 3, setLength(2) gives 3 and setLength(5) gives 5.
void AnimationClip::setLength(float seconds) {
    float last = 0;
    for (const auto& c : curves_)
        if (!c.times.empty()) last = std::max(last, c.times.back());
    for (const auto& e : events_) last = std::max(last, e.time);
    length_ = std::max(seconds, last);
}

// Looks at the last time alone, relying on sorted times. The returned reference points into
// curves_, so adding another curve may invalidate it, and keys appended through it do not raise
// length_.
AnimationCurve& AnimationClip::addCurve(AnimationCurve curve) {
    if (!curve.times.empty()) length_ = std::max(length_, curve.times.back());
    curves_.push_back(std::move(curve));
    return curves_.back();
}

AnimationCurve& AnimationClip::addPositionKeys(std::string path, std::vector<std::pair<float, Vector3>> keys) {
    return addCurve(makeCurve(std::move(path), AnimatedProperty::LocalPosition, std::move(keys), &fromVector));
}

AnimationCurve& AnimationClip::addRotationKeys(std::string path, std::vector<std::pair<float, Quaternion>> keys) {
    return addCurve(makeCurve(std::move(path), AnimatedProperty::LocalRotation, std::move(keys), &fromRotation));
}

AnimationCurve& AnimationClip::addScaleKeys(std::string path, std::vector<std::pair<float, Vector3>> keys) {
    return addCurve(makeCurve(std::move(path), AnimatedProperty::LocalScale, std::move(keys), &fromVector));
}

AnimationCurve& AnimationClip::addActiveKeys(std::string path, std::vector<std::pair<float, bool>> keys) {
    return addCurve(makeCurve(std::move(path), AnimatedProperty::Active, std::move(keys), &fromFlag));
}

void AnimationClip::addEvent(AnimationEvent event) {
    event.path = detail::normalizeAnimationPath(event.path);
    length_ = std::max(length_, event.time);
    // upper_bound lands after the events of equal time, which keeps those in the order they were
    // added.
    auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                               [](float t, const AnimationEvent& e) { return t < e.time; });
    events_.insert(at, std::move(event));
}

// Curves apply in the order they were added, so when two drive the same property of one object,
// the later one decides the pose.
void AnimationClip::sample(GameObject& root, float time) const {
    for (const auto& curve : curves_)
        if (GameObject* target = detail::findAnimationTarget(root, curve.path))
            detail::applyCurveValue(curve, *target, time);
}

// Reading clip files ---------------------------------------------------------------------------------

namespace {

// Not derived from std::exception, so a handler for that type would miss it; parse catches it by
// its own type.
struct ClipError {
    std::string message;
};

// Reads one document. Its members gather what has been seen so far, for the checks on repeated
// curves and on the length, so each document needs a fresh reader.
class ClipReader {
public:
    explicit ClipReader(std::string where) : where_(std::move(where)) {}

    std::unique_ptr<AnimationClip> read(const Json& doc) {
        if (!doc.is_object()) fail("-", "the file must hold a JSON object with \"curves\" and/or \"events\"");
        allowOnly(doc, "-", {"name", "length", "wrapMode", "curves", "events"});
        auto clip = std::make_unique<AnimationClip>();
        if (const Json* name = member(doc, "name")) {
            if (!name->is_string() || name->get_ref<const std::string&>().empty()) fail("name", "must be a non-empty text");
            clip->name = name->get<std::string>();
        }
        bool hasLength = false;
        float length = 0;
        if (const Json* j = member(doc, "length")) {
            length = seconds(*j, "length");
            hasLength = true;
        }
        if (const Json* mode = member(doc, "wrapMode")) {
            AnimationWrapMode m{};
            // "default" is refused here because it means deferring to the clip's mode, and this is
            // the clip's mode.
            if (!mode->is_string() || !wrapFromWord(mode->get<std::string>(), m) || m == AnimationWrapMode::Default)
                fail("wrapMode", "must be \"once\", \"loop\" or \"clampForever\"");
            clip->wrapMode = m;
        }
        if (const Json* curves = member(doc, "curves")) {
            if (!curves->is_array()) fail("curves", "must be a list");
            for (std::size_t i = 0; i < curves->size(); ++i) readCurve((*curves)[i], "curves[" + std::to_string(i) + "]", *clip);
        }
        if (const Json* events = member(doc, "events")) {
            if (!events->is_array()) fail("events", "must be a list");
            // Filled by file index before the sort, so an error such as "events[3]" names the
            // place in the file.
            std::vector<AnimationEvent> read(events->size());
            for (std::size_t i = 0; i < events->size(); ++i) read[i] = readEvent((*events)[i], "events[" + std::to_string(i) + "]");
            // Sorted once, those of one time in file order, each then goes to the clip's end: one
            // at a time in file order, a file listed backwards would move the clip's events along
            // at every insert.
            std::stable_sort(read.begin(), read.end(), [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
            for (AnimationEvent& event : read) clip->addEvent(std::move(event));
        }
        // Waits until curves and events are both read, as only then is the latest time known.
        // setLength alone would quietly stretch the clip: with length 4 and a key at 4.5 the file
        // is refused instead. A key at exactly 4 is fine.
        if (hasLength) {
            if (lastTime_ > length)
                fail(lastAt_, "time " + formatFloat(lastTime_) + " lies past the clip's length " + formatFloat(length));
            clip->setLength(length);
        }
        return clip;
    }

    // Being noreturn, it lets callers go on without a return or a null check after it: code past a
    // failed check does not run.
    [[noreturn]] void fail(std::string_view at, std::string_view reason) const {
        throw ClipError{where_ + ": " + std::string(at) + ": " + std::string(reason)};
    }

private:
    // Null means the key is absent. A key written as JSON null gives a pointer to a null value,
    // which the callers' type checks then refuse.
    static const Json* member(const Json& object, const char* key) {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    void allowOnly(const Json& object, const std::string& at, std::initializer_list<const char*> keys) const {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }))
                fail(at, "unknown key \"" + it.key() + "\"");
    }

    float seconds(const Json& j, const std::string& at) const {
        if (!j.is_number()) fail(at, "must be a number of seconds");
        const double d = j.get<double>();
        // Checked as a double, before narrowing to float.
        if (!std::isfinite(d) || d < 0 || d > 1e6) fail(at, "must be a finite number of seconds from 0 to 1000000");
        return static_cast<float>(d);
    }

    // Keeps the latest time and where it was read, for the length check in read. On a tie the
    // place read first stays; the very first time is noted even when it is 0.
    void noteTime(float t, const std::string& at) {
        if (t > lastTime_ || lastAt_.empty()) {
            lastTime_ = std::max(lastTime_, t);
            lastAt_ = at;
        }
    }

    // An absent path gives "", the playing object itself.
    std::string path(const Json* j, const std::string& at) const {
        if (!j) return {};
        if (!j->is_string()) fail(at, "\"path\" must be a text");
        const std::string text = detail::normalizeAnimationPath(j->get<std::string>());
        if (text.empty()) return text;
        std::string_view rest = text;
        // Checks one step between slashes per turn. "a/b" passes with "a" then "b"; "/a", "a//b"
        // and "a/" each yield an empty step and are refused, as is a ".." anywhere.
        while (true) {
            const auto slash = rest.find('/');
            const std::string_view step = rest.substr(0, slash);
            if (step.empty() || step == "." || step == "..")
                fail(at, "\"path\" " + j->dump() + " must name descendants, like \"a/b\" (\"\" for the object itself)");
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        return text;
    }

    // On false, `out` may already hold some of the numbers, so callers must not use it then.
    static bool numbers(const Json& j, std::size_t count, float* out) {
        if (!j.is_array() || j.size() != count) return false;
        for (std::size_t i = 0; i < count; ++i) {
            if (!j[i].is_number()) return false;
            const auto f = static_cast<float>(j[i].get<double>());
            // Tested after narrowing: 1e39 is finite as a double but too large for a float.
            if (!std::isfinite(f)) return false;
            out[i] = f;
        }
        return true;
    }

    glm::vec4 keyValue(const Json& j, AnimatedProperty property, const std::string& at) const {
        float f[4] = {0, 0, 0, 0};
        switch (property) {
            case AnimatedProperty::LocalPosition:
            case AnimatedProperty::LocalScale:
                if (!numbers(j, 3, f)) fail(at, "\"value\" must be 3 finite numbers");
                return {f[0], f[1], f[2], 0};
            case AnimatedProperty::LocalRotation:
                // The list's length picks the form: 3 numbers are Euler degrees, 4 a quaternion
                // with w last. The first call rejects a list of 4 before writing to `f`, so the
                // second starts clean.
                if (numbers(j, 3, f)) return fromQuaternion(math::euler(f[0], f[1], f[2]));
                if (numbers(j, 4, f)) {
                    const Quaternion q(f[3], f[0], f[1], f[2]);
                    // A quaternion this short has no usable direction to normalise. Others need
                    // not have unit length: [0, 0, 0, 2] becomes (0, 0, 0, 1).
                    if (glm::length(q) < 1e-6f) fail(at, "\"value\" is a quaternion of length 0");
                    return fromQuaternion(glm::normalize(q));
                }
                fail(at, "\"value\" must be Euler degrees [x, y, z] or a quaternion [x, y, z, w]");
            case AnimatedProperty::Active:
                if (!j.is_boolean()) fail(at, "\"value\" must be true or false");
                return {j.get<bool>() ? 1.0f : 0.0f, 0, 0, 0};
        }
        return {};
    }

    void readCurve(const Json& j, const std::string& at, AnimationClip& clip) {
        if (!j.is_object()) fail(at, "a curve must be a JSON object with \"property\" and \"keys\"");
        allowOnly(j, at, {"path", "property", "keys"});
        AnimationCurve curve;
        curve.path = path(member(j, "path"), at);
        const Json* property = member(j, "property");
        if (!property) fail(at, "missing \"property\"");
        const std::string word = property->is_string() ? property->get<std::string>() : std::string();
        if (word == "localPosition") curve.property = AnimatedProperty::LocalPosition;
        else if (word == "localRotation") curve.property = AnimatedProperty::LocalRotation;
        else if (word == "localScale") curve.property = AnimatedProperty::LocalScale;
        else if (word == "active") curve.property = AnimatedProperty::Active;
        else fail(at, "\"property\" must be \"localPosition\", \"localRotation\", \"localScale\" or \"active\"");
        // The current curve count is the index this curve will get, and it matches the file's
        // index because each curve is added before the next is read. The path is already
        // normalised, so "./Cam" and "Cam" count as the same object.
        const auto [earlier, first] =
            curveAt_.try_emplace({curve.path, static_cast<int>(curve.property)}, clip.curves().size());
        if (!first)
            fail(at, "animates " + word + " of \"" + curve.path + "\" again (curves[" + std::to_string(earlier->second) +
                         "] does already)");
        const Json* keys = member(j, "keys");
        if (!keys || !keys->is_array() || keys->empty()) fail(at, "\"keys\" must be a non-empty list");
        for (std::size_t i = 0; i < keys->size(); ++i) {
            const std::string keyAt = at + ".keys[" + std::to_string(i) + "]";
            const Json& key = (*keys)[i];
            if (!key.is_object()) fail(keyAt, "a key must be a JSON object {\"time\": seconds, \"value\": ...}");
            allowOnly(key, keyAt, {"time", "value"});
            const Json* time = member(key, "time");
            const Json* value = member(key, "value");
            if (!time) fail(keyAt, "missing \"time\"");
            if (!value) fail(keyAt, "missing \"value\"");
            const float t = seconds(*time, keyAt + ".time");
            // Compares the floats that get stored, so 0.1 and 0.1000000001, which narrow to the
            // same float, are refused. Unlike keys given in code, file keys are neither sorted nor
            // merged.
            if (!curve.times.empty() && t <= curve.times.back())
                fail(keyAt, "times must increase (" + formatFloat(t) + " after " + formatFloat(curve.times.back()) + ")");
            curve.times.push_back(t);
            curve.values.push_back(keyValue(*value, curve.property, keyAt));
            noteTime(t, keyAt);
        }
        clip.addCurve(std::move(curve));
    }

    AnimationEvent readEvent(const Json& j, const std::string& at) {
        if (!j.is_object()) fail(at, "an event must be a JSON object with \"time\" and \"operation\"");
        allowOnly(j, at, {"time", "operation", "arg", "path"});
        AnimationEvent event;
        const Json* time = member(j, "time");
        if (!time) fail(at, "missing \"time\"");
        event.time = seconds(*time, at + ".time");
        const Json* operation = member(j, "operation");
        if (!operation || !operation->is_string() || operation->get_ref<const std::string&>().empty())
            fail(at, "\"operation\" must be a non-empty text");
        event.operation = operation->get<std::string>();
        if (const Json* arg = member(j, "arg")) {
            if (arg->is_boolean()) event.arg = Value::ofBool(arg->get<bool>());
            else if (arg->is_number_integer() && !arg->is_number_unsigned()) event.arg = Value::ofInt(arg->get<std::int64_t>());
            else if (arg->is_number() && std::isfinite(arg->get<double>())) event.arg = Value::ofDouble(arg->get<double>());
            else if (arg->is_string()) event.arg = Value::ofText(arg->get<std::string>());
            else fail(at, "\"arg\" must be true, false, a number or a text");
        }
        event.path = path(member(j, "path"), at);
        noteTime(event.time, at);
        return event;
    }

    std::string where_;
    /// Each curve read so far by what it animates, to its index.
    std::map<std::pair<std::string, int>, std::size_t> curveAt_;
    // The latest key or event time so far; lastAt_ is its place in the file.
    float lastTime_ = 0;
    std::string lastAt_;
};


}  // namespace

std::unique_ptr<AnimationClip> AnimationClip::parse(std::string_view text, std::string_view where, std::string& error) {
    const std::string whereText(where);
    Json doc;
    std::string reason;
    if (!detail::parseJson(text, detail::kClipFileRules, doc, reason)) {
        // Same shape as ClipReader's messages, with "-" standing for the document as a whole.
        error = whereText + ": -: " + reason;
        return nullptr;
    }
    try {
        // If this throws, the half-built clip is freed by its unique_ptr, so the caller gets a
        // whole clip or null.
        return ClipReader(whereText).read(doc);
    } catch (const ClipError& e) {
        error = e.message;
        return nullptr;
    }
}

std::unique_ptr<Asset> AnimationClip::loadFrom(const std::filesystem::path& file, std::string& error) {
    const std::string where = detail::displayName(file, Assets::dataRoot());
    std::string text, reason;
    if (!detail::readBoundedFile(file, detail::kMaxClipFileBytes, text, reason)) {
        error = where + ": " + reason;
        return nullptr;
    }
    auto clip = parse(text, where, error);
    // parse has already put the file's name into `error`, so it is passed on unchanged.
    if (!clip) return nullptr;
    // The reader refuses an empty "name", so an empty one here means the file gave none: door.json
    // then becomes "door".
    if (clip->name.empty()) clip->name = file.stem().string();
    return clip;
}

}  // namespace engine
