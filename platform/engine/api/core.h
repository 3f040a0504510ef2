#pragma once
// Core values and handles: vectors, colours, the math helpers, engine objects and their weak
// handles, and the dynamically typed values that scene files and play scripts speak.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

namespace detail {
struct Runtime;
}

using Vector3 = glm::vec3;
using Vector2 = glm::vec2;
using Quaternion = glm::quat;

/// An RGBA colour, each channel 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

enum class Space { Self, World };

// Math helpers in the engine's conventions: x right, y up, z forward, angles in degrees,
// a positive yaw turns +z towards +x, Euler angles apply z, then x, then y.

namespace math {
inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

Quaternion euler(float xDeg, float yDeg, float zDeg);
inline Quaternion euler(Vector3 deg) { return euler(deg.x, deg.y, deg.z); }
/// Euler angles of a rotation, each in [0, 360).
Vector3 eulerAngles(Quaternion q);
Quaternion angleAxis(float deg, Vector3 axis);
/// The rotation whose forward (+z) is `forward` and whose up is as close to `up` as possible.
Quaternion lookRotation(Vector3 forward, Vector3 up = {0, 1, 0});
Quaternion slerp(Quaternion a, Quaternion b, float t);
/// Rotates `from` towards `to` by at most `maxDegrees`.
Quaternion rotateTowards(Quaternion from, Quaternion to, float maxDegrees);
float angle(Quaternion a, Quaternion b);
/// Angle in degrees between two directions, 0..180.
float angle(Vector3 a, Vector3 b);
float distance(Vector3 a, Vector3 b);
/// `v` normalised, or the zero vector when its length is below 0.00001.
Vector3 normalized(Vector3 v);
Vector3 moveTowards(Vector3 current, Vector3 target, float maxDelta);
float moveTowards(float current, float target, float maxDelta);
float moveTowardsAngle(float current, float target, float maxDelta);
float deltaAngle(float current, float target);
float lerp(float a, float b, float t);
float clamp01(float v);
bool approximately(float a, float b);
}  // namespace math

// Objects and weak handles

/// Identifies an engine object; the generation tells a stale handle from a live one, and the
/// table tells whose object table holds it, so a handle kept from an earlier engine reads as
/// empty in a later one instead of naming an unrelated object in the same slot.
struct ObjectId {
    std::uint32_t index = 0;  ///< Slot in the object table; 0 is never used.
    std::uint32_t generation = 0;
    std::uint32_t table = 0;  ///< The engine's serial; 0 for objects made while no engine runs.
    bool operator==(const ObjectId&) const = default;
    explicit operator bool() const { return index != 0; }
};

class Object;
namespace detail {
Object* lookupObject(ObjectId id);
}

/// Base of everything a `Ref` can point at: game objects, components and assets.
class Object {
public:
    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();
    ObjectId id() const { return id_; }

private:
    ObjectId id_;
};

/// A weak handle: reads as empty once its object has been destroyed (also by a scene load) or
/// its engine has ended. Objects made while no engine runs stay reachable while one does.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : id_(object ? object->id() : ObjectId{}) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const {
        Object* o = detail::lookupObject(id_);
        return o ? static_cast<T*>(o) : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }
    ObjectId id() const { return id_; }

private:
    ObjectId id_;
};

// Values: what the registry reads and writes, what scene files and play scripts speak.

/// A dynamically typed value. Floats and doubles are kept apart so that each prints in its
/// own shortest exact form.
struct Value {
    enum class Kind { None, Bool, Int, Float, Double, Text, Vector3, Quaternion, Color, Object, List, Map };
    Kind kind = Kind::None;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0;          ///< Float and Double.
    std::string text;
    glm::vec4 vec{0, 0, 0, 0};  ///< Vector3 (xyz), Quaternion (xyzw), Color (rgba).
    ObjectId object;            ///< Object: a game object, a component or an asset; 0 = none.
    std::vector<Value> list;
    std::vector<std::pair<std::string, Value>> map;

    // User-provided: Clang would otherwise work out the implicit one while `map`'s pair is still
    // incomplete, and reject the vector.
    Value() {}

    static Value none() { return {}; }
    static Value ofBool(bool b);
    static Value ofInt(std::int64_t i);
    static Value ofFloat(float f);
    static Value ofDouble(double d);
    static Value ofText(std::string t);
    static Value ofVector3(Vector3 v);
    static Value ofQuaternion(Quaternion q);
    static Value ofColor(Color c);
    static Value ofObject(const Object* o);
    static Value ofList(std::vector<Value> items);

    bool isNumber() const { return kind == Kind::Int || kind == Kind::Float || kind == Kind::Double; }
    double asNumber() const;
    /// The live object an Object value refers to; nullptr for none, a gone object or another kind.
    Object* asObject() const { return kind == Kind::Object ? detail::lookupObject(object) : nullptr; }
    const Value* find(std::string_view key) const;  ///< Map entry, or nullptr.
};

/// The printed form used by play scripts: integers in decimal, floats in their shortest exact
/// form (`2`, `0.5`, `1e-06`), `true`/`false`, texts quoted, vectors `(x, y, z)`, objects
/// `name active|inactive` or `none`, lists `[a, b]`.
std::string formatValue(const Value& v);
/// Shortest text that reads back as exactly `f`.
std::string formatFloat(float f);
std::string formatDouble(double d);

class GameObject;
class Component;
class Scene;

/// Turns a text path into an object while values are decoded (scene files, play scripts).
struct DecodeContext {
    GameObject* self = nullptr;  ///< Object that relative paths ("." , "./child", "..") start from.
    Scene* scene = nullptr;
    /// Resolves a path such as "/a/b", "./c", "/a:Type"; returns nullptr and sets the error.
    std::function<Object*(std::string_view path, std::string& error)> resolve;
};

}  // namespace engine
