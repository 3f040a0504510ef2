#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

ENGINE_TYPE(CameraControl, Behaviour) {
    t.field("playerObject", &CameraControl::playerObject).field("weaponObject", &CameraControl::weaponObject);
}

}  // namespace kit
