/*
 * Opens and closes the panels over the gameplay scene and carries out their buttons. Handlers that
 * interrupt or resume play switch some or all of the same shared things: the game's time scale,
 * the manager's countdown flag and its minimap target. Those that leave play go through leaveTo(),
 * which restores normal speed before loading a scene. Progress passes between scenes in the
 * preferences, so a handler that changes it writes before it loads.
 */
#include "mission/game_play_ui.h"

#include <utility>

#include "mission/click.h"
#include "mission/game_playmanager.h"
#include "mission/levels_manager.h"
#include "mission/scene_objects.h"
#include "platform/ads.h"
#include "services/user_preferences.h"

using namespace engine;

namespace {

constexpr int menuBuildIndex = 0;
constexpr int gameplayBuildIndex = 1;

void setMinimapTarget(bool on) {
    if (GamePlaymanager* manager = GamePlaymanager::_instance.get()) setActive(manager->minimapTarget, on);
}

// True lets the countdown tick and false holds it: GamePlaymanager::timerFunction() returns at
// once while `isStopTime` is false.
void setCountdownRunning(bool on) {
    if (GamePlaymanager* manager = GamePlaymanager::_instance.get()) manager->isStopTime = on;
}

// Every scene left from a panel starts at normal speed.
void leaveTo(int buildIndex) {
    Time::setTimeScale(1);
    SceneManager::loadScene(buildIndex);
}

}  // namespace

void GamePlayUI::awake() { _instance = this; }

void GamePlayUI::onApplicationQuit() { Prefs::setInt("AAMDA", 0); }

// Holds the countdown and hides its panel until skipObjective(). The time scale is left alone
// here.
void GamePlayUI::showObjective() {
    setActive(objectivPanel, true);
    setActive(timerPanal, false);
    setCountdownRunning(false);
    setMinimapTarget(false);
}

// Called by GamePlaymanager::levelComplete() after levels 1 and 4, just before the success panel
// opens; rateUS() and no() close it.
void GamePlayUI::RateUsFunc() {
    setActive(rateUsPanel, true);
    setMinimapTarget(false);
}

// Stops game time until tutorialEnd() sets it going again. Without a text object the panel still
// opens and time still stops.
void GamePlayUI::tutorialShow(std::string tut) {
    setActive(tutorialPanal, true);
    setMinimapTarget(false);
    Time::setTimeScale(0);
    if (tutorial) tutorial->text = std::move(tut);
}

// Undoes showObjective() and begins the level: countdown, minimap target and timer come back,
// speed returns to normal, and only then is the level loaded.
void GamePlayUI::skipObjective() {
    playClick();
    setActive(objectivPanel, false);
    setCountdownRunning(true);
    setMinimapTarget(true);
    setActive(timerPanal, true);
    setActive(timer, true);
    Time::setTimeScale(1);
    if (LevelsManager* levels = LevelsManager::_instance.get()) levels->loadLevel();
}

// Whatever is stopped or hidden here must be restored in resume(), so change the two together.
void GamePlayUI::pause() {
    playClick();
    setMinimapTarget(false);
    Time::setTimeScale(0);
    setCountdownRunning(false);
    setActive(pausePanel, true);
}

void GamePlayUI::resume() {
    playClick();
    Time::setTimeScale(1);
    setCountdownRunning(true);
    setActive(pausePanel, false);
    setMinimapTarget(true);
    // Asked for only once the play state is fully restored, so resuming does not depend on an
    // advertisement.
    ads::AdService::instance().showInterstitial();
    ads::AdService::instance().hideBanner();
}

// "levelno" is left as it is, so the manager's awake() in the reloaded scene reads the same level.
void GamePlayUI::pauseRestart() {
    playClick();
    leaveTo(gameplayBuildIndex);
}

void GamePlayUI::pauseMainMenu() {
    playClick();
    leaveTo(menuBuildIndex);
}

void GamePlayUI::levelEndMainMenu() {
    playClick();
    leaveTo(menuBuildIndex);
}

// After finishing level 3 "levelno" is 4 and goes back to 3 here. "totallevels" is not lowered, so
// what the win unlocked stays unlocked.
void GamePlayUI::levelCompRestart() {
    playClick();
    // Completion already advanced "levelno"; playing the level again takes it back.
    Prefs::setInt("levelno", Prefs::getInt("levelno", 0) - 1);
    leaveTo(gameplayBuildIndex);
}

// Failing never advances "levelno", so unlike levelCompRestart() there is nothing to take back.
void GamePlayUI::levelFailRestart() {
    playClick();
    leaveTo(gameplayBuildIndex);
}

// The next level is reached through the menu scene, with "levelselection" set to 1 beforehand;
// "levelno" was already advanced on completion.
void GamePlayUI::next() {
    playClick();
    Prefs::setInt("levelselection", 1);
    leaveTo(menuBuildIndex);
}

void GamePlayUI::rateUS() {
    playClick();
    Application::openURL(UserPreferences::rateUsLink);
    setActive(rateUsPanel, false);
}

void GamePlayUI::no() {
    playClick();
    setActive(rateUsPanel, false);
}

void GamePlayUI::gamesPromotion(const std::string& storeLink) {
    playClick();
    Application::openURL(storeLink);
}

// Ends the message shown by tutorialShow() and gives control back to the player.
void GamePlayUI::tutorialEnd() {
    Time::setTimeScale(1);
    GamePlaymanager* manager = GamePlaymanager::_instance.get();
    LevelsManager* levels = LevelsManager::_instance.get();
    // Index 10 needs at least 11 spawn points. With a shorter list, an empty entry or no
    // character, the move is skipped and the rest still runs.
    if (manager && manager->character && levels && levels->characterSpawnPoint.size() > 10 &&
        levels->characterSpawnPoint[10])
        manager->character->transform().setPosition(levels->characterSpawnPoint[10]->transform().position());
    setActive(tutorialPanal, false);
    if (levels) levels->isControlsActive(true);
    setMinimapTarget(true);
}

ENGINE_TYPE(GamePlayUI, engine::Behaviour) {
    t.staticField("_instance", &GamePlayUI::_instance);
    t.field("pauseBtn", &GamePlayUI::pauseBtn).field("timer", &GamePlayUI::timer);
    t.field("timerPanal", &GamePlayUI::timerPanal).field("successPanel", &GamePlayUI::successPanel);
    t.field("failPanel", &GamePlayUI::failPanel).field("pausePanel", &GamePlayUI::pausePanel);
    t.field("objectivPanel", &GamePlayUI::objectivPanel).field("rateUsPanel", &GamePlayUI::rateUsPanel);
    t.field("tutorialPanal", &GamePlayUI::tutorialPanal).field("tutorial", &GamePlayUI::tutorial);
    t.field("failReason", &GamePlayUI::failReason);
    t.op("showObjective", &GamePlayUI::showObjective).op("RateUsFunc", &GamePlayUI::RateUsFunc);
    t.op("tutorialShow", &GamePlayUI::tutorialShow);
    t.op("skipObjective", &GamePlayUI::skipObjective).op("pause", &GamePlayUI::pause);
    t.op("resume", &GamePlayUI::resume).op("pauseRestart", &GamePlayUI::pauseRestart);
    t.op("pauseMainMenu", &GamePlayUI::pauseMainMenu).op("levelEndMainMenu", &GamePlayUI::levelEndMainMenu);
    t.op("levelCompRestart", &GamePlayUI::levelCompRestart).op("levelFailRestart", &GamePlayUI::levelFailRestart);
    t.op("next", &GamePlayUI::next).op("rateUS", &GamePlayUI::rateUS).op("no", &GamePlayUI::no);
    t.op("gamesPromotion", &GamePlayUI::gamesPromotion).op("tutorialEnd", &GamePlayUI::tutorialEnd);
}
