#pragma once

#include "presentation/screen_fader.h"

class camLvl2;

/// The fader between two shots: what follows its fade is decided by its shot's `camLvl2`.
class CameraFadeBoss : public ScreenFader {
public:
    engine::Ref<camLvl2> cutsceneCam;

protected:
    void fadeBegun() override;
    void fadeEnded() override;
};
