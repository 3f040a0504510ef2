#pragma once

#include "presentation/screen_fader.h"

class cutScenesManger;

/// The fader that opens a level of the cut-scene scene: at the end of its fade it switches itself
/// off and has the cut-scene manager switch the level's cut scene on.
class fadeStart : public ScreenFader {
public:
    engine::Ref<cutScenesManger> levels;

    void start() override;

protected:
    void fadeEnded() override;
};
