/*
 * Stamps a body's start time, tells the installed game rules, if any, and schedules its object's
 * destruction after bodyStayTime.
 */
#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

void DeadBody::start() {
    startTime = Time::time();
    if (GameRules* rules = gameRules()) rules->bodyRemovalStarted(*this);
    destroy(&gameObject(), bodyStayTime);
}

NpcAi* DeadBody::characterAi() const { return gameObject().getComponent<NpcAi>(); }

ENGINE_TYPE(DeadBody, Behaviour) {
    t.field("bodyStayTime", &DeadBody::bodyStayTime).field("startTime", &DeadBody::startTime);
}

}  // namespace kit
