/*
 * Hands over from the cut scene to play by switching the scene's objects first and bringing up the
 * message last.
 */
#include "presentation/camera_end1.h"

#include "mission/game_play_ui.h"
#include "mission/levels_manager.h"
#include "mission/scene_objects.h"

using namespace engine;

void cameraEnd1::tutorialShow() {
    setActive(cutScene, false);
    setActive(jasoos, true);
    // The level manager and the play UI are each checked on their own, so the lack of one does not
    // hold up the other steps.
    if (LevelsManager* levels = LevelsManager::_instance.get()) setActive(levels->limitShow, true);
    setActive(playerStop, false);
    if (GamePlayUI* ui = GamePlayUI::_instance.get())
        ui->tutorialShow("OH, Someone saw your activity. You have to kill him to save your secret.");
}

ENGINE_TYPE(cameraEnd1, engine::Behaviour) {
    t.field("cutScene", &cameraEnd1::cutScene).field("jasoos", &cameraEnd1::jasoos);
    t.field("playerStop", &cameraEnd1::playerStop);
    t.op("tutorialShow", &cameraEnd1::tutorialShow);
}
