#include <bit>

#include "platform/engine/physics_world.h"

namespace engine::detail {

namespace {

/// Each layer's tree as the world's single tree was: no pair search as objects join or move
/// (nobody reads pairs), and leaves that reach ahead of a walker so it refits every few steps.
std::unique_ptr<btDbvtBroadphase> makeTree(btOverlappingPairCache* pairs) {
    auto tree = std::make_unique<btDbvtBroadphase>(pairs);
    tree->m_deferedcollide = true;
    tree->setVelocityPrediction(LayeredBroadphase::kPrediction);
    return tree;
}

bool emptyTree(const btDbvtBroadphase& b) { return b.m_sets[0].empty() && b.m_sets[1].empty(); }

void treeBounds(const btDbvtBroadphase& b, btVector3& lo, btVector3& hi) {
    bool any = false;
    for (const btDbvt& set : b.m_sets) {
        if (set.empty()) continue;
        const btDbvtVolume& v = set.m_root->volume;
        if (any) {
            lo.setMin(v.Mins());
            hi.setMax(v.Maxs());
        } else {
            lo = v.Mins();
            hi = v.Maxs();
            any = true;
        }
    }
}

}  // namespace

int LayeredBroadphase::layerOfGroup(int group) { return std::countr_zero(static_cast<std::uint32_t>(group)) & 31; }

btDbvtBroadphase& LayeredBroadphase::layer(int index) {
    auto& b = layers_[static_cast<std::size_t>(index)];
    if (!b) b = makeTree(pairs_);
    return *b;
}

btDbvt& LayeredBroadphase::treeOf(const btBroadphaseProxy& proxy) {
    const auto& p = static_cast<const btDbvtProxy&>(proxy);
    return layer(layerOf(proxy)).m_sets[p.stage == btDbvtBroadphase::STAGECOUNT ? 1 : 0];
}

btBroadphaseProxy* LayeredBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                                  void* userPtr, int group, int mask, btDispatcher* dispatcher) {
    return layer(layerOfGroup(group)).createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher);
}

void LayeredBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    layer(layerOf(*proxy)).destroyProxy(proxy, dispatcher);
}

void LayeredBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                btDispatcher* dispatcher) {
    layer(layerOf(*proxy)).setAabb(proxy, aabbMin, aabbMax, dispatcher);
}

void LayeredBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
    aabbMin = proxy->m_aabbMin;
    aabbMax = proxy->m_aabbMax;
}

void LayeredBroadphase::rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
                                const btVector3& aabbMin, const btVector3& aabbMax) {
    for (auto& b : layers_)
        if (b && !emptyTree(*b)) b->rayTest(from, to, callback, aabbMin, aabbMax);
}

void LayeredBroadphase::rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
                                int layerMask) {
    for (std::uint32_t bits = static_cast<std::uint32_t>(layerMask); bits; bits &= bits - 1) {
        const auto& b = layers_[static_cast<std::size_t>(std::countr_zero(bits))];
        if (b && !emptyTree(*b)) b->rayTest(from, to, callback);
    }
}

void LayeredBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
    for (auto& b : layers_)
        if (b && !emptyTree(*b)) b->aabbTest(aabbMin, aabbMax, callback);
}

void LayeredBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    for (auto& b : layers_)
        if (b) b->calculateOverlappingPairs(dispatcher);
}

bool LayeredBroadphase::bounds(int layerMask, btVector3& lo, btVector3& hi) const {
    bool any = false;
    for (std::uint32_t bits = static_cast<std::uint32_t>(layerMask); bits; bits &= bits - 1) {
        const auto& b = layers_[static_cast<std::size_t>(std::countr_zero(bits))];
        if (!b || emptyTree(*b)) continue;
        btVector3 l, h;
        treeBounds(*b, l, h);
        if (any) {
            lo.setMin(l);
            hi.setMax(h);
        } else {
            lo = l;
            hi = h;
            any = true;
        }
    }
    return any;
}

bool LayeredBroadphase::holdsAny(int layerMask) const {
    for (std::uint32_t bits = static_cast<std::uint32_t>(layerMask); bits; bits &= bits - 1)
        if (const auto& b = layers_[static_cast<std::size_t>(std::countr_zero(bits))]; b && !emptyTree(*b)) return true;
    return false;
}

void LayeredBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
    if (!bounds(-1, aabbMin, aabbMax)) aabbMin = aabbMax = btVector3(0, 0, 0);
}

void LayeredBroadphase::resetPool(btDispatcher* dispatcher) {
    for (auto& b : layers_)
        if (b) b->resetPool(dispatcher);
}

btDbvtVolume grownLeaf(const btDbvtVolume& leaf, const btBroadphaseProxy& proxy, const btVector3& lo,
                       const btVector3& hi, btScalar margin) {
    // Bullet's own growth of a leaf its bounds left, step for step: round the new bounds by the
    // margin and ahead by the prediction times half their size, the way they moved since the
    // proxy's last bounds; a jump clear of the old leaf gets the bare bounds.
    btDbvtVolume grown = btDbvtVolume::FromMM(lo, hi);
    if (!Intersect(leaf, grown)) return grown;
    const btVector3 delta = lo - proxy.m_aabbMin;
    btVector3 velocity(((proxy.m_aabbMax - proxy.m_aabbMin) / 2) * LayeredBroadphase::kPrediction);
    if (delta[0] < 0) velocity[0] = -velocity[0];
    if (delta[1] < 0) velocity[1] = -velocity[1];
    if (delta[2] < 0) velocity[2] = -velocity[2];
    grown.Expand(btVector3(margin, margin, margin));
    grown.SignedExpand(velocity);
    return grown;
}

void refitLeaf(btDbvtBroadphase& tree, btDbvtProxy& proxy, const btVector3& lo, const btVector3& hi, btScalar margin) {
    // Bullet's own update of a leaf in the dynamic set, less what only its pair search reads (its
    // update counts and the order of its stage list, which this world never advances), so with
    // Bullet's margin the tree grows exactly as through setAabb.
    if (!proxy.leaf->volume.Contain(btDbvtVolume::FromMM(lo, hi))) {
        btDbvtVolume moved = grownLeaf(proxy.leaf->volume, proxy, lo, hi, margin);
        tree.m_sets[0].update(proxy.leaf, moved);
    }
    proxy.m_aabbMin = lo;
    proxy.m_aabbMax = hi;
}

void LayeredBroadphase::refit(btDbvtProxy& proxy, const btVector3& lo, const btVector3& hi, btScalar margin) {
    refitLeaf(layer(layerOf(proxy)), proxy, lo, hi, margin);
}

void LayeredBroadphase::refile(btCollisionObject& object, int to, btDispatcher* dispatcher) {
    btBroadphaseProxy* old = object.getBroadphaseHandle();
    if (!old || layerOf(*old) == to) return;
    const btVector3 lo = old->m_aabbMin, hi = old->m_aabbMax;
    const int mask = old->m_collisionFilterMask;
    destroyProxy(old, dispatcher);
    object.setBroadphaseHandle(createProxy(lo, hi, object.getCollisionShape()->getShapeType(), &object, groupOf(to),
                                           mask, dispatcher));
}

}  // namespace engine::detail
