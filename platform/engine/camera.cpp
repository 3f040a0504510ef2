/*
 * Picks the active, enabled camera with the greatest depth and registers the camera's fields.
 */
#include <vector>

#include "platform/engine.h"

namespace engine {

Camera* Camera::current() {
    if (!Engine::exists()) return nullptr;
    // Equal depths keep the first camera found; null remains when none qualifies.
    Camera* best = nullptr;
    for (Camera* camera : findObjectsOfType<Camera>())
        if (camera->isActiveAndEnabled() && (!best || camera->depth > best->depth)) best = camera;
    return best;
}

}  // namespace engine

using engine::Camera;

ENGINE_TYPE(Camera, engine::Behaviour) {
    t.field("depth", &Camera::depth).field("fieldOfView", &Camera::fieldOfView);
}
