#include "presentation/camera_fade_boss.h"

#include "mission/scene_objects.h"
#include "presentation/cam_lvl2.h"

using namespace engine;

void CameraFadeBoss::fadeBegun() { Debug::log("fadingg"); }

// After the last shot the loading panel comes up over it; the last shot stays on beneath.
void CameraFadeBoss::fadeEnded() {
    camLvl2* shot = cutsceneCam.get();
    if (!shot) return;
    if (shot->isLast) {
        setActive(shot->loadingPanel, true);
        return;
    }
    setActive(shot->currentScene, false);
    setActive(shot->nextScene, true);
}

ENGINE_TYPE(CameraFadeBoss, ScreenFader) { t.field("cutsceneCam", &CameraFadeBoss::cutsceneCam); }
