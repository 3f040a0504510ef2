/*
 * Turns on the referenced volume when a collider enters, and does nothing while the reference is
 * empty.
 */
#include "npc/edge_climb_trigger_activate.h"

using namespace engine;

void EdgeClimbTriggerActivate::onTriggerEnter(Collider&) {
    if (triggerToActivate) triggerToActivate->setEnabled(true);
}

ENGINE_TYPE(EdgeClimbTriggerActivate, engine::Behaviour) {
    t.field("triggerToActivate", &EdgeClimbTriggerActivate::triggerToActivate);
}
