#pragma once

#include "platform/engine.h"

/// The end of the level-1 cut scene: the witness appears and the message panel tells the player
/// to kill him.
class cameraEnd1 : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> cutScene;
    engine::Ref<engine::GameObject> jasoos;      ///< The witness, switched on at the end.
    engine::Ref<engine::GameObject> playerStop;  ///< Removed at the end.

    /// Called by the last shot's clip when the cut scene has played out.
    void tutorialShow();
};
