/*
 * Passes a call on to the target by the operation's name; without a target nothing is sent.
 */
#include "presentation/cut_scene_call.h"

using namespace engine;

void CutSceneCall::call() {
    if (GameObject* receiver = target.get()) receiver->sendMessage(operation);
}

ENGINE_TYPE(CutSceneCall, engine::Behaviour) {
    t.field("target", &CutSceneCall::target).field("operation", &CutSceneCall::operation);
    t.op("call", &CutSceneCall::call);
}
