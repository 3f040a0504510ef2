#include "platform/engine/physics_world.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "platform/engine/physics_bullet.h"
#include "platform/engine/physics_counters.h"

namespace engine::detail {

namespace {

CollisionWorld* gActive = nullptr;

/// Penetration below this (world units) counts as touching: shapes that merely meet do not overlap.
constexpr float kOverlapSlop = 1e-4f;
/// How far round a moved body its leaf reaches, besides reaching its own size ahead the way it
/// moved (Bullet's own margin is 0.05): a walker that sways or turns stays in its leaf half as
/// long again before it is taken out of the tree and put back in from the root. Queries that
/// meet the wider leaves turn the extra bodies away by their own bounds.
constexpr btScalar kMovingMargin = 0.5f;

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

bool sameParams(const ShapeParams& a, const ShapeParams& b) {
    return a.kind == b.kind && a.halfExtents == b.halfExtents && a.radius == b.radius && a.height == b.height &&
           a.axis == b.axis && a.upright == b.upright;
}

SlotForm formOf(const Collider& c) {
    const std::type_info& type = typeid(c);
    if (type == typeid(BoxCollider)) return SlotForm::Box;
    if (type == typeid(SphereCollider)) return SlotForm::Sphere;
    if (type == typeid(CapsuleCollider)) return SlotForm::Capsule;
    if (type == typeid(CharacterController)) return SlotForm::Mover;
    return SlotForm::Other;
}

/// Keeps the fields a body's shape was built from, as the collider's form describes them.
void noteFields(BodySlot& slot, const ShapeParams& params) {
    switch (slot.form) {
        case SlotForm::Box:
            slot.fields[0] = params.halfExtents.x;
            slot.fields[1] = params.halfExtents.y;
            slot.fields[2] = params.halfExtents.z;
            break;
        case SlotForm::Sphere: slot.fields[0] = params.radius; break;
        case SlotForm::Capsule:
            slot.fields[0] = params.radius;
            slot.fields[1] = params.height;
            slot.fields[2] = static_cast<float>(params.axis);
            break;
        case SlotForm::Mover:
            slot.fields[0] = params.radius;
            slot.fields[1] = params.height;
            break;
        case SlotForm::Other: break;
    }
}

/// The collider describes the shape it was built from: what comparing its description with the
/// built one says, read straight from its fields.
bool sameFields(const BodySlot& slot) {
    const float* f = slot.fields;
    switch (slot.form) {
        case SlotForm::Box: {
            const Vector3 half = static_cast<const BoxCollider&>(*slot.collider).size * 0.5f;
            return half.x == f[0] && half.y == f[1] && half.z == f[2];
        }
        case SlotForm::Sphere: return static_cast<const SphereCollider&>(*slot.collider).radius == f[0];
        case SlotForm::Capsule: {
            const auto& c = static_cast<const CapsuleCollider&>(*slot.collider);
            return c.radius == f[0] && c.height == f[1] && static_cast<float>(static_cast<int>(c.direction)) == f[2];
        }
        case SlotForm::Mover: {
            const auto& c = static_cast<const CharacterController&>(*slot.collider);
            return c.radius == f[0] && c.height == f[1];
        }
        case SlotForm::Other: break;
    }
    return false;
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

bool overlaps(const btVector3& lo, const btVector3& hi, const MoverRest& rest) {
    return lo.x() <= rest.hi.x() && hi.x() >= rest.lo.x() && lo.y() <= rest.hi.y() && hi.y() >= rest.lo.y() &&
           lo.z() <= rest.hi.z() && hi.z() >= rest.lo.z();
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

std::uint64_t broadphasePairsOffered() { return gActive ? gActive->pairsOffered() : 0; }

namespace {
std::uint64_t gLayerChanges = 0;
}

void noteLayerChange() { ++gLayerChanges; }
std::uint64_t layerChanges() { return gLayerChanges; }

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
    BodySlot slot;
    slot.body = body.get();
    slot.collider = &collider;
    slot.transform = &collider.transform();
    slot.form = formOf(collider);
    ShapeParams params;
    collider.describeShape(params);
    Pose pose = worldPose(collider.transform());
    rebuildShape(*body, params, pose.scale);
    collider.body_ = body.get();
    slot.layer = static_cast<std::uint8_t>(collider.gameObject().layer());
    world_.addCollisionObject(&body->object, LayeredBroadphase::groupOf(slot.layer), btBroadphaseProxy::AllFilter);
    noteLeaf(*body);
    body->reach = reachOf(*body);
    if (bodies_.empty()) {
        worldReach_ = body->reach;
        worldReachStale_ = false;
    } else if (!worldReachStale_) {
        Merge(worldReach_, body->reach, worldReach_);
    }
    bodies_.push_back(std::move(body));
    slots_.push_back(slot);
    noteFields(slots_.back(), params);
    syncBody(slots_.back(), false, false);
    disturbRests(bodies_.back()->object);
    keepTreeShallow(bodies_.back()->object);
    bodies_.back()->placed = true;
}

namespace {

int leavesUnder(const btDbvtNode* node) {
    int count = 0;
    std::vector<const btDbvtNode*> stack{node};
    while (!stack.empty()) {
        const btDbvtNode* n = stack.back();
        stack.pop_back();
        if (n->isleaf()) {
            ++count;
        } else {
            stack.push_back(n->childs[0]);
            stack.push_back(n->childs[1]);
        }
    }
    return count;
}

/// Builds `leaves` into a balanced tree over the internal nodes `inner` (one fewer), splitting
/// at the median of the leaves' centres along their widest spread.
btDbvtNode* buildBalanced(std::vector<btDbvtNode*>& leaves, std::size_t lo, std::size_t hi, std::vector<btDbvtNode*>& inner,
                          btDbvtNode* parent) {
    if (hi - lo == 1) {
        leaves[lo]->parent = parent;
        return leaves[lo];
    }
    btVector3 low = leaves[lo]->volume.Center(), high = low;
    for (std::size_t i = lo + 1; i < hi; ++i) {
        low.setMin(leaves[i]->volume.Center());
        high.setMax(leaves[i]->volume.Center());
    }
    const int axis = (high - low).maxAxis();
    const std::size_t mid = lo + (hi - lo) / 2;
    std::nth_element(leaves.begin() + static_cast<std::ptrdiff_t>(lo), leaves.begin() + static_cast<std::ptrdiff_t>(mid),
                     leaves.begin() + static_cast<std::ptrdiff_t>(hi),
                     [axis](const btDbvtNode* a, const btDbvtNode* b) { return a->volume.Center()[axis] < b->volume.Center()[axis]; });
    btDbvtNode* node = inner.back();
    inner.pop_back();
    node->parent = parent;
    node->childs[0] = buildBalanced(leaves, lo, mid, inner, node);
    node->childs[1] = buildBalanced(leaves, mid, hi, inner, node);
    Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
    return node;
}

/// Rebuilds the subtree under `top` balanced, from its own nodes, so every proxy keeps its leaf;
/// the subtree holds the same leaves, so the bounds above it stay as they are.
void rebalance(btDbvt& tree, btDbvtNode* top) {
    std::vector<btDbvtNode*> leaves, inner, stack{top};
    while (!stack.empty()) {
        btDbvtNode* n = stack.back();
        stack.pop_back();
        if (n->isleaf()) {
            leaves.push_back(n);
        } else {
            inner.push_back(n);
            stack.push_back(n->childs[0]);
            stack.push_back(n->childs[1]);
        }
    }
    btDbvtNode* parent = top->parent;
    const int side = parent && parent->childs[1] == top ? 1 : 0;
    btDbvtNode* built = buildBalanced(leaves, 0, leaves.size(), inner, parent);
    if (parent) parent->childs[side] = built;
    else tree.m_root = built;
}

}  // namespace

void CollisionWorld::keepTreeShallow(const btCollisionObject& object) {
    // The tree puts a new leaf beside the nearest one and never rebalances, so colliders laid in
    // a line or piled in one place grow it into a chain, each insert walking all of it (N² to
    // load). A leaf landing deeper than a balanced tree of twice the leaves would put it
    // rebalances the lowest subtree above it that leans: one where the side it came up from holds
    // more than two thirds of the leaves. As in a scapegoat tree, a rebuilt subtree takes inserts
    // in proportion to its size before it leans again, so loading stays near N log N.
    const auto* proxy = static_cast<const btDbvtProxy*>(object.getBroadphaseHandle());
    if (!proxy || !proxy->leaf) return;
    btDbvt& tree = broadphase_.treeOf(*proxy);
    int depth = 0;
    for (const btDbvtNode* n = proxy->leaf; n->parent; n = n->parent) ++depth;
    if (depth <= 8 + 2 * std::log2(tree.m_leaves + 1.0)) return;
    int below = 1;
    for (btDbvtNode* from = proxy->leaf; from->parent; from = from->parent) {
        btDbvtNode* up = from->parent;
        const int all = below + leavesUnder(up->childs[up->childs[0] == from ? 1 : 0]);
        if (3 * below > 2 * all) {
            rebalance(tree, up);
            return;
        }
        below = all;
    }
    rebalance(tree, tree.m_root);
}

void CollisionWorld::remove(Collider& collider, bool dispatchExits) {
    ColliderBody* body = collider.body_;
    if (!body) return;
    disturbRests(body->object);
    if (body->rest.valid) std::erase(resting_, body);
    if (holdsWorldFace(*body)) worldReachStale_ = true;
    world_.removeCollisionObject(&body->object);
    collider.body_ = nullptr;
    std::size_t at = body->index;
    if (at + 1 != bodies_.size()) {
        std::swap(bodies_[at], bodies_.back());
        std::swap(slots_[at], slots_.back());
        bodies_[at]->index = at;
    }
    bodies_.pop_back();
    slots_.pop_back();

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
    disturbRests();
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
    body.boxBounds = turningHalfExtents(*shape, body.boundsHalf);
    body.object.setCollisionShape(shape.get());
    body.shape = std::move(shape);
    body.built = params;
    body.built.vertices = nullptr;
    body.built.triangles = nullptr;
    body.builtScale = scale;
}

void CollisionWorld::syncBody(BodySlot& slot, bool checkShapes, bool layersChanged) {
    const Collider& c = *slot.collider;
    ColliderBody& body = *slot.body;
    // Layers change only through the object, which counts the change: with none, none moved.
    if (layersChanged)
        if (const int layer = c.gameObject().layer(); layer != slot.layer) {
            broadphase_.refile(body.object, layer, &dispatcher_);
            noteLeaf(body);
            noteReach(body, reachOf(body));
            slot.layer = static_cast<std::uint8_t>(layer);
        }
    if (c.isTrigger != slot.trigger) {
        // A mover passes through triggers, so one that becomes solid (or stops being) matters.
        slot.trigger = c.isTrigger;
        disturbRests(body.object);
    }
    std::uint64_t stamp = chainStamp(*slot.transform);
    bool moved = stamp != slot.poseStamp || c.center != slot.center;
    slot.moved = moved;
    if (!moved && !checkShapes) return;
    ShapeParams params;
    bool described = false;
    bool reshaped;
    if (slot.form == SlotForm::Other) {
        c.describeShape(params);
        described = true;
        reshaped = !sameParams(params, body.built) ||
                   (params.kind == ShapeParams::Kind::Mesh && (params.vertices->size() != body.builtVertexCount ||
                                                               params.triangles->size() != body.builtTriangleCount));
    } else {
        reshaped = !sameFields(slot);
    }
    // A scale change comes with a transform change, so a still body keeps its shape.
    if (!moved && !reshaped) return;
    const bool upright = slot.form == SlotForm::Mover || (slot.form == SlotForm::Other && params.upright);
    Pose pose = worldPose(*slot.transform);
    if (reshaped || (!upright && pose.scale != body.builtScale)) {
        if (!described) c.describeShape(params);
        rebuildShape(body, params, pose.scale);
        noteFields(slot, params);
    }
    btTransform xf;
    if (upright) {
        xf.setIdentity();
        xf.setOrigin(toBt(pose.position + c.center));
    } else {
        xf.setRotation(toBt(pose.rotation));
        xf.setOrigin(toBt(pose.position + pose.rotation * (c.center * pose.scale)));
    }
    // A rest is disturbed by what the body reached from or now reaches into.
    const btBroadphaseProxy* proxy = resting_.empty() ? nullptr : body.object.getBroadphaseHandle();
    const btVector3 fromLo = proxy ? proxy->m_aabbMin : btVector3(0, 0, 0);
    const btVector3 fromHi = proxy ? proxy->m_aabbMax : btVector3(0, 0, 0);
    // Written in place: the object's update count serves only dynamics and compound shapes,
    // neither of which this world has.
    body.object.getWorldTransform() = xf;
    refitBounds(body);
    if (proxy) disturbRests(body.object, &fromLo, &fromHi);
    slot.poseStamp = stamp;
    slot.center = c.center;
}

bool turningHalfExtents(const btCollisionShape& shape, btVector3& half) {
    // As each shape's own bounds take them.
    if (shape.getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const auto& b = static_cast<const btBoxShape&>(shape);
        half = b.getHalfExtentsWithoutMargin() + btVector3(b.getMargin(), b.getMargin(), b.getMargin());
        return true;
    }
    if (shape.getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        const auto& c = static_cast<const btCapsuleShape&>(shape);
        half = btVector3(c.getRadius(), c.getRadius(), c.getRadius());
        half[c.getUpAxis()] = c.getRadius() + c.getHalfHeight();
        return true;
    }
    return false;
}

void turnedBounds(const btVector3& half, const btTransform& xf, btVector3& lo, btVector3& hi) {
    // The sums in the order the shapes' own bounds add them, so the bounds match to the bit.
    const btMatrix3x3& m = xf.getBasis();
    btVector3 extent;
    for (int i = 0; i < 3; ++i)
        extent[i] = (std::abs(m[i].x()) * half.x() + std::abs(m[i].y()) * half.y()) + std::abs(m[i].z()) * half.z();
    lo = xf.getOrigin() - extent;
    hi = xf.getOrigin() + extent;
}

void CollisionWorld::noteLeaf(ColliderBody& body) {
    body.proxy = static_cast<btDbvtProxy*>(body.object.getBroadphaseHandle());
    body.inTree = body.proxy && body.proxy->leaf && body.proxy->stage != btDbvtBroadphase::STAGECOUNT;
    if (body.inTree) body.leafVolume = body.proxy->leaf->volume;
}

void CollisionWorld::refitBounds(ColliderBody& body) {
    btCollisionObject& object = body.object;
    const btTransform& xf = object.getWorldTransform();
    btVector3 lo, hi;
    if (body.boxBounds) {
        turnedBounds(body.boundsHalf, xf, lo, hi);
    } else {
        object.getCollisionShape()->getAabb(xf, lo, hi);
    }
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    lo -= threshold;
    hi += threshold;
    if (!body.inTree) {
        world_.updateSingleAabb(&object);
        noteLeaf(body);
        noteReach(body, reachOf(body));
        return;
    }
    // The reach follows the bounds as the leaf would with Bullet's margin (from the proxy's last
    // bounds, so before they are written).
    const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
    if (!body.reach.Contain(box)) noteReach(body, grownLeaf(body.reach, *body.proxy, lo, hi, gDbvtMargin));
    // A moving leaf reaches round and ahead of its object; while the object stays inside it the
    // tree would not change, and every query tests the object's own shape, so only the bounds
    // need writing.
    if (body.leafVolume.Contain(box)) {
        body.proxy->m_aabbMin = lo;
        body.proxy->m_aabbMax = hi;
        return;
    }
    // Where a body is enabled is no move: static bodies keep Bullet's leaves.
    broadphase_.refit(*body.proxy, lo, hi, body.placed ? kMovingMargin : gDbvtMargin);
    noteLeaf(body);
}

btDbvtVolume CollisionWorld::reachOf(const ColliderBody& body) {
    const btBroadphaseProxy* proxy = body.object.getBroadphaseHandle();
    if (body.inTree) return body.leafVolume;
    if (proxy && static_cast<const btDbvtProxy*>(proxy)->leaf) return static_cast<const btDbvtProxy*>(proxy)->leaf->volume;
    return proxy ? btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax) : btDbvtVolume::FromMM(btVector3(0, 0, 0), btVector3(0, 0, 0));
}

void CollisionWorld::noteReach(ColliderBody& body, const btDbvtVolume& reach) {
    if (!worldReachStale_) {
        // The world's bounds grow with any body; they draw in only when one holding a face does.
        const btDbvtVolume& was = body.reach;
        for (int i = 0; i < 3; ++i)
            if ((was.Mins()[i] == worldReach_.Mins()[i] && reach.Mins()[i] > was.Mins()[i]) ||
                (was.Maxs()[i] == worldReach_.Maxs()[i] && reach.Maxs()[i] < was.Maxs()[i]))
                worldReachStale_ = true;
        if (!worldReachStale_) Merge(worldReach_, reach, worldReach_);
    }
    body.reach = reach;
}

bool CollisionWorld::holdsWorldFace(const ColliderBody& body) const {
    for (int i = 0; i < 3; ++i)
        if (body.reach.Mins()[i] == worldReach_.Mins()[i] || body.reach.Maxs()[i] == worldReach_.Maxs()[i]) return true;
    return false;
}

bool CollisionWorld::worldBounds(btVector3& lo, btVector3& hi) {
    if (bodies_.empty()) return false;
    if (worldReachStale_) {
        worldReach_ = bodies_.front()->reach;
        for (const auto& b : bodies_) Merge(worldReach_, b->reach, worldReach_);
        worldReachStale_ = false;
    }
    lo = worldReach_.Mins();
    hi = worldReach_.Maxs();
    return true;
}

void CollisionWorld::syncAll(bool checkShapes) {
    const bool layersChanged = syncedLayers_ != layerChanges();
    // Every body's collider and transform lie wherever they were made: ask for them a few
    // bodies ahead, so the walk does not wait on each in turn; and for a body that moved last
    // time, for what its move writes (its pose, then its proxy, read from the body once there).
    constexpr std::size_t kAhead = 8, kProxyAhead = 4;
    const std::size_t n = slots_.size();
    auto fetch = [](const void* p, std::size_t offset) { __builtin_prefetch(static_cast<const char*>(p) + offset); };
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const BodySlot& next = slots_[i + kAhead];
            fetch(next.collider, 48);
            fetch(next.transform, 48);
            fetch(next.transform, 96);
            if (next.moved) {
                const btCollisionObject& o = next.body->object;
                fetch(next.body, 0);
                fetch(&o.getWorldTransform(), 0);
                fetch(&o.getWorldTransform(), 63);
            }
        }
        if (i + kProxyAhead < n)
            if (const BodySlot& next = slots_[i + kProxyAhead]; next.moved && next.body->proxy) {
                fetch(next.body->proxy, 32);
                fetch(next.body->proxy, 63);
            }
        syncBody(slots_[i], checkShapes, layersChanged);
    }
    syncedStamp_ = Transform::latestChangeStamp();
    syncedLayers_ = layerChanges();
}

void CollisionWorld::disturbRests(const btVector3* lo, const btVector3* hi) {
    if (resting_.empty()) return;
    std::erase_if(resting_, [&](ColliderBody* mover) {
        if (lo && !overlaps(*lo, *hi, mover->rest)) return false;
        mover->rest.valid = false;
        return true;
    });
}

void CollisionWorld::disturbRests(const btCollisionObject& object, const btVector3* wasLo, const btVector3* wasHi) {
    if (resting_.empty()) return;
    const btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    if (!proxy) return;
    // A mover's own body stays clear of its rest: nothing moves it while it rests.
    std::erase_if(resting_, [&](ColliderBody* mover) {
        if (&mover->object == &object || (!overlaps(proxy->m_aabbMin, proxy->m_aabbMax, mover->rest) &&
                                          !(wasLo && overlaps(*wasLo, *wasHi, mover->rest))))
            return false;
        mover->rest.valid = false;
        return true;
    });
}

void CollisionWorld::syncForQuery() {
    if (syncedStamp_ != Transform::latestChangeStamp() || syncedLayers_ != layerChanges()) syncAll(false);
}

// Triggers ------------------------------------------------------------------------------------------

namespace {

struct TriggerOverlaps : btCollisionWorld::ContactResultCallback {
    TriggerOverlaps(const CollisionWorld& w, ColliderBody& s) : world(w), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Own bounds apart (each a contact threshold wider than its shape) cannot overlap, however
        // far a moving body's leaf reaches.
        const btBroadphaseProxy* own = self.object.getBroadphaseHandle();
        if (!TestAabbAgainstAabb2(proxy->m_aabbMin, proxy->m_aabbMax, own->m_aabbMin, own->m_aabbMax)) return false;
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
    // The broadphase's own upkeep runs with its pair search, which this world never calls: keep
    // its tree in shape as objects move, a little each step.
    broadphase_.forEachLayer([](btDbvtBroadphase& layer) {
        btDbvt& tree = layer.m_sets[0];
        if (tree.m_leaves > 0) tree.optimizeIncremental(1 + tree.m_leaves / 100);
    });
    std::map<PairKey, Contact> now;
    // The sync above has just read every collider's trigger flag.
    for (const BodySlot& slot : slots_) {
        if (!slot.trigger) continue;
        ColliderBody* b = slot.body;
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
        if (ignored_.erase(key)) disturbRests();
        return;
    }
    ignored_.insert(key);
    disturbRests();
    auto it = contacts_.find(key);
    if (it == contacts_.end()) return;
    Event exit{EventKind::Exit, key, it->second.trigger, it->second.other};
    contacts_.erase(it);
    dispatch({exit});
}

bool CollisionWorld::ignored(const Collider& a, const Collider& b) const {
    return !ignored_.empty() && ignored_.count(pairOf(a, b)) != 0;
}

}  // namespace engine::detail
