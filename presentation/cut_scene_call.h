#pragma once

#include <string>

#include "platform/engine.h"

/// Lets a shot's clip reach a script outside the shot: an animation event only reaches the
/// playing object and its descendants, so the event calls `call`, which sends `operation` to
/// `target` the way the event itself would.
class CutSceneCall : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;
    std::string operation;

    void call();
};
