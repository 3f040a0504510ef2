#pragma once

#include <vector>

#include "platform/engine.h"

class fadeStart;

/// Opens the cut-scene scene: fades in, then switches on the opening cut scene of the stored
/// level (2, 3 or 7; any other level gets the fade alone).
class cutScenesManger : public engine::Behaviour {
public:
    int SelectedLevel = 0;  ///< "levelno" as read on creation; 0 when absent.
    /// The opening cut scenes of levels 2, 3 and 7, in that order.
    std::vector<engine::Ref<engine::GameObject>> lvlCutsenes;
    engine::Ref<fadeStart> fade;

    void awake() override;
    void start() override;
    void loadCutScene();
};
