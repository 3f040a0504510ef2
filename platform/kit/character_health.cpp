#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

void CharacterHealth::ApplyDamage(float damage) {
    if (dead) return;
    hitPoints -= damage;
    if (hitPoints <= 0) die();
}

// The character turns into its own dead body: its brain stops and the body-removal component
// takes over from its first start.
void CharacterHealth::die() {
    dead = true;
    if (auto* ai = gameObject().getComponent<NpcAi>()) ai->setEnabled(false);
    auto* body = gameObject().addComponent<DeadBody>();
    body->bodyStayTime = bodyStayTime;
}

ENGINE_TYPE(CharacterHealth, Behaviour) {
    t.field("hitPoints", &CharacterHealth::hitPoints).field("bodyStayTime", &CharacterHealth::bodyStayTime);
    t.field("dead", &CharacterHealth::dead);
    t.op("ApplyDamage", &CharacterHealth::ApplyDamage);
}

}  // namespace kit
