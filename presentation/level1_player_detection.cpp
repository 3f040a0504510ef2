/*
 * Starts the cut scene when a collider tagged "Player" enters, or when `cutScenee` is called by
 * name. The player is moved into place before the cut scene goes on, then the companion is
 * switched off and the controls are turned off last.
 */
#include "presentation/level1_player_detection.h"

#include "mission/game_playmanager.h"
#include "mission/levels_manager.h"
#include "mission/scene_objects.h"
#include "platform/minimap.h"

using namespace engine;

void level1PlayerDetection::onTriggerEnter(Collider& other) {
    if (other.gameObject().compareTag("Player")) cutScenee();
}

void level1PlayerDetection::cutScenee() {
    GamePlaymanager* manager = GamePlaymanager::_instance.get();
    // Only the position is taken over; the character keeps its rotation. If any of the three is
    // absent the move is skipped and the cut scene still starts.
    if (manager && manager->character && cutScenePos)
        manager->character->transform().setPosition(cutScenePos->transform().position());
    setActive(cutScene, true);
    setActive(compCharacter, false);
    if (compCharacter)
        if (auto* item = compCharacter->getComponent<minimap::MapItem>()) item->hide();
    if (LevelsManager* levels = LevelsManager::_instance.get()) levels->isControlsActive(false);
}

ENGINE_TYPE(level1PlayerDetection, engine::Behaviour) {
    t.field("cutScene", &level1PlayerDetection::cutScene).field("cutScenePos", &level1PlayerDetection::cutScenePos);
    t.field("compCharacter", &level1PlayerDetection::compCharacter);
    t.op("cutScenee", &level1PlayerDetection::cutScenee);
}
