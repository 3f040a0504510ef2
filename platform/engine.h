#pragma once
// The engine surface the game stands on: objects and components, transforms, time, routines,
// invokes and messages, the name registry, scenes, the progress store, input, the debug log,
// random numbers, the local clock, links and quitting, and the basic UI pieces.
// Game code includes this header (and the other platform/*.h) and nothing below platform/engine/.

#include <coroutine>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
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

// ---------------------------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------------------------
// Objects and weak handles

/// Identifies an engine object; the generation tells a stale handle from a live one.
struct ObjectId {
    std::uint32_t index = 0;  ///< Slot in the object table; 0 is never used.
    std::uint32_t generation = 0;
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

/// A weak handle: reads as empty once its object has been destroyed (also by a scene load).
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

// ---------------------------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------------------------
// The name registry: types, fields (and statics), operations and routines reachable by name.

class Routine;
class TypeInfo;
class Registry;

/// How one field type converts to and from `Value`. Specialised below for the engine's types;
/// other headers may add their own.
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

class TypeInfo {
public:
    std::string name;
    std::type_index cppType = typeid(void);
    std::type_index baseType = typeid(void);
    /// Creates a fresh component of this type; empty for types that are not components.
    std::function<std::unique_ptr<Component>()> create;
    std::function<bool(const Object*)> isInstance;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    std::vector<RoutineInfo> routines;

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
    TypeInfo& add(std::string name, std::type_index type, std::type_index base);
    const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }

    /// Calls an operation with values converted to its argument kinds (object arguments may be
    /// texts resolved through `ctx`). False with `error` set when an argument does not fit.
    static bool call(Object& self, const OperationInfo& op, std::span<const Value> args,
                     const DecodeContext* ctx, std::string& error);

private:
    std::vector<std::unique_ptr<TypeInfo>> types_;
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

// ---------------------------------------------------------------------------------------------
// Routines: C++20 coroutines owned by a behaviour.

class AsyncOperation;
struct RoutineRef;

namespace detail {
struct AsyncState {
    float progress = 0;  ///< 0..1
    bool done = false;
};
struct RoutineWait {
    enum class Kind { None, GameTime, RealTime, NextFrame, Routine, Async };
    Kind kind = Kind::None;
    double until = 0;  ///< GameTime / RealTime deadline in seconds.
    std::uint32_t routineIndex = 0, routineGeneration = 0;
    std::shared_ptr<AsyncState> async;
};
}  // namespace detail

/// Wait in game seconds: stands still at time scale 0, stretches below 1.
struct WaitForSeconds { double seconds; };
/// Wait in real seconds, whatever the time scale.
struct WaitForSecondsRealtime { double seconds; };
/// Wait until the next frame.
struct NextFrame {};

inline WaitForSeconds waitForSeconds(double s) { return {s}; }
inline WaitForSecondsRealtime waitForSecondsRealtime(double s) { return {s}; }
inline NextFrame nextFrame() { return {}; }

/// A handle to a started routine; awaiting it waits until that routine has ended (finished or
/// been stopped).
struct RoutineRef {
    std::uint32_t index = 0, generation = 0;
    /// True while the routine has neither finished nor been stopped.
    bool running() const;
    explicit operator bool() const { return running(); }
};

/// An operation that completes over several frames (a background scene load).
class AsyncOperation {
public:
    AsyncOperation() = default;
    explicit AsyncOperation(std::shared_ptr<detail::AsyncState> s) : state_(std::move(s)) {}
    float progress() const { return state_ ? state_->progress : 1.0f; }
    bool isDone() const { return !state_ || state_->done; }
    const std::shared_ptr<detail::AsyncState>& state() const { return state_; }

private:
    std::shared_ptr<detail::AsyncState> state_;
};

/// Return type of a routine. Starting one (Behaviour::startRoutine) runs its first pass at
/// once, up to its first wait.
class Routine {
public:
    struct promise_type {
        detail::RoutineWait wait;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        struct Awaiter {
            promise_type* promise;
            detail::RoutineWait wait;
            bool ready;
            bool await_ready() const noexcept { return ready; }
            void await_suspend(std::coroutine_handle<>) noexcept { promise->wait = wait; }
            void await_resume() const noexcept {}
        };
        Awaiter await_transform(WaitForSeconds w);
        Awaiter await_transform(WaitForSecondsRealtime w);
        Awaiter await_transform(NextFrame);
        Awaiter await_transform(RoutineRef r);
        Awaiter await_transform(const AsyncOperation& op);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    ~Routine();
    /// Gives up ownership of the coroutine frame (the scheduler takes it).
    Handle release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

// ---------------------------------------------------------------------------------------------
// Components

class Transform;
class Collider;
class Behaviour;

/// Base of everything attached to a game object. The engine calls the hooks below; each does
/// nothing unless a subclass overrides it.
class Component : public Object {
public:
    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    const std::string& name() const;
    bool compareTag(std::string_view tag) const;
    /// The registered type of this component.
    const TypeInfo& type() const { return *type_; }

    template <class T> T* getComponent() const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void fixedUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationQuit() {}
    virtual void onGUI() {}
    virtual void onDrawGizmos() {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerStay(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onParticleCollision(GameObject&) {}

    /// Enabled for behaviours whose flag is on; plain components count as always enabled.
    virtual bool isEnabledSelf() const { return true; }

private:
    friend class GameObject;
    friend class Scene;
    friend struct detail::Runtime;
    GameObject* gameObject_ = nullptr;
    const TypeInfo* type_ = nullptr;
    std::size_t runtimeIndex_ = 0;  ///< Place in the runtime's component list.
    bool awoken_ = false;
    bool started_ = false;
    bool pendingStart_ = false;
    bool enabledCalled_ = false;  ///< onEnable ran and onDisable has not yet.
    bool destroyRequested_ = false;
};

/// A component with an enabled flag, routines and invokes: the base of game scripts.
class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    /// Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;
    bool isEnabledSelf() const override { return enabled_; }

    /// Starts a routine; its first pass runs now. A name lets it be stopped by name. A routine
    /// cannot start on an inactive object (reported on the error log).
    RoutineRef startRoutine(Routine routine, std::string name = {});
    /// Starts the routine registered under `registeredName` for this type, under that name.
    RoutineRef startRoutine(std::string_view registeredName);
    void stopRoutine(std::string_view name);
    void stopRoutine(RoutineRef routine);
    void stopAllRoutines();

    /// Calls the operation `name` after `delay` game seconds.
    void invoke(std::string name, float delay);
    /// Calls `name` after `first` game seconds, then every `every` game seconds.
    void invokeRepeating(std::string name, float first, float every);
    void cancelInvoke();
    void cancelInvoke(std::string_view name);
    bool isInvoking(std::string_view name) const;
    bool isInvoking() const;

private:
    bool enabled_ = true;
};

/// Position, rotation and scale in a hierarchy. Every game object has exactly one.
class Transform final : public Component {
public:
    Vector3 position() const;
    void setPosition(Vector3 p);
    Quaternion rotation() const;
    void setRotation(Quaternion q);
    Vector3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vector3 p) { localPosition_ = p; touch(); }
    Quaternion localRotation() const { return localRotation_; }
    void setLocalRotation(Quaternion q) { localRotation_ = glm::normalize(q); touch(); }
    Vector3 localScale() const { return localScale_; }
    void setLocalScale(Vector3 s) { localScale_ = s; touch(); }
    Vector3 eulerAngles() const { return math::eulerAngles(rotation()); }
    void setEulerAngles(Vector3 deg) { setRotation(math::euler(deg)); }
    Vector3 localEulerAngles() const { return math::eulerAngles(localRotation_); }
    void setLocalEulerAngles(Vector3 deg) { setLocalRotation(math::euler(deg)); }

    Vector3 forward() const;
    Vector3 up() const;
    Vector3 right() const;

    void translate(Vector3 delta, Space space = Space::Self);
    void rotate(Vector3 eulerDeg, Space space = Space::Self);
    void rotate(Vector3 axis, float deg, Space space = Space::Self);
    void lookAt(Vector3 worldTarget, Vector3 worldUp = {0, 1, 0});
    void lookAt(const Transform& target, Vector3 worldUp = {0, 1, 0}) { lookAt(target.position(), worldUp); }

    Vector3 transformPoint(Vector3 local) const;
    Vector3 inverseTransformPoint(Vector3 world) const;
    Vector3 transformDirection(Vector3 local) const;
    Vector3 inverseTransformDirection(Vector3 world) const;

    Transform* parent() const { return parent_; }
    /// Re-parents; with `worldPositionStays` the world position and rotation are kept.
    void setParent(Transform* newParent, bool worldPositionStays = true);
    Transform& root();
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int i) const;
    const std::vector<Transform*>& children() const { return children_; }
    /// Finds a descendant by a relative path of names, "a/b".
    Transform* find(std::string_view path) const;
    /// True when this is `other` or one of its descendants.
    bool isChildOf(const Transform& other) const;
    int siblingIndex() const;

    /// Bumped by every change of this transform's own position, rotation, scale or parent (not
    /// by changes of its ancestors): compare it along the parent chain to see whether a world
    /// pose moved. Stamps only grow, over all transforms.
    std::uint64_t changeStamp() const { return changeStamp_; }
    /// The highest stamp handed out so far; unchanged means no transform changed.
    static std::uint64_t latestChangeStamp() { return lastStamp_; }

private:
    friend class GameObject;
    friend class Scene;
    friend struct detail::Runtime;
    void touch() { changeStamp_ = ++lastStamp_; }
    static inline std::uint64_t lastStamp_ = 0;
    std::uint64_t changeStamp_ = 0;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

// ---------------------------------------------------------------------------------------------
// Game objects and scenes

class GameObject final : public Object {
public:
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    /// Physics layer. [Limit: 0..31]
    int layer() const { return layer_; }
    void setLayer(int l);
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Deactivating stops the routines and invokes of its behaviours and of its children's;
    /// activating runs awake (first time) and onEnable again.
    void setActive(bool on);

    Transform& transform() const { return *transform_; }
    Scene& scene() const { return *scene_; }
    /// Path from the scene root, "/a/b/c".
    std::string path() const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T> T* getComponent() const;
    template <class T> std::vector<T*> getComponents() const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* getComponentInParent() const;
    template <class T> T* addComponent();
    Component* getComponent(const TypeInfo& type) const;
    Component* addComponent(const TypeInfo& type);

    /// Calls the operation `name` on every component of this object that has it (with no
    /// argument, or with `arg` when the operation takes one). With `requireReceiver`, a message
    /// that nothing receives is reported on the error log (once per object and message).
    bool sendMessage(std::string_view name, const Value& arg = {}, bool requireReceiver = true);

    /// First active object of that name in the active scene, or nullptr.
    static GameObject* find(std::string_view name);
    static GameObject* findWithTag(std::string_view tag);
    static std::vector<GameObject*> findGameObjectsWithTag(std::string_view tag);
    /// Creates an empty, live object in the active scene (under `parent` when given).
    static GameObject* create(std::string name, Transform* parent = nullptr);

private:
    friend class Scene;
    friend class Transform;
    friend class Behaviour;
    friend struct detail::Runtime;
    GameObject() = default;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyRequested_ = false;
    bool live_ = false;  ///< Hooks run; false while a loader is still filling it in.
    Scene* scene_ = nullptr;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

/// Marks a game object (with its children) or a component for destruction at the end of the
/// frame, or after `delay` game seconds.
void destroy(Object* object, float delay = 0);

/// Instantiates a prefab (scenes/prefabs/NAME.json) into the active scene; nullptr with the
/// reason on the error log when the prefab is missing or bad.
GameObject* instantiate(std::string_view prefab, Vector3 position, Quaternion rotation, Transform* parent = nullptr);

/// Resolves an object path: "/a/b" from the scene root, "." the object itself, "./a" a child,
/// ".." the parent, "../b" a sibling; a ":Type" or ":Type#K" suffix picks a component.
/// Returns nullptr with `error` set when nothing matches.
Object* resolvePath(Scene& scene, GameObject* self, std::string_view path, std::string& error);

template <class T>
T* findObjectOfType(bool includeInactive = false);
template <class T>
std::vector<T*> findObjectsOfType(bool includeInactive = false);

/// A loaded scene: owns its objects.
class Scene {
public:
    Scene(std::string name, int buildIndex, std::string path = {});
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    const std::string& path() const { return path_; }
    std::vector<GameObject*> rootObjects() const;
    /// Creates a dormant object: no hook runs on it until `Engine::awaken` is called on its
    /// tree, so a loader can set every field first. Runtime code uses `GameObject::create`.
    GameObject* createObject(std::string name, Transform* parent = nullptr);
    /// Every object, depth first in scene order.
    std::vector<GameObject*> allObjects() const;
    /// "/a/b/c" from the root; nullptr when there is none.
    GameObject* findByPath(std::string_view path) const;
    GameObject* findByName(std::string_view name, bool includeInactive) const;
    std::size_t objectCount() const { return objects_.size(); }

private:
    friend class GameObject;
    friend class Transform;
    friend struct detail::Runtime;
    std::string name_;
    int buildIndex_;
    std::string path_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Transform*> roots_;
};

// ---------------------------------------------------------------------------------------------
// Assets

/// Something loaded from `assets/` and shared by path (audio clips, sprites, ...). A subclass
/// provides `static std::unique_ptr<Asset> loadFrom(const std::filesystem::path&, std::string& error)`.
class Asset : public Object {
public:
    const std::string& path() const { return path_; }

private:
    friend class Assets;
    std::string path_;
};

class Assets {
public:
    /// The folder that holds scenes/ and assets/.
    static std::filesystem::path dataRoot();
    /// Loads (or returns the cached) asset at `path` relative to assets/; nullptr with `error`.
    template <class T>
    static T* load(const std::string& path, std::string& error);

private:
    static Asset* find(const std::string& path);
    static Asset* store(const std::string& path, std::unique_ptr<Asset> asset);
};

// ---------------------------------------------------------------------------------------------
// Services of the running engine

/// Configuration files under <data root>/config/, read as values.
class Config {
public:
    /// Reads config/NAME (JSON, comments allowed, at most `maxBytes`) into `out`: objects become
    /// maps, arrays lists. False with `error` set; the error never quotes the file's content,
    /// which may hold credentials.
    static bool read(std::string_view name, Value& out, std::string& error, std::size_t maxBytes = 1 << 20);
};

class Time {
public:
    /// Game seconds since start (scaled).
    static float time();
    static double timeAsDouble();
    /// Game seconds of this frame (scaled); the fixed step inside fixedUpdate.
    static float deltaTime();
    static float unscaledDeltaTime();
    static float unscaledTime();
    static float realtimeSinceStartup();
    static double realtimeAsDouble();
    /// Game seconds since the active scene was loaded.
    static float timeSinceLevelLoad();
    static float timeScale();
    /// The global game-speed factor. [Limit: >= 0]
    static void setTimeScale(float scale);
    /// Game seconds per fixed step (0.02).
    static float fixedDeltaTime();
    static int frameCount();
};

class Random {
public:
    static void seed(std::uint64_t s);
    /// A float in 0..1, both ends included.
    static float value();
    /// A float in min..max, both ends included.
    static float range(float min, float max);
    /// An integer in min..max-1 (the top excluded); min when max <= min.
    static int range(int min, int max);
};

/// Key codes follow the usual desktop numbering: 27 Escape (the phone's Back), 319 Menu.
namespace KeyCode {
inline constexpr int Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32;
inline constexpr int Alpha0 = 48, A = 97, Z = 122, Delete = 127;
inline constexpr int UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276;
inline constexpr int RightShift = 303, LeftShift = 304, RightControl = 305, LeftControl = 306;
inline constexpr int Menu = 319;
inline constexpr int Mouse0 = 323, Mouse1 = 324, Mouse2 = 325;
inline constexpr int MaxCode = 512;
}  // namespace KeyCode

/// Axes of the game controller: sticks -1..1 (x right, y up, as the player pushes them),
/// triggers 0 released .. 1 fully pulled.
namespace GamepadAxis {
inline constexpr int LeftX = 0, LeftY = 1, RightX = 2, RightY = 3, LeftTrigger = 4, RightTrigger = 5;
inline constexpr int Count = 6;
}  // namespace GamepadAxis

/// Buttons of the game controller, named by position: South is the bottom face button.
namespace GamepadButton {
inline constexpr int South = 0, East = 1, West = 2, North = 3, LeftShoulder = 4, RightShoulder = 5;
inline constexpr int Back = 6, Start = 7, LeftStick = 8, RightStick = 9;
inline constexpr int DpadUp = 10, DpadDown = 11, DpadLeft = 12, DpadRight = 13;
inline constexpr int Count = 14;
}  // namespace GamepadButton

/// Keyboard, mouse and one game controller as engine state. The platform layer (the desktop
/// window, a play script, a test) queues what happened; each frame applies the queue when it
/// samples input, so a whole frame sees the same state. Down/up flags hold for that frame only.
class Input {
public:
    static bool getKey(int code);
    static bool getKeyDown(int code);
    static bool getKeyUp(int code);
    /// Queues a press or release; it takes effect when the next frame samples input.
    static void pressKey(int code);
    static void releaseKey(int code);

    /// Mouse buttons are the key codes Mouse0 (left), Mouse1 (right) and Mouse2 (middle).
    static bool getMouseButton(int button) { return getKey(KeyCode::Mouse0 + button); }
    static bool getMouseButtonDown(int button) { return getKeyDown(KeyCode::Mouse0 + button); }
    static bool getMouseButtonUp(int button) { return getKeyUp(KeyCode::Mouse0 + button); }
    /// Pointer position in screen pixels, (0, 0) top left, y down.
    static Vector2 mousePosition();
    /// Mouse motion during the last frame, screen pixels, y down (also while the pointer is
    /// locked to the window and its position stands still).
    static Vector2 mouseDelta();
    /// Wheel notches during the last frame; positive rolls away from the player.
    static float mouseScrollDelta();
    /// Queues a pointer move to (x, y); the frame's delta is the sum of the moves.
    static void moveMouse(float x, float y);
    /// Queues relative motion without a new position (a locked pointer).
    static void addMouseMotion(float dx, float dy);
    static void scrollMouse(float notches);

    static bool gamepadConnected();
    /// [Limit: sticks -1..1, triggers 0..1; 0 while no controller is connected]
    static float gamepadAxis(int axis);
    static bool getGamepadButton(int button);
    static bool getGamepadButtonDown(int button);
    static bool getGamepadButtonUp(int button);
    /// Queued like keys. Disconnecting centres every axis and releases every button.
    static void setGamepadConnected(bool connected);
    static void setGamepadAxis(int axis, float value);
    static void pressGamepadButton(int button);
    static void releaseGamepadButton(int button);
};

class Debug {
public:
    static void log(std::string_view text);
    static void logWarning(std::string_view text);
    static void logError(std::string_view text);
    /// Debug lines in world space, recorded for the desktop overlay (Gizmos::shapes); nothing
    /// is drawn headless. A line shows for the frame it was drawn in, or for `duration` real
    /// seconds when that is longer.
    static void drawRay(Vector3 from, Vector3 direction, Color color = {}, float duration = 0);
    static void drawLine(Vector3 from, Vector3 to, Color color = {}, float duration = 0);
};

/// A shape recorded by Debug::drawRay/drawLine or by Gizmos, in world space.
struct DebugShape {
    enum class Kind { Line, Sphere, WireSphere, WireCube };
    Kind kind = Kind::Line;
    Vector3 from{0, 0, 0};  ///< Line start; sphere and cube centre.
    Vector3 to{0, 0, 0};    ///< Line end; cube size.
    float radius = 0;       ///< Spheres.
    Color color;
    bool gizmo = false;     ///< Drawn by Gizmos rather than Debug.
};

/// Editor aids drawn from onDrawGizmos, recorded for the desktop overlay; nothing is drawn
/// headless. The colour applies to the shapes drawn after it and resets to white before each
/// component's onDrawGizmos.
class Gizmos {
public:
    static void setColor(Color c);
    static Color color();
    static void drawSphere(Vector3 center, float radius);
    static void drawWireSphere(Vector3 center, float radius);
    static void drawWireCube(Vector3 center, Vector3 size);
    static void drawLine(Vector3 from, Vector3 to);
    static void drawRay(Vector3 from, Vector3 direction);
    /// Replaces the last gizmo shapes with what the onDrawGizmos of every active, enabled
    /// component draws now (the overlay calls it each frame while gizmos are switched on).
    static void runDrawGizmos();
    /// What shows this frame: debug lines still within their time, then the gizmo shapes.
    static std::vector<DebugShape> shapes();
};

/// The device's local date and time.
struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
public:
    static DateTime localNow();
    /// Milliseconds since 1970-01-01 UTC.
    static std::int64_t utcMilliseconds();
};

class Application {
public:
    /// Opens a web or store link (http, https, market, itms-apps) with the system's handler,
    /// never through a shell; anything else is refused and traced.
    static void openURL(std::string_view url);
    /// Asks to quit: quit hooks run at the end of this frame (at once outside a frame).
    static void quit();
    static bool isQuitRequested();
};

class SceneManager {
public:
    static Scene& activeScene();
    static int sceneCountInBuildSettings();
    /// Replaces the active scene at the end of this frame.
    static void loadScene(int buildIndex);
    static void loadScene(std::string_view name);
    /// Loads in the background over the next frames; replaces the active scene when done.
    static AsyncOperation loadSceneAsync(int buildIndex);
};

/// The progress store: integer, float and text preferences under text keys, kept across runs.
/// Every write is on disk when the call returns. Absent integers/floats read the default (0),
/// absent texts read the default ("").
class Prefs {
public:
    static int getInt(const std::string& key, int defaultValue = 0);
    static float getFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string getString(const std::string& key, const std::string& defaultValue = "");
    static void setInt(const std::string& key, int value);
    static void setFloat(const std::string& key, float value);
    static void setString(const std::string& key, const std::string& value);
    static bool hasKey(const std::string& key);
    static void deleteKey(const std::string& key);
    static void deleteAll();

    /// The runners' door to the store file. Kind of the value under a key (None: absent).
    enum class Kind { None, Int, Float, Text };
    static Kind kind(const std::string& key);
    /// Makes `file` the store every call above reads and writes (empty: memory only) until the
    /// next openFile or closeFile, which returns to a memory-only store. Call while nothing else
    /// uses Prefs: at the start and end of a run.
    static void openFile(const std::filesystem::path& file);
    static void closeFile();
    /// The player's own store file (under the user's data folder); empty if no home is known.
    static std::filesystem::path defaultFile();
};

/// Immediate-mode labels drawn from onGUI.
class GUI {
public:
    /// A label in automatic layout.
    static void label(std::string_view text);
    /// Labels drawn in the last GUI pass, in order.
    static const std::vector<std::string>& labels();
};

// ---------------------------------------------------------------------------------------------
// UI components: canvases, rectangles, texts, images and buttons, pointer input and a draw list.
//
// Layout follows the usual canvas conventions: anchors, pivot and anchoredPosition are in the
// parent's rectangle with (0, 0) at its lower left and y up, lengths in reference pixels of the
// root canvas. Screen rectangles and pointer positions are in screen pixels with (0, 0) at the
// top left and y down, as windows and touch screens report them. An object under a canvas that
// has no RectTransform fills its parent's rectangle. Objects under no canvas have no layout: they
// are neither drawn nor hit by pointers, and their buttons are pressed directly.

/// A rectangle in screen pixels: (x, y) is its top-left corner, y grows downwards.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    /// Left and top edges inside, right and bottom outside; an empty rectangle holds nothing.
    bool contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

/// Where a UI object sits in its parent's rectangle. A component beside the object's Transform;
/// Transform scale and rotation do not affect UI layout.
class RectTransform final : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};  ///< Lower-left anchor, fractions of the parent. [Limit: 0..1]
    Vector2 anchorMax{0.5f, 0.5f};  ///< Upper-right anchor, fractions of the parent. [Limit: 0..1]
    Vector2 pivot{0.5f, 0.5f};      ///< Point of the own rectangle that anchoredPosition places, fractions.
    Vector2 sizeDelta{100, 100};    ///< Size beyond the anchors' span, reference pixels.
    Vector2 anchoredPosition{0, 0}; ///< Pivot offset from the anchors' pivot point, reference pixels.
};

/// The root of a UI tree: fills the screen and scales its reference layout to the screen size.
/// Root canvases draw in sortOrder (ties in scene order); a canvas under another one is laid out
/// like any UI object. Disabling the component hides its tree and takes it out of pointer input.
class Canvas : public Behaviour {
public:
    Vector2 referenceResolution{1920, 1080};  ///< Screen size the layout was made for. [Limit: > 0]
    /// False keeps one reference pixel per screen pixel.
    bool scaleWithScreenSize = true;
    /// 0 follows the width, 1 the height, between blends them. [Limit: 0..1]
    float matchWidthOrHeight = 0;
    int sortOrder = 0;  ///< Higher draws later, on top.
    /// Screen pixels per reference pixel at the current screen size.
    float scaleFactor() const;
};

class Text : public Behaviour {
public:
    std::string text;
    int fontSize = 14;
    Color color{0.2f, 0.2f, 0.2f, 1};
    /// 0 upper left .. 8 lower right, row by row.
    int alignment = 0;
    /// Off by default: a label drawn over a button never steals its clicks.
    bool raycastTarget = false;
};

class Image : public Behaviour {
public:
    static constexpr int kFillWhole = 0, kFillHorizontal = 1, kFillVertical = 2, kFillRadial = 3;
    std::string sprite;  ///< Sprite asset path; empty draws a plain rectangle.
    Color color{};
    /// [Limit: 0 empty .. 1 full]
    float fillAmount = 1;
    /// 0 whole image, 1 horizontal, 2 vertical, 3 radial.
    int fillMethod = 0;
    /// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;  ///< Radial fills only.
    /// On by default, so a panel blocks pointers to whatever lies beneath it; its own buttons,
    /// drawn after it as its children, stay reachable.
    bool raycastTarget = true;
};

/// One bound call of a button: an operation by name on a target object, with an optional argument.
struct UiCall {
    Ref<GameObject> target;
    std::string operation;
    Value arg;  ///< None, or a text, number, bool or object.
};

/// A clickable rectangle. It takes the pointers that hit it or any graphic below it in the
/// hierarchy; a button that is not interactable still takes them, and does nothing.
class Button : public Behaviour {
public:
    bool interactable = true;
    std::vector<UiCall> onClick;
    /// Tints of the button's own images, by state.
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    /// Presses the button as a player would: with a layout, a pointer goes down and up at the
    /// centre of its screen rectangle; without one the press goes straight to the button.
    /// Nothing happens unless it is active, enabled and interactable and, with a layout, the
    /// topmost pointer target there (a covered button is not pressed, nor is what covers it).
    /// Returns whether this button was clicked.
    bool press();
    /// Why a press would not click this button ("the button is covered by /Canvas/Panel"), or
    /// empty when it would.
    std::string pressBlocker() const;
    /// A pointer that went down on it is still over it.
    bool isPressed() const;
    /// A pointer is over it (a mouse without pressing, or a touch).
    bool isHovered() const;
    /// The tint for the current state: disabled, pressed, highlighted or normal.
    Color currentColor() const;
    /// Runs the bound calls now, in order (what a click does).
    void click();
};

/// A UI target that wants the raw pointer events over its rectangle (a touch stick, a look
/// pad, a hold-to-fire button) rather than clicks. Put it on a UI object under a canvas; while
/// enabled it is a pointer target like a button. A pointer that goes down on it (or on a graphic
/// below it that no nearer button or target takes) is captured: every move and the final up go
/// to it, wherever the pointer is, until the pointer goes up or leaves. Each pointer id is its
/// own finger, so several targets can hold pointers at once. When the target is disabled or
/// deactivated its captured pointers are dropped without an up: it releases its own state in
/// onDisable. Positions are screen pixels, (0, 0) top left, y down.
class PointerTarget : public Behaviour {
public:
    virtual void onPointerDown(int /*pointerId*/, Vector2 /*position*/) {}
    virtual void onPointerMove(int /*pointerId*/, Vector2 /*position*/) {}
    virtual void onPointerUp(int /*pointerId*/, Vector2 /*position*/) {}
    /// Pointers captured by this target right now.
    int capturedPointers() const;
    /// Drops the captured pointers; an override must call it.
    void onDisable() override;
};

/// One thing the renderer draws, in draw order.
struct UiDrawItem {
    enum class Kind { Image, Text, Button };
    Kind kind = Kind::Image;
    Ref<GameObject> object;
    Rect rect;           ///< The object's whole screen rectangle.
    Color color;         ///< Image and text colour; images of a button carry its state tint.
    std::string sprite;  ///< Image.
    int fillMethod = 0;  ///< Image: as Image::fillMethod.
    float fillAmount = 1;  ///< Image: clamped to 0..1.
    /// Image: the visible part of the rectangle (all of it for whole and radial fills), and the
    /// matching part of the sprite in 0..1 texture coordinates with v down.
    Rect fillRect, fillUv{0, 0, 1, 1};
    /// Radial fills: start angle in degrees clockwise from straight up, and the signed sweep
    /// (positive clockwise). [Limit: start 0..360, sweep -360..360]
    float fillStartDegrees = 0, fillSweepDegrees = 360;
    std::string text;    ///< Text.
    int fontSize = 14;   ///< Text.
    int alignment = 0;   ///< Text.
    bool interactable = true, pressed = false, hovered = false;  ///< Button.
};

/// The UI as a whole: screen size, pointer input, layout queries and the draw list.
/// Pointer events are handled at once, inside the call.
class UI {
public:
    /// Screen pixels of the UI; 1920x1080 until the desktop window says otherwise. [Limit: > 0]
    static void setScreenSize(float width, float height);
    static Vector2 screenSize();
    /// The object's screen rectangle; false when it is under no active canvas.
    static bool screenRect(const GameObject& object, Rect& out);
    /// The topmost pointer target at `position`: a button, or an image or text with
    /// raycastTarget, on an active canvas. nullptr over empty screen.
    static GameObject* raycast(Vector2 position);

    /// A pointer (mouse button or touch; one id per finger) went down; the button it landed
    /// on, if it is interactable, is pressed until the pointer goes up. A PointerTarget it
    /// lands on captures it instead (and no button is returned).
    static Ref<Button> pointerDown(int pointerId, float x, float y);
    static void pointerMove(int pointerId, float x, float y);
    /// Clicks the button the pointer went down on when it comes up over that same button and
    /// that button can still be clicked. Returns the clicked button.
    static Ref<Button> pointerUp(int pointerId, float x, float y);
    /// The pointer is gone (a lifted finger, a mouse that left the window): no more hover.
    static void pointerLeave(int pointerId);

    /// What the active canvases draw, in order: canvases by sortOrder, then depth first.
    static std::vector<UiDrawItem> drawList();
};

// ---------------------------------------------------------------------------------------------
// Collision: colliders, triggers, ray queries and the character mover

namespace detail {
class CollisionWorld;
struct ColliderBody;
struct ShapeParams;
}  // namespace detail

/// Base of the collision shapes on an object. The shape follows the object's transform (world
/// position, rotation and scale) at every fixed step and before every query; the object's layer
/// decides which queries see it. Shape fields changed while enabled take effect at the next
/// fixed step.
/// Trigger rule: a trigger reports every other enabled collider it overlaps (trigger or not, on
/// any layer), except ignored pairs and pieces of one body (one object an ancestor of the
/// other's). Each fixed step gathers the contacts, then calls onTriggerEnter once, onTriggerStay
/// at each later step, and onTriggerExit once, on every enabled script of both objects.
/// Disabling, deactivating or destroying a collider ends its contacts with an exit right away;
/// unloading the scene ends them silently.
class Collider : public Behaviour {
public:
    ~Collider() override;
    /// Overlaps raise trigger events instead of blocking; the character mover passes through.
    bool isTrigger = false;
    /// Centre of the shape in the object's local space, scaled with the object.
    Vector3 center{0, 0, 0};

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

protected:
    Collider() = default;

private:
    friend class detail::CollisionWorld;
    virtual void describeShape(detail::ShapeParams& params) const = 0;
    detail::ColliderBody* body_ = nullptr;
};

/// A box around `center`, turned with the object.
class BoxCollider : public Collider {
public:
    /// Edge lengths in local units, scaled with the object. [Limit: >= 0 each]
    Vector3 size{1, 1, 1};

private:
    void describeShape(detail::ShapeParams& params) const override;
};

class SphereCollider : public Collider {
public:
    /// Local units, scaled by the largest axis of the object's scale. [Limit: >= 0]
    float radius = 0.5f;

private:
    void describeShape(detail::ShapeParams& params) const override;
};

/// A cylinder with half-sphere caps along one local axis.
class CapsuleCollider : public Collider {
public:
    /// Local units, scaled by the larger of the two other axes. [Limit: >= 0]
    float radius = 0.5f;
    /// End to end, caps included; below 2 × radius it is a sphere. [Limit: >= 0]
    float height = 2;
    /// Local axis of the capsule: 0 x, 1 y, 2 z.
    int direction = 1;

private:
    void describeShape(detail::ShapeParams& params) const override;
};

/// A static triangle mesh in local space. Edit the mesh while the collider is disabled (or
/// before the object wakes): a bad mesh is reported on the error log and is left out.
/// Against triggers a mesh meets only the other shapes, never another mesh.
class MeshCollider : public Collider {
public:
    std::vector<Vector3> vertices;
    /// Three vertex indices per triangle. [Limit: each < vertices.size()]
    std::vector<int> triangles;

private:
    void describeShape(detail::ShapeParams& params) const override;
};

/// What a ray met.
struct RaycastHit {
    Vector3 point{0, 0, 0};   ///< World position where the ray met the surface.
    Vector3 normal{0, 0, 0};  ///< Unit surface normal at `point`, facing the side the ray came from.
    float distance = 0;       ///< From the ray's origin to `point`, world units.
    Ref<Collider> collider;
    Ref<Transform> transform;  ///< Transform of the collider's object.
};

/// How a query treats trigger colliders.
enum class QueryTriggers {
    UseDefault,  ///< As `Physics::queriesHitTriggers()` says.
    Ignore,
    Collide,
};

/// Ray queries against the enabled colliders of the active scene, and ignored pairs. A ray does
/// not hit a convex collider that contains its origin.
class Physics {
public:
    static constexpr int kAllLayers = ~0;
    /// Objects on this layer are left out of the default query mask.
    static constexpr int kIgnoreRaycastLayer = 2;
    static constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    /// Whether queries with `QueryTriggers::UseDefault` hit triggers; true in every new engine.
    static bool queriesHitTriggers();
    static void setQueriesHitTriggers(bool hit);

    /// The closest hit along `direction` (need not be unit length) within `maxDistance`.
    static bool raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                        int layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::UseDefault);
    static bool raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                        int layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::UseDefault);
    /// Every collider the ray crosses within `maxDistance`, once each (where the ray first meets
    /// it), nearest first; equal distances keep the order the colliders were enabled in.
    static std::vector<RaycastHit> raycastAll(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                                              int layerMask = kDefaultRaycastLayers,
                                              QueryTriggers triggers = QueryTriggers::UseDefault);
    /// Whether anything lies on the segment from `start` to `end`; `hit` gets the closest.
    static bool linecast(Vector3 start, Vector3 end, RaycastHit& hit, int layerMask = kDefaultRaycastLayers,
                         QueryTriggers triggers = QueryTriggers::UseDefault);
    static bool linecast(Vector3 start, Vector3 end, int layerMask = kDefaultRaycastLayers,
                         QueryTriggers triggers = QueryTriggers::UseDefault);

    /// Two colliders that ignore each other raise no trigger events together (a running contact
    /// ends with an exit) and the character mover passes through the other. Lasts until one of
    /// them is destroyed or the scene is unloaded.
    static void ignoreCollision(Collider& a, Collider& b, bool ignore = true);
    static bool getIgnoreCollision(const Collider& a, const Collider& b);
};

/// What the last `CharacterController::move` touched, as bits.
namespace CollisionFlags {
inline constexpr int None = 0, Sides = 1, Above = 2, Below = 4;
}  // namespace CollisionFlags

/// An upright capsule that moves only when told to, sliding along walls, climbing steps up to
/// `stepOffset` and walking slopes up to `slopeLimit`. It is a collider too: rays and triggers
/// meet it. Sizes are world units; the object's rotation and scale do not turn or scale it.
class CharacterController : public Collider {
public:
    float radius = 0.5f;       ///< [Limit: > 0]
    float height = 2;          ///< End to end, caps included. [Limit: >= 2 × radius]
    float stepOffset = 0.3f;   ///< Tallest step climbed while grounded. [Limit: >= 0]
    float slopeLimit = 45;     ///< Steepest walkable ground, degrees. [Limit: 0..90]
    float skinWidth = 0.01f;   ///< Gap kept to what it stops against. [Limit: > 0, well below radius]

    /// Moves by `motion` (world units) against the non-trigger colliders of every layer, except
    /// its own object's and ignored ones; returns the collision flags of this move.
    int move(Vector3 motion);
    /// Touching ground (something below) at the end of the last move.
    bool isGrounded() const { return (flags_ & CollisionFlags::Below) != 0; }
    int collisionFlags() const { return flags_; }
    /// Motion achieved by the last move over the frame time, world units per second.
    Vector3 velocity() const { return velocity_; }

private:
    friend class detail::CollisionWorld;
    void describeShape(detail::ShapeParams& params) const override;
    int flags_ = CollisionFlags::None;
    Vector3 velocity_{0, 0, 0};
};


// ---------------------------------------------------------------------------------------------
// Navigation: baked meshes and agents

/// How a navigation mesh is baked from the scene's marked geometry. Lengths in metres.
struct NavMeshBakeSettings {
    float cellSize = 0.3f;        ///< Horizontal voxel size. [Limit: 0.01..10]
    float cellHeight = 0.2f;      ///< Vertical voxel size. [Limit: 0.01..10]
    float agentRadius = 0.5f;     ///< Clearance kept from walls and drops. [Limit: >= 0]
    float agentHeight = 2.0f;     ///< Headroom an agent needs. [Limit: > 0]
    float agentMaxClimb = 0.4f;   ///< Tallest step walked up. [Limit: >= 0]
    float agentMaxSlope = 45.0f;  ///< Steepest walkable slope, degrees. [Limit: 0..90]
    int tileSize = 128;           ///< Tile edge in cells. [Limit: 16..1024]
    float minRegionArea = 2.0f;   ///< Walkable islands smaller than this (m²) are dropped. [Limit: >= 0]
    bool operator==(const NavMeshBakeSettings&) const = default;
};

/// Static geometry the navigation mesh is baked from, in its object's space (scale included):
/// a triangle mesh when `vertices` is set, otherwise a box. Every source in the scene counts,
/// active or not, since the mesh is part of the scene rather than of its current state.
/// A mesh triangle can be walked on from the side where its corners run clockwise (seen from
/// above for a floor); a box's faces all point outwards.
class NavMeshSource : public Component {
public:
    Vector3 size{1, 1, 1};         ///< Box edge lengths. [Limit: >= 0]
    Vector3 center{0, 0, 0};       ///< Box centre.
    std::vector<Vector3> vertices;  ///< Mesh vertices; empty makes a box.
    std::vector<int> indices;       ///< Three per triangle, into `vertices`.
    /// Off: the geometry blocks agents but nothing on it is walkable (roofs, props).
    bool walkable = true;
};

/// Optional, one per scene: the bake settings of the scene's navigation mesh.
class NavMeshSettings : public Component, public NavMeshBakeSettings {};

/// What the last bake made.
struct NavMeshBakeInfo {
    std::uint64_t hash = 0;  ///< Of the geometry and settings; names the cache file.
    bool fromCache = false;
    int tiles = 0;
    int polygons = 0;
};

/// The active scene's navigation mesh. A scene from the build list bakes (or loads its cached
/// bake) when it loads; scenes built in code call `bake` once their geometry is in place.
class NavMesh {
public:
    /// Bakes the active scene with its NavMeshSettings (or the defaults), or loads the cached
    /// bake of the same geometry and settings. Agents are placed on the new mesh where they
    /// stand. False when nothing walkable results; bad geometry or settings are named on the
    /// error log (a bad source is left out, the rest still bakes).
    static bool bake();
    static bool bake(const NavMeshBakeSettings& settings);
    static void clear();
    static bool isBaked();
    static NavMeshBakeInfo lastBake();
    /// The nearest point of the mesh within `maxDistance` of `point`.
    static bool samplePosition(Vector3 point, float maxDistance, Vector3& out);
    /// Corners of the shortest path, both ends on the mesh. True for a complete path; false
    /// when `to` cannot be reached (the corners then lead as close as the mesh allows) or an
    /// end is off the mesh (no corners).
    static bool calculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners);
    /// The mesh surface as a triangle list, for drawing and checks.
    static void triangulate(std::vector<Vector3>& vertices, std::vector<int>& indices);

    /// Bakes are cached under $XDG_CACHE_HOME/gatebreak/navmesh (or ~/.cache/...); setting the
    /// environment variable GATEBREAK_NAVMESH_CACHE to 0 switches the cache off by default.
    static void setCacheEnabled(bool on);
    static bool cacheEnabled();
    /// Empty restores the default folder.
    static void setCacheFolder(std::filesystem::path folder);
    static std::filesystem::path cacheFolder();
};

namespace detail {
class NavigationSystem;
}

/// Walks its object over the navigation mesh towards a destination, avoiding other agents,
/// and turns it towards where it is going. Agents advance after lateUpdate, in game time.
class NavMeshAgent : public Behaviour {
public:
    float speed = 3.5f;             ///< Top speed, m/s. [Limit: >= 0]
    float acceleration = 8.0f;      ///< m/s². [Limit: >= 0]
    float angularSpeed = 120.0f;    ///< Turn rate towards the direction of travel, degrees/s.
    float stoppingDistance = 0.0f;  ///< Brakes to arrive this close to the destination (2 cm at least), m. [Limit: >= 0]
    float radius = 0.5f;            ///< Kept clear of other agents, m. [Limit: > 0]
    float height = 2.0f;            ///< m. [Limit: > 0]
    float baseOffset = 0.0f;        ///< Height of the object's pivot above the mesh, m.
    bool updateRotation = true;     ///< Off: the agent moves its object but leaves it unturned.

    /// Placed on the mesh and taking part: false while disabled, or when enabled, baked or
    /// moved more than about 1 m across or 2 m up or down from the mesh.
    bool isOnNavMesh() const;
    /// Plans a path to the mesh point nearest `target` at once (a stopped agent keeps it for
    /// when it resumes); false, changing nothing, when the agent is not on the mesh or `target`
    /// is more than about 3 m from it. An unreachable target leads as close as the mesh allows.
    bool setDestination(Vector3 target);
    Vector3 destination() const { return destination_; }
    /// A stopped agent brakes and stands, keeping its path; resuming walks on.
    bool isStopped() const { return stopped_; }
    void setStopped(bool on);
    void stop() { setStopped(true); }
    void resume() { setStopped(false); }
    /// Holds a path to a destination it has not yet reached.
    bool hasPath() const { return hasPath_; }
    /// Paths are planned inside setDestination, so none is ever waiting.
    bool pathPending() const { return false; }
    /// Along the path to the destination, m; 0 without a path, what was left on arrival after it.
    float remainingDistance() const;
    Vector3 velocity() const;
    /// Moves to the mesh point nearest `position` and drops the path; false when none is near.
    bool warp(Vector3 position);
    void resetPath();

    void onEnable() override;
    void onDisable() override;

private:
    friend class detail::NavigationSystem;
    int slot_ = -1;         ///< In the system's list of enabled agents.
    int crowdIndex_ = -1;   ///< -1: off the mesh.
    bool hasPath_ = false;
    bool stopped_ = false;
    Vector3 destination_{0, 0, 0};
    float arrivedRemaining_ = 0;
    Vector3 placedAt_{0, 0, 0};  ///< Where the agent last put its object; a move elsewhere is a warp.
};

// ---------------------------------------------------------------------------------------------
// Animation: animator parameters and keyframed clips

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

// ---------------------------------------------------------------------------------------------
// Audio: clips, sources and the listener
//
// Audio plays in real time: voices advance with the unscaled frame time, so a pause (time
// scale 0) does not hold a click or a briefing tick. Without an enabled AudioListener nothing is
// attenuated or panned: every source sounds as if it were 2D. Headless engines mix into a
// silent device that still advances every voice, so isPlaying ends when the clip would.

/// Sampled sound, kept as interleaved floats in -1..1. Loaded from 8- or 16-bit PCM WAV files
/// (mono or stereo, 8000..192000 Hz, at most 10 minutes) or built from samples in code.
class AudioClip : public Asset {
public:
    /// A clip made in code; the frequency is clamped to 8000..192000, channels to 1..2 and the
    /// samples to -1..1 (a trailing half frame is dropped).
    AudioClip(std::string name, std::vector<float> interleavedSamples, int frequency, int channels);
    /// Reads a WAV file; nullptr with `error` naming the file and what is wrong.
    static std::unique_ptr<Asset> loadFrom(const std::filesystem::path& file, std::string& error);

    /// The asset path when loaded through Assets, else the name given in code.
    const std::string& name() const { return path().empty() ? name_ : path(); }
    /// Seconds at pitch 1.
    float length() const;
    /// Sample frames per second. [Limit: 8000..192000]
    int frequency() const { return frequency_; }
    /// 1 mono, 2 stereo.
    int channels() const { return channels_; }
    /// Sample frames (one sample per channel each).
    std::size_t frames() const;
    std::span<const float> samples() const;

    struct Data {
        std::vector<float> samples;
        int frequency = 0, channels = 0;
    };
    /// Shared with the mixer, which may still read it for a moment after the clip is gone.
    const std::shared_ptr<const Data>& data() const { return data_; }

private:
    std::string name_;
    int frequency_, channels_;
    std::shared_ptr<const Data> data_;
};

enum class AudioRolloffMode { Logarithmic, Linear };

/// Reads "logarithmic" / "linear" (or 0 / 1) and prints the text.
template <>
struct FieldCodec<AudioRolloffMode> {
    static std::string typeName() { return "rolloff"; }
    static Value get(const AudioRolloffMode& m);
    static bool set(AudioRolloffMode& out, const Value& v, const DecodeContext& ctx, std::string& error);
};

/// Plays clips at its object's position. One main voice (play) plus any number of overlapping
/// one-shot voices (playOneShot). Disabling, deactivating or destroying it stops every voice.
/// Volume and pitch apply to the voices already playing, from the next frame on. At most 64
/// voices sound at once in the engine; past that a new voice replaces the oldest one-shot.
class AudioSource : public Behaviour {
public:
    Ref<AudioClip> clip;                     ///< What play() plays.
    float volume = 1;                        ///< [Limit: 0..1]
    float pitch = 1;                         ///< Playback rate: 2 plays twice as fast and an octave up. [Limit: >= 0; 0 holds the voice]
    float spatialBlend = 0;                  ///< 0 plain 2D .. 1 fully attenuated and panned by distance. [Limit: 0..1]
    float dopplerLevel = 1;                  ///< Kept for scenes; the mixer applies no Doppler shift.
    bool bypassEffects = false;              ///< Kept for scenes; the mixer has no effects.
    bool bypassListenerEffects = false;      ///< Kept for scenes; the mixer has no effects.
    bool bypassReverbZones = false;          ///< Kept for scenes; the mixer has no reverb.
    float minDistance = 1;                   ///< Metres within which the volume is full. [Limit: > 0]
    float maxDistance = 500;                 ///< Metres where linear roll-off reaches silence and logarithmic stops falling. [Limit: >= minDistance]
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
    bool loop = false;                       ///< The main voice starts over at its end.
    bool playOnAwake = true;                 ///< play() whenever the source becomes enabled.
    bool mute = false;                       ///< Voices advance but sound at volume 0.

    /// Plays `clip` from its beginning on the main voice, stopping what that voice played.
    /// Nothing starts while the source is disabled or inactive (a warning on the error log),
    /// or when it has no clip (the main voice just stops).
    void play();
    /// Plays `oneShot` once beside everything else playing, at volume × `volumeScale`; a null
    /// clip plays nothing.
    void playOneShot(AudioClip* oneShot, float volumeScale = 1);
    void playOneShot(const Ref<AudioClip>& oneShot, float volumeScale = 1) { playOneShot(oneShot.get(), volumeScale); }
    /// Stops the main voice and every one-shot.
    void stop();
    /// True while any voice of this source sounds (one-shots included).
    bool isPlaying() const;
    /// Seconds into the main voice's clip; 0 when it is not playing.
    float time() const;

    void onEnable() override;
    void onDisable() override;
};

/// The ears of the scene, normally on the main camera. With several, the one enabled first
/// (and still enabled) is used.
class AudioListener : public Behaviour {
public:
    void onEnable() override;
    void onDisable() override;
};

// ---------------------------------------------------------------------------------------------
// The runtime: one per process, owns the active scene, the clock and the services.

/// Receives the engine's trace events (headless prints them). Empty members use the defaults:
/// log lines to standard output as "log: TEXT", errors to standard error.
struct TraceSink {
    std::function<void(std::string_view)> log;         ///< Debug::log lines.
    std::function<void(std::string_view)> error;       ///< Debug::logError / logWarning lines.
    std::function<void(std::string_view)> url;         ///< A link opened.
    std::function<void(std::string_view)> urlRefused;  ///< A link refused.
    std::function<void(int, std::string_view)> sceneLoaded;
    std::function<void()> quit;
    std::function<void(std::string_view)> sound;       ///< A clip started (its asset path).
};

/// Engine subsystems that step with the frame (physics, navigation, animation, audio...).
/// The built-in ones are made by every engine, in a fixed order; `Engine::addSystem` adds more
/// after them.
class System {
public:
    virtual ~System() = default;
    virtual void fixedStep(double /*dt*/) {}
    virtual void lateStep(double /*dt*/) {}
    virtual void sceneLoaded(Scene&) {}
    virtual void sceneUnloading(Scene&) {}
};

struct EngineConfig {
    std::filesystem::path dataRoot;  ///< Holds scenes/ and assets/.
    std::uint64_t seed = 1;
    TraceSink trace;
    std::function<DateTime()> localClock;           ///< Empty: the system clock.
    std::function<std::int64_t()> utcClock;         ///< Empty: the system clock.
    std::function<void(std::string_view)> openUrl;  ///< Empty: links are only traced.
    bool audioDevice = false;  ///< Plays through the default audio device; false mixes into a silent one (headless).
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    static Engine& current();
    static bool exists();
    /// Numbers the engines of a process, 1, 2, ...: per-engine state kept outside the engine
    /// (the kit's input layer) starts afresh when this changes.
    std::uint64_t serial() const { return serial_; }

    /// Runs one frame of `realSeconds` real time.
    void frame(double realSeconds);
    /// Replaces the active scene with an empty one (tests and tools).
    Scene& newScene(std::string name = "Untitled", int buildIndex = -1);
    /// Loads a build-list scene now, in place of the active one; false with `error` on a bad
    /// file (the active scene then stays).
    bool loadSceneNow(int buildIndex, std::string& error);
    bool loadSceneNow(std::string_view name, std::string& error);
    Scene& scene();
    void addSystem(std::unique_ptr<System> system);
    bool quitRequested() const;
    const EngineConfig& config() const;
    /// Brings an object tree made with `Scene::createObject` to life: awake and onEnable run
    /// in scene order, start comes before its first update. Until then its components get no
    /// hooks, so a loader can set every field first.
    void awaken(GameObject& root);
    detail::Runtime& runtime() { return *runtime_; }

private:
    std::unique_ptr<detail::Runtime> runtime_;
    std::uint64_t serial_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Template definitions

namespace detail {
void collectObjects(std::vector<GameObject*>& out, bool includeInactive);
}  // namespace detail

template <class T>
T* GameObject::getComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (Transform* ch : transform_->children())
        if (auto* t = ch->gameObject().getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (T* t : getComponents<T>()) out.push_back(t);
    for (Transform* ch : transform_->children()) {
        auto sub = ch->gameObject().getComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

template <class T>
T* GameObject::getComponentInParent() const {
    for (Transform* t = transform_; t; t = t->parent())
        if (auto* c = t->gameObject().getComponent<T>()) return c;
    return nullptr;
}

template <class T>
T* GameObject::addComponent() {
    const TypeInfo* type = Registry::instance().find(typeid(T));
    if (!type) return nullptr;
    return static_cast<T*>(addComponent(*type));
}

template <class T> T* Component::getComponent() const { return gameObject_->getComponent<T>(); }
template <class T> T* Component::getComponentInChildren(bool inc) const { return gameObject_->getComponentInChildren<T>(inc); }
template <class T> std::vector<T*> Component::getComponentsInChildren(bool inc) const { return gameObject_->getComponentsInChildren<T>(inc); }

template <class T>
T* findObjectOfType(bool includeInactive) {
    std::vector<GameObject*> objs;
    detail::collectObjects(objs, includeInactive);
    for (GameObject* o : objs)
        if (auto* t = o->getComponent<T>()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> findObjectsOfType(bool includeInactive) {
    std::vector<GameObject*> objs;
    detail::collectObjects(objs, includeInactive);
    std::vector<T*> out;
    for (GameObject* o : objs)
        for (T* t : o->getComponents<T>()) out.push_back(t);
    return out;
}

template <class T>
T* Assets::load(const std::string& path, std::string& error) {
    static_assert(std::is_base_of_v<Asset, T>);
    if (Asset* a = find(path)) {
        if (auto* t = dynamic_cast<T*>(a)) return t;
        error = "asset " + path + " is not of the expected kind";
        return nullptr;
    }
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos) {
        error = "asset path " + path + " must stay inside assets/";
        return nullptr;
    }
    auto asset = T::loadFrom(dataRoot() / "assets" / path, error);
    if (!asset) return nullptr;
    return static_cast<T*>(store(path, std::move(asset)));
}

// Field codecs -------------------------------------------------------------------------------

namespace detail {
bool decodeNumber(const Value& v, double& out, std::string& error);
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
            if (v.integer < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                static_cast<std::uint64_t>(v.integer) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                if (v.integer >= 0 || std::is_unsigned_v<T>) { error = "whole number out of range"; return false; }
            }
            out = static_cast<T>(v.integer);
            return true;
        }
        double d;
        if (!detail::decodeNumber(v, d, error)) return false;
        if (d != static_cast<double>(static_cast<std::int64_t>(d)) ||
            d < static_cast<double>(std::numeric_limits<T>::min()) ||
            d > static_cast<double>(std::numeric_limits<T>::max())) {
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
        if (!detail::decodeNumber(v, d, error)) return false;
        out = static_cast<float>(d);
        return true;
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

template <class T>
struct FieldCodec<Ref<T>> {
    static std::string typeName() {
        if constexpr (std::is_same_v<T, GameObject>) return "object";
        else return "ref";
    }
    static Value get(const Ref<T>& r) { return Value::ofObject(r.get()); }
    static bool set(Ref<T>& out, const Value& v, const DecodeContext& ctx, std::string& error) {
        if (v.kind == Value::Kind::None) { out = nullptr; return true; }
        if constexpr (std::is_base_of_v<Asset, T>) {
            if (v.kind == Value::Kind::Text) {
                T* a = Assets::load<T>(v.text, error);
                if (!a) return false;
                out = a;
                return true;
            }
        }
        Object* o = detail::decodeObject(v, ctx, error);
        if (!o && !error.empty()) return false;
        if (!o) { out = nullptr; return true; }
        if (auto* t = dynamic_cast<T*>(o)) { out = t; return true; }
        if constexpr (std::is_base_of_v<Component, T>) {
            GameObject* go = dynamic_cast<GameObject*>(o);
            if (!go) if (auto* c = dynamic_cast<Component*>(o)) go = &c->gameObject();
            if (go) {
                if (T* t = go->template getComponent<T>()) { out = t; return true; }
                error = "object " + go->path() + " has no component of the wanted type";
                return false;
            }
        } else if constexpr (std::is_same_v<T, GameObject>) {
            if (auto* c = dynamic_cast<Component*>(o)) { out = &c->gameObject(); return true; }
        }
        error = "the value is not of the wanted type";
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
/// starting with "@" is an object path.
template <>
struct FieldCodec<UiCall> {
    static std::string typeName() { return "call"; }
    static Value get(const UiCall& c);
    static bool set(UiCall& out, const Value& v, const DecodeContext& ctx, std::string& error);
};

// Type builder --------------------------------------------------------------------------------

namespace detail {
template <class A>
ArgKind argKindOf() {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, bool>) return ArgKind::Bool;
    else if constexpr (std::is_integral_v<D>) return ArgKind::Int;
    else if constexpr (std::is_floating_point_v<D>) return ArgKind::Float;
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
        using P = std::remove_pointer_t<D>;
        Object* o = lookupObject(v.object);
        P* p = dynamic_cast<P*>(o);
        if constexpr (std::is_base_of_v<Component, P>) {
            if (!p) if (auto* go = dynamic_cast<GameObject*>(o)) p = go->template getComponent<P>();
        } else if constexpr (std::is_same_v<P, GameObject>) {
            if (!p) if (auto* c = dynamic_cast<Component*>(o)) p = &c->gameObject();
        }
        return p;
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

template <class T, class Base>
bool registerType(const char* name, void (*describe)(TypeBuilder<T>&)) {
    TypeInfo& info = Registry::instance().add(name, typeid(T), typeid(Base));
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
