/*
 * Implements the engine's object model: handles to objects, the transform tree, components on game
 * objects, scenes, and text paths that resolve to an object or component. A scene owns its game
 * objects and each game object owns its components, while parent, child and root links are plain
 * pointers that creation and reparenting must keep in step on both sides. Poses are stored
 * relative to the parent, and world values are worked out by walking the parent chain on each
 * call. Changes that affect activity or lifetime go on to the runtime if there is one; destruction
 * is only queued here.
 */
#include <algorithm>
#include <charconv>

#include "platform/engine/physics_counters.h"
#include "platform/engine/runtime.h"
#include "platform/engine/scene_loader.h"

namespace engine {

// Each engine numbers its objects in its own table (see detail::EngineTables); an id names its
// table so that a handle from another engine, or from before one, never reads another's object.
namespace {
detail::ObjectTable* tableOf(std::uint32_t tag) { return detail::objectTable(tag); }
}  // namespace

// Index 0 stands for no object. Matching the generation rejects handles to an earlier occupant: if
// slot 5 was at generation 2 when its object died, it is now at 3, so an old {5, 2} handle gives
// null even after the slot is reused.
Object* detail::lookupObject(ObjectId id) {
    ObjectTable* table = tableOf(id.table);
    if (!table || id.index == 0 || id.index >= table->slots.size()) return nullptr;
    const ObjectTable::Slot& s = table->slots[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}

Object::Object() {
    detail::ObjectTable& table = detail::tables().objects;
    std::uint32_t index;
    if (!table.freeSlots.empty()) {
        index = table.freeSlots.back();
        table.freeSlots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(table.slots.size());
        table.slots.push_back({});
    }
    table.slots[index].object = this;
    // The slot's generation is read as it stands, since the destructor of the previous occupant
    // has already raised it.
    id_ = {index, table.slots[index].generation, table.tag};
}

Object::~Object() {
    // An object that outlived its engine has no table left to leave.
    detail::ObjectTable* table = tableOf(id_.table);
    if (!table) return;
    auto& s = table->slots[id_.index];
    s.object = nullptr;
    // Raising the generation is what makes the handles still held to this object fail their lookup
    // once the index is handed out again.
    ++s.generation;
    table->freeSlots.push_back(id_.index);
}

// Component --------------------------------------------------------------------------------------

Transform& Component::transform() const { return gameObject_->transform(); }
const std::string& Component::name() const { return gameObject_->name(); }
bool Component::compareTag(std::string_view tag) const { return gameObject_->compareTag(tag); }

// The flag is stored even when the runtime is not told. An object that is not live or not active
// in the hierarchy just keeps the setting, and the flag is already updated when the enable or
// disable call runs.
void Behaviour::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    auto* rt = detail::runtime();
    if (!rt || !gameObject().live_ || !gameObject().activeInHierarchy()) return;
    if (on) rt->enableComponent(*this);
    else rt->disableComponent(*this);
}

bool Behaviour::isActiveAndEnabled() const { return enabled_ && gameObject().activeInHierarchy(); }

// Transform ---------------------------------------------------------------------------------------

Vector3 Transform::position() const {
    // The local position is a point in the parent's space, so the parent's transformPoint carries
    // it up through each ancestor's scale, rotation and offset.
    return parent_ ? parent_->transformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(Vector3 p) {
    localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
    touch();
}

Quaternion Transform::rotation() const {
    // Normalising at each level keeps rounding error from building up along a deep chain.
    return parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_;
}

void Transform::setRotation(Quaternion q) {
    q = glm::normalize(q);
    // Solves parent * local = q for local, so that rotation() gives back q.
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : q;
    touch();
}

Vector3 Transform::forward() const { return rotation() * Vector3(0, 0, 1); }
Vector3 Transform::up() const { return rotation() * Vector3(0, 1, 0); }
Vector3 Transform::right() const { return rotation() * Vector3(1, 0, 0); }

void Transform::translate(Vector3 delta, Space space) {
    // Self moves along the object's own axes by rotation alone, so its scale does not stretch the
    // distance. The sum is a world position, which setPosition converts back to the parent's
    // space.
    setPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

void Transform::rotate(Vector3 eulerDeg, Space space) {
    Quaternion r = math::euler(eulerDeg);
    // Multiplying on the right turns about the object's own axes; multiplying the world rotation
    // on the left, as below, turns about the world axes.
    if (space == Space::Self) setLocalRotation(localRotation_ * r);
    else setRotation(r * rotation());
}

void Transform::rotate(Vector3 axis, float deg, Space space) {
    Quaternion r = math::angleAxis(deg, axis);
    if (space == Space::Self) setLocalRotation(localRotation_ * r);
    else setRotation(r * rotation());
}

void Transform::lookAt(Vector3 worldTarget, Vector3 worldUp) {
    Vector3 dir = worldTarget - position();
    // A target almost on top of the object gives no usable direction, so the rotation stays as it
    // is.
    if (glm::length(dir) < 1e-5f) return;
    setRotation(math::lookRotation(dir, worldUp));
}

Vector3 Transform::transformPoint(Vector3 local) const {
    // Scale, then rotate, then offset. With scale 2, no rotation and local position (3, 0, 0), the
    // point (1, 0, 0) becomes (5, 0, 0) in the parent's space.
    Vector3 p = localRotation_ * (local * localScale_) + localPosition_;
    return parent_ ? parent_->transformPoint(p) : p;
}

Vector3 Transform::inverseTransformPoint(Vector3 world) const {
    // Undoes transformPoint in reverse: the ancestors first, then this transform's offset,
    // rotation and scale. With scale 2 and position (3, 0, 0), (5, 0, 0) becomes (2, 0, 0) and
    // then (1, 0, 0).
    Vector3 p = parent_ ? parent_->inverseTransformPoint(world) : world;
    p = glm::inverse(localRotation_) * (p - localPosition_);
    // An axis scaled to zero has lost its coordinate, so it comes back as 0 rather than infinity
    // or NaN, and a round trip does not restore it.
    auto safeDiv = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    return {safeDiv(p.x, localScale_.x), safeDiv(p.y, localScale_.y), safeDiv(p.z, localScale_.z)};
}

// Directions take rotation only; position and scale are left out, so the length is kept.
Vector3 Transform::transformDirection(Vector3 local) const { return rotation() * local; }
Vector3 Transform::inverseTransformDirection(Vector3 world) const { return glm::inverse(rotation()) * world; }

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    for (Transform* t = newParent; t; t = t->parent_)
        if (t == this) return;  // would make a cycle
    // The world pose has to be read before parent_ changes, because position() and rotation() are
    // worked out through it.
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Scene& scene = gameObject().scene();
    if (parent_) {
        auto& sib = parent_->children_;
        // Relies on this transform being in its parent's child list whenever parent_ is set.
        // Erasing in place keeps the order of the remaining siblings.
        sib.erase(std::find(sib.begin(), sib.end(), this));
    } else {
        std::erase(scene.roots_, this);
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    else scene.roots_.push_back(this);
    detail::touchStructure();
    // Only position and rotation are preserved. The local scale stays as it was, so the object's
    // world size can change under a scaled parent.
    if (worldPositionStays) {
        setPosition(worldPos);
        setRotation(worldRot);
    }
    // Needed even when the local values were kept, since the same local pose under another parent
    // is a different world pose.
    touch();
    // Activity depends on the ancestors too, so a new parent can switch a live object on or off.
    if (auto* rt = detail::runtime(); rt && gameObject().live_) rt->refreshHierarchy(gameObject());
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

Transform* Transform::child(int i) const {
    return i >= 0 && i < childCount() ? children_[static_cast<std::size_t>(i)] : nullptr;
}

// Walks down by child names, as in "arm/hand". An empty path gives this transform itself. The
// first child with a matching name is taken at each level, with no return to try a later sibling
// of the same name.
Transform* Transform::find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject().name() == name) { next = c; break; }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

// A transform counts as a child of itself here, because the walk starts at this one.
bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

int Transform::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : gameObject().scene().roots_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// GameObject --------------------------------------------------------------------------------------

void GameObject::setLayer(int l) {
    // Out-of-range layers are pulled to the nearest valid one: 40 becomes 31 and -3 becomes 0.
    const int layer = std::clamp(l, 0, 31);
    if (layer == layer_) return;
    layer_ = layer;
    detail::noteLayerChange();
}

void GameObject::setActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    // Only the object's own flag is set above; the effect on the hierarchy is left to the runtime,
    // and an object that is not yet live is not refreshed.
    if (auto* rt = detail::runtime(); rt && live_) rt->refreshHierarchy(*this);
}

std::string GameObject::path() const {
    std::vector<const GameObject*> chain;
    // Collected from the object up to its root, then joined in reverse, giving for example
    // "/robot/arm/hand".
    for (const Transform* t = transform_; t; t = t->parent()) chain.push_back(&t->gameObject());
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) out += "/" + (*it)->name();
    return out;
}

// Returns the first match in the order the components were added. isA also accepts types derived
// from the one asked for.
Component* GameObject::getComponent(const TypeInfo& type) const {
    for (auto& c : components_)
        if (c->type().isA(type)) return c.get();
    return nullptr;
}

Component* GameObject::addComponent(const TypeInfo& type) {
    // Transform is refused because createObject already gives each object its one transform, which
    // transform_ points to.
    if (!type.create || type.cppType == typeid(Transform)) return nullptr;
    return detail::Runtime::attachComponent(*this, type.create(), type);
}

Component* detail::Runtime::attachComponent(GameObject& go, std::unique_ptr<Component> c, const TypeInfo& type) {
    Component* raw = c.get();
    // The owner and type must be set before the component is registered or enabled, because calls
    // such as transform() and type() read them. The type is kept by address, so it has to outlive
    // the component.
    raw->gameObject_ = &go;
    raw->type_ = &type;
    go.components_.push_back(std::move(c));
    touchStructure();
    if (auto* rt = runtime()) {
        rt->registerComponent(*raw);
        if (go.live_ && go.activeInHierarchy()) rt->enableComponent(*raw);
    }
    return raw;
}

bool GameObject::sendMessage(std::string_view name, const Value& arg, bool requireReceiver) {
    if (!activeInHierarchy_) return false;
    bool received = false;
    std::size_t argCount = arg.kind == Value::Kind::None ? 0 : 1;
    // A receiver may destroy this object or replace the scene, so every step rechecks liveness.
    Ref<GameObject> self = this;
    // Handles are copied first because a handler may add or remove components, which would upset a
    // loop over components_ itself. A component added during the message does not receive it.
    std::vector<Ref<Component>> targets;
    for (auto& c : components_) targets.emplace_back(c.get());
    for (const Ref<Component>& ref : targets) {
        Component* c = ref.get();
        if (!c) continue;
        const OperationInfo* op = c->type().operation(name, argCount);
        // A message sent with an argument falls back to a handler that takes none.
        if (!op && argCount == 1) op = c->type().operation(name, 0);
        if (!op) continue;
        std::string err;
        std::span<const Value> args(&arg, op->args.size());
        // Only a successful call counts as received; a failing one is reported and the loop moves
        // on.
        if (Registry::call(*c, *op, args, nullptr, err)) received = true;
        else if (auto* rt = detail::runtime()) rt->error("message " + std::string(name) + " to " + path() + ": " + err);
        if (!self) return received;
    }
    if (!received && requireReceiver) {
        auto* rt = detail::runtime();
        // The insert succeeds once for a given object index and message name, so a message
        // repeated every frame does not repeat the error.
        if (rt && rt->reportedNoReceiver.insert({id().index, std::string(name)}).second)
            rt->error("message " + std::string(name) + " sent to " + path() + " has no receiver");
    }
    return received;
}

GameObject* GameObject::find(std::string_view name) {
    auto* rt = detail::runtime();
    return rt && rt->scene ? rt->scene->findByName(name, false) : nullptr;
}

GameObject* GameObject::findWithTag(std::string_view tag) {
    auto all = findGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> GameObject::findGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> objs, out;
    // Inactive objects are left out, and the result follows the depth-first order of the scene,
    // which decides what findWithTag returns.
    detail::collectObjects(objs, false);
    for (GameObject* o : objs)
        if (o->tag_ == tag) out.push_back(o);
    return out;
}

GameObject* GameObject::create(std::string name, Transform* parent) {
    auto& rt = detail::requireRuntime();
    GameObject* go = rt.scene->createObject(std::move(name), parent);
    // Runs after createObject has linked the parent, so the object is already in its place in the
    // tree when it wakes.
    rt.awakenTree(*go);
    return go;
}

const void* detail::lookupScope() {
    auto* rt = runtime();
    return rt ? rt->scene.get() : nullptr;
}

void detail::collectObjects(std::vector<GameObject*>& out, bool includeInactive) {
    auto* rt = runtime();
    if (!rt || !rt->scene) return;
    for (GameObject* o : rt->scene->allObjects())
        if (includeInactive || o->activeInHierarchy()) out.push_back(o);
}

void destroy(Object* object, float delay) {
    if (auto* rt = detail::runtime(); rt && object) rt->requestDestroy(*object, delay);
}

void detail::Runtime::requestDestroy(Object& object, float delay) {
    if (auto* go = dynamic_cast<GameObject*>(&object)) {
        if (go->destroyRequested_) return;
        // Only an immediate request marks the object. After destroy(o, 5), a later destroy(o, 0)
        // is therefore still accepted and queued with the earlier due time.
        if (delay <= 0) go->destroyRequested_ = true;
    } else if (auto* c = dynamic_cast<Component*>(&object)) {
        // A transform cannot be destroyed by itself, since its game object depends on it.
        if (dynamic_cast<Transform*>(c) || c->destroyRequested_) return;
        if (delay <= 0) c->destroyRequested_ = true;
    } else {
        return;
    }
    // Stores the id rather than a pointer, so an entry whose object has gone in the meantime can
    // be recognised. The due time is absolute: at time 10 a delay of 2.5 gives 12.5, and a
    // negative delay counts as 0.
    pendingDestroys.push_back({object.id(), time + std::max(0.0f, delay)});
}

GameObject* instantiate(std::string_view prefab, Vector3 position, Quaternion rotation, Transform* parent) {
    auto& rt = detail::requireRuntime();
    std::string error;
    GameObject* go = detail::buildPrefab(prefab, rt.config.dataRoot, *rt.scene, parent, error);
    if (!go) {
        rt.error("instantiate " + std::string(prefab) + ": " + error);
        return nullptr;
    }
    // These are world values, set after the prefab has been given its parent so they convert to
    // the right local pose, and before awakenTree so the object wakes in its final place.
    go->transform().setPosition(position);
    go->transform().setRotation(rotation);
    rt.awakenTree(*go);
    return go;
}

// Scene ---------------------------------------------------------------------------------------------

Scene::Scene(std::string name, int buildIndex, std::string path)
    : name_(std::move(name)), buildIndex_(buildIndex), path_(std::move(path)) {
    detail::touchStructure();
}

Scene::~Scene() {
    // Children first, so no object outlives its parent's bookkeeping.
    while (!objects_.empty()) objects_.pop_back();
    detail::touchStructure();
}

std::vector<GameObject*> Scene::rootObjects() const {
    std::vector<GameObject*> out;
    for (Transform* t : roots_) out.push_back(&t->gameObject());
    return out;
}

GameObject* Scene::createObject(std::string name, Transform* parent) {
    auto go = std::unique_ptr<GameObject>(new GameObject());
    GameObject* raw = go.get();
    raw->name_ = std::move(name);
    raw->scene_ = this;
    auto t = std::make_unique<Transform>();
    t->gameObject_ = raw;
    t->type_ = Registry::instance().find(typeid(Transform));
    raw->transform_ = t.get();
    // The transform goes in first, so it heads the component list.
    raw->components_.push_back(std::move(t));
    if (parent) {
        raw->transform_->parent_ = parent;
        parent->children_.push_back(raw->transform_);
    } else {
        roots_.push_back(raw->transform_);
    }
    // The scene takes ownership here; roots_ and children_ refer to the transform without owning
    // it. The object is not awakened, which is left to the caller.
    objects_.push_back(std::move(go));
    detail::touchStructure();
    if (auto* rt = detail::runtime()) rt->registerComponent(*raw->transform_);
    return raw;
}

std::vector<GameObject*> detail::depthFirst(std::span<Transform* const> roots) {
    std::vector<GameObject*> out;
    // Pushing in reverse makes the stack yield siblings in order, each parent before its children.
    // For roots A and D, with B and C under A, the result is A, B, C, D.
    std::vector<Transform*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        out.push_back(&t->gameObject());
        const auto& ch = t->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

std::vector<GameObject*> Scene::allObjects() const { return detail::depthFirst(roots_); }

GameObject* Scene::findByPath(std::string_view path) const {
    if (path.empty() || path.front() != '/') return nullptr;
    path.remove_prefix(1);
    auto slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    // Roots may share a name, so when the rest of the path is not found under one, the next root
    // of that name is tried.
    for (Transform* r : roots_) {
        if (r->gameObject().name() != rootName) continue;
        if (slash == std::string_view::npos) return &r->gameObject();
        if (Transform* t = r->find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

GameObject* Scene::findByName(std::string_view name, bool includeInactive) const {
    for (GameObject* o : allObjects())
        if (o->name() == name && (includeInactive || o->activeInHierarchy())) return o;
    return nullptr;
}

// Paths ---------------------------------------------------------------------------------------------

Object* resolvePath(Scene& scene, GameObject* self, std::string_view path, std::string& error) {
    // Splits "object:Type#k" at the last colon. "/robot/arm:Camera#1" means the second Camera on
    // arm, and without a colon the path names the object itself.
    std::string_view objectPart = path, typePart;
    if (auto colon = path.rfind(':'); colon != std::string_view::npos) {
        objectPart = path.substr(0, colon);
        typePart = path.substr(colon + 1);
    }
    GameObject* go = nullptr;
    if (!objectPart.empty() && objectPart.front() == '/') {
        go = scene.findByPath(objectPart);
    } else if (objectPart == "." || objectPart.starts_with("./") || objectPart == ".." || objectPart.starts_with("../")) {
        if (!self) {
            error = "relative path " + std::string(path) + " has no object to start from";
            return nullptr;
        }
        Transform* t = &self->transform();
        std::string_view rest = objectPart;
        while (t && !rest.empty()) {
            auto slash = rest.find('/');
            std::string_view part = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
            if (part == ".") continue;
            // Going up from a root gives null, which ends the loop and is reported below as no
            // object.
            if (part == "..") { t = t->parent(); continue; }
            Transform* next = nullptr;
            for (Transform* c : t->children())
                if (c->gameObject().name() == part) { next = c; break; }
            t = next;
        }
        go = t ? &t->gameObject() : nullptr;
    } else {
        error = "path " + std::string(path) + " must start with /, . or ..";
        return nullptr;
    }
    if (!go) {
        error = "no object at " + std::string(objectPart);
        return nullptr;
    }
    if (typePart.empty()) return go;
    int k = 0;
    std::string_view typeName = typePart;
    if (auto hash = typePart.find('#'); hash != std::string_view::npos) {
        typeName = typePart.substr(0, hash);
        auto digits = typePart.substr(hash + 1);
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
        // The whole suffix must be a number: "#", "#1x" and "#-1" are all rejected.
        if (ec != std::errc() || p != digits.data() + digits.size() || k < 0) {
            error = "bad component index in " + std::string(path);
            return nullptr;
        }
    }
    const TypeInfo* type = Registry::instance().find(typeName);
    if (!type) {
        error = "unknown type " + std::string(typeName);
        return nullptr;
    }
    for (auto& c : go->components())
        if (c->type().isA(*type) && k-- == 0) return c.get();
    error = "object " + go->path() + " has no " + std::string(typePart);
    return nullptr;
}

}  // namespace engine
