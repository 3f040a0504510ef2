#include "presentation/cam_lvl2.h"

#include "presentation/camera_fade_boss.h"

using namespace engine;

// The last shot hands over to the loading panel quickly; between shots the fade takes 2 s.
void camLvl2::endCutScene() {
    if (CameraFadeBoss* fader = fade.get()) fader->startFade(isLast ? 2.0f : 0.5f);
}

ENGINE_TYPE(camLvl2, engine::Behaviour) {
    t.field("currentScene", &camLvl2::currentScene).field("nextScene", &camLvl2::nextScene);
    t.field("isLast", &camLvl2::isLast).field("loadingPanel", &camLvl2::loadingPanel);
    t.field("fade", &camLvl2::fade);
    t.op("endCutScene", &camLvl2::endCutScene);
}
