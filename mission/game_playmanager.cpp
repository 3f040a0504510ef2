/*
 * Runs the countdown of the level in play and decides how it ends. awake() reads the level from
 * "levelno" and sets its time, and timerFunction() then counts down once a second while
 * `isStopTime` is true. A level fails through levelFail() or is won through levelComplete(), which
 * is reached from levelCompletee() or from the last counted kill. The panels on GamePlayUI double
 * as the record of the outcome: an open fail or success panel keeps a second ending from taking
 * effect.
 */
#include "mission/game_playmanager.h"

#include <cstdint>
#include <string>

#include "mission/constant.h"
#include "mission/game_play_ui.h"
#include "mission/levels_manager.h"
#include "mission/scene_objects.h"
#include "platform/shooter_kit.h"

using namespace engine;

namespace {

// Cuts off the fraction and adds no leading zero, so 1 minute and 5 seconds are shown as "1:5".
std::string wholeText(float value) { return std::to_string(static_cast<std::int64_t>(value)); }

// Every fail but the player's death is the countdown running out (this one or a Timer's).
const char* failReasonOf(const Ref<GameObject>& character) {
    // A missing character or player controller counts as time running out.
    const auto* player = character ? character->getComponent<kit::PlayerController>() : nullptr;
    return player && player->dead ? "You were killed" : "Time is up";
}

bool failed() {
    GamePlayUI* ui = GamePlayUI::_instance.get();
    return ui && isActive(ui->failPanel);
}

}  // namespace

void GamePlaymanager::awake() {
    _instance = this;
    // Must come before setTimer(), which picks the time by this level.
    selectedLevel = Prefs::getInt("levelno", 0);
    setTimer();
}

// The calls keep coming for as long as they are scheduled; pausing the countdown only makes
// timerFunction() return early.
void GamePlaymanager::start() { invokeRepeating("timerFunction", 0, 1); }

void GamePlaymanager::setTimer() {
    // Holds pointers, not numbers, so the times are those in Constant at the moment of the call,
    // although the table is built once.
    static float* const table[10][2] = {
        {&Constant::minLevel1, &Constant::secLevel1}, {&Constant::minLevel2, &Constant::secLevel2},
        {&Constant::minLevel3, &Constant::secLevel3}, {&Constant::minLevel4, &Constant::secLevel4},
        {&Constant::minLevel5, &Constant::secLevel5}, {&Constant::minLevel6, &Constant::secLevel6},
        {&Constant::minLevel7, &Constant::secLevel7}, {&Constant::minLevel8, &Constant::secLevel8},
        {&Constant::minLevel9, &Constant::secLevel9}, {&Constant::minLevel10, &Constant::secLevel10},
    };
    // Level 3 uses row 2. Any level outside 1 to 10, including the default 0, leaves `minutes` and
    // `seconds` as they were.
    if (selectedLevel < 1 || selectedLevel > 10) return;
    minutes = *table[selectedLevel - 1][0];
    seconds = *table[selectedLevel - 1][1];
}

// From 1:02 the display reads "1:1", then "1:0", where the minute is turned into 60 seconds, then
// "0:59". At "0:0" the level fails.
void GamePlaymanager::timerFunction() {
    if (!isStopTime) return;
    seconds -= 1;
    if (Timer) Timer->text = wholeText(minutes) + ":" + wholeText(seconds);
    if (seconds == 0 && minutes > 0) {
        minutes -= 1;
        seconds = 60;
    }
    // Tested after the carry, so a full minute running out leaves 60 seconds here and does not
    // fail the level.
    if (minutes == 0 && seconds == 0) levelFail();
}

// Ends the level as lost, once: a further call returns while the fail panel is open. Without a
// GamePlayUI the level still freezes and its countdown stops.
void GamePlaymanager::levelFail() {
    GamePlayUI* ui = GamePlayUI::_instance.get();
    if (ui && isActive(ui->failPanel)) return;
    // A finished level must not fail behind its success panel.
    if (ui && isActive(ui->successPanel)) return;
    Debug::log("fail");
    setActive(minimapTarget, false);
    if (ui && ui->failReason) ui->failReason->text = failReasonOf(character);
    if (ui) setActive(ui->failPanel, true);
    Time::setTimeScale(freezeTimeScale);
    if (ui) {
        setActive(ui->timerPanal, false);
        setActive(ui->pauseBtn, false);
    }
    isStopTime = false;
    invoke("levelEndDelay", 3);
}

// The part of ending a level that cannot wait for the success panel. The time scale is left to
// levelComplete(), so the level 6 cut scene is not slowed by it.
void GamePlaymanager::endPlayTime() {
    setActive(minimapTarget, false);
    isStopTime = false;
    if (GamePlayUI* ui = GamePlayUI::_instance.get()) {
        setActive(ui->pauseBtn, false);
        setActive(ui->timerPanal, false);
    }
}

// The countdown is stopped before the routine starts, so it cannot run out during the wait in
// levelComplete().
void GamePlaymanager::levelCompletee() {
    endPlayTime();
    startRoutine("levelComplete");
}

Routine GamePlaymanager::levelComplete() {
    // A failed level stays failed: a kill that reaches the limit behind the fail panel, or a
    // death during the wait, shows no success and advances no progress.
    if (failed()) co_return;
    Time::setTimeScale(freezeTimeScale);
    co_await waitForSeconds(2.5);
    // Asked again because the player can die during the wait.
    if (failed()) co_return;
    // Still the level just finished, as "levelno" is advanced only further down.
    const int level = Prefs::getInt("levelno", 0);
    GamePlayUI* ui = GamePlayUI::_instance.get();
    if (ui && (level == 1 || level == 4)) ui->RateUsFunc();
    // If two completions overlap, the later one stops here, so "levelno" moves on by one only.
    if (ui && isActive(ui->successPanel)) co_return;
    Debug::log("complete");
    if (ui) setActive(ui->successPanel, true);
    const int next = Prefs::getInt("levelno", 0) + 1;
    Prefs::setInt("levelno", next);
    // "totallevels" only ever grows here. Finishing level 3 with 3 stored raises it to 4;
    // replaying level 2 with 7 stored leaves it at 7.
    if (Prefs::getInt("totallevels", 0) < next) Prefs::setInt("totallevels", next);
    invoke("levelEndDelay", 3);
}

// Sets the frozen time scale again if the fail panel is still open; after a success it changes
// nothing.
void GamePlaymanager::levelEndDelay() {
    GamePlayUI* ui = GamePlayUI::_instance.get();
    if (ui && isActive(ui->failPanel)) Time::setTimeScale(freezeTimeScale);
}

void GamePlaymanager::checkEnemyTotalDeath() {
    LevelsManager* levels = LevelsManager::_instance.get();
    if (!levels) return;
    levels->enemyDeathCounter += 1;
    if (deadEnemy) deadEnemy->text = std::to_string(levels->enemyDeathCounter);
    // Compared for equality, so the ending starts on the kill that reaches the limit and not again
    // for kills beyond it.
    if (levels->enemyDeathCounter != levels->enemyLimit) return;
    // As levelCompletee does: otherwise the countdown runs on behind the success panel and can
    // report a failure over the success.
    endPlayTime();
    // Level 6 plays its cut scene here and does not complete; its success has to come through
    // levelCompletee().
    if (selectedLevel == 6) startRoutine("lvl6CutScenee");
    else startRoutine("levelComplete");
}

// After 3 seconds shows the cut scene object and moves the character to the first spawn point, if
// there is one.
Routine GamePlaymanager::lvl6CutScenee() {
    co_await waitForSeconds(3);
    setActive(lvl6CutScene, true);
    LevelsManager* levels = LevelsManager::_instance.get();
    if (character && levels && !levels->characterSpawnPoint.empty() && levels->characterSpawnPoint[0])
        character->transform().setPosition(levels->characterSpawnPoint[0]->transform().position());
}

// invoke(), invokeRepeating() and startRoutine() are given these names as strings, so renaming a
// method means changing its entry here and every such call.
ENGINE_TYPE(GamePlaymanager, engine::Behaviour) {
    t.staticField("_instance", &GamePlaymanager::_instance);
    t.field("character", &GamePlaymanager::character).field("minimapTarget", &GamePlaymanager::minimapTarget);
    t.field("atkTime", &GamePlaymanager::atkTime).field("deadEnemy", &GamePlaymanager::deadEnemy);
    t.field("selectedLevel", &GamePlaymanager::selectedLevel);
    t.field("minutes", &GamePlaymanager::minutes).field("seconds", &GamePlaymanager::seconds);
    t.field("Timer", &GamePlaymanager::Timer).field("isStopTime", &GamePlaymanager::isStopTime);
    t.field("lvl6CutScene", &GamePlaymanager::lvl6CutScene);
    t.op("setTimer", &GamePlaymanager::setTimer).op("timerFunction", &GamePlaymanager::timerFunction);
    t.op("levelFail", &GamePlaymanager::levelFail).op("levelCompletee", &GamePlaymanager::levelCompletee);
    t.op("levelEndDelay", &GamePlaymanager::levelEndDelay);
    t.op("checkEnemyTotalDeath", &GamePlaymanager::checkEnemyTotalDeath);
    t.routine("levelComplete", &GamePlaymanager::levelComplete);
    t.routine("lvl6CutScenee", &GamePlaymanager::lvl6CutScenee);
}
