/*
 * Turns the shared scene into the level stored under "levelno". On start it only has the UI show
 * the objective; loadLevel does the setup, setting the kill limit, switching scenery, turning on
 * the level's root and moving the player. GamePlaymanager then raises enemyDeathCounter and
 * compares it with enemyLimit. Level n uses element n - 1 of both levels and characterSpawnPoint.
 */
#include "mission/levels_manager.h"

#include <string>

#include "mission/game_play_ui.h"
#include "mission/game_playmanager.h"
#include "mission/scene_objects.h"

using namespace engine;

void LevelsManager::awake() { _instance = this; }

void LevelsManager::start() {
    if (GamePlayUI* ui = GamePlayUI::_instance.get()) ui->showObjective();
}

// An index past the end of the list is ignored, so a scene with fewer roots still loads.
void LevelsManager::setLevelRoot(std::size_t index, bool on) {
    if (index < levels.size()) setActive(levels[index], on);
}

// Copies only the position, so the character keeps its rotation. Does nothing if the manager, the
// character or the spawn point is missing.
void LevelsManager::moveCharacterTo(std::size_t spawnPoint) {
    GamePlaymanager* manager = GamePlaymanager::_instance.get();
    if (!manager || !manager->character || spawnPoint >= characterSpawnPoint.size() ||
        !characterSpawnPoint[spawnPoint])
        return;
    manager->character->transform().setPosition(characterSpawnPoint[spawnPoint]->transform().position());
}

// Turns on the root of its own level and never turns another one off, so the other roots must
// already be inactive when it runs.
void LevelsManager::loadLevel() {
    switch (Prefs::getInt("levelno", 0)) {
        // One kill completes this level, and the kill-count display is hidden.
        case 1:
            enemyLimit = 1;
            setActive(limitShow, false);
            setLevelRoot(0, true);
            moveCharacterTo(0);
            setActive(bankBuilding, false);
            break;
        case 2:
            enemyLimit = 3;
            setActive(uperHall, false);
            setActive(lowerHall, false);
            moveCharacterTo(1);
            setLevelRoot(1, true);
            break;
        case 3:
            enemyLimit = 4;
            setActive(uperHall, false);
            setActive(lowerHall, false);
            setLevelRoot(2, true);
            moveCharacterTo(2);
            break;
        // Unlike levels 2 and 3, this one leaves lowerHall as it is.
        case 4:
            enemyLimit = 4;
            setActive(uperHall, false);
            moveCharacterTo(3);
            setLevelRoot(3, true);
            break;
        // Levels 5 and 6 switch no building parts.
        case 5:
            enemyLimit = 5;
            moveCharacterTo(4);
            setLevelRoot(4, true);
            break;
        case 6:
            enemyLimit = 4;
            setLevelRoot(5, true);
            moveCharacterTo(5);
            break;
        // From here to level 10 bankBuilding is hidden, as it is in level 1.
        case 7:
            enemyLimit = 6;
            setActive(bankBuilding, false);
            setLevelRoot(6, true);
            moveCharacterTo(6);
            break;
        case 8:
            enemyLimit = 6;
            setLevelRoot(7, true);
            setActive(bankBuilding, false);
            moveCharacterTo(7);
            break;
        case 9:
            enemyLimit = 6;
            setActive(bankBuilding, false);
            moveCharacterTo(8);
            setLevelRoot(8, true);
            break;
        case 10:
            enemyLimit = 11;
            setActive(bankBuilding, false);
            moveCharacterTo(9);
            setLevelRoot(9, true);
            break;
        // Returns before the text is written, so an unknown level keeps the old limit and label.
        default:
            return;
    }
    // Only the limit's half of the readout, such as "4/"; the kills go to GamePlaymanager's
    // deadEnemy text.
    if (limitText) limitText->text = std::to_string(enemyLimit) + "/";
}

void LevelsManager::isControlsActive(bool flag) {
    for (const Ref<GameObject>& control : playerControls) setActive(control, flag);
}

ENGINE_TYPE(LevelsManager, engine::Behaviour) {
    t.staticField("_instance", &LevelsManager::_instance);
    t.field("levels", &LevelsManager::levels).field("characterSpawnPoint", &LevelsManager::characterSpawnPoint);
    t.field("enemyLimit", &LevelsManager::enemyLimit).field("playerControls", &LevelsManager::playerControls);
    t.field("enemyDeathCounter", &LevelsManager::enemyDeathCounter).field("limitText", &LevelsManager::limitText);
    t.field("bankBuilding", &LevelsManager::bankBuilding).field("uperHall", &LevelsManager::uperHall);
    t.field("lowerHall", &LevelsManager::lowerHall).field("limitShow", &LevelsManager::limitShow);
    t.op("loadLevel", &LevelsManager::loadLevel).op("isControlsActive", &LevelsManager::isControlsActive);
}
