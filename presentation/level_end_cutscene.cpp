#include "presentation/level_end_cutscene.h"

#include "mission/scene_objects.h"

using namespace engine;

// isLast is read first: switching the shot off may switch off this very script with it.
void levelEndCutscene::endCutScene() {
    const bool last = isLast;
    setActive(currentScene, false);
    if (!last) setActive(nextScene, true);
}

ENGINE_TYPE(levelEndCutscene, engine::Behaviour) {
    t.field("currentScene", &levelEndCutscene::currentScene).field("nextScene", &levelEndCutscene::nextScene);
    t.field("isLast", &levelEndCutscene::isLast);
    t.op("endCutScene", &levelEndCutscene::endCutScene);
}
