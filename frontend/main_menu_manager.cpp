/*
 * Runs the menu by switching panels on and off in pairs, with progress and choices passed through
 * the preferences store. On start "totallevels" decides which lock images disappear. A press on an
 * unlocked level button stores its number in "levelno", and Next settles that number before it
 * shows the loading panel. The Back key shares its closing path with the quit dialog's No button.
 */
#include "frontend/main_menu_manager.h"

#include <algorithm>
#include <string>

#include "frontend/game_settings.h"
#include "frontend/sound_manager.h"
#include "mission/click.h"
#include "mission/scene_objects.h"
#include "services/user_preferences.h"

using namespace engine;

namespace {

/// "1" to "10" name the level buttons; 0 for any other name.
int levelOfButtonName(const std::string& name) {
    // Compares the whole name, so "01" or "level1" gives 0, which currentLevelNo takes as no level
    // to store.
    for (int level = 1; level <= MainMenuManager::levelCount; ++level)
        if (name == std::to_string(level)) return level;
    return 0;
}

// The order of a level button's children matters: currentLevelNo expects the lock at index 0 and
// the highlight at index 1. A button without such a child gives null.
GameObject* childOf(const GameObject& button, int index) {
    Transform* child = button.transform().child(index);
    return child ? &child->gameObject() : nullptr;
}

}  // namespace

void MainMenuManager::start() {
    // Brings a larger count down to the limit, so a stored 12 becomes 10.
    if (Prefs::getInt("totallevels", 0) >= levelCount) Prefs::setInt("totallevels", levelCount);
    // A one-time request to open the menu at the loadout; it is set back to 0 so that the next
    // start shows the main panel again.
    if (Prefs::getInt("levelselection", 0) == 1) {
        setActive(itemSelectionPanel, true);
        setActive(mainMenuPanel, false);
        Prefs::setInt("levelselection", 0);
    }
    // With "totallevels" at 3 the locks at indexes 0 to 2 go, which opens levels 1 to 3. The
    // smaller of the two counts keeps the loop inside lockImgs.
    const int unlocked = std::min(Prefs::getInt("totallevels", 0), static_cast<int>(lockImgs.size()));
    for (int i = 0; i < unlocked; ++i) setActive(lockImgs[i], false);
}

void MainMenuManager::update() {
    // Back opens the quit dialog, and Back again closes it as its No does; never behind a
    // settings page, where Escape is the page's own (a binding's wait cancels by it).
    if (Input::getKeyDown(backKey) && !GameSettings::showing()) {
        if (!isActive(exitPanel)) {
            setActive(exitPanel, true);
            Debug::log("vantorad");
        } else {
            no();
        }
    }
    // Quits at once, without the dialog that Back opens.
    if (Input::getKey(menuKey)) Application::quit();
}

// Undoes the mark that play sets, so the next run begins with 0.
void MainMenuManager::onApplicationQuit() { Prefs::setInt("AAMDA", 0); }

void MainMenuManager::play() {
    setActive(itemSelectionPanel, true);
    setActive(mainMenuPanel, false);
    playClick();
    if (Prefs::getInt("AAMDA", 0) == 0) Prefs::setInt("AAMDA", 1);
}

// Makes the same panel switch as play but leaves "AAMDA" untouched.
void MainMenuManager::goToItems() {
    setActive(itemSelectionPanel, true);
    setActive(mainMenuPanel, false);
    playClick();
}

void MainMenuManager::backItemSelection() {
    setActive(mainMenuPanel, true);
    setActive(itemSelectionPanel, false);
    playClick();
}

void MainMenuManager::selectItem() {
    playClick();
    setActive(itemSelectionPanel, false);
    setActive(levelSelectionPanel, true);
}

void MainMenuManager::backLevelSelection() {
    setActive(itemSelectionPanel, true);
    setActive(levelSelectionPanel, false);
    playClick();
}

void MainMenuManager::currentLevelNo(GameObject* button) {
    if (!button) return;
    GameObject* lock = childOf(*button, 0);
    // A visible lock ends the press here, before the highlight or "levelno" can change.
    if (lock && lock->activeSelf()) return;
    // The highlight moves only with a live sound manager, as the menu always did.
    if (SoundManager::instance) {
        // The old highlight must go off before the new one comes on. When the same button is
        // pressed twice, ph and ch are the same object, and the reverse order would leave it dark.
        setActive(ph, false);
        ch = childOf(*button, 1);
        setActive(ch, true);
        ph = ch;
        playClick();
    }
    // Stored with or without a sound manager; a button whose name is no level leaves the earlier
    // choice in place.
    if (const int level = levelOfButtonName(button->name())) Prefs::setInt("levelno", level);
}

void MainMenuManager::Next() {
    int level = Prefs::getInt("levelno", 0);
    // Nothing chosen yet means level 1.
    if (level == 0) level = 1;
    // After the last level "levelno" holds 11, which the gameplay scene has nothing for.
    else if (level > levelCount) level = levelCount;
    // Written before the loading panel is shown, because showing it starts the load of the chosen
    // level.
    Prefs::setInt("levelno", level);
    Debug::log("in next else cond:" + std::to_string(level));
    setActive(levelSelectionPanel, false);
    playClick();
    setActive(loading, true);
}

void MainMenuManager::moreAps() {
    playClick();
    Application::openURL(UserPreferences::moreAppsLink);
}

void MainMenuManager::rateUS() {
    playClick();
    Application::openURL(UserPreferences::rateUsLink);
}

// Unlike the two links above, the address comes from the caller, so one handler can serve several
// buttons.
void MainMenuManager::gamesPromotion(const std::string& storeLink) {
    playClick();
    Application::openURL(storeLink);
}

void MainMenuManager::restore() {
    playClick();
    Debug::log("restore");
}

void MainMenuManager::removeAds() {
    playClick();
    Debug::log("removeAds");
}

void MainMenuManager::yes() {
    playClick();
    Application::quit();
}

// Also called by update when Back is pressed while the dialog is open, so both ways of closing it
// sound the same.
void MainMenuManager::no() {
    playClick();
    setActive(exitPanel, false);
}

// The handlers for presses are listed as ops under their own names; the overrides start, update
// and onApplicationQuit are left out.
ENGINE_TYPE(MainMenuManager, engine::Behaviour) {
    t.field("items", &MainMenuManager::items).field("lockImgs", &MainMenuManager::lockImgs);
    t.field("itemSelectionPanel", &MainMenuManager::itemSelectionPanel);
    t.field("mainMenuPanel", &MainMenuManager::mainMenuPanel);
    t.field("levelSelectionPanel", &MainMenuManager::levelSelectionPanel);
    t.field("exitPanel", &MainMenuManager::exitPanel);
    t.field("vCounter", &MainMenuManager::vCounter).field("totalVehicles", &MainMenuManager::totalVehicles);
    t.field("loading", &MainMenuManager::loading).field("ph", &MainMenuManager::ph).field("ch", &MainMenuManager::ch);
    t.op("play", &MainMenuManager::play).op("goToItems", &MainMenuManager::goToItems);
    t.op("backItemSelection", &MainMenuManager::backItemSelection).op("selectItem", &MainMenuManager::selectItem);
    t.op("backLevelSelection", &MainMenuManager::backLevelSelection);
    t.op("currentLevelNo", &MainMenuManager::currentLevelNo).op("Next", &MainMenuManager::Next);
    t.op("moreAps", &MainMenuManager::moreAps).op("rateUS", &MainMenuManager::rateUS);
    t.op("gamesPromotion", &MainMenuManager::gamesPromotion);
    t.op("restore", &MainMenuManager::restore).op("removeAds", &MainMenuManager::removeAds);
    t.op("yes", &MainMenuManager::yes).op("no", &MainMenuManager::no);
}
