#include "presentation/translate_particle.h"

#include <algorithm>
#include <cmath>

using namespace engine;

namespace {

/// `from` turned towards `to` by at most `maxRadians`, keeping its length.
Vector3 rotateTowards(Vector3 from, Vector3 to, float maxRadians) {
    const float length = glm::length(from);
    const Vector3 a = math::normalized(from), b = math::normalized(to);
    if (length == 0 || glm::length(b) == 0) return from;
    const float angle = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
    if (angle <= maxRadians) return b * length;
    Vector3 axis = glm::cross(a, b);
    // Straight behind, every axis square to `a` is as short: turn about world up, as a player
    // expects an emitter to swing round, unless `a` points straight up or down.
    if (glm::length(axis) < 1e-6f) {
        const Vector3 up{0, 1, 0}, side{1, 0, 0};
        axis = up - a * glm::dot(a, up);
        if (glm::length(axis) < 1e-6f) axis = side - a * glm::dot(a, side);
    }
    const Quaternion step = glm::angleAxis(maxRadians, glm::normalize(axis));
    return (step * a) * length;
}

}  // namespace

void TranslateParticle::update() {
    GameObject* goal = target.get();
    if (!goal) return;
    Transform& self = transform();
    const Vector3 toTarget = goal->transform().position() - self.position();
    const Vector3 direction = rotateTowards(self.forward(), toTarget, maxRadiansPerSecond * Time::deltaTime());
    Debug::drawRay(self.position(), direction, Color{1, 0, 0, 1});
    self.setRotation(math::lookRotation(direction, Vector3(0, 1, 0)));
}

ENGINE_TYPE(TranslateParticle, engine::Behaviour) { t.field("target", &TranslateParticle::target); }
