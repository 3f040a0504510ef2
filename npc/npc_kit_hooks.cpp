// The NPC brain's joins into the shooter kit: a character the player's weapon damaged counts as
// attacked, and the player's use action gives a friendly NPC its follow-or-stay command.

#include "npc/civilion_ai.h"
#include "platform/engine.h"
#include "platform/shooter_kit.h"

namespace {

using namespace engine;

void weaponHit(GameObject& hit) {
    if (auto* brain = hit.getComponentInParent<CivilionAI>()) brain->attackedTime = Time::time();
}

// Only a friendly NPC takes the command; anything else is left to the kit.
bool used(GameObject& object) {
    auto* brain = object.getComponentInParent<CivilionAI>();
    if (!brain || !brain->isActiveAndEnabled() || brain->factionNum != 1) return false;
    brain->CommandNPC();
    return true;
}

const bool installed = [] {
    kit::GameHooks& hooks = kit::gameHooks();
    hooks.weaponHit = weaponHit;
    hooks.used = used;
    return true;
}();

}  // namespace
