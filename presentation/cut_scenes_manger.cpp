/*
 * Reads the stored level and starts the fade on creation, then shows the level's cut scene when
 * `loadCutScene` is called at the fade's end. The level is not read again in between.
 */
#include "presentation/cut_scenes_manger.h"

#include <cstddef>

#include "mission/scene_objects.h"
#include "presentation/fade_start.h"

using namespace engine;

void cutScenesManger::awake() {
    SelectedLevel = Prefs::getInt("levelno", 0);
    if (fadeStart* fader = fade.get()) fader->startFade(0.5f);
}

// Play may have been frozen behind an end panel before this scene: the fade must run.
void cutScenesManger::start() { Time::setTimeScale(1); }

void cutScenesManger::loadCutScene() {
    auto show = [this](std::size_t index) {
        // A list that is too short leaves the level without a cut scene instead of reading past
        // its end.
        if (index < lvlCutsenes.size()) setActive(lvlCutsenes[index], true);
    };
    switch (SelectedLevel) {
        case 2: show(0); break;
        case 3: show(1); break;
        case 7: show(2); break;
        default: break;
    }
}

ENGINE_TYPE(cutScenesManger, engine::Behaviour) {
    t.field("SelectedLevel", &cutScenesManger::SelectedLevel);
    t.field("lvlCutsenes", &cutScenesManger::lvlCutsenes).field("fade", &cutScenesManger::fade);
    t.op("loadCutScene", &cutScenesManger::loadCutScene);
}
