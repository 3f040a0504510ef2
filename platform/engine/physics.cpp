/*
 * Connects collider components and the static physics queries to the running collision world,
 * which it also registers as a built-in system. Each collider turns its own fields into shape
 * parameters, while its enable, disable and destroy events tell the world to add, remove or forget
 * it. Every call looks up the active world afresh; without one, changes are dropped and ray
 * queries report no hit. The type tables at the end expose the fields by name.
 */
#include "platform/engine/physics_world.h"

namespace engine {

namespace {

using detail::CollisionWorld;
using detail::ShapeParams;

[[maybe_unused]] const bool collisionSystemRegistered = detail::registerBuiltinSystem(
    {detail::kCollisionSystemOrder,
     [](detail::Runtime&) -> std::unique_ptr<System> { return std::make_unique<CollisionWorld>(); }});

}  // namespace

// Colliders -----------------------------------------------------------------------------------------

Collider::~Collider() {
    // Covers a collider that still has a body when destroyed. The derived part is already gone
    // here, so its describeShape can no longer be reached.
    if (body_)
        if (auto* world = CollisionWorld::active()) world->remove(*this, false);
}

void Collider::onEnable() {
    if (auto* world = CollisionWorld::active()) world->add(*this);
}

void Collider::onDisable() {
    if (auto* world = CollisionWorld::active()) world->remove(*this);
}

void Collider::onDestroy() {
    if (auto* world = CollisionWorld::active()) world->forget(*this);
}

void BoxCollider::describeShape(ShapeParams& params) const {
    params.kind = ShapeParams::Kind::Box;
    // The shape is measured from its centre: size (2, 1, 4) gives half extents (1, 0.5, 2).
    params.halfExtents = size * 0.5f;
}

void SphereCollider::describeShape(ShapeParams& params) const {
    params.kind = ShapeParams::Kind::Sphere;
    params.radius = radius;
}

void CapsuleCollider::describeShape(ShapeParams& params) const {
    params.kind = ShapeParams::Kind::Capsule;
    params.radius = radius;
    params.height = height;
    // The enumerator's number is used directly as the axis index, so the order of the direction
    // values matters.
    params.axis = static_cast<int>(direction);
}

void MeshCollider::describeShape(ShapeParams& params) const {
    params.kind = ShapeParams::Kind::Mesh;
    // Points at the component's own arrays instead of copying them, so params must not be used
    // after this collider is gone.
    params.vertices = &vertices;
    params.triangles = &triangles;
}

// The same kind of capsule, but fixed along y, matching moveCharacter, which sweeps an unrotated
// y-aligned capsule. Values pass through as set; moveCharacter applies its own limits, such as a
// height of at least twice the radius.
void CharacterController::describeShape(ShapeParams& params) const {
    params.kind = ShapeParams::Kind::Capsule;
    params.radius = radius;
    params.height = height;
    params.axis = 1;
    params.upright = true;
}

int CharacterController::move(Vector3 motion) {
    auto* world = CollisionWorld::active();
    if (!world || !enabled() || !gameObject().activeInHierarchy()) {
        // A disabled or sleeping mover stays where it is.
        flags_ = CollisionFlags::None;
        velocity_ = Vector3(0);
        return flags_;
    }
    return world->moveCharacter(*this, motion);
}

// Queries ---------------------------------------------------------------------------------------------

bool Physics::queriesHitTriggers() {
    auto* world = CollisionWorld::active();
    // Reads true when no world is running, whatever was set before.
    return !world || world->queriesHitTriggers;
}

void Physics::setQueriesHitTriggers(bool hit) {
    if (auto* world = CollisionWorld::active()) world->queriesHitTriggers = hit;
}

// Without a world, hit is left untouched, so read it only after a true result.
bool Physics::raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggers triggers) {
    auto* world = CollisionWorld::active();
    return world && world->raycast(origin, direction, maxDistance, layerMask, triggers, &hit);
}

bool Physics::raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, QueryTriggers triggers) {
    auto* world = CollisionWorld::active();
    return world && world->raycast(origin, direction, maxDistance, layerMask, triggers, nullptr);
}

std::vector<RaycastHit> Physics::raycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                            QueryTriggers triggers) {
    auto* world = CollisionWorld::active();
    return world ? world->raycastAll(origin, direction, maxDistance, layerMask, triggers) : std::vector<RaycastHit>{};
}

// The direction is left unnormalized and the length goes in separately: from the origin to (3, 0,
// 4) passes direction (3, 0, 4) and distance 5. Equal ends give a zero direction, a case the
// particle step rules out before calling.
bool Physics::linecast(Vector3 start, Vector3 end, RaycastHit& hit, int layerMask, QueryTriggers triggers) {
    auto* world = CollisionWorld::active();
    return world && world->raycast(start, end - start, glm::length(end - start), layerMask, triggers, &hit);
}

bool Physics::linecast(Vector3 start, Vector3 end, int layerMask, QueryTriggers triggers) {
    auto* world = CollisionWorld::active();
    return world && world->raycast(start, end - start, glm::length(end - start), layerMask, triggers, nullptr);
}

// Character moves honour this as well: the mover's sweeps and overlap recovery skip a collider
// ignored against it.
void Physics::ignoreCollision(Collider& a, Collider& b, bool ignore) {
    if (auto* world = CollisionWorld::active()) world->setIgnored(a, b, ignore);
}

bool Physics::getIgnoreCollision(const Collider& a, const Collider& b) {
    auto* world = CollisionWorld::active();
    return world && world->ignored(a, b);
}

}  // namespace engine

using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::CharacterController;
using engine::Collider;
using engine::MeshCollider;
using engine::SphereCollider;

// The shapes below name Collider as their base, so these two fields are listed only here.
ENGINE_TYPE(Collider, engine::Behaviour) {
    t.field("isTrigger", &Collider::isTrigger);
    t.field("center", &Collider::center);
}

ENGINE_TYPE(BoxCollider, Collider) { t.field("size", &BoxCollider::size); }

ENGINE_TYPE(SphereCollider, Collider) { t.field("radius", &SphereCollider::radius); }

ENGINE_TYPE(CapsuleCollider, Collider) {
    t.field("radius", &CapsuleCollider::radius);
    t.field("height", &CapsuleCollider::height);
    t.field("direction", &CapsuleCollider::direction);
}

ENGINE_TYPE(MeshCollider, Collider) {
    t.field("vertices", &MeshCollider::vertices);
    t.field("triangles", &MeshCollider::triangles);
}

// Changing radius, height, center, stepOffset, slopeLimit or skinWidth takes effect on the next
// move even for a character at rest, because moveCharacter compares them before repeating a
// remembered result. A new setting that affects movement needs adding to that comparison.
ENGINE_TYPE(CharacterController, Collider) {
    t.field("radius", &CharacterController::radius);
    t.field("height", &CharacterController::height);
    t.field("stepOffset", &CharacterController::stepOffset);
    t.field("slopeLimit", &CharacterController::slopeLimit);
    t.field("skinWidth", &CharacterController::skinWidth);
    t.property("isGrounded", &CharacterController::isGrounded);
    t.property("collisionFlags", &CharacterController::collisionFlags);
}
