#include "platform/engine/physics_world.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

namespace engine::detail {

namespace {

CollisionWorld* gActive = nullptr;

/// Penetration below this (world units) counts as touching: shapes that merely meet do not overlap.
constexpr float kOverlapSlop = 1e-4f;

btVector3 toBt(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion toBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }

ColliderKey keyOf(ObjectId id) { return (static_cast<std::uint64_t>(id.index) << 32) | id.generation; }
ColliderKey keyOf(const Collider& c) { return keyOf(c.id()); }
PairKey pairOf(const Collider& a, const Collider& b) {
    ColliderKey ka = keyOf(a), kb = keyOf(b);
    return ka < kb ? PairKey{ka, kb} : PairKey{kb, ka};
}

struct Pose {
    Vector3 position{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 scale{1, 1, 1};
};

// The same composition as Transform::transformPoint, in one walk up the chain.
Pose worldPose(const Transform& t) {
    Pose local{t.localPosition(), t.localRotation(), t.localScale()};
    if (!t.parent()) return local;
    Pose p = worldPose(*t.parent());
    return {p.position + p.rotation * (p.scale * local.position), glm::normalize(p.rotation * local.rotation),
            p.scale * local.scale};
}

std::uint64_t chainStamp(const Transform& t) {
    std::uint64_t s = 0;
    for (const Transform* p = &t; p; p = p->parent()) s = std::max(s, p->changeStamp());
    return s;
}

bool sameParams(const ShapeParams& a, const ShapeParams& b) {
    return a.kind == b.kind && a.halfExtents == b.halfExtents && a.radius == b.radius && a.height == b.height &&
           a.axis == b.axis && a.upright == b.upright;
}

bool layerIn(int mask, const Collider& c) { return (mask & (1 << c.gameObject().layer())) != 0; }

bool wantTriggers(QueryTriggers q, bool byDefault) {
    return q == QueryTriggers::Collide || (q == QueryTriggers::UseDefault && byDefault);
}

RaycastHit makeHit(const ColliderBody& body, Vector3 origin, Vector3 dir, float distance, const btVector3& normal) {
    RaycastHit hit;
    hit.distance = distance;
    hit.point = origin + dir * distance;
    hit.normal = math::normalized(fromBt(normal));
    hit.collider = body.collider;
    hit.transform = &body.collider->transform();
    return hit;
}

void deliver(GameObject& go, int kind, Collider& other) {
    std::vector<Component*> targets;
    targets.reserve(go.components().size());
    for (auto& c : go.components()) targets.push_back(c.get());
    for (Component* c : targets) {
        if (!go.activeInHierarchy() || !c->isEnabledSelf()) continue;
        if (kind == 0) detail::callGameCode(c, "onTriggerEnter", [&] { c->onTriggerEnter(other); });
        else if (kind == 1) detail::callGameCode(c, "onTriggerStay", [&] { c->onTriggerStay(other); });
        else detail::callGameCode(c, "onTriggerExit", [&] { c->onTriggerExit(other); });
    }
}

}  // namespace

CollisionWorld::CollisionWorld() { gActive = this; }

CollisionWorld::~CollisionWorld() {
    for (auto& b : bodies_) {
        world_.removeCollisionObject(&b->object);
        b->collider->body_ = nullptr;
    }
    bodies_.clear();
    if (gActive == this) gActive = nullptr;
}

CollisionWorld* CollisionWorld::active() { return gActive; }

bool CollisionWorld::sameBody(const Collider& a, const Collider& b) {
    return a.transform().isChildOf(b.transform()) || b.transform().isChildOf(a.transform());
}

// Bodies ---------------------------------------------------------------------------------------------

void CollisionWorld::add(Collider& collider) {
    if (collider.body_) return;
    auto body = std::make_unique<ColliderBody>();
    body->collider = &collider;
    body->index = bodies_.size();
    body->order = ++enableSeq_;
    body->object.setUserPointer(body.get());
    body->object.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    ShapeParams params;
    collider.describeShape(params);
    Pose pose = worldPose(collider.transform());
    rebuildShape(*body, params, pose.scale);
    collider.body_ = body.get();
    world_.addCollisionObject(&body->object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
    bodies_.push_back(std::move(body));
    syncBody(*bodies_.back(), false);
}

void CollisionWorld::remove(Collider& collider, bool dispatchExits) {
    ColliderBody* body = collider.body_;
    if (!body) return;
    world_.removeCollisionObject(&body->object);
    collider.body_ = nullptr;
    std::size_t at = body->index;
    if (at + 1 != bodies_.size()) {
        std::swap(bodies_[at], bodies_.back());
        bodies_[at]->index = at;
    }
    bodies_.pop_back();

    std::vector<Event> exits;
    ColliderKey key = keyOf(collider);
    for (auto it = contacts_.begin(); it != contacts_.end();) {
        if (it->first.first == key || it->first.second == key) {
            exits.push_back({EventKind::Exit, it->first, it->second.trigger, it->second.other});
            it = contacts_.erase(it);
        } else {
            ++it;
        }
    }
    if (dispatchExits) dispatch(exits);
}

void CollisionWorld::forget(const Collider& collider) {
    ColliderKey key = keyOf(collider);
    std::erase_if(ignored_, [key](const PairKey& p) { return p.first == key || p.second == key; });
}

void CollisionWorld::sceneUnloading(Scene&) {
    // The whole scene goes: nobody is left to hear the exits.
    contacts_.clear();
    ignored_.clear();
}

bool CollisionWorld::buildMesh(ColliderBody& body, const ShapeParams& params) {
    const auto& verts = *params.vertices;
    const auto& tris = *params.triangles;
    const std::string where = "mesh collider on " + body.collider->gameObject().path() + ": ";
    if (tris.empty() || tris.size() % 3 != 0) {
        requireRuntime().error(where + "the triangle list must hold three indices per triangle");
        return false;
    }
    for (int i : tris)
        if (i < 0 || static_cast<std::size_t>(i) >= verts.size()) {
            requireRuntime().error(where + "triangle index " + std::to_string(i) + " is outside the " +
                                   std::to_string(verts.size()) + " vertices");
            return false;
        }
    for (Vector3 v : verts)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            requireRuntime().error(where + "a vertex is not a finite point");
            return false;
        }
    body.meshVertices.clear();
    for (Vector3 v : verts) body.meshVertices.insert(body.meshVertices.end(), {v.x, v.y, v.z});
    body.meshIndices.assign(tris.begin(), tris.end());
    btIndexedMesh mesh;
    mesh.m_numTriangles = static_cast<int>(tris.size() / 3);
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(body.meshIndices.data());
    mesh.m_triangleIndexStride = 3 * sizeof(int);
    mesh.m_numVertices = static_cast<int>(verts.size());
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(body.meshVertices.data());
    mesh.m_vertexStride = 3 * sizeof(btScalar);
    body.meshArray = std::make_unique<btTriangleIndexVertexArray>();
    body.meshArray->addIndexedMesh(mesh, PHY_INTEGER);
    body.meshShape = std::make_unique<btBvhTriangleMeshShape>(body.meshArray.get(), true);
    return true;
}

void CollisionWorld::rebuildShape(ColliderBody& body, const ShapeParams& params, Vector3 scale) {
    Vector3 s = params.upright ? Vector3(1, 1, 1) : glm::abs(scale);
    std::unique_ptr<btCollisionShape> shape;
    switch (params.kind) {
        case ShapeParams::Kind::Box:
            shape = std::make_unique<btBoxShape>(toBt(glm::max(params.halfExtents * s, Vector3(0))));
            // Bullet's margin rounds a box's edges; rays at a corner must meet the true corner.
            shape->setMargin(0);
            break;
        case ShapeParams::Kind::Sphere:
            shape = std::make_unique<btSphereShape>(std::max(0.0f, params.radius * std::max({s.x, s.y, s.z})));
            break;
        case ShapeParams::Kind::Capsule: {
            int axis = std::clamp(params.axis, 0, 2);
            float along = s[axis], across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            float r = std::max(0.0f, params.radius * across);
            float cylinder = std::max(0.0f, params.height * along - 2 * r);
            if (axis == 0) shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
            else if (axis == 1) shape = std::make_unique<btCapsuleShape>(r, cylinder);
            else shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
            break;
        }
        case ShapeParams::Kind::Mesh: {
            bool meshChanged = !body.meshShape || params.vertices->size() != body.builtVertexCount ||
                               params.triangles->size() != body.builtTriangleCount;
            if (meshChanged) {
                body.meshShape.reset();
                if (!buildMesh(body, params)) body.meshShape.reset();
            }
            if (body.meshShape)
                shape = std::make_unique<btScaledBvhTriangleMeshShape>(body.meshShape.get(), toBt(scale));
            body.builtVertexCount = params.vertices->size();
            body.builtTriangleCount = params.triangles->size();
            break;
        }
        case ShapeParams::Kind::None: break;
    }
    if (!shape) shape = std::make_unique<btEmptyShape>();
    body.object.setCollisionShape(shape.get());
    body.shape = std::move(shape);
    body.built = params;
    body.built.vertices = nullptr;
    body.built.triangles = nullptr;
    body.builtScale = scale;
}

void CollisionWorld::syncBody(ColliderBody& body, bool checkShapes) {
    Collider& c = *body.collider;
    std::uint64_t stamp = chainStamp(c.transform());
    bool moved = stamp != body.poseStamp || c.center != body.builtCenter;
    if (!moved && !checkShapes) return;
    ShapeParams params;
    c.describeShape(params);
    bool reshaped = !sameParams(params, body.built) ||
                    (params.kind == ShapeParams::Kind::Mesh && (params.vertices->size() != body.builtVertexCount ||
                                                            params.triangles->size() != body.builtTriangleCount));
    // A scale change comes with a transform change, so a still body keeps its shape.
    if (!moved && !reshaped) return;
    Pose pose = worldPose(c.transform());
    if (reshaped || (!params.upright && pose.scale != body.builtScale)) rebuildShape(body, params, pose.scale);
    btTransform xf;
    if (params.upright) {
        xf.setIdentity();
        xf.setOrigin(toBt(pose.position + c.center));
    } else {
        xf.setRotation(toBt(pose.rotation));
        xf.setOrigin(toBt(pose.position + pose.rotation * (c.center * pose.scale)));
    }
    body.object.setWorldTransform(xf);
    world_.updateSingleAabb(&body.object);
    body.poseStamp = stamp;
    body.builtCenter = c.center;
}

void CollisionWorld::syncAll(bool checkShapes) {
    for (auto& b : bodies_) syncBody(*b, checkShapes);
    syncedStamp_ = Transform::latestChangeStamp();
}

void CollisionWorld::syncForQuery() {
    if (syncedStamp_ != Transform::latestChangeStamp()) syncAll(false);
}

// Triggers ------------------------------------------------------------------------------------------

namespace {

struct TriggerOverlaps : btCollisionWorld::ContactResultCallback {
    TriggerOverlaps(const CollisionWorld& w, ColliderBody& s) : world(w), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        ColliderBody* other = CollisionWorld::bodyOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return other != &self && !CollisionWorld::sameBody(*self.collider, *other->collider) &&
               !world.ignored(*self.collider, *other->collider);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Touching is not overlapping: a volume resting on the ground does not report it.
        if (cp.getDistance() > -kOverlapSlop) return 0;
        const btCollisionObject* o = a->getCollisionObject() == &self.object ? b->getCollisionObject()
                                                                               : a->getCollisionObject();
        ColliderBody* other = CollisionWorld::bodyOf(o);
        if (found.empty() || found.back() != other) found.push_back(other);
        return 0;
    }
    const CollisionWorld& world;
    ColliderBody& self;
    std::vector<ColliderBody*> found;
};

}  // namespace

void CollisionWorld::fixedStep(double) {
    syncAll(true);
    std::map<PairKey, Contact> now;
    for (auto& b : bodies_) {
        if (!b->collider->isTrigger) continue;
        TriggerOverlaps overlaps(*this, *b);
        world_.contactTest(&b->object, overlaps);
        for (ColliderBody* other : overlaps.found) {
            auto [low, high] = std::minmax(b->order, other->order);
            now.emplace(pairOf(*b->collider, *other->collider),
                        Contact{b->collider->id(), other->collider->id(), low, high});
        }
    }
    // Exits first, then enters and stays; each group in the order the colliders were enabled.
    std::vector<std::pair<const Contact*, Event>> exits, others;
    for (auto it = contacts_.begin(); it != contacts_.end(); ++it)
        if (!now.count(it->first))
            exits.push_back({&it->second, {EventKind::Exit, it->first, it->second.trigger, it->second.other}});
    for (auto& [key, contact] : now) {
        EventKind kind = contacts_.count(key) ? EventKind::Stay : EventKind::Enter;
        others.push_back({&contact, {kind, key, contact.trigger, contact.other}});
    }
    auto byRank = [](const auto& x, const auto& y) {
        return std::pair(x.first->lowOrder, x.first->highOrder) < std::pair(y.first->lowOrder, y.first->highOrder);
    };
    std::sort(exits.begin(), exits.end(), byRank);
    std::sort(others.begin(), others.end(), byRank);
    std::vector<Event> events;
    for (auto& [contact, e] : exits) events.push_back(e);
    for (auto& [contact, e] : others) events.push_back(e);
    for (auto& [contact, e] : exits) contacts_.erase(e.key);
    for (auto& [key, contact] : now) contacts_.emplace(key, contact);
    dispatch(events);
}

void CollisionWorld::dispatch(const std::vector<Event>& events) {
    // Events raised by handlers (a visitor switched off, a pair ignored) join the queue, so each
    // callback finishes before the next one starts.
    queue_.insert(queue_.end(), events.begin(), events.end());
    if (dispatching_) return;
    dispatching_ = true;
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        Event e = queue_[i];
        auto* a = dynamic_cast<Collider*>(lookupObject(e.a));
        auto* b = dynamic_cast<Collider*>(lookupObject(e.b));
        if (!a || !b) continue;
        // An earlier handler may have ended this contact (disabled, ignored); it has had its exit.
        if (e.kind != EventKind::Exit && !contacts_.count(e.key)) continue;
        int kind = e.kind == EventKind::Enter ? 0 : e.kind == EventKind::Stay ? 1 : 2;
        // Both sides hear an event once it has started, so each sees an enter before an exit.
        deliver(a->gameObject(), kind, *b);
        deliver(b->gameObject(), kind, *a);
    }
    queue_.clear();
    dispatching_ = false;
}

// Ignored pairs ---------------------------------------------------------------------------------------

void CollisionWorld::setIgnored(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    PairKey key = pairOf(a, b);
    if (!ignore) {
        ignored_.erase(key);
        return;
    }
    ignored_.insert(key);
    auto it = contacts_.find(key);
    if (it == contacts_.end()) return;
    Event exit{EventKind::Exit, key, it->second.trigger, it->second.other};
    contacts_.erase(it);
    dispatch({exit});
}

bool CollisionWorld::ignored(const Collider& a, const Collider& b) const {
    return !ignored_.empty() && ignored_.count(pairOf(a, b)) != 0;
}

// Rays ----------------------------------------------------------------------------------------------

bool CollisionWorld::clipToWorld(Vector3 origin, Vector3 dir, float maxDistance, float& t0, float& t1) const {
    if (bodies_.empty()) return false;
    btVector3 lo, hi;
    broadphase_.getBroadphaseAabb(lo, hi);
    t0 = 0;
    t1 = maxDistance;
    for (int i = 0; i < 3; ++i) {
        float mn = lo[i] - 1, mx = hi[i] + 1;
        if (std::abs(dir[i]) < 1e-12f) {
            if (origin[i] < mn || origin[i] > mx) return false;
            continue;
        }
        float a = (mn - origin[i]) / dir[i], b = (mx - origin[i]) / dir[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    return t0 <= t1;
}

namespace {

// One candidate the broadphase hands over: an exact test for boxes and spheres (faster than
// Bullet's convex cast and true at corners), Bullet's own test for capsules and meshes.
struct RayCandidates : btBroadphaseRayCallback {
    RayCandidates(btVector3 f, btVector3 d, float len, int mask, bool triggers, bool every)
        : from(f), dir(d), length(len), layerMask(mask), hitTriggers(triggers), all(every) {
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = d[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / d[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = len;
        to = from + dir * len;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        const ColliderBody& body = *CollisionWorld::bodyOf(object);
        const Collider& c = *body.collider;
        if (!layerIn(layerMask, c) || (!hitTriggers && c.isTrigger)) return true;
        float t;
        btVector3 normal;
        if (intersect(body, t, normal) && (all || t < best.distance)) {
            Found f{t, &body, normal};
            if (all) found.push_back(f);
            else best = f;
        }
        return true;
    }

    bool intersect(const ColliderBody& body, float& t, btVector3& normal) const {
        const btTransform& xf = body.object.getWorldTransform();
        const btCollisionShape* shape = body.object.getCollisionShape();
        int type = shape->getShapeType();
        if (type == BOX_SHAPE_PROXYTYPE) {
            btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithoutMargin();
            btVector3 o = xf.invXform(from), d = xf.getBasis().transpose() * dir;
            float enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
            int axis = -1;
            for (int i = 0; i < 3; ++i) {
                if (std::abs(d[i]) < 1e-12f) {
                    if (std::abs(o[i]) > half[i]) return false;
                    continue;
                }
                float a = (-half[i] - o[i]) / d[i], b = (half[i] - o[i]) / d[i];
                if (a > b) std::swap(a, b);
                if (a > enter) {
                    enter = a;
                    axis = i;
                }
                leave = std::min(leave, b);
            }
            // Starting inside (enter < 0) is no hit, as for every convex shape.
            if (axis < 0 || enter > leave || enter < 0 || enter > length) return false;
            btVector3 n(0, 0, 0);
            n[axis] = d[axis] > 0 ? -1 : 1;
            t = enter;
            normal = xf.getBasis() * n;
            return true;
        }
        if (type == SPHERE_SHAPE_PROXYTYPE) {
            float r = static_cast<const btSphereShape*>(shape)->getRadius();
            btVector3 oc = from - xf.getOrigin();
            float b = oc.dot(dir), cc = oc.length2() - r * r;
            if (cc < 0) return false;  // starts inside
            float disc = b * b - cc;
            if (disc < 0) return false;
            t = -b - std::sqrt(disc);
            if (t < 0 || t > length) return false;
            normal = (oc + dir * t) / (r > 0 ? r : 1);
            return true;
        }
        btTransform a, z;
        a.setIdentity();
        z.setIdentity();
        a.setOrigin(from);
        z.setOrigin(to);
        btCollisionWorld::ClosestRayResultCallback single(from, to);
        single.m_flags |= btTriangleRaycastCallback::kF_UseSubSimplexConvexCastRaytest;
        btCollisionWorld::rayTestSingle(a, z, const_cast<btCollisionObject*>(&body.object), shape, xf, single);
        if (!single.hasHit()) return false;
        t = single.m_closestHitFraction * length;
        normal = single.m_hitNormalWorld;
        return true;
    }

    struct Found {
        float distance = BT_LARGE_FLOAT;
        const ColliderBody* body = nullptr;
        btVector3 normal{0, 0, 0};
    };
    btVector3 from, dir, to;
    float length;
    int layerMask;
    bool hitTriggers, all;
    Found best;
    std::vector<Found> found;
};

}  // namespace

bool CollisionWorld::raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                             QueryTriggers triggers, RaycastHit* hit) {
    syncForQuery();
    Vector3 dir = math::normalized(direction);
    // Clipping the ray to the world's bounds keeps an endless ray as precise as a short one.
    float t0, t1;
    if (dir == Vector3(0) || !(maxDistance > 0) || !clipToWorld(origin, dir, maxDistance, t0, t1)) return false;
    RayCandidates ray(toBt(origin + dir * t0), toBt(dir), t1 - t0, layerMask, wantTriggers(triggers, queriesHitTriggers),
                      false);
    broadphase_.rayTest(ray.from, ray.to, ray);
    if (!ray.best.body) return false;
    if (hit) *hit = makeHit(*ray.best.body, origin, dir, t0 + ray.best.distance, ray.best.normal);
    return true;
}

std::vector<RaycastHit> CollisionWorld::raycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                   int layerMask, QueryTriggers triggers) {
    syncForQuery();
    Vector3 dir = math::normalized(direction);
    float t0, t1;
    if (dir == Vector3(0) || !(maxDistance > 0) || !clipToWorld(origin, dir, maxDistance, t0, t1)) return {};
    RayCandidates ray(toBt(origin + dir * t0), toBt(dir), t1 - t0, layerMask, wantTriggers(triggers, queriesHitTriggers),
                      true);
    broadphase_.rayTest(ray.from, ray.to, ray);
    auto& found = ray.found;
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        return x.distance != y.distance ? x.distance < y.distance : x.body->order < y.body->order;
    });
    std::vector<RaycastHit> hits;
    hits.reserve(found.size());
    for (const auto& f : found) hits.push_back(makeHit(*f.body, origin, dir, t0 + f.distance, f.normal));
    return hits;
}

// The character mover ---------------------------------------------------------------------------------

namespace {

bool blocksMover(const CollisionWorld& world, const CharacterController& mover, const ColliderBody& other) {
    const Collider& c = *other.collider;
    return &c != &mover && !c.isTrigger && !c.transform().isChildOf(mover.transform()) && !world.ignored(c, mover);
}

struct MoverSweep : btCollisionWorld::ClosestConvexResultCallback {
    MoverSweep(const CollisionWorld& w, const CharacterController& m, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), world(w), mover(m), motion((to - from).normalized()) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return blocksMover(world, mover, *CollisionWorld::bodyOf(static_cast<btCollisionObject*>(proxy->m_clientObject)));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Surfaces it slides along or leaves do not stop it.
        if (n.dot(motion) > -1e-4f) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_hitCollisionObject = r.m_hitCollisionObject;
        m_hitNormalWorld = n;
        m_hitPointWorld = r.m_hitPointLocal;  // Bullet hands convex sweep points over in world space
        return r.m_hitFraction;
    }
    const CollisionWorld& world;
    const CharacterController& mover;
    btVector3 motion;
};

struct MoverOverlaps : btCollisionWorld::ContactResultCallback {
    MoverOverlaps(const CollisionWorld& w, const CharacterController& m, const btCollisionObject& s)
        : world(w), mover(m), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        return o != &self && blocksMover(world, mover, *CollisionWorld::bodyOf(o));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (cp.getDistance() < deepest) {
            deepest = cp.getDistance();
            push = a->getCollisionObject() == &self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        }
        return 0;
    }
    const CollisionWorld& world;
    const CharacterController& mover;
    const btCollisionObject& self;
    btScalar deepest = 0;
    btVector3 push{0, 0, 0};
};

}  // namespace

CollisionWorld::SweepHit CollisionWorld::sweep(const btConvexShape& shape, const CharacterController& mover,
                                               Vector3 from, Vector3 to) {
    btTransform a, b;
    a.setIdentity();
    b.setIdentity();
    a.setOrigin(toBt(from));
    b.setOrigin(toBt(to));
    MoverSweep cb(*this, mover, a.getOrigin(), b.getOrigin());
    world_.convexSweepTest(&shape, a, b, cb);
    SweepHit hit;
    if (cb.hasHit()) {
        hit.hit = true;
        hit.fraction = cb.m_closestHitFraction;
        hit.normal = math::normalized(fromBt(cb.m_hitNormalWorld));
        hit.point = fromBt(cb.m_hitPointWorld);
    }
    return hit;
}

Vector3 CollisionWorld::slideStep(const btConvexShape& shape, const CharacterController& mover, Vector3 pos,
                                  Vector3 delta, SweepHit& hit) {
    float len = glm::length(delta);
    hit = {};
    if (len < 1e-6f) return pos;
    hit = sweep(shape, mover, pos, pos + delta);
    if (!hit.hit) return pos + delta;
    // Stop a skin short of the surface so the next sweep does not start inside it.
    float travel = std::max(0.0f, hit.fraction * len - mover.skinWidth);
    return pos + delta * (travel / len);
}

Vector3 CollisionWorld::recover(const btConvexShape& shape, const CharacterController& mover, Vector3 pos) {
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
    for (int i = 0; i < 4; ++i) {
        btTransform xf;
        xf.setIdentity();
        xf.setOrigin(toBt(pos));
        probe.setWorldTransform(xf);
        MoverOverlaps overlaps(*this, mover, probe);
        world_.contactTest(&probe, overlaps);
        if (overlaps.deepest > -1e-4f) break;
        pos += fromBt(overlaps.push) * (-overlaps.deepest + mover.skinWidth * 0.5f);
    }
    return pos;
}

int CollisionWorld::moveCharacter(CharacterController& mover, Vector3 motion) {
    syncForQuery();
    const float radius = std::max(1e-3f, mover.radius);
    const float height = std::max(mover.height, 2 * radius);
    btCapsuleShape shape(radius, height - 2 * radius);
    const Vector3 up(0, 1, 0);
    const float walkable = std::cos(std::clamp(mover.slopeLimit, 0.0f, 90.0f) * math::kDeg2Rad) - 1e-4f;
    Transform& t = mover.transform();
    const Vector3 offset = mover.center;
    const Vector3 start = recover(shape, mover, t.position() + offset);
    const float feet = start.y - height / 2;
    const float rise = motion.y;
    const Vector3 across(motion.x, 0, motion.z);

    struct Outcome {
        Vector3 pos;
        int flags = CollisionFlags::None;
        bool steppedOntoTooMuch = false;
    };
    auto attempt = [&](float stepUp) {
        Outcome out{start};
        Vector3& pos = out.pos;
        SweepHit hit;
        // Up: the requested rise, plus the step height when walking from the ground.
        float upWanted = stepUp + std::max(0.0f, rise);
        float raised = 0;
        if (upWanted > 0) {
            Vector3 next = slideStep(shape, mover, pos, up * upWanted, hit);
            raised = next.y - pos.y;
            pos = next;
            if (hit.hit && rise > 0) out.flags |= CollisionFlags::Above;
        }
        float stepRaised = std::max(0.0f, raised - std::max(0.0f, rise));

        // Across: slide along what it meets, a few times round a corner.
        Vector3 remaining = across;
        for (int i = 0; i < 4 && glm::length(remaining) > 1e-6f; ++i) {
            float wanted = glm::length(remaining);
            Vector3 next = slideStep(shape, mover, pos, remaining, hit);
            float moved = glm::length(next - pos);
            pos = next;
            if (!hit.hit) break;
            Vector3 left = remaining * (1 - std::min(1.0f, moved / wanted));
            Vector3 n = hit.normal;
            if (n.y >= walkable) {
                left -= glm::dot(left, n) * n;  // up a walkable slope
            } else {
                out.flags |= n.y < -0.1f ? CollisionFlags::Above : CollisionFlags::Sides;
                // Slide along the wall without climbing it.
                Vector3 flat = math::normalized(Vector3(n.x, 0, n.z));
                left -= glm::dot(left, flat) * flat;
                left.y = std::min(left.y, 0.0f);
            }
            remaining = left;
        }

        // Down: give back the step height and fall as asked, landing on what is below.
        float downWanted = stepRaised + std::max(0.0f, -rise);
        if (downWanted > 0) {
            pos = slideStep(shape, mover, pos, -up * downWanted, hit);
            if (hit.hit && hit.normal.y > 0) out.flags |= CollisionFlags::Below;
            // Resting on an edge is a step only when the edge is no higher than the step height.
            out.steppedOntoTooMuch = stepUp > 0 && hit.hit && hit.normal.y < walkable &&
                                     hit.point.y - feet > stepUp + mover.skinWidth;
        }
        return out;
    };

    bool walking = mover.isGrounded() && glm::length(across) > 1e-6f && mover.stepOffset > 0;
    Outcome result = attempt(walking ? mover.stepOffset : 0.0f);
    if (result.steppedOntoTooMuch) result = attempt(0);

    Vector3 before = t.position();
    t.setPosition(result.pos - offset);
    float dt = Time::deltaTime();
    mover.velocity_ = dt > 0 ? (t.position() - before) / dt : Vector3(0);
    mover.flags_ = result.flags;
    return result.flags;
}

}  // namespace engine::detail
