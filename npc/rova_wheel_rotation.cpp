#include "npc/rova_wheel_rotation.h"

using namespace engine;

void RovaWheelRotation::update() {
    // The x component of the wheel's world rotation is added as degrees as it stands: the spin the
    // cars were tuned with has this small wobble in it.
    const float degrees = kDegreesPerSecond * Time::deltaTime() + transform().rotation().x;
    transform().rotate(Vector3(degrees, 0, 0), Space::Self);
}

ENGINE_TYPE(RovaWheelRotation, engine::Behaviour) {}
