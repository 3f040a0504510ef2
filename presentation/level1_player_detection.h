#pragma once

#include "platform/engine.h"

/// The trigger where the player meets the companion in level 1: it starts the level-1 cut scene.
/// It stays armed, so every entry of the player plays the cut scene again.
class level1PlayerDetection : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> cutScene;
    engine::Ref<engine::GameObject> cutScenePos;  ///< Where the player is moved to.
    engine::Ref<engine::GameObject> compCharacter;  ///< The companion, off while the cut scene plays.

    void onTriggerEnter(engine::Collider& other) override;
    void cutScenee();
};
