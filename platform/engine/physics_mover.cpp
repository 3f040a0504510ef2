#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/physics_bullet.h"
#include "platform/engine/physics_world.h"

namespace engine::detail {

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

/// Keeps a body a query's broadphase walk met, when `filter` wants it. A moving body's leaf
/// reaches well round it; its own bounds (a contact threshold wider than its shape) clear of all
/// the query passes through, `lo`..`hi`, cannot be touched.
template <class Filter>
void gather(const btBroadphaseProxy& proxy, const btVector3& lo, const btVector3& hi, const Filter& filter,
            std::vector<ColliderBody*>& found) {
    if (TestAabbAgainstAabb2(proxy.m_aabbMin, proxy.m_aabbMax, lo, hi) &&
        filter.needsCollision(const_cast<btBroadphaseProxy*>(&proxy)))
        found.push_back(CollisionWorld::bodyOf(static_cast<const btCollisionObject*>(proxy.m_clientObject)));
}

/// What Bullet's own sweep walks the broadphase for: every body whose leaf the shape's box meets
/// on its way, gathered rather than cast against in the order the tree holds them.
struct SweepCandidates : btBroadphaseRayCallback {
    SweepCandidates(const btVector3& from, const btVector3& to, const btVector3& shapeLo, const btVector3& shapeHi,
                    const MoverSweep& f, std::vector<ColliderBody*>& out)
        : filter(f), found(out) {
        lo = from;
        lo.setMin(to);
        hi = from;
        hi.setMax(to);
        lo += shapeLo;
        hi += shapeHi;
        const btVector3 unnormalized = to - from;
        const btVector3 dir = unnormalized.fuzzyZero() ? btVector3(0, 0, 0) : unnormalized.normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(unnormalized);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        gather(*proxy, lo, hi, filter, found);
        return true;
    }
    btVector3 lo, hi;  ///< All the sweep passes through.
    const MoverSweep& filter;
    std::vector<ColliderBody*>& found;
};

/// Bodies in the order they were enabled: among equal hits the first enabled wins, whatever
/// shape the broadphase tree has grown into.
void byOrder(std::vector<ColliderBody*>& bodies) {
    std::sort(bodies.begin(), bodies.end(), [](const ColliderBody* a, const ColliderBody* b) { return a->order < b->order; });
}

}  // namespace

CollisionWorld::SweepHit CollisionWorld::sweep(const btConvexShape& shape, const CharacterController& mover,
                                               Vector3 from, Vector3 to) {
    btTransform a, b;
    a.setIdentity();
    b.setIdentity();
    a.setOrigin(toBt(from));
    b.setOrigin(toBt(to));
    // The box Bullet's convexSweepTest walks the broadphase with, and then its test of each body
    // it meets, in enable order: each body's cast is its own, and the callback takes a hit only
    // when strictly nearer than the nearest so far, so the first enabled of equal hits stays.
    btVector3 linear, angular, lo, hi;
    btTransformUtil::calculateVelocity(a, b, 1.0f, linear, angular);
    btTransform turn;
    turn.setIdentity();
    turn.setRotation(a.getRotation());
    shape.calculateTemporalAabb(turn, btVector3(0, 0, 0), angular, 1.0f, lo, hi);
    MoverSweep cb(*this, mover, a.getOrigin(), b.getOrigin());
    candidates_.clear();
    SweepCandidates near(a.getOrigin(), b.getOrigin(), lo, hi, cb, candidates_);
    broadphase_.rayTest(a.getOrigin(), b.getOrigin(), near, lo, hi);
    byOrder(candidates_);
    for (ColliderBody* body : candidates_) {
        // Nothing comes nearer than touching at the start.
        if (cb.m_closestHitFraction == btScalar(0)) break;
        btCollisionObject& o = body->object;
        btCollisionWorld::objectQuerySingle(&shape, a, b, &o, o.getCollisionShape(), o.getWorldTransform(), cb, 0);
    }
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
        // Bullet's contactTest body by body, in enable order: the deepest contact is kept only
        // when strictly deeper, so the first enabled of equal depths pushes.
        struct Near : btBroadphaseAabbCallback {
            MoverOverlaps* overlaps;
            std::vector<ColliderBody*>* found;
            btVector3 lo, hi;
            bool process(const btBroadphaseProxy* proxy) override {
                gather(*proxy, lo, hi, *overlaps, *found);
                return true;
            }
        } near;
        near.overlaps = &overlaps;
        near.found = &candidates_;
        candidates_.clear();
        btVector3& lo = near.lo;
        btVector3& hi = near.hi;
        shape.getAabb(xf, lo, hi);
        broadphase_.aabbTest(lo, hi, near);
        byOrder(candidates_);
        for (ColliderBody* body : candidates_) world_.contactPairTest(&probe, &body->object, overlaps);
        if (overlaps.deepest > -1e-4f) break;
        pos += fromBt(overlaps.push) * (-overlaps.deepest + mover.skinWidth * 0.5f);
    }
    return pos;
}

namespace {

bool sameMove(const MoverRest& rest, const CharacterController& mover, Vector3 motion) {
    return rest.valid && rest.motion == motion && rest.poseStamp == chainStamp(mover.transform()) &&
           rest.position == mover.transform().position() && rest.flagsBefore == mover.collisionFlags() &&
           rest.radius == mover.radius && rest.height == mover.height && rest.center == mover.center &&
           rest.stepOffset == mover.stepOffset && rest.slopeLimit == mover.slopeLimit &&
           rest.skinWidth == mover.skinWidth;
}

}  // namespace

bool CollisionWorld::solidityChangedNear(const MoverRest& rest) {
    // A collider turned trigger (or back) moves nothing, so only a look at those near shows it.
    struct Flips : btBroadphaseAabbCallback {
        CollisionWorld* world;
        bool any = false;
        const MoverRest* rest;
        bool process(const btBroadphaseProxy* proxy) override {
            // The rest's box against the body's own bounds, as a move disturbs rests, rather than
            // against its leaf, which reaches further the more it moves.
            if (!TestAabbAgainstAabb2(proxy->m_aabbMin, proxy->m_aabbMax, rest->lo, rest->hi)) return true;
            ColliderBody& body = *bodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            if (body.collider->isTrigger == world->syncedTrigger(body)) return true;
            world->setSyncedTrigger(body, body.collider->isTrigger);
            world->disturbRests(body.object);
            any = true;
            return true;
        }
    } flips;
    flips.world = this;
    flips.rest = &rest;
    broadphase_.aabbTest(rest.lo, rest.hi, flips);
    return flips.any;
}

void CollisionWorld::rememberRest(ColliderBody& self, const CharacterController& mover, Vector3 motion,
                                  int flagsBefore, bool stayed) {
    MoverRest& rest = self.rest;
    const bool wasResting = rest.valid;
    rest.valid = stayed;
    if (!stayed) {
        if (wasResting) std::erase(resting_, &self);
        return;
    }
    if (!wasResting) resting_.push_back(&self);
    const Transform& t = mover.transform();
    rest.motion = motion;
    rest.position = t.position();
    rest.poseStamp = chainStamp(t);
    rest.flagsBefore = flagsBefore;
    rest.flags = mover.flags_;
    rest.radius = mover.radius;
    rest.height = mover.height;
    rest.center = mover.center;
    rest.stepOffset = mover.stepOffset;
    rest.slopeLimit = mover.slopeLimit;
    rest.skinWidth = mover.skinWidth;
    // Everything the recovery and the up, across and down sweeps could reach, with room to spare.
    const float reach = std::max(mover.radius, mover.height / 2) + glm::length(motion) + std::max(0.0f, mover.stepOffset) +
                        std::max(0.0f, mover.skinWidth) + 0.1f;
    const btVector3 middle = toBt(rest.position + mover.center);
    rest.lo = middle - btVector3(reach, reach, reach);
    rest.hi = middle + btVector3(reach, reach, reach);
}

int CollisionWorld::moveCharacter(CharacterController& mover, Vector3 motion) {
    syncForQuery();
    ColliderBody* self = mover.body_;
    // A player standing still asks for the same move every frame (pressed onto the ground) and
    // gets the same answer: with nothing near changed, give it again without sweeping.
    if (self && sameMove(self->rest, mover, motion) && !solidityChangedNear(self->rest)) {
        mover.velocity_ = Vector3(0);
        mover.flags_ = self->rest.flags;
        return mover.flags_;
    }
    const int flagsBefore = mover.flags_;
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
    const Vector3 after = result.pos - offset;
    // Setting the same place would still count as a move for everything that watches transforms.
    if (after != before) t.setPosition(after);
    float dt = Time::deltaTime();
    mover.velocity_ = dt > 0 ? (t.position() - before) / dt : Vector3(0);
    mover.flags_ = result.flags;
    if (self) rememberRest(*self, mover, motion, flagsBefore, after == before);
    return result.flags;
}

}  // namespace engine::detail
