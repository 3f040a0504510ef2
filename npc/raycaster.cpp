/*
 * While a weapon is set, casts a ray each frame from the camera transform cached at start and
 * messages the object it meets.
 */
#include "npc/raycaster.h"

using namespace engine;

void Raycaster::start() {
    if (kit::CameraControl* camera = kit::CameraControl::main()) mainCamTransform = &camera->transform();
}

void Raycaster::update() {
    if (!wepBehav) return;
    const Vector3 look = wepBehav->weaponLookDirection;
    if (!wepBehav->unarmed && mainCamTransform) {
        RaycastHit hit;
        if (Physics::raycast(mainCamTransform->position(), look, hit, kRange) && hit.transform)
            hit.transform->gameObject().sendMessage("HitByRay");
    }
    // Starts at this object, not the camera, and is drawn even while unarmed, when no ray is cast.
    Debug::drawRay(transform().position(), look, Color{0, 1, 0, 1}, kDebugRaySeconds);
}

ENGINE_TYPE(Raycaster, engine::Behaviour) {
    t.field("wepBehav", &Raycaster::wepBehav).field("mainCamTransform", &Raycaster::mainCamTransform);
}
