/*
 * Converts between tagged Values and C++ data, and keeps the table of registered types through
 * which members are reached by name. Incoming Values pass through the decoding helpers into the
 * FieldCodec setters, which write their target only once the whole input has passed.
 * Registry::call puts each operation argument through convertArg, which uses the same helpers,
 * before the operation itself runs. Lookups on a TypeInfo walk from the type to its bases through
 * the single Registry. Clashes found while types are added are kept as problems, and an Engine
 * refuses to start while there are some.
 */
#include <charconv>
#include <cstdlib>
#include <cxxabi.h>
#include <cmath>
#include <limits>

#include "platform/engine/runtime.h"

namespace engine {

// Values -------------------------------------------------------------------------------------------

Value Value::ofBool(bool b) { Value v; v.kind = Kind::Bool; v.boolean = b; return v; }
Value Value::ofInt(std::int64_t i) { Value v; v.kind = Kind::Int; v.integer = i; return v; }
// Shares the double member with ofDouble; the kind is what tells formatValue to narrow it again,
// so 0.1f prints as 0.1 and not as 0.10000000149011612.
Value Value::ofFloat(float f) { Value v; v.kind = Kind::Float; v.number = f; return v; }
Value Value::ofDouble(double d) { Value v; v.kind = Kind::Double; v.number = d; return v; }
Value Value::ofText(std::string t) { Value v; v.kind = Kind::Text; v.text = std::move(t); return v; }
Value Value::ofVector3(Vector3 p) { Value v; v.kind = Kind::Vector3; v.vec = {p.x, p.y, p.z, 0}; return v; }
Value Value::ofQuaternion(Quaternion q) { Value v; v.kind = Kind::Quaternion; v.vec = {q.x, q.y, q.z, q.w}; return v; }
Value Value::ofColor(Color c) { Value v; v.kind = Kind::Color; v.vec = {c.r, c.g, c.b, c.a}; return v; }
// Keeps the id and not the pointer, so a Value may outlive its object: the id is looked up again
// at each use. A null pointer becomes the default id.
Value Value::ofObject(const Object* o) { Value v; v.kind = Kind::Object; v.object = o ? o->id() : ObjectId{}; return v; }
Value Value::ofList(std::vector<Value> items) { Value v; v.kind = Kind::List; v.list = std::move(items); return v; }

// Kinds without a numeric meaning give 0, which looks like a real zero, so callers that must tell
// them apart test isNumber() first, as decodeNumber does. An integer beyond 2^53 may be rounded on
// its way to double.
double Value::asNumber() const {
    switch (kind) {
        case Kind::Int: return static_cast<double>(integer);
        case Kind::Float:
        case Kind::Double: return number;
        case Kind::Bool: return boolean ? 1 : 0;
        default: return 0;
    }
}

// Scans in insertion order, so the first of two equal keys wins. The pointer leads into this
// Value's map and lasts only until that map changes.
const Value* Value::find(std::string_view key) const {
    for (const auto& [k, v] : map)
        if (k == key) return &v;
    return nullptr;
}

std::string formatFloat(float f) {
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    char buf[64];
    // Without a format or precision, to_chars writes the shortest text that reads back as the same
    // float, well within 64 characters, and does not depend on the locale.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, end);
}

std::string formatDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    // Shortest for a double, which can need more digits than the float version: 0.1f widened to
    // double comes out in full here.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, end);
}

namespace {
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // A quote or backslash gets a backslash before it, while a newline turns into the two
        // characters \n, so the result stays on one line. Other control characters pass unchanged.
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') { out += "\\n"; continue; }
        out += c;
    }
    return out + "\"";
}

std::string formatObject(ObjectId id) {
    // The id may be stale by now; a lookup that finds nothing prints as none.
    Object* o = detail::lookupObject(id);
    if (!o) return "none";
    GameObject* go = dynamic_cast<GameObject*>(o);
    // A component is shown as the game object it sits on, so a reference to either prints the same
    // text, such as "Door active".
    if (!go) if (auto* c = dynamic_cast<Component*>(o)) go = &c->gameObject();
    if (go) return go->name() + (go->activeSelf() ? " active" : " inactive");
    if (auto* a = dynamic_cast<Asset*>(o)) return quote(a->path());
    return "object";
}
}  // namespace

// Calls itself for the items of lists and maps, so nesting of any depth is written inline. Texts
// are quoted but map keys are not: {operation: "Open", arg: 2}.
std::string formatValue(const Value& v) {
    using K = Value::Kind;
    switch (v.kind) {
        case K::None: return "none";
        case K::Bool: return v.boolean ? "true" : "false";
        case K::Int: return std::to_string(v.integer);
        case K::Float: return formatFloat(static_cast<float>(v.number));
        case K::Double: return formatDouble(v.number);
        case K::Text: return quote(v.text);
        case K::Vector3:
            return "(" + formatFloat(v.vec.x) + ", " + formatFloat(v.vec.y) + ", " + formatFloat(v.vec.z) + ")";
        case K::Quaternion:
        case K::Color:
            return "(" + formatFloat(v.vec.x) + ", " + formatFloat(v.vec.y) + ", " + formatFloat(v.vec.z) + ", " +
                   formatFloat(v.vec.w) + ")";
        case K::Object: return formatObject(v.object);
        case K::List: {
            std::string out = "[";
            // The separator goes before every item but the first, so an empty list is [] and two
            // items give [1, 2].
            for (std::size_t i = 0; i < v.list.size(); ++i) out += (i ? ", " : "") + formatValue(v.list[i]);
            return out + "]";
        }
        case K::Map: {
            std::string out = "{";
            for (std::size_t i = 0; i < v.map.size(); ++i)
                out += (i ? ", " : "") + v.map[i].first + ": " + formatValue(v.map[i].second);
            return out + "}";
        }
    }
    return "none";
}

// Decoding helpers ----------------------------------------------------------------------------------

bool detail::decodeNumber(const Value& v, double& out, std::string& error) {
    // The kind is tested before asNumber(), whose 0 for other kinds would otherwise pass as a
    // valid number.
    if (!v.isNumber()) {
        error = "expected a number";
        return false;
    }
    out = v.asNumber();
    return true;
}

bool detail::decodeFloat(double d, float& out, std::string& error) {
    // Must come before the cast, because converting a double outside float's range is undefined.
    // 1e39 is refused, as the largest float is about 3.4e38; NaN and the infinities fail isfinite.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        error = "expected a finite number within a float's range";
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

Object* detail::decodeObject(const Value& v, const DecodeContext& ctx, std::string& error) {
    // A value that already holds an id needs no context; only a text path depends on ctx.resolve.
    if (v.kind == Value::Kind::Object) return lookupObject(v.object);
    if (v.kind == Value::Kind::Text) {
        if (!ctx.resolve) {
            error = "cannot resolve the path " + v.text + " here";
            return nullptr;
        }
        Object* o = ctx.resolve(v.text, error);
        // The resolver's own message is kept when it gave one, as it knows more about why the path
        // failed.
        if (!o && error.empty()) error = "no object at " + v.text;
        return o;
    }
    error = "expected an object path";
    return nullptr;
}

namespace {
// Takes either a list of exactly count numbers or a vector-like value of that size. On failure
// some of out may already be written, which is why the setters below pass a local array and assign
// their target afterwards.
bool decodeFloats(const Value& v, std::size_t count, float* out, std::string& error) {
    if (v.kind == Value::Kind::List && v.list.size() == count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!v.list[i].isNumber()) {
                error = "expected " + std::to_string(count) + " numbers";
                return false;
            }
            if (!detail::decodeFloat(v.list[i].asNumber(), out[i], error)) return false;
        }
        return true;
    }
    // Quaternion and Color share the four-component storage, so either is accepted where four
    // numbers are wanted. A Vector3 matches only a count of 3, so its unused fourth component is
    // never read.
    if ((v.kind == Value::Kind::Vector3 && count == 3) ||
        ((v.kind == Value::Kind::Quaternion || v.kind == Value::Kind::Color) && count == 4)) {
        for (std::size_t i = 0; i < count; ++i)
            if (!detail::decodeFloat(v.vec[static_cast<int>(i)], out[i], error)) return false;
        return true;
    }
    error = "expected " + std::to_string(count) + " numbers";
    return false;
}
}  // namespace

bool FieldCodec<Vector3>::set(Vector3& out, const Value& v, const DecodeContext&, std::string& error) {
    // A scratch array, so that a bad third number does not leave the caller's vector half changed.
    float f[3];
    if (!decodeFloats(v, 3, f, error)) return false;
    out = {f[0], f[1], f[2]};
    return true;
}

bool FieldCodec<Quaternion>::set(Quaternion& out, const Value& v, const DecodeContext&, std::string& error) {
    // Three numbers are Euler degrees; four are x, y, z, w.
    float f[4];
    // The list's length picks the meaning, so it has to be tested before the four-number path,
    // which would refuse three.
    if (v.kind == Value::Kind::List && v.list.size() == 3) {
        if (!decodeFloats(v, 3, f, error)) return false;
        out = math::euler(f[0], f[1], f[2]);
        return true;
    }
    if (!decodeFloats(v, 4, f, error)) return false;
    // The constructor takes w first while the input has it last, hence f[3] in front. Normalizing
    // lets callers pass any length: [0, 0, 0, 2] becomes the identity with w = 1.
    out = glm::normalize(Quaternion(f[3], f[0], f[1], f[2]));
    return true;
}

bool FieldCodec<Color>::set(Color& out, const Value& v, const DecodeContext&, std::string& error) {
    // Starting from ones makes alpha 1 when only three numbers come: [0.5, 0, 0] gives (0.5, 0, 0,
    // 1).
    float f[4] = {1, 1, 1, 1};
    if (v.kind == Value::Kind::List && v.list.size() == 3) {
        if (!decodeFloats(v, 3, f, error)) return false;
    } else if (!decodeFloats(v, 4, f, error)) {
        // Replaces the message from decodeFloats, which would mention only 4 numbers although 3
        // are fine too.
        error = "expected 3 or 4 numbers";
        return false;
    }
    out = {f[0], f[1], f[2], f[3]};
    return true;
}

// Writes the same keys that set() reads. An argument of kind None is left out, and set() leaves
// the argument at its default when the key is absent.
Value FieldCodec<UiCall>::get(const UiCall& c) {
    Value v;
    v.kind = Value::Kind::Map;
    v.map.emplace_back("target", Value::ofObject(c.target.get()));
    v.map.emplace_back("operation", Value::ofText(c.operation));
    if (c.arg.kind != Value::Kind::None) v.map.emplace_back("arg", c.arg);
    return v;
}

bool FieldCodec<UiCall>::set(UiCall& out, const Value& v, const DecodeContext& ctx, std::string& error) {
    if (v.kind != Value::Kind::Map) {
        error = "expected {\"target\": path, \"operation\": name, \"arg\": value}";
        return false;
    }
    // Collected in a local call and moved to out at the very end, so a refused map leaves the old
    // call as it was.
    UiCall call;
    for (const auto& [key, val] : v.map) {
        if (key == "target") {
            if (!FieldCodec<Ref<GameObject>>::set(call.target, val, ctx, error)) return false;
        } else if (key == "operation") {
            if (val.kind != Value::Kind::Text || val.text.empty()) {
                error = "operation must be a name";
                return false;
            }
            call.operation = val.text;
        } else if (key == "arg") {
            call.arg = val;
            // A leading @ marks a text argument as an object path: "@Door" is resolved as the path
            // Door and stored as an object, while "Door" stays plain text. A path that does not
            // resolve refuses the whole call.
            if (val.kind == Value::Kind::Text && val.text.starts_with("@")) {
                Value path = Value::ofText(val.text.substr(1));
                Object* o = detail::decodeObject(path, ctx, error);
                if (!o) return false;
                call.arg = Value::ofObject(o);
            }
        } else {
            // Unknown keys are refused and not skipped, so a misspelt "arg" is reported and does
            // not silently drop the argument.
            error = "unknown key " + key + " in a call";
            return false;
        }
    }
    // Checked after the loop because keys may come in any order or be missing. When a key is
    // repeated, the later one has overwritten the earlier.
    if (!call.target || call.operation.empty()) {
        error = "a call needs a target and an operation";
        return false;
    }
    out = std::move(call);
    return true;
}

// Registry -----------------------------------------------------------------------------------------

Registry& Registry::instance() {
    // Built on first use, so types can be registered from static initialisers whatever order the
    // program's files are initialised in.
    static Registry registry;
    return registry;
}

const TypeInfo* Registry::find(std::string_view name) const {
    // A linear scan; the first type registered under the name wins. The pointer stays good while
    // types_ grows, since each TypeInfo has its own allocation.
    for (auto& t : types_)
        if (t->name == name) return t.get();
    return nullptr;
}

// Matches the exact C++ type and does not try base classes.
const TypeInfo* Registry::find(std::type_index type) const {
    for (auto& t : types_)
        if (t->cppType == type) return t.get();
    return nullptr;
}

// typeid on a reference to a polymorphic object gives its dynamic type. An object of an
// unregistered subclass therefore yields nullptr, even if its base is registered.
const TypeInfo* Registry::typeOf(const Object& object) const { return find(typeid(object)); }

namespace {
std::string demangled(std::type_index type) {
    int status = 0;
    // The demangler returns a malloc'ed buffer, so it has to be released with free and not delete.
    // If it fails, the mangled name is used, so a name is always available for messages.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(type.name());
}
}  // namespace

// Clashes are noted in problems_ and the type is added all the same, so one start of the program
// can list all of them. Two things count: one name used for two C++ types, and one C++ type added
// twice, even under the same name. The returned reference stays valid through later additions.
TypeInfo& Registry::add(std::string name, std::type_index type, std::type_index base) {
    std::string cppName = demangled(type);
    for (const auto& t : types_) {
        if (t->name == name && t->cppType != type)
            problems_.push_back("type name \"" + name + "\" is registered by both " + t->cppName + " and " + cppName);
        else if (t->cppType == type)
            problems_.push_back(cppName + " is registered twice, as \"" + t->name + "\" and as \"" + name + "\"");
    }
    auto info = std::make_unique<TypeInfo>();
    info->name = std::move(name);
    info->cppName = std::move(cppName);
    info->cppType = type;
    info->baseType = base;
    types_.push_back(std::move(info));
    return *types_.back();
}

// Only fields that carry a restore function take part; the Engine constructor calls this so that
// each engine starts from the same values.
void Registry::restoreStatics() {
    for (auto& t : types_)
        for (auto& f : t->fields)
            if (f.restore) f.restore();
}

const TypeInfo* TypeInfo::base() const {
    // void stands for no base. A type naming itself as base also ends here, as the loops over
    // base() below would never finish otherwise. The base is looked up on each call, so it may be
    // registered after the derived type.
    if (baseType == typeid(void) || baseType == cppType) return nullptr;
    return Registry::instance().find(baseType);
}

// The nearest type is searched first, so a field of a derived type hides one of the same name in
// its base.
const FieldInfo* TypeInfo::field(std::string_view fieldName) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& f : t->fields)
            if (f.name == fieldName) return &f;
    return nullptr;
}

// Returns the first operation with the name, whatever its argument count; use the overload with
// argCount to choose between operations that share a name.
const OperationInfo* TypeInfo::operation(std::string_view opName) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& o : t->operations)
            if (o.name == opName) return &o;
    return nullptr;
}

// Same name with another count does not stop the search: if the derived type has only a
// one-argument version, a two-argument one in the base is still found.
const OperationInfo* TypeInfo::operation(std::string_view opName, std::size_t argCount) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& o : t->operations)
            if (o.name == opName && o.args.size() == argCount) return &o;
    return nullptr;
}

const RoutineInfo* TypeInfo::routine(std::string_view routineName) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& r : t->routines)
            if (r.name == routineName) return &r;
    return nullptr;
}

// Comparing addresses is enough because the registry holds one TypeInfo per entry. A type counts
// as being itself.
bool TypeInfo::isA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base())
        if (t == &other) return true;
    return false;
}

bool TypeInfo::isA(std::string_view typeName) const {
    for (const TypeInfo* t = this; t; t = t->base())
        if (t->name == typeName) return true;
    return false;
}

namespace {
// Checks one argument against the declared kind and rewrites it in a uniform form for the
// operation. ArgKind::None passes the value on as it is; out is written only on success.
bool convertArg(ArgKind kind, const Value& in, const DecodeContext* ctx, Value& out, std::string& error) {
    switch (kind) {
        case ArgKind::None: out = in; return true;
        case ArgKind::Bool:
            if (in.kind != Value::Kind::Bool) { error = "expected true or false"; return false; }
            out = in;
            return true;
        case ArgKind::Int: {
            // Whole-number operations take an int: the range is checked before any conversion,
            // as a number that does not fit would wrap, or (from a double) be undefined.
            constexpr auto lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
            // A double counts as whole when truncation does not change it: 2.0 passes and 2.5 does
            // not. Infinity passes this test too and is caught by the range check below.
            if (!in.isNumber() || (in.kind != Value::Kind::Int && in.asNumber() != std::trunc(in.asNumber()))) {
                error = "expected a whole number";  // NaN too
                return false;
            }
            const bool inRange = in.kind == Value::Kind::Int ? in.integer >= lowest && in.integer <= highest
                                                             : in.asNumber() >= lowest && in.asNumber() <= highest;
            if (!inRange) {
                error = "expected a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
                return false;
            }
            // The range check has made this cast exact, so 3.0 arrives as the integer 3.
            out = Value::ofInt(in.kind == Value::Kind::Int ? in.integer : static_cast<std::int64_t>(in.asNumber()));
            return true;
        }
        case ArgKind::Float:
            if (!in.isNumber()) { error = "expected a number"; return false; }
            // The operation gets a double whatever numeric kind came in, so an integer 2 is handed
            // on as 2.0.
            out = Value::ofDouble(in.asNumber());
            return true;
        case ArgKind::Text:
            if (in.kind != Value::Kind::Text) { error = "expected a text"; return false; }
            out = in;
            return true;
        case ArgKind::Vector3: {
            Vector3 v;
            if (!FieldCodec<Vector3>::set(v, in, DecodeContext{}, error)) return false;
            out = Value::ofVector3(v);
            return true;
        }
        case ArgKind::Object: {
            // None is a valid argument meaning no object, unlike a path that leads nowhere, which
            // is an error.
            if (in.kind == Value::Kind::None) { out = Value::ofObject(nullptr); return true; }
            DecodeContext none;
            Object* o = detail::decodeObject(in, ctx ? *ctx : none, error);
            if (!o) return false;
            out = Value::ofObject(o);
            return true;
        }
    }
    return false;
}
}  // namespace

bool Registry::call(Object& self, const OperationInfo& op, std::span<const Value> args, const DecodeContext* ctx,
                    std::string& error) {
    if (args.size() != op.args.size()) {
        error = "operation " + op.name + " takes " + std::to_string(op.args.size()) + " argument(s), got " +
                std::to_string(args.size());
        return false;
    }
    // Every argument is converted before the operation starts, so a bad last argument means that
    // it does not run at all.
    std::vector<Value> converted(args.size());
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!convertArg(op.args[i], args[i], ctx, converted[i], error)) {
            // convertArg does not know the operation, so its name is put in front here, giving for
            // example "operation Open: expected a number".
            error = "operation " + op.name + ": " + error;
            return false;
        }
    // The operation ran even when it threw: the exception is reported here, once.
    detail::callGameCode(&self, op.name, [&] { op.call(&self, converted); });
    return true;
}

// Engine types ----------------------------------------------------------------------------------------

}  // namespace engine

using engine::Behaviour;
using engine::Component;
using engine::GameObject;
using engine::Transform;

// Has no members of its own to offer, but has to be registered so that base() can reach it from
// Behaviour and Transform and isA can match it.
ENGINE_TYPE(Component, void) {}

ENGINE_TYPE(Behaviour, Component) { t.property("enabled", &Behaviour::enabled, &Behaviour::setEnabled); }

// A game object is not a component, but its flags are reachable by name like any field.
ENGINE_TYPE(GameObject, void) {
    // Given with a getter only, like tag and activeInHierarchy, while layer and activeSelf also
    // name a setter.
    t.property<const std::string&>("name", &GameObject::name);
    t.property<const std::string&>("tag", &GameObject::tag);
    t.property("layer", &GameObject::layer, &GameObject::setLayer);
    t.property("activeSelf", &GameObject::activeSelf, &GameObject::setActive);
    t.property("activeInHierarchy", &GameObject::activeInHierarchy);
    // Ends in the same function as writing activeSelf, so both routes have the same effects.
    t.op("SetActive", &GameObject::setActive);
}

// Derives from Component directly and not from Behaviour, so a lookup of "enabled" on a Transform
// finds nothing.
ENGINE_TYPE(Transform, Component) {
    t.property("position", &Transform::position, &Transform::setPosition);
    t.property("localPosition", &Transform::localPosition, &Transform::setLocalPosition);
    t.property("eulerAngles", &Transform::eulerAngles, &Transform::setEulerAngles);
    t.property("localEulerAngles", &Transform::localEulerAngles, &Transform::setLocalEulerAngles);
    t.property("localScale", &Transform::localScale, &Transform::setLocalScale);
    t.property("rotation", &Transform::rotation, &Transform::setRotation);
    t.property("forward", &Transform::forward);
    t.property("childCount", &Transform::childCount);
}
