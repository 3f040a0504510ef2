#pragma once

#include "platform/engine.h"

/// A shot that ends without a fade: it switches itself off and, unless it is the last, the next
/// shot on.
class levelEndCutscene : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> currentScene;
    engine::Ref<engine::GameObject> nextScene;
    bool isLast = false;

    void endCutScene();
};
