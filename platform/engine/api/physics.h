#pragma once
// Collision: colliders, triggers, ray queries and the character mover.

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/api/core.h"
#include "platform/engine/api/object.h"
#include "platform/engine/api/registry.h"

namespace engine {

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

/// The local axis a capsule lies along. Scene files write "x", "y" or "z" (or its number,
/// 0..2, in older files).
enum class CapsuleDirection { X, Y, Z };

inline constexpr std::string_view kCapsuleDirectionWords[] = {"x", "y", "z"};

template <>
struct FieldCodec<CapsuleDirection> : EnumWordCodec<CapsuleDirection, kCapsuleDirectionWords> {
    static std::string typeName() { return "capsule direction"; }
};

/// A cylinder with half-sphere caps along one local axis.
class CapsuleCollider : public Collider {
public:
    /// Local units, scaled by the larger of the two other axes. [Limit: >= 0]
    float radius = 0.5f;
    /// End to end, caps included; below 2 × radius it is a sphere. [Limit: >= 0]
    float height = 2;
    CapsuleDirection direction = CapsuleDirection::Y;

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

}  // namespace engine
