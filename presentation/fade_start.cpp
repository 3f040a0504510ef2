#include "presentation/fade_start.h"

#include "presentation/cut_scenes_manger.h"

using namespace engine;

// The manager started a run of the same fade when it was created; the two advance in step, and
// the first to end switches this object off, which stops the other, so the cut scene loads once.
void fadeStart::start() { startFade(0.5f); }

void fadeStart::fadeEnded() {
    gameObject().setActive(false);
    if (cutScenesManger* manager = levels.get()) manager->loadCutScene();
}

ENGINE_TYPE(fadeStart, ScreenFader) { t.field("levels", &fadeStart::levels); }
