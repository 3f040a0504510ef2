#pragma once
// The object model: components and behaviours, transforms, game objects, scenes and shared
// assets, with the field codec of object handles.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/api/core.h"
#include "platform/engine/api/registry.h"
#include "platform/engine/api/routine.h"

namespace engine {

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
    /// Routines of this behaviour running under `name` now.
    int routineCount(std::string_view name) const;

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

namespace detail {
void collectObjects(std::vector<GameObject*>& out, bool includeInactive);

/// Bumped by every change that can alter what a scene-wide lookup finds: an object made,
/// destroyed or moved in the hierarchy, a component added or removed, an object switched on or
/// off, a scene made or gone. Only grows, over all engines, so an answer kept with the stamp it
/// was found under is still the answer while the stamp has not moved.
inline std::uint64_t structureStamp = 0;
inline void touchStructure() { ++structureStamp; }
/// What `collectObjects` walks now (the running engine's active scene), to tell engines apart.
const void* lookupScope();

/// Which dynamic types are a T, learnt once each: a cast that fails walks the type's bases and
/// compares type names as strings, and lookups over a scene would pay that on every component.
/// Keyed by the address of the dynamic type's type_info; two addresses for one type (across
/// shared libraries) only cost a second entry.
template <class T>
class CastCache {
public:
    static T* as(Component* c) {
        if constexpr (std::is_same_v<T, Component>) {
            return c;
        } else {
            const std::type_info* type = &typeid(*c);
            if constexpr (std::is_base_of_v<Component, T>) {
                if (type == &typeid(T) || instance().isA(type, c)) return static_cast<T*>(c);
                return nullptr;
            } else {
                return instance().isA(type, c) ? dynamic_cast<T*>(c) : nullptr;
            }
        }
    }

private:
    static CastCache& instance() {
        static CastCache cache;
        return cache;
    }
    bool isA(const std::type_info* type, Component* c) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = slotOf(type, mask);; i = (i + 1) & mask) {
            if (slots_[i].type == type) return slots_[i].isA;
            if (!slots_[i].type) break;
        }
        const bool answer = dynamic_cast<T*>(c) != nullptr;
        if (2 * (used_ + 1) > slots_.size()) grow();
        insert(type, answer);
        return answer;
    }
    static std::size_t slotOf(const std::type_info* type, std::size_t mask) {
        return (reinterpret_cast<std::uintptr_t>(type) >> 4) & mask;
    }
    void insert(const std::type_info* type, bool answer) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slotOf(type, mask);
        while (slots_[i].type) i = (i + 1) & mask;
        slots_[i] = {type, answer};
        ++used_;
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        used_ = 0;
        for (const Slot& s : old)
            if (s.type) insert(s.type, s.isA);
    }
    struct Slot {
        const std::type_info* type = nullptr;
        bool isA = false;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(64);
    std::size_t used_ = 0;
};
}  // namespace detail

template <class T>
T* GameObject::getComponent() const {
    for (auto& c : components_)
        if (auto* t = detail::CastCache<T>::as(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = detail::CastCache<T>::as(c.get())) out.push_back(t);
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
    // Asked every frame by the window (every model, emitter, map) and by scripts, over scenes of
    // thousands of objects that mostly stand still: the answer is kept until the scene changes.
    struct Found {
        std::uint64_t stamp = 0;
        const void* scope = nullptr;
        bool known = false;
        std::vector<T*> list;
    };
    static Found found[2];
    Found& f = found[includeInactive ? 1 : 0];
    const void* scope = detail::lookupScope();
    if (!f.known || f.stamp != detail::structureStamp || f.scope != scope) {
        std::vector<GameObject*> objs;
        detail::collectObjects(objs, includeInactive);
        f.list.clear();
        for (GameObject* o : objs)
            for (auto& c : o->components())
                if (T* t = detail::CastCache<T>::as(c.get())) f.list.push_back(t);
        f.stamp = detail::structureStamp;
        f.scope = scope;
        f.known = true;
    }
    return f.list;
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

/// An object handle from an object path or an object value; an asset handle also from an
/// asset path.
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

namespace detail {
template <class P>
P* objectAs(Object* o) {
    P* p = dynamic_cast<P*>(o);
    if constexpr (std::is_base_of_v<Component, P>) {
        if (!p) if (auto* go = dynamic_cast<GameObject*>(o)) p = go->template getComponent<P>();
    } else if constexpr (std::is_same_v<P, GameObject>) {
        if (!p) if (auto* c = dynamic_cast<Component*>(o)) p = &c->gameObject();
    }
    return p;
}
}  // namespace detail

}  // namespace engine
