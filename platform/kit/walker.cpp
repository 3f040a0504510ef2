/*
 * Moves a character capsule from the shared PlayerInput: crouch and lean first, then walking,
 * jumping and falling in one combined move. The order in update() matters, since the crouch state
 * decides speed, sprint and jump, and the new capsule height lowers the camera in the same frame.
 * start() records the standing capsule and the rest positions of the lean and camera objects;
 * later poses are computed from these, so offsets do not pile up. The grounded result of one move
 * chooses between jumping and falling in the next.
 */
#include <cmath>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

namespace {

// Keeps a grounded walker pressed onto the ground, so the mover reports it every frame and the
// walker follows slopes and steps down small ledges instead of skipping off them.
constexpr float kGroundStickSpeed = 2;  // m/s

bool ownedBy(const RaycastHit& hit, const Transform& root) {
    return hit.transform && hit.transform->isChildOf(root);
}

/// Whether a ray meets anything that is not part of the walker itself.
bool blockedAlong(const Transform& self, Vector3 from, Vector3 direction, float length) {
    if (length <= 0) return false;
    // Goes through the hits because the walker's own colliders may be among them and must not
    // count.
    for (const RaycastHit& hit : Physics::raycastAll(from, direction, length, Physics::kAllLayers, QueryTriggers::Ignore))
        if (!ownedBy(hit, self)) return true;
    return false;
}

}  // namespace

void Walker::start() {
    if (CharacterController* body = capsule()) {
        standHeight_ = body->height;
        standCenter_ = body->center;
    }
    if (leanObject) leanRest_ = leanObject->transform().localPosition();
    if (cameraObject) cameraRest_ = cameraObject->transform().localPosition();
}

CharacterController* Walker::capsule() const { return getComponent<CharacterController>(); }

float Walker::capsuleHeight() const {
    CharacterController* body = capsule();
    return body ? body->height : 0.0f;
}

Collider* Walker::leanCollider() const { return leanObject ? leanObject->getComponent<Collider>() : nullptr; }

void Walker::dropHeldObject() {
    GameObject* held = heldObject.get();
    if (!held) return;
    held->transform().setParent(nullptr, true);
    heldObject = nullptr;
    // Changes only when something was held, so an empty-handed call leaves the time of the last
    // real drop.
    lastDropTime = Time::time();
}

bool Walker::groundBelow(const CharacterController& body) const {
    Vector3 centre = transform().position() + body.center;
    return blockedAlong(transform(), centre, {0, -1, 0}, groundProbeDistance);
}

bool Walker::headroomFor(const CharacterController& body, float height) const {
    Vector3 centre = transform().position() + body.center;
    float feet = centre.y - body.height / 2;
    // The ray runs from the centre to where the head would be, plus the skin. For a capsule of 1.2
    // rising to 2, the feet are 0.6 below the centre, so its length is 1.4 + skinWidth.
    return !blockedAlong(transform(), centre, {0, 1, 0}, feet + height - centre.y + body.skinWidth);
}

void Walker::updateCrouch(CharacterController& body, bool wantCrouch, float dt) {
    if (standHeight_ <= 0) return;
    // A capsule cannot be shorter than two radii, and crouching must not make it taller than
    // standing.
    float low = std::clamp(crouchHeight, 2 * body.radius, standHeight_);
    // Standing up under something low keeps the walker crouched until it comes out.
    if (!wantCrouch && body.height < standHeight_ && !headroomFor(body, standHeight_)) wantCrouch = true;
    crouching = wantCrouch;
    float target = wantCrouch ? low : standHeight_;
    // Eases a little each frame. At 1.2 from a standing 2, the centre below ends 0.4 lower, which
    // with a half height of 0.6 instead of 1 leaves the feet level.
    float height = math::moveTowards(body.height, target, crouchEaseSpeed * dt);
    if (height == body.height) return;
    // The feet stay where they are: the centre moves by half the change.
    body.center.y = standCenter_.y - (standHeight_ - height) / 2;
    body.height = height;
}

float Walker::leanReach(float direction) const {
    if (direction == 0 || leanDistance <= 0) return leanDistance;
    // Leaning into a wall stops short of it, so the head never peeks through.
    float margin = 0.2f;
    // When the lean object has a sphere, its radius is the clearance kept from the wall.
    if (auto* sphere = leanObject ? leanObject->getComponent<SphereCollider>() : nullptr) margin = sphere->radius;
    // Measured from the rest position rather than the current one, so the reach does not shrink as
    // the head moves out.
    Vector3 head = transform().transformPoint(leanRest_);
    Vector3 side = transform().right() * direction;
    float reach = leanDistance;
    // The ray is longer by the margin, to find walls the head would touch at full lean. With a
    // leanDistance of 0.5 and a margin of 0.2, a wall at 0.4 leaves a reach of 0.2.
    for (const RaycastHit& hit :
         Physics::raycastAll(head, side, leanDistance + margin, Physics::kAllLayers, QueryTriggers::Ignore))
        if (!ownedBy(hit, transform())) reach = std::min(reach, std::max(0.0f, hit.distance - margin));
    return reach;
}

void Walker::updateLean(float target, float dt) {
    leanAmount = math::moveTowards(leanAmount, std::clamp(target, -1.0f, 1.0f), leanSpeed * dt);
    float direction = leanAmount > 0 ? 1.0f : leanAmount < 0 ? -1.0f : 0.0f;
    // leanAmount runs on to its target even while a wall limits the offset, so the head moves out
    // further as the wall clears.
    Vector3 side{direction * std::min(std::fabs(leanAmount) * leanDistance, leanReach(direction)), 0, 0};
    if (GameObject* lean = leanObject.get(); lean && lean->transform().localPosition() != leanRest_ + side)
        lean->transform().setLocalPosition(leanRest_ + side);
    if (GameObject* camera = cameraObject.get()) {
        float drop = 0;
        // The feet stay put, so the top of the capsule sinks by the full height change: 0.8 for 2
        // down to 1.2, twice the centre's shift.
        if (CharacterController* body = capsule(); body && standHeight_ > 0) drop = standHeight_ - body->height;
        Vector3 wanted = cameraRest_ + side - Vector3{0, drop, 0};
        if (camera->transform().localPosition() != wanted) camera->transform().setLocalPosition(wanted);
    }
}

void Walker::update() {
    float dt = Time::deltaTime();
    CharacterController* body = capsule();
    // A zero time step, as in a pause, leaves pose and speed as they are.
    if (dt <= 0 || !body) return;
    const PlayerInput& input = PlayerInput::current();

    updateCrouch(*body, input.held(Action::Crouch), dt);
    updateLean((input.held(Action::LeanRight) ? 1.0f : 0.0f) - (input.held(Action::LeanLeft) ? 1.0f : 0.0f), dt);

    Vector2 walk = input.move();
    sprinting = input.held(Action::Sprint) && walk.y > 0.1f && !crouching;
    float speed = crouching ? crouchSpeed : sprinting ? sprintSpeed : walkSpeed;
    // Flattened and normalised again, so that a pitched walker neither climbs nor slows down.
    Vector3 forward = math::normalized(Vector3{transform().forward().x, 0, transform().forward().z});
    Vector3 right = math::normalized(Vector3{transform().right().x, 0, transform().right().z});
    Vector3 across = (right * walk.x + forward * walk.y) * speed;

    if (grounded) {
        verticalSpeed = -kGroundStickSpeed;
        // The launch speed that just reaches jumpHeight is sqrt(2gh): a gravity of 9.81 and a
        // height of 1 give about 4.43.
        if (input.pressed(Action::Jump) && !crouching) verticalSpeed = std::sqrt(2 * gravity * std::max(0.0f, jumpHeight));
    } else {
        verticalSpeed = std::max(verticalSpeed - gravity * dt, -maxFallSpeed);
        if (verticalSpeed < 0 && !groundBelow(*body)) verticalSpeed = 0;
    }

    Vector3 motion = across * dt + Vector3{0, verticalSpeed * dt, 0};
    if (motion == Vector3{0, 0, 0}) return;
    int flags = body->move(motion);
    grounded = body->isGrounded();
    if (grounded && verticalSpeed < 0) verticalSpeed = -kGroundStickSpeed;
    // Hitting a ceiling ends the rise; otherwise the walker would hang there until gravity used up
    // the speed.
    if ((flags & CollisionFlags::Above) && verticalSpeed > 0) verticalSpeed = 0;
}

ENGINE_TYPE(Walker, Behaviour) {
    t.field("walkSpeed", &Walker::walkSpeed).field("sprintSpeed", &Walker::sprintSpeed);
    t.field("crouchSpeed", &Walker::crouchSpeed).field("crouchHeight", &Walker::crouchHeight);
    t.field("crouchEaseSpeed", &Walker::crouchEaseSpeed).field("jumpHeight", &Walker::jumpHeight);
    t.field("gravity", &Walker::gravity).field("maxFallSpeed", &Walker::maxFallSpeed);
    t.field("groundProbeDistance", &Walker::groundProbeDistance);
    t.field("leanDistance", &Walker::leanDistance).field("leanSpeed", &Walker::leanSpeed);
    t.field("leanObject", &Walker::leanObject).field("cameraObject", &Walker::cameraObject);
    t.field("heldObject", &Walker::heldObject);
    t.field("leanAmount", &Walker::leanAmount).field("sprinting", &Walker::sprinting);
    t.field("crouching", &Walker::crouching).field("grounded", &Walker::grounded);
    t.field("verticalSpeed", &Walker::verticalSpeed).field("lastDropTime", &Walker::lastDropTime);
    t.property("capsuleHeight", &Walker::capsuleHeight);
    t.op("dropHeldObject", &Walker::dropHeldObject);
}

}  // namespace kit
