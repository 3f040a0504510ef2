#pragma once
// The name registry: types, fields (and statics), operations and routines reachable by name,
// the field codecs of the basic types and the builder that registers a type.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/engine/api/core.h"
#include "platform/engine/api/routine.h"

namespace engine {

class Behaviour;

class Routine;
class TypeInfo;
class Registry;

/// How one field type converts to and from `Value`. Specialised below for the basic types; the
/// topic headers add the codecs of their own types.
template <class T, class = void>
struct FieldCodec;

enum class ArgKind { None, Bool, Int, Float, Text, Vector3, Object };

struct FieldInfo {
    std::string name;
    std::string typeName;
    bool isStatic = false;
    bool readOnly = false;
    std::function<Value(Object* self)> get;
    /// Sets the field from a value; false with `error` set when the value does not fit.
    std::function<bool(Object* self, const Value& value, const DecodeContext& ctx, std::string& error)> set;
    /// Statics: puts back the value the variable had when its type registered.
    std::function<void()> restore;
};

struct OperationInfo {
    std::string name;
    std::vector<ArgKind> args;
    /// `args` are already decoded to the declared kinds by `Registry::call`.
    std::function<void(Object* self, std::span<const Value> args)> call;
};

struct RoutineInfo {
    std::string name;
    std::function<Routine(Object* self)> make;
};

/// The hooks the engine calls by walking every component, once a frame or a fixed step (and once
/// at quit). A phase visits only components whose type defines its hook.
enum class FrameHook : std::uint8_t { FixedUpdate, Update, LateUpdate, OnGUI, OnApplicationQuit };
inline constexpr std::size_t kFrameHookCount = 5;
constexpr std::uint32_t frameHookBit(FrameHook hook) { return 1u << static_cast<unsigned>(hook); }
inline constexpr std::uint32_t kAllFrameHooks = (1u << kFrameHookCount) - 1;

class TypeInfo {
public:
    /// The name scene files and play scripts use: the class name as written, without its
    /// namespace. No two types may share one (see Registry::problems).
    std::string name;
    std::string cppName;  ///< The C++ type with its namespaces, "kit::Weapon", for messages.
    std::type_index cppType = typeid(void);
    std::type_index baseType = typeid(void);
    /// Creates a fresh component of this type; empty for types that are not components.
    std::function<std::unique_ptr<Component>()> create;
    std::function<bool(const Object*)> isInstance;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    std::vector<RoutineInfo> routines;
    /// FrameHook bits of the hooks the C++ type defines. A type registered without its C++
    /// type at hand counts as defining them all, so no hook of its is ever skipped.
    std::uint32_t frameHooks = kAllFrameHooks;

    const TypeInfo* base() const;
    /// Looks up through the base types too.
    const FieldInfo* field(std::string_view fieldName) const;
    const OperationInfo* operation(std::string_view opName) const;
    /// First operation of that name whose argument count is `argCount`.
    const OperationInfo* operation(std::string_view opName, std::size_t argCount) const;
    const RoutineInfo* routine(std::string_view routineName) const;
    bool isA(const TypeInfo& other) const;
    bool isA(std::string_view typeName) const;
};

class Registry {
public:
    static Registry& instance();
    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index type) const;
    /// The most derived registered type of a live object.
    const TypeInfo* typeOf(const Object& object) const;
    /// Registers a type. A name already taken by another C++ type, or a C++ type registered a
    /// second time, is recorded in `problems` (the first registration keeps the name).
    TypeInfo& add(std::string name, std::type_index type, std::type_index base);
    /// Registration clashes, each naming both C++ types. Registration runs before main, where
    /// nothing can report; the first Engine refuses to start while any is recorded.
    const std::vector<std::string>& problems() const { return problems_; }
    const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }
    /// Every registered static back to its value at registration; each new engine calls it.
    void restoreStatics();

    /// Calls an operation with values converted to its argument kinds (object arguments may be
    /// texts resolved through `ctx`). False with `error` set when an argument does not fit. An
    /// exception escaping the operation is reported on the error log and goes no further.
    static bool call(Object& self, const OperationInfo& op, std::span<const Value> args,
                     const DecodeContext* ctx, std::string& error);

private:
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::vector<std::string> problems_;
};

template <class T>
class TypeBuilder;

/// Registers a type; used through ENGINE_TYPE.
template <class T, class Base>
bool registerType(const char* name, void (*describe)(TypeBuilder<T>&));

/// Registers a component type and its names in one block next to the class:
///   ENGINE_TYPE(Timer, engine::Behaviour) { t.field("minutes", &Timer::minutes); t.op("timerFunction", &Timer::timerFunction); }
#define ENGINE_TYPE(Type, Base)                                                                   \
    static void engineDescribe_##Type(::engine::TypeBuilder<Type>& t);                            \
    [[maybe_unused]] static const bool engineRegistered_##Type =                                  \
        ::engine::registerType<Type, Base>(#Type, &engineDescribe_##Type);                        \
    static void engineDescribe_##Type([[maybe_unused]] ::engine::TypeBuilder<Type>& t)

namespace detail {
bool decodeNumber(const Value& v, double& out, std::string& error);
/// A finite number that a float holds (|v| <= FLT_MAX); anything else is refused, since the
/// conversion of an out-of-range double is undefined.
bool decodeFloat(double d, float& out, std::string& error);
Object* decodeObject(const Value& v, const DecodeContext& ctx, std::string& error);
}  // namespace detail

template <>
struct FieldCodec<bool> {
    static std::string typeName() { return "bool"; }
    static Value get(const bool& b) { return Value::ofBool(b); }
    static bool set(bool& out, const Value& v, const DecodeContext&, std::string& error) {
        if (v.kind == Value::Kind::Bool) { out = v.boolean; return true; }
        error = "expected true or false";
        return false;
    }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::string typeName() { return "int"; }
    static Value get(const T& i) { return Value::ofInt(static_cast<std::int64_t>(i)); }
    static bool set(T& out, const Value& v, const DecodeContext&, std::string& error) {
        if (v.kind == Value::Kind::Int) {
            const bool inRange = std::is_signed_v<T>
                ? v.integer >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                      v.integer <= static_cast<std::int64_t>(std::numeric_limits<T>::max())
                : v.integer >= 0 &&
                      static_cast<std::uint64_t>(v.integer) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
            if (!inRange) { error = "whole number out of range"; return false; }
            out = static_cast<T>(v.integer);
            return true;
        }
        double d;
        if (!detail::decodeNumber(v, d, error)) return false;
        // The range is checked on the double, before any conversion: converting one that does not
        // fit is undefined. Both bounds are exact in a double (0 or -2^digits, and 2^digits).
        constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
        // NOLINTNEXTLINE(bugprone-integer-division): halved in T so that 2^digits is never formed in T.
        constexpr double pastMax = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
        if (!(d >= lowest && d < pastMax) || d != std::trunc(d)) {  // NaN fails every comparison
            error = "expected a whole number in range";
            return false;
        }
        out = static_cast<T>(d);
        return true;
    }
};

template <>
struct FieldCodec<float> {
    static std::string typeName() { return "float"; }
    static Value get(const float& f) { return Value::ofFloat(f); }
    static bool set(float& out, const Value& v, const DecodeContext&, std::string& error) {
        double d;
        return detail::decodeNumber(v, d, error) && detail::decodeFloat(d, out, error);
    }
};

template <>
struct FieldCodec<double> {
    static std::string typeName() { return "double"; }
    static Value get(const double& d) { return Value::ofDouble(d); }
    static bool set(double& out, const Value& v, const DecodeContext&, std::string& error) {
        return detail::decodeNumber(v, out, error);
    }
};

template <>
struct FieldCodec<std::string> {
    static std::string typeName() { return "text"; }
    static Value get(const std::string& s) { return Value::ofText(s); }
    static bool set(std::string& out, const Value& v, const DecodeContext&, std::string& error) {
        if (v.kind == Value::Kind::Text) { out = v.text; return true; }
        error = "expected a text";
        return false;
    }
};

template <>
struct FieldCodec<Vector3> {
    static std::string typeName() { return "vector3"; }
    static Value get(const Vector3& p) { return Value::ofVector3(p); }
    static bool set(Vector3& out, const Value& v, const DecodeContext& ctx, std::string& error);
};

template <>
struct FieldCodec<Quaternion> {
    static std::string typeName() { return "quaternion"; }
    static Value get(const Quaternion& q) { return Value::ofQuaternion(q); }
    static bool set(Quaternion& out, const Value& v, const DecodeContext& ctx, std::string& error);
};

/// Two numbers `[x, y]` (a play script's `set` also takes `(x, y)`); prints and compares as `[x, y]`.
template <>
struct FieldCodec<Vector2> {
    static std::string typeName() { return "vector2"; }
    static Value get(const Vector2& p) { return Value::ofList({Value::ofFloat(p.x), Value::ofFloat(p.y)}); }
    static bool set(Vector2& out, const Value& v, const DecodeContext& ctx, std::string& error);
};

template <>
struct FieldCodec<Color> {
    static std::string typeName() { return "color"; }
    static Value get(const Color& c) { return Value::ofColor(c); }
    static bool set(Color& out, const Value& v, const DecodeContext& ctx, std::string& error);
};

/// The field codec of an enum that stands for a choice, from its one word table: `Words` holds
/// one word per value, in value order (0, 1, ...). Scene files and play scripts write the word
/// and print it; the value's number still reads, so files written before the words keep loading.
template <class E, const auto& Words>
struct EnumWordCodec {
    static Value get(const E& e) {
        const auto i = static_cast<std::size_t>(e);
        return i < std::size(Words) ? Value::ofText(std::string(Words[i])) : Value::ofInt(static_cast<std::int64_t>(e));
    }
    static bool set(E& out, const Value& v, const DecodeContext&, std::string& error) {
        if (v.kind == Value::Kind::Text) {
            for (std::size_t i = 0; i < std::size(Words); ++i)
                if (v.text == Words[i]) { out = static_cast<E>(i); return true; }
        } else if (v.kind == Value::Kind::Int && v.integer >= 0 &&
                   v.integer < static_cast<std::int64_t>(std::size(Words))) {
            out = static_cast<E>(v.integer);
            return true;
        }
        error = "expected ";
        for (std::size_t i = 0; i < std::size(Words); ++i) {
            if (i > 0) error += i + 1 == std::size(Words) ? " or " : ", ";
            // Appended piece by piece: "\"" + std::string(...) trips a false -Wrestrict in GCC 12.
            error.append("\"").append(Words[i]).append("\"");
        }
        return false;
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static std::string typeName() { return "list of " + FieldCodec<T>::typeName(); }
    static Value get(const std::vector<T>& items) {
        std::vector<Value> out;
        out.reserve(items.size());
        for (const auto& i : items) out.push_back(FieldCodec<T>::get(i));
        return Value::ofList(std::move(out));
    }
    static bool set(std::vector<T>& out, const Value& v, const DecodeContext& ctx, std::string& error) {
        if (v.kind != Value::Kind::List) { error = "expected a list"; return false; }
        std::vector<T> items(v.list.size());
        for (std::size_t i = 0; i < v.list.size(); ++i) {
            T item{};
            if (!FieldCodec<T>::set(item, v.list[i], ctx, error)) {
                error = "element " + std::to_string(i) + ": " + error;
                return false;
            }
            items[i] = std::move(item);
        }
        out = std::move(items);
        return true;
    }
};

/// A button call from a map {"target": path, "operation": name, "arg": value}; a text arg

namespace detail {
/// The object as a `P` the way operation arguments take it: a component of that type on a
/// game object, or the game object of a component. Defined with the object model.
template <class P>
P* objectAs(Object* o);

template <class A>
ArgKind argKindOf() {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, bool>) return ArgKind::Bool;
    else if constexpr (std::is_integral_v<D>) {
        static_assert(std::is_same_v<D, int>, "a whole-number operation argument is an int: its range is checked as one");
        return ArgKind::Int;
    } else if constexpr (std::is_floating_point_v<D>) return ArgKind::Float;
    else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) return ArgKind::Text;
    else if constexpr (std::is_same_v<D, Vector3>) return ArgKind::Vector3;
    else return ArgKind::Object;
}

template <class A>
decltype(auto) argFrom(const Value& v) {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, bool>) return v.boolean;
    else if constexpr (std::is_integral_v<D>) return static_cast<D>(v.integer);
    else if constexpr (std::is_floating_point_v<D>) return static_cast<D>(v.number);
    else if constexpr (std::is_same_v<D, std::string>) return std::string(v.text);
    else if constexpr (std::is_same_v<D, std::string_view>) return std::string_view(v.text);
    else if constexpr (std::is_same_v<D, Vector3>) return Vector3(v.vec.x, v.vec.y, v.vec.z);
    else if constexpr (std::is_pointer_v<D>) {
        return objectAs<std::remove_pointer_t<D>>(lookupObject(v.object));
    } else {
        static_assert(sizeof(D) == 0, "unsupported operation argument type");
    }
}
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class F>
    TypeBuilder& field(std::string name, F T::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = FieldCodec<F>::typeName();
        f.get = [member](Object* o) { return FieldCodec<F>::get(static_cast<T*>(o)->*member); };
        f.set = [member](Object* o, const Value& v, const DecodeContext& ctx, std::string& err) {
            return FieldCodec<F>::set(static_cast<T*>(o)->*member, v, ctx, err);
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    /// A field reached through accessors; a null setter makes it read-only.
    template <class F>
    TypeBuilder& property(std::string name, F (T::*getter)() const, void (T::*setter)(F) = nullptr) {
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = FieldCodec<std::remove_cvref_t<F>>::typeName();
        f.readOnly = setter == nullptr;
        f.get = [getter](Object* o) { return FieldCodec<std::remove_cvref_t<F>>::get((static_cast<T*>(o)->*getter)()); };
        f.set = [setter](Object* o, const Value& v, const DecodeContext& ctx, std::string& err) {
            if (!setter) { err = "the field is read-only"; return false; }
            std::remove_cvref_t<F> value{};
            if (!FieldCodec<std::remove_cvref_t<F>>::set(value, v, ctx, err)) return false;
            (static_cast<T*>(o)->*setter)(value);
            return true;
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    template <class F>
    TypeBuilder& staticField(std::string name, F* variable) {
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = FieldCodec<F>::typeName();
        f.isStatic = true;
        // Registration runs in the static initialiser after the variable's own, so this is the
        // variable's initial value.
        f.restore = [variable, initial = std::make_shared<const F>(*variable)] { *variable = *initial; };
        f.get = [variable](Object*) { return FieldCodec<F>::get(*variable); };
        f.set = [variable](Object*, const Value& v, const DecodeContext& ctx, std::string& err) {
            return FieldCodec<F>::set(*variable, v, ctx, err);
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    template <class R, class... A>
    TypeBuilder& op(std::string name, R (T::*fn)(A...)) {
        OperationInfo o;
        o.name = std::move(name);
        o.args = {detail::argKindOf<A>()...};
        o.call = [fn](Object* self, std::span<const Value> args) {
            callWith(fn, static_cast<T*>(self), args, std::index_sequence_for<A...>{});
        };
        info_.operations.push_back(std::move(o));
        return *this;
    }

    TypeBuilder& routine(std::string name, Routine (T::*fn)()) {
        RoutineInfo r;
        r.name = std::move(name);
        r.make = [fn](Object* self) { return (static_cast<T*>(self)->*fn)(); };
        info_.routines.push_back(std::move(r));
        return *this;
    }

private:
    template <class R, class... A, std::size_t... I>
    static void callWith(R (T::*fn)(A...), T* self, [[maybe_unused]] std::span<const Value> args, std::index_sequence<I...>) {
        (self->*fn)(detail::argFrom<A>(args[I])...);
    }
    TypeInfo& info_;
};

namespace detail {
/// The FrameHook bits of the hooks T defines itself or inherits from a game class. A hook that
/// name lookup cannot see as Component's own from here (overloaded, not public) counts as defined.
template <class T>
constexpr std::uint32_t frameHooksOf() {
    if constexpr (!std::is_base_of_v<Component, T>) {
        return kAllFrameHooks;
    } else {
        using Empty = void (Component::*)();
        std::uint32_t hooks = 0;
#define ENGINE_FRAME_HOOK(member, hook)                                                           \
    if constexpr (requires { &T::member; }) {                                                      \
        if constexpr (!std::is_same_v<decltype(&T::member), Empty>) hooks |= frameHookBit(hook);   \
    } else {                                                                                      \
        hooks |= frameHookBit(hook);                                                              \
    }
        ENGINE_FRAME_HOOK(fixedUpdate, FrameHook::FixedUpdate)
        ENGINE_FRAME_HOOK(update, FrameHook::Update)
        ENGINE_FRAME_HOOK(lateUpdate, FrameHook::LateUpdate)
        ENGINE_FRAME_HOOK(onGUI, FrameHook::OnGUI)
        ENGINE_FRAME_HOOK(onApplicationQuit, FrameHook::OnApplicationQuit)
#undef ENGINE_FRAME_HOOK
        return hooks;
    }
}
}  // namespace detail

template <class T, class Base>
bool registerType(const char* name, void (*describe)(TypeBuilder<T>&)) {
    TypeInfo& info = Registry::instance().add(name, typeid(T), typeid(Base));
    info.frameHooks = detail::frameHooksOf<T>();
    // The two bases are never attached on their own.
    if constexpr (std::is_base_of_v<Component, T> && !std::is_same_v<T, Component> && !std::is_same_v<T, Behaviour> &&
                  std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        info.create = [] { return std::unique_ptr<Component>(new T()); };
    info.isInstance = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
    TypeBuilder<T> builder(info);
    describe(builder);
    return true;
}

}  // namespace engine
