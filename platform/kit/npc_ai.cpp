/*
 * Makes a character walk after a target, through a navigation agent when one is usable and by
 * turning and moving the transform otherwise. use() toggles following, update() acts on it while
 * ownBrain is set, and halt() drops a planned path when following ends or the component is
 * disabled. The attack state is just a time limit, which NpcAttack::fire() pushes forward.
 */
#include <cmath>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

bool NpcAi::isAttacking() const { return attackUntil > Time::time(); }

GameObject* NpcAi::followTarget() const {
    if (player) return player.get();
    return GameObject::findWithTag("Player");
}

void NpcAi::use() {
    if (!followOnUse) return;
    following = !following;
    if (!following) halt();
}

void NpcAi::update() {
    if (!ownBrain || !following) return;
    // The tag lookup may return this very object, which must not follow itself.
    if (GameObject* target = followTarget(); target && target != &gameObject()) follow(*target);
}

void NpcAi::onDisable() { halt(); }

// An agent is only told again when the player has moved on, so the crowd keeps a steady path;
// within the follow distance the character stands.
void NpcAi::follow(GameObject& target) {
    Transform& self = transform();
    const Vector3 goal = target.transform().position();
    Vector3 flat = goal - self.position();
    flat.y = 0;
    const float distance = glm::length(flat);
    NavMeshAgent* agent = getComponent<NavMeshAgent>();
    if (agent && agent->isActiveAndEnabled() && agent->isOnNavMesh()) {
        if (distance <= followDistance) {
            if (planned_) halt();
            return;
        }
        // Plans when there is no path yet or the goal has moved more than replanDistance since the
        // last plan. A false result from setDestination() leaves planned_ false, so the next frame
        // asks again.
        if (!planned_ || math::distance(plannedFor_, goal) > replanDistance) {
            planned_ = agent->setDestination(goal);
            plannedFor_ = goal;
            agent->resume();
        }
        return;
    }
    // The second test prevents a division by zero below when followDistance is 0 and both stand on
    // the same spot.
    if (distance <= followDistance || distance < 1e-4f) return;
    const Vector3 heading = flat / distance;
    self.setRotation(math::rotateTowards(self.rotation(), math::lookRotation(heading), turnSpeed * Time::deltaTime()));
    // The step ends at the edge of the follow distance: at 3.05 away with a followDistance of 3 it
    // is at most 0.05.
    const float step = std::min(followSpeed * Time::deltaTime(), distance - followDistance);
    self.setPosition(self.position() + heading * step);
}

void NpcAi::halt() {
    auto* agent = getComponent<NavMeshAgent>();
    if (planned_ && agent && agent->isOnNavMesh()) agent->resetPath();
    // Cleared even when the agent is gone or off the mesh, so later following starts with a new
    // plan.
    planned_ = false;
}

ENGINE_TYPE(NpcAi, Behaviour) {
    t.field("isCivilian", &NpcAi::isCivilian).field("followOnUse", &NpcAi::followOnUse);
    t.field("attackUntil", &NpcAi::attackUntil).field("following", &NpcAi::following);
    t.field("ownBrain", &NpcAi::ownBrain).field("player", &NpcAi::player);
    t.field("followDistance", &NpcAi::followDistance).field("followSpeed", &NpcAi::followSpeed);
    t.field("turnSpeed", &NpcAi::turnSpeed).field("replanDistance", &NpcAi::replanDistance);
    t.op("use", &NpcAi::use);
}

}  // namespace kit
