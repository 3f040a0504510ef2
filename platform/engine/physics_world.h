#pragma once
// The collision world behind the colliders: Bullet's collision world only (no dynamics), kept in
// step with the transforms, with trigger contacts (physics_world.cpp), ray queries
// (physics_rays.cpp) and the character mover's sweeps (physics_mover.cpp).

#include <btBulletCollisionCommon.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/engine/runtime.h"

namespace engine::detail {

/// What a collider asks the world to build; compared after each sync to spot field changes.
struct ShapeParams {
    enum class Kind { None, Box, Sphere, Capsule, Mesh };
    Kind kind = Kind::None;
    Vector3 halfExtents{0, 0, 0};  ///< Box, local units.
    float radius = 0;              ///< Sphere and capsule, local units.
    float height = 0;              ///< Capsule end to end.
    int axis = 1;                  ///< Capsule axis, 0..2.
    bool upright = false;          ///< Neither turned nor scaled by its transform (the mover).
    const std::vector<Vector3>* vertices = nullptr;
    const std::vector<int>* triangles = nullptr;
};

/// What a character move started from and came to when it did not move at all: the same move
/// from the same place, with nothing near it changed, comes to the same again.
struct MoverRest {
    bool valid = false;
    Vector3 motion{0, 0, 0};
    Vector3 position{0, 0, 0};  ///< Of the mover's transform, before and after.
    std::uint64_t poseStamp = 0;
    float radius = 0, height = 0, stepOffset = 0, slopeLimit = 0, skinWidth = 0;
    Vector3 center{0, 0, 0};
    int flagsBefore = 0, flags = 0;
    btVector3 lo{0, 0, 0}, hi{0, 0, 0};  ///< What the move's sweeps could have touched.
};

/// Bullet's null pair cache, counting the pairs the broadphase offers it: nobody reads pairs
/// (triggers and the mover ask for their own contacts), so any offered is wasted work.
class CountingNullPairCache : public btNullPairCache {
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy*, btBroadphaseProxy*) override {
        ++offered;
        return nullptr;
    }
    std::uint64_t offered = 0;
};

/// One Bullet tree per layer: a ray whose mask leaves a layer out never walks that layer's
/// colliders (a street full of walkers stays out of every sight ray that masks them), while the
/// queries that see every layer (the mover's sweeps, trigger contacts) walk all the trees.
/// A proxy's filter group holds its layer's bit, which is how each call finds its tree.
class LayeredBroadphase final : public btBroadphaseInterface {
public:
    explicit LayeredBroadphase(btOverlappingPairCache* pairs) : pairs_(pairs) {}

    /// How far ahead of a moving object its leaf reaches, in halves of its size.
    static constexpr btScalar kPrediction = 2;

    static int groupOf(int layer) { return static_cast<int>(1u << layer); }
    static int layerOfGroup(int group);
    static int layerOf(const btBroadphaseProxy& proxy) { return layerOfGroup(proxy.m_collisionFilterGroup); }

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int group, int mask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
    void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
                 const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    btOverlappingPairCache* getOverlappingPairCache() override { return pairs_; }
    const btOverlappingPairCache* getOverlappingPairCache() const override { return pairs_; }
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void resetPool(btDispatcher* dispatcher) override;
    void printStats() override {}

    /// A ray through the trees of the layers in `layerMask` only.
    void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback, int layerMask);
    /// The bounds of everything on the layers in `layerMask`; false when they hold nothing.
    bool bounds(int layerMask, btVector3& lo, btVector3& hi) const;
    /// Whether anything is on the layers in `layerMask`.
    bool holdsAny(int layerMask) const;
    /// Moves a proxy of the dynamic set to new bounds, as setAabb would with `margin` for Bullet's.
    void refit(btDbvtProxy& proxy, const btVector3& lo, const btVector3& hi, btScalar margin);
    /// Moves an object's proxy into another layer's tree.
    void refile(btCollisionObject& object, int layer, btDispatcher* dispatcher);
    /// The tree holding a proxy.
    btDbvt& treeOf(const btBroadphaseProxy& proxy);
    /// Runs `f` on each layer's broadphase that exists.
    template <class F> void forEachLayer(F&& f) {
        for (auto& b : layers_)
            if (b) f(*b);
    }

private:
    btDbvtBroadphase& layer(int index);

    btOverlappingPairCache* pairs_;
    std::array<std::unique_ptr<btDbvtBroadphase>, 32> layers_;
};

struct ColliderBody {
    Collider* collider = nullptr;
    std::size_t index = 0;    ///< Place in the world's body list.
    std::uint64_t order = 0;  ///< Enable sequence: breaks ties between equal ray distances.
    // What a moved body's refit reads, beside the pose it writes: a box or capsule's bounds come
    // from its half extents and the pose (as the shape's own would), and while the bounds stay
    // inside the leaf's volume the tree is left alone, so neither the shape nor the leaf is read.
    btVector3 boundsHalf{0, 0, 0};  ///< Box or capsule: the half extents its bounds turn with.
    bool boxBounds = false;         ///< `boundsHalf` holds; otherwise the shape says.
    bool inTree = false;            ///< The proxy has a leaf in its tree's dynamic set.
    btDbvtProxy* proxy = nullptr;
    btDbvtVolume leafVolume;  ///< The proxy's leaf volume, as the tree last set it.
    /// The leaf volume it would have with Bullet's own margin, which the world's bounds for rays
    /// are made of: a moving leaf reaches further, and a ray's numbers must not hang on that.
    btDbvtVolume reach;
    bool placed = false;  ///< Put where it was enabled: any later refit is a move.
    btCollisionObject object;
    std::unique_ptr<btCollisionShape> shape;
    // A mesh keeps its unscaled tree; a scale change only rebuilds the scaled wrapper.
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::unique_ptr<btBvhTriangleMeshShape> meshShape;
    // What the current shape and pose were built from.
    ShapeParams built;
    std::size_t builtVertexCount = 0, builtTriangleCount = 0;
    Vector3 builtScale{1, 1, 1};
    MoverRest rest;  ///< Character movers only.
};

/// A box's or capsule's half extents before it is turned (a capsule reaches its radius across
/// and its radius plus half its cylinder along its axis); false for every other shape.
bool turningHalfExtents(const btCollisionShape& shape, btVector3& half);
/// The bounds of those half extents turned and placed by `xf`: what the shape's own bounds are,
/// without a call through the shape.
void turnedBounds(const btVector3& half, const btTransform& xf, btVector3& lo, btVector3& hi);

/// The volume Bullet's update gives a leaf (now `leaf`) whose proxy's bounds move to `lo`..`hi`
/// outside it, with `margin` for Bullet's.
btDbvtVolume grownLeaf(const btDbvtVolume& leaf, const btBroadphaseProxy& proxy, const btVector3& lo,
                       const btVector3& hi, btScalar margin);
/// Bullet's setAabb for a proxy of `tree`'s dynamic set, with the same tree afterwards when
/// `margin` is Bullet's.
void refitLeaf(btDbvtBroadphase& tree, btDbvtProxy& proxy, const btVector3& lo, const btVector3& hi,
               btScalar margin = gDbvtMargin);

/// Which collider class a body's fields are read from when a sync compares them with what it
/// built; `Other` asks the collider to describe itself.
enum class SlotForm : std::uint8_t { Other, Box, Sphere, Capsule, Mover };

/// What every sync reads of a body, one cache line each, kept in body order: a sync walks these
/// in a row rather than chasing every body through its collider, object, transform and shape.
struct alignas(64) BodySlot {
    ColliderBody* body = nullptr;
    const Collider* collider = nullptr;
    const Transform* transform = nullptr;
    std::uint64_t poseStamp = ~std::uint64_t{0};  ///< Chain stamp the pose was taken at; none yet.
    Vector3 center{0, 0, 0};                      ///< The collider's centre the pose was built with.
    float fields[3] = {0, 0, 0};                  ///< The shape fields it was built with (by form).
    SlotForm form = SlotForm::Other;
    bool trigger = false;
    std::uint8_t layer = 0;  ///< The layer whose tree holds the proxy.
    bool moved = false;      ///< At the last sync: likely to again, so worth fetching ahead.
};

using ColliderKey = std::uint64_t;
using PairKey = std::pair<ColliderKey, ColliderKey>;

class CollisionWorld final : public System {
public:
    CollisionWorld();
    ~CollisionWorld() override;
    /// The world of the running engine, or nullptr.
    static CollisionWorld* active();

    void fixedStep(double dt) override;
    void sceneUnloading(Scene& scene) override;

    void add(Collider& collider);
    /// Takes the collider out; its running contacts end with an exit at once.
    void remove(Collider& collider, bool dispatchExits = true);
    void forget(const Collider& collider);

    /// Brings moved (or relayered) colliders up to date; cheap when nothing changed since the last call.
    void syncForQuery();

    bool raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, QueryTriggers triggers,
                 RaycastHit* hit);
    std::vector<RaycastHit> raycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                       QueryTriggers triggers);

    void setIgnored(Collider& a, Collider& b, bool ignore);
    bool ignored(const Collider& a, const Collider& b) const;

    /// Runs one character move; returns the collision flags and moves the transform.
    int moveCharacter(CharacterController& mover, Vector3 motion);

    bool queriesHitTriggers = true;

    /// Pairs the broadphase has searched out since the world began.
    std::uint64_t pairsOffered() const { return pairCache_.offered; }

    static ColliderBody* bodyOf(const btCollisionObject* object) {
        return static_cast<ColliderBody*>(object->getUserPointer());
    }
    /// One object an ancestor of the other's (or the same object): pieces of one body.
    static bool sameBody(const Collider& a, const Collider& b);
    /// Whether the body was synced as a trigger.
    bool syncedTrigger(const ColliderBody& body) const { return slots_[body.index].trigger; }
    void setSyncedTrigger(const ColliderBody& body, bool on) { slots_[body.index].trigger = on; }

private:
    enum class EventKind { Enter, Stay, Exit };
    struct Contact {
        ObjectId trigger, other;
        std::uint64_t lowOrder = 0, highOrder = 0;  ///< Enable orders of the pair.
    };
    struct Event {
        EventKind kind;
        PairKey key;
        ObjectId a, b;
    };

    void syncAll(bool checkShapes);
    void syncBody(BodySlot& slot, bool checkShapes, bool layersChanged);
    /// Brings a body's broadphase bounds up to its world transform.
    void refitBounds(ColliderBody& body);
    /// Takes note of the body's proxy and its leaf after the broadphase changed them.
    static void noteLeaf(ColliderBody& body);
    /// The body's leaf volume, for its reach where Bullet set the leaf.
    static btDbvtVolume reachOf(const ColliderBody& body);
    /// Gives the body a new reach and keeps the world's bounds in step.
    void noteReach(ColliderBody& body, const btDbvtVolume& reach);
    /// Whether the body's reach holds one of the world's bounds' faces.
    bool holdsWorldFace(const ColliderBody& body) const;
    /// The bounds of every body's reach; false with no bodies.
    bool worldBounds(btVector3& lo, btVector3& hi);
    /// Forgets every resting mover that `lo`..`hi` reaches into; all of them with no box.
    void disturbRests(const btVector3* lo = nullptr, const btVector3* hi = nullptr);
    /// Forgets every resting mover but the object's own that its bounds reach into, or the
    /// bounds it had before a move (`wasLo`..`wasHi`, when given).
    void disturbRests(const btCollisionObject& object, const btVector3* wasLo = nullptr, const btVector3* wasHi = nullptr);
    void keepTreeShallow(const btCollisionObject& object);
    void rebuildShape(ColliderBody& body, const ShapeParams& params, Vector3 scale);
    bool buildMesh(ColliderBody& body, const ShapeParams& params);
    void dispatch(const std::vector<Event>& events);
    /// Clips a ray to the world's bounds; false when it misses them or the mask's layers hold nothing.
    bool clipToWorld(Vector3 origin, Vector3 dir, float maxDistance, int layerMask, float& t0, float& t1);

    struct SweepHit {
        bool hit = false;
        float fraction = 1;
        Vector3 normal{0, 0, 0};
        Vector3 point{0, 0, 0};
    };
    SweepHit sweep(const btConvexShape& shape, const CharacterController& mover, Vector3 from, Vector3 to);
    Vector3 slideStep(const btConvexShape& shape, const CharacterController& mover, Vector3 pos, Vector3 delta,
                      SweepHit& hit);
    Vector3 recover(const btConvexShape& shape, const CharacterController& mover, Vector3 pos);
    /// Whether a collider near the rest became a trigger or solid since it was last synced.
    bool solidityChangedNear(const MoverRest& rest);
    void rememberRest(ColliderBody& self, const CharacterController& mover, Vector3 motion, int flagsBefore, bool stayed);

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    CountingNullPairCache pairCache_;
    LayeredBroadphase broadphase_{&pairCache_};
    btCollisionWorld world_{&dispatcher_, &broadphase_, &config_};

    std::vector<std::unique_ptr<ColliderBody>> bodies_;
    std::vector<BodySlot> slots_;  ///< One per body, at the body's index.
    std::vector<ColliderBody*> resting_;  ///< Movers whose rest is valid.
    std::vector<ColliderBody*> candidates_;  ///< What a mover's sweep or recovery gathers to test.
    btDbvtVolume worldReach_;         ///< Every body's reach together, unless stale.
    bool worldReachStale_ = false;    ///< A body that held a face of it drew in or left.
    std::uint64_t enableSeq_ = 0;
    std::uint64_t syncedStamp_ = 0;
    std::uint64_t syncedLayers_ = 0;  ///< Layer changes seen by the last sync.
    std::map<PairKey, Contact> contacts_;
    std::set<PairKey> ignored_;
    std::vector<Event> queue_;
    bool dispatching_ = false;
};

}  // namespace engine::detail
