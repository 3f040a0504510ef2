#pragma once

#include "platform/engine.h"

class CameraFadeBoss;

/// A shot that ends with a fade: into the next shot, or after the last one into the loading panel.
class camLvl2 : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> currentScene;
    engine::Ref<engine::GameObject> nextScene;
    bool isLast = false;
    engine::Ref<engine::GameObject> loadingPanel;  ///< Shown after the last shot.
    engine::Ref<CameraFadeBoss> fade;

    /// Called by the shot's camera clip when the shot has played out.
    void endCutScene();
};
