#include "npc/enemy_ai.h"

#include <string>

using namespace engine;

void EnemyAI::start() {
    agent = getComponent<NavMeshAgent>();
    for (int i = 0; i < kPoints; ++i)
        if (i >= static_cast<int>(target.size()) || !target[static_cast<std::size_t>(i)]) {
            Debug::log("EnemyAI on " + gameObject().path() + ": needs four patrol points but point " +
                       std::to_string(i) + " is missing; it stays still");
            return;
        }
    hasPatrol_ = true;
    currentTarget = Random::range(0, kPoints);
    headFor(currentTarget);
    Debug::log(std::to_string(currentTarget));
}

void EnemyAI::update() {
    if (!hasPatrol_) return;
    const float distance = math::distance(pointPosition(currentTarget), transform().position());
    if (!(distance < kReachDistance)) return;
    Debug::log(formatFloat(distance));
    currentTarget = currentTarget >= 0 && currentTarget < kPoints - 1 ? currentTarget + 1 : 0;
    headFor(currentTarget);
    Debug::log(std::to_string(currentTarget));
}

Vector3 EnemyAI::pointPosition(int index) const {
    // An index set from outside the four, or a point gone since the start, reads as where the
    // character stands: it turns to the next point at once instead of reading past the list.
    if (index < 0 || index >= kPoints || index >= static_cast<int>(target.size()) || !target[static_cast<std::size_t>(index)])
        return transform().position();
    return target[static_cast<std::size_t>(index)]->transform().position();
}

void EnemyAI::headFor(int index) {
    if (agent) agent->setDestination(pointPosition(index));
}

ENGINE_TYPE(EnemyAI, engine::Behaviour) {
    t.field("agent", &EnemyAI::agent).field("target", &EnemyAI::target).field("currentTarget", &EnemyAI::currentTarget);
    t.property("hasPatrol", &EnemyAI::hasPatrol);
}
