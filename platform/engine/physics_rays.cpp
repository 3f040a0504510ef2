/*
 * Turns a ray query into hits on the world's colliders. A query first brings the bodies up to
 * date, then cuts its ray to the padded world bounds and hands the shorter ray to the broadphase,
 * which calls back with candidate bodies. Each candidate is tested in shape-local space, and
 * either the nearest hit or the whole list is kept. Distances inside the callback count from the
 * cut start, so the queries add the skipped length back before building results.
 */
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/physics_bullet.h"
#include "platform/engine/physics_world.h"

namespace engine::detail {

namespace {

bool wantTriggers(QueryTriggers q, bool byDefault) {
    return q == QueryTriggers::Collide || (q == QueryTriggers::UseDefault && byDefault);
}

// Needs a unit dir and a distance measured from the caller's own origin, not from the clipped
// start, since the point is rebuilt from both.
RaycastHit makeHit(const ColliderBody& body, Vector3 origin, Vector3 dir, float distance, const btVector3& normal) {
    RaycastHit hit;
    hit.distance = distance;
    hit.point = origin + dir * distance;
    hit.normal = math::normalized(fromBt(normal));
    hit.collider = body.collider;
    hit.transform = &body.collider->transform();
    return hit;
}

}  // namespace

// Slab test: narrows [t0, t1] to the stretch of the ray inside the bounds on all three axes. The
// outputs mean something only when it returns true.
bool CollisionWorld::clipToWorld(Vector3 origin, Vector3 dir, float maxDistance, int layerMask, float& t0,
                                 float& t1) {
    // The whole world's bounds, whatever the mask: a ray's numbers do not hang on what it may hit.
    btVector3 lo, hi;
    if (!broadphase_.holdsAny(layerMask) || !worldBounds(lo, hi)) return false;
    t0 = 0;
    t1 = maxDistance;
    for (int i = 0; i < 3; ++i) {
        // The padding of 1 puts a moved start outside every body's bounds, so clipping cannot make
        // a ray begin inside a shape it should hit.
        float mn = lo[i] - 1, mx = hi[i] + 1;
        // A ray parallel to this pair of faces never crosses them: it is between them all along or
        // misses. Dividing by the tiny component would give useless limits.
        if (std::abs(dir[i]) < 1e-12f) {
            if (origin[i] < mn || origin[i] > mx) return false;
            continue;
        }
        // With bounds -10 to 10 in x, a ray from x = -100 along +x gets a = 89 and b = 111, so
        // 1000 units of ray shrink to 22.
        float a = (mn - origin[i]) / dir[i], b = (mx - origin[i]) / dir[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    // Bounds wholly behind the origin leave t1 negative and t0 at 0, which fails here too.
    return t0 <= t1;
}

namespace {

// One candidate the broadphase hands over: an exact test for boxes, spheres and capsules (far
// faster than Bullet's convex cast, true at corners and with exact normals), Bullet's own test
// for meshes.
struct RayCandidates : btBroadphaseRayCallback {
    RayCandidates(btVector3 f, btVector3 d, float len, bool triggers, bool every)
        : from(f), dir(d), length(len), hitTriggers(triggers), all(every) {
        for (int i = 0; i < 3; ++i) {
            // A zero component gets a huge finite inverse, because an infinite one times a zero
            // offset would put NaN into the tree's box tests.
            m_rayDirectionInverse[i] = d[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / d[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = len;
        to = from + dir * len;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        const ColliderBody& body = *CollisionWorld::bodyOf(object);
        // Only the trees of the mask's layers are walked, so every body here is on one of them.
        if (!hitTriggers && body.collider->isTrigger) return true;
        float t;
        btVector3 normal;
        // On equal distances the body enabled first wins, so the answer does not depend on the
        // order in which the tree is walked.
        if (intersect(body, t, normal) &&
            (all || t < best.distance || (t == best.distance && best.body && body.order < best.body->order))) {
            Found f{t, &body, normal};
            if (all) found.push_back(f);
            else best = f;
        }
        return true;
    }

    // Expects a unit dir; t is the distance from the clipped start and normal is in world space.
    // Both are to be read only after a true return.
    bool intersect(const ColliderBody& body, float& t, btVector3& normal) const {
        const btTransform& xf = body.object.getWorldTransform();
        const btCollisionShape* shape = body.object.getCollisionShape();
        int type = shape->getShapeType();
        if (type == BOX_SHAPE_PROXYTYPE) {
            btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithoutMargin();
            // The body's transform holds no scale (the shape has it), so the transpose undoes the
            // rotation and local distances equal world ones.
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
                // The last face plane entered is where the ray meets the box. With half extent 1,
                // a start at -5 moving along + enters at 4 and leaves at 6. At an edge or corner
                // tie the lower axis keeps the normal.
                if (a > enter) {
                    enter = a;
                    axis = i;
                }
                leave = std::min(leave, b);
            }
            // Starting inside (enter < 0) is no hit, as for every convex shape.
            if (axis < 0 || enter > leave || enter < 0 || enter > length) return false;
            btVector3 n(0, 0, 0);
            // Moving along + enters by the low face, so the normal points back against the ray.
            n[axis] = d[axis] > 0 ? -1 : 1;
            t = enter;
            normal = xf.getBasis() * n;
            return true;
        }
        if (type == SPHERE_SHAPE_PROXYTYPE) {
            float r = static_cast<const btSphereShape*>(shape)->getRadius();
            btVector3 oc = from - xf.getOrigin();
            // With a unit dir the quadratic's leading term is 1 and b is half the middle one. From
            // 5 away, heading at the centre of a sphere of radius 1: b = -5, cc = 24, disc = 1, t
            // = 4.
            float b = oc.dot(dir), cc = oc.length2() - r * r;
            if (cc < 0) return false;  // starts inside
            float disc = b * b - cc;
            if (disc < 0) return false;
            t = -b - std::sqrt(disc);
            if (t < 0 || t > length) return false;
            normal = (oc + dir * t) / (r > 0 ? r : 1);
            return true;
        }
        if (type == CAPSULE_SHAPE_PROXYTYPE)
            return intersectCapsule(static_cast<const btCapsuleShape&>(*shape), xf, t, normal);
        btTransform a, z;
        a.setIdentity();
        z.setIdentity();
        a.setOrigin(from);
        z.setOrigin(to);
        btCollisionWorld::ClosestRayResultCallback single(from, to);
        single.m_flags |= btTriangleRaycastCallback::kF_UseSubSimplexConvexCastRaytest;
        btCollisionWorld::rayTestSingle(a, z, const_cast<btCollisionObject*>(&body.object), shape, xf, single);
        if (!single.hasHit()) return false;
        // Bullet reports a fraction of the from-to segment: 0.25 of a 40 unit ray is 10.
        t = single.m_closestHitFraction * length;
        normal = single.m_hitNormalWorld;
        return true;
    }

    // A capsule is the points within its radius of its axis segment: the nearest of the side
    // (a cylinder, within the segment's length) and the two end spheres (beyond it).
    bool intersectCapsule(const btCapsuleShape& capsule, const btTransform& xf, float& t, btVector3& normal) const {
        const int up = capsule.getUpAxis();
        const float r = capsule.getRadius(), h = capsule.getHalfHeight();
        const btVector3 o = xf.invXform(from), d = xf.getBasis().transpose() * dir;
        btVector3 nearestOnAxis(0, 0, 0);
        nearestOnAxis[up] = std::clamp(o[up], -h, h);
        if ((o - nearestOnAxis).length2() < r * r) return false;  // starts inside
        float best = BT_LARGE_FLOAT;
        btVector3 n(0, 0, 0);
        btVector3 oFlat = o, dFlat = d;
        oFlat[up] = 0;
        dFlat[up] = 0;
        const float a = dFlat.length2();
        // Along the capsule's axis the flattened direction vanishes and the side cannot be
        // entered, leaving the end spheres to decide.
        if (a > 1e-12f) {
            const float b = oFlat.dot(dFlat), c = oFlat.length2() - r * r;
            const float disc = b * b - a * c;
            if (disc >= 0) {
                // dFlat is not renormalized, so s is still a distance along the whole ray and
                // compares directly with the end spheres' results.
                const float s = (-b - std::sqrt(disc)) / a;
                if (s >= 0 && std::abs(o[up] + s * d[up]) <= h) {
                    best = s;
                    n = (oFlat + dFlat * s) / r;
                }
            }
        }
        for (float side : {-h, h}) {
            btVector3 end(0, 0, 0);
            end[up] = side;
            const btVector3 oc = o - end;
            const float b = oc.dot(d), c = oc.length2() - r * r;
            const float disc = b * b - c;
            if (disc < 0) continue;
            const float s = -b - std::sqrt(disc);
            // An end sphere counts only beyond its own end; the rest of it lies within the
            // capsule. With h = 2 and side = -2, height -2.5 gives 5 against 4 and is kept, while
            // -1 gives 2 and is skipped.
            if (s < 0 || s >= best || (o[up] + s * d[up]) * side < h * std::abs(side)) continue;
            best = s;
            n = (oc + d * s) / r;
        }
        // Also catches a complete miss, where best still holds its huge starting value.
        if (best > length) return false;
        t = best;
        normal = xf.getBasis() * n;
        return true;
    }

    struct Found {
        float distance = BT_LARGE_FLOAT;
        const ColliderBody* body = nullptr;
        btVector3 normal{0, 0, 0};
    };
    btVector3 from, dir, to;
    float length;
    bool hitTriggers, all;
    Found best;
    std::vector<Found> found;
};

}  // namespace

bool CollisionWorld::raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                             QueryTriggers triggers, RaycastHit* hit) {
    // Must come before clipping, which reads bounds that moved bodies change. This sync does not
    // look for a new size on a collider that stayed still; the one in fixedStep does.
    syncForQuery();
    Vector3 dir = math::normalized(direction);
    // Clipping the ray to the world's bounds keeps an endless ray as precise as a short one.
    float t0, t1;
    // Written as !(maxDistance > 0) so that NaN is refused along with zero and negative lengths.
    // An infinite length passes, as clipping makes it finite.
    if (dir == Vector3(0) || !(maxDistance > 0) || !clipToWorld(origin, dir, maxDistance, layerMask, t0, t1)) return false;
    RayCandidates ray(toBt(origin + dir * t0), toBt(dir), t1 - t0, wantTriggers(triggers, queriesHitTriggers),
                      false);
    broadphase_.rayTest(ray.from, ray.to, ray, layerMask);
    if (!ray.best.body) return false;
    // A clipped start at 89 and a hit 4 further on report 93. On a miss the caller's hit is left
    // untouched.
    if (hit) *hit = makeHit(*ray.best.body, origin, dir, t0 + ray.best.distance, ray.best.normal);
    return true;
}

std::vector<RaycastHit> CollisionWorld::raycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                   int layerMask, QueryTriggers triggers) {
    syncForQuery();
    Vector3 dir = math::normalized(direction);
    float t0, t1;
    if (dir == Vector3(0) || !(maxDistance > 0) || !clipToWorld(origin, dir, maxDistance, layerMask, t0, t1)) return {};
    RayCandidates ray(toBt(origin + dir * t0), toBt(dir), t1 - t0, wantTriggers(triggers, queriesHitTriggers),
                      true);
    broadphase_.rayTest(ray.from, ray.to, ray, layerMask);
    auto& found = ray.found;
    // Candidates arrive in tree order, so they are sorted nearest first, with ties going to the
    // collider enabled earlier, as in raycast.
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        return x.distance != y.distance ? x.distance < y.distance : x.body->order < y.body->order;
    });
    std::vector<RaycastHit> hits;
    hits.reserve(found.size());
    for (const auto& f : found) hits.push_back(makeHit(*f.body, origin, dir, t0 + f.distance, f.normal));
    return hits;
}
}  // namespace engine::detail
