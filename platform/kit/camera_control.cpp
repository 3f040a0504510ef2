#include <cmath>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

void CameraControl::start() {
    viewFieldOfView = lastBase_ = fieldOfView;
    // The scene's own tilt is where the view starts.
    float x = transform().localEulerAngles().x;
    pitch = std::clamp(-math::deltaAngle(0, x), minPitch, maxPitch);
}

Vector2 CameraControl::scaledLook(InputSource source, Vector2 degrees) const {
    float scale = 1;
    bool invert = invertY;
    switch (source) {
        case InputSource::Touch:
            scale = touchSensitivity;
            invert = invert != invertTouch;
            break;
        case InputSource::KeyboardMouse:
            scale = mouseSensitivity;
            invert = invert != invertMouse;
            break;
        case InputSource::Controller:
            scale = controllerSensitivity;
            invert = invert != invertController;
            break;
        case InputSource::Script:
        case InputSource::Count: return degrees;
    }
    if (aiming && fieldOfView > 0 && viewFieldOfView > 0) scale *= std::min(viewFieldOfView / fieldOfView, 1.0f);
    return {degrees.x * scale, degrees.y * scale * (invert ? -1.0f : 1.0f)};
}

Weapon* CameraControl::weaponInHand() const {
    auto* inventory = weaponObject ? weaponObject->getComponent<WeaponInventory>() : nullptr;
    return inventory ? inventory->current() : nullptr;
}

float CameraControl::aimedFieldOfView() const {
    Weapon* weapon = weaponInHand();
    if (!weapon || weapon->unarmed) return fieldOfView;
    float fraction = std::isfinite(weapon->aimFieldOfView) ? std::clamp(weapon->aimFieldOfView, 0.02f, 1.0f) : 1.0f;
    return fieldOfView * fraction;
}

bool CameraControl::scoped() const {
    Weapon* weapon = weaponInHand();
    if (!aiming || !weapon || !weapon->scope) return false;
    // Most of the way in: the scope appears as the view settles, not at the first frame.
    float target = aimedFieldOfView();
    return viewFieldOfView <= target + (fieldOfView - target) * 0.25f;
}

// The view eases towards the aimed field of view and back, in real time so that the slowed
// time at the end of a level does not hold it; it lands exactly on its target, so the base
// comes back unchanged when aiming ends.
void CameraControl::updateAim(const PlayerInput& input) {
    Weapon* weapon = weaponInHand();
    aiming = input.held(Action::Aim) && weapon && !weapon->unarmed && Time::timeScale() > 0;
    float target = aiming ? aimedFieldOfView() : fieldOfView;
    // A new setting shows at once; only aiming eases.
    if (fieldOfView != lastBase_) {
        lastBase_ = fieldOfView;
        viewFieldOfView = target;
        return;
    }
    float step = std::abs(fieldOfView - aimedFieldOfView()) * std::max(aimSpeed, 0.0f) * Time::unscaledDeltaTime();
    if (!std::isfinite(viewFieldOfView) || !(step > 0) || std::abs(target - viewFieldOfView) <= step)
        viewFieldOfView = target;
    else viewFieldOfView += target > viewFieldOfView ? step : -step;
}

void CameraControl::turn(Vector2 degrees) {
    if (degrees.x != 0) {
        Transform& body = playerObject ? playerObject->transform() : transform();
        // Yaw turns about the world's up axis, so a pitched camera without a player object does
        // not roll.
        body.rotate(Vector3{0, 1, 0}, degrees.x, Space::World);
    }
    // With maxPitch 80, a pitch of 75 plus 10 stops at 80. Further upward input then changes
    // nothing and leaves the camera's angles alone.
    float next = std::clamp(pitch + degrees.y, minPitch, maxPitch);
    if (next == pitch) return;
    pitch = next;
    // With a player object the body carries the yaw, so the camera's own is held at 0. Without
    // one, the yaw just applied above is kept.
    transform().setLocalEulerAngles({-pitch, playerObject ? 0.0f : transform().localEulerAngles().y, 0});
}

void CameraControl::update() {
    // Paused or frozen play keeps the view where it is.
    const PlayerInput& input = PlayerInput::current();
    updateAim(input);
    if (Time::timeScale() <= 0) return;
    Vector2 degrees{0, 0};
    for (int s = 0; s < static_cast<int>(InputSource::Count); ++s) {
        auto source = static_cast<InputSource>(s);
        degrees += scaledLook(source, input.look(source));
    }
    if (degrees != Vector2{0, 0}) turn(degrees);
    if (input.pressed(Action::Use)) use();
}

namespace {
// Every NPC asks for the main camera as it starts, so the answer is kept until a camera control
// is switched on or off (which is the only way it changes) instead of searching the scene each time.
struct MainCamera {
    Ref<CameraControl> control;  ///< Empty when the last search found none.
    bool known = false;
    bool none = false;
};
}  // namespace

void CameraControl::onEnable() { perEngine<MainCamera>().known = false; }
void CameraControl::onDisable() { perEngine<MainCamera>().known = false; }

CameraControl* CameraControl::main() {
    MainCamera& main = perEngine<MainCamera>();
    if (main.known) {
        if (main.none) return nullptr;
        // A kept control that is gone or inactive falls through to a new search.
        if (CameraControl* control = main.control.get(); control && control->isActiveAndEnabled()) return control;
    }
    main.control = nullptr;
    for (CameraControl* control : findObjectsOfType<CameraControl>())
        if (control->isActiveAndEnabled()) {
            main.control = control;
            break;
        }
    main.known = true;
    main.none = !main.control;
    return main.control.get();
}

GameObject* CameraControl::aimedAt() const {
    // Written as a negation so that a NaN reach is refused along with zero and negative ones.
    if (!(useReach > 0)) return nullptr;
    const Transform& self = playerObject ? playerObject->transform() : transform();
    for (const RaycastHit& hit : Physics::raycastAll(transform().position(), transform().forward(), useReach,
                                                     Physics::kDefaultRaycastLayers, QueryTriggers::Ignore)) {
        Transform* t = hit.transform.get();
        // Hits on the player's own hierarchy are skipped, so its colliders do not block the ray.
        if (t && !t->isChildOf(self)) return &t->gameObject();
    }
    return nullptr;
}

void CameraControl::use() {
    GameObject* used = aimedAt();
    if (!used) return;
    if (auto* brain = used->getComponentInParent<GameBrain>(); brain && brain->usedByPlayer()) return;
    if (auto* ai = used->getComponentInParent<NpcAi>()) ai->use();
}

ENGINE_TYPE(CameraControl, Behaviour) {
    t.field("playerObject", &CameraControl::playerObject).field("weaponObject", &CameraControl::weaponObject);
    t.field("touchSensitivity", &CameraControl::touchSensitivity);
    t.field("mouseSensitivity", &CameraControl::mouseSensitivity);
    t.field("controllerSensitivity", &CameraControl::controllerSensitivity);
    t.field("invertMouse", &CameraControl::invertMouse);
    t.field("invertTouch", &CameraControl::invertTouch);
    t.field("invertController", &CameraControl::invertController);
    t.field("invertY", &CameraControl::invertY);
    t.field("minPitch", &CameraControl::minPitch).field("maxPitch", &CameraControl::maxPitch);
    t.field("pitch", &CameraControl::pitch).field("useReach", &CameraControl::useReach);
    t.field("fieldOfView", &CameraControl::fieldOfView).field("aimSpeed", &CameraControl::aimSpeed);
    t.field("aiming", &CameraControl::aiming).field("viewFieldOfView", &CameraControl::viewFieldOfView);
    t.op("use", &CameraControl::use);
}

}  // namespace kit
