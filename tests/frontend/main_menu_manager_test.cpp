/*
 * Runs the shipped menu scene and checks what its handlers do to the panels, the level highlight
 * and the stored progress, and which clicks, logs, links and quits the trace records. A test fills
 * Prefs, calls open() to load and start the menu, then triggers handlers by name through call(),
 * with keys or through the scene's own buttons. open() ends by clearing the trace, so counts cover
 * what comes after it. The store outlives a reload, which lets one test open the scene repeatedly
 * with different contents.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/frontend_trace.h"
#include "frontend/asynch_loading.h"
#include "frontend/item_selection.h"
#include "frontend/main_menu_manager.h"
#include "frontend/sound_manager.h"
#include "services/user_preferences.h"

using namespace engine;
using namespace frontend_test;

namespace {

using Lines = std::vector<std::string>;

/// The menu scene as the game ships it, loaded and started. Tests set the store first.
class MenuTest : public ::testing::Test {
protected:
    // Prefs is static and would carry keys from one test into the next; a stray totallevels, for
    // example, would change which levels are locked.
    void SetUp() override { Prefs::deleteAll(); }

    void open() {
        std::string error;
        ASSERT_TRUE(engine.loadSceneNow(0, error)) << error;
        // Looked up anew on each open(), since a reload replaces the scene's objects and a pointer
        // from the previous load must not be used again.
        menu = findObjectOfType<MainMenuManager>();
        ASSERT_NE(menu, nullptr);
        // The menu starts in this frame. The trace is cleared after it, so whatever start-up logs
        // does not count in the tests.
        frames(1);
        trace.clear();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    GameObject* levelButton(int level) {
        return SceneManager::activeScene().findByPath("/Canvas/levelSelectionPanel/levels/" + std::to_string(level));
    }
    // Relies on the order of a level button's children: the lock is child 0 and the highlight
    // child 1.
    GameObject* highlight(int level) { return &levelButton(level)->transform().child(1)->gameObject(); }
    // Calls the handler directly with the button as its argument, so the handler's own check for a
    // lock is tested, whatever the Button component would allow.
    void press(int level) { call(*menu, "currentLevelNo", {Value::ofObject(levelButton(level))}); }
    /// Which lock images show, level 1 first.
    std::vector<bool> locks() const {
        std::vector<bool> out;
        for (const auto& l : menu->lockImgs) out.push_back(on(l));
        return out;
    }

    // Declared before engine, whose initialiser uses it.
    Trace trace;
    Engine engine{trace.config(sourceRoot())};
    MainMenuManager* menu = nullptr;
};

TEST_F(MenuTest, StartCapsProgressAtTenAndHidesTheUnlockedLevelsLocks) {
    struct Case {
        // Progress is limited at the top only: 11 and 40 are stored back as 10, while -2 stays -2
        // and locks the same levels as 0.
        int totalLevels, stored;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {9, 9}, {10, 10}, {11, 10}, {40, 10}, {-2, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("totallevels " + std::to_string(c.totalLevels));
        Prefs::setInt("totallevels", c.totalLevels);
        open();
        EXPECT_EQ(Prefs::getInt("totallevels"), c.stored);
        ASSERT_EQ(menu->lockImgs.size(), 10u);
        // i counts from 0, so it stands for level i + 1. With 3 stored, i = 3 to 9 are locked,
        // which is levels 4 to 10. The i > 0 part keeps level 1 open even when the stored progress
        // is 0 or below.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(locks()[i], i > 0 && i >= c.stored) << "level " << i + 1;
        EXPECT_TRUE(on(menu->mainMenuPanel));
        EXPECT_FALSE(on(menu->itemSelectionPanel));
    }
}

TEST_F(MenuTest, LevelSelectionOpensTheLoadoutForOneStartOnly) {
    Prefs::setInt("levelselection", 1);
    open();
    EXPECT_TRUE(on(menu->itemSelectionPanel));
    EXPECT_FALSE(on(menu->mainMenuPanel));
    // The start uses the flag up by writing 0, which is why the second open() below lands on the
    // main menu.
    EXPECT_EQ(Prefs::getInt("levelselection"), 0);
    open();
    EXPECT_TRUE(on(menu->mainMenuPanel));
    EXPECT_FALSE(on(menu->itemSelectionPanel));
}

TEST_F(MenuTest, ALockedLevelButtonDoesNothing) {
    Prefs::setInt("totallevels", 2);
    Prefs::setInt("levelno", 1);
    open();
    // A valid choice first, so the locked presses have a stored level and a highlight they could
    // disturb. Level 3 is the first locked one and 10 the last.
    press(2);
    ASSERT_EQ(menu->ch.get(), highlight(2));
    trace.clear();
    press(3);
    press(10);
    EXPECT_EQ(Prefs::getInt("levelno"), 2);
    EXPECT_EQ(menu->ch.get(), highlight(2));
    EXPECT_TRUE(on(Ref<GameObject>(highlight(2))));
    EXPECT_FALSE(on(Ref<GameObject>(highlight(3))));
    EXPECT_EQ(trace.clicks(), 0);
}

TEST_F(MenuTest, ChoosingALevelMovesTheHighlightAndStoresIt) {
    Prefs::setInt("totallevels", 4);
    open();
    press(4);
    EXPECT_TRUE(on(Ref<GameObject>(highlight(4))));
    EXPECT_EQ(Prefs::getInt("levelno"), 4);
    // Going from 4 to 2 must switch the old highlight off as well as the new one on; both levels
    // are open because totallevels is 4.
    press(2);
    EXPECT_FALSE(on(Ref<GameObject>(highlight(4))));
    EXPECT_TRUE(on(Ref<GameObject>(highlight(2))));
    EXPECT_EQ(menu->ch.get(), highlight(2));
    EXPECT_EQ(menu->ph.get(), highlight(2));
    EXPECT_EQ(Prefs::getInt("levelno"), 2);
    EXPECT_EQ(trace.clicks(), 2);
}

TEST_F(MenuTest, WithoutASoundManagerTheLevelIsStoredButNotHighlighted) {
    Prefs::setInt("totallevels", 4);
    open();
    destroy(GameObject::find("SoundManager"));
    // Gives the destruction a frame to take effect before instance is checked.
    frames(1);
    ASSERT_FALSE(SoundManager::instance);
    press(3);
    EXPECT_EQ(Prefs::getInt("levelno"), 3);
    EXPECT_FALSE(on(Ref<GameObject>(highlight(3))));
    EXPECT_FALSE(menu->ch);
    call(*menu, "play");  // every other handler just goes without its click
    EXPECT_TRUE(on(menu->itemSelectionPanel));
}

TEST_F(MenuTest, OnlyTheNamesOneToTenStoreALevel) {
    open();
    Prefs::setInt("levelno", 5);
    // "01" and " 1" would pass as 1 if the name were converted to a number, so the handler has to
    // compare the exact text.
    for (const char* name : {"11", "0", "01", " 1", "one", ""}) {
        GameObject* button = GameObject::create(name);
        // Same child order as in the scene. The lock is switched off because an active one would
        // already explain why nothing is stored; here the name alone has to decide.
        GameObject::create("lock", &button->transform())->setActive(false);
        GameObject::create("highlight", &button->transform())->setActive(false);
        menu->currentLevelNo(button);
        EXPECT_EQ(Prefs::getInt("levelno"), 5) << '"' << name << '"';
    }
    menu->currentLevelNo(nullptr);
    EXPECT_EQ(Prefs::getInt("levelno"), 5);
}

TEST_F(MenuTest, NextStartsTheStoredLevelThroughTheLoadingPanel) {
    struct Case {
        int stored;  ///< 0: nothing stored
        // The levels are spread over two scenes: 3 and 7 are expected in build index 2, and 1, 8
        // and 10 in build index 1. Next also corrects the stored number: nothing stored becomes 1,
        // and 11 becomes 10.
        int level, buildIndex;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {3, 3, 2}, {7, 7, 2}, {8, 8, 1}, {10, 10, 1}, {11, 10, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("levelno " + std::to_string(c.stored));
        // Next writes levelno, so the store is emptied to keep one row's level out of the next.
        Prefs::deleteAll();
        if (c.stored) Prefs::setInt("levelno", c.stored);
        open();
        // Walks to the level selection first, so that Next has a visible panel to hide. The clicks
        // made on the way are then cleared from the trace.
        call(*menu, "goToItems");
        call(*menu, "selectItem");
        trace.clear();
        call(*menu, "Next");
        EXPECT_EQ(Prefs::getInt("levelno"), c.level);
        EXPECT_EQ(trace.logs, Lines{"in next else cond:" + std::to_string(c.level)});
        EXPECT_FALSE(on(menu->levelSelectionPanel));
        EXPECT_TRUE(on(menu->loading));
        EXPECT_EQ(trace.clicks(), 1);
        auto* loader = menu->loading->getComponent<AsynchLoading>();
        ASSERT_NE(loader, nullptr);
        EXPECT_EQ(loader->SelectedLevel, c.level);
        // SelectedLevel is set as soon as Next returns, but sceneIndex() is read after a frame in
        // which the newly shown loader can run.
        frames(1);
        EXPECT_EQ(loader->sceneIndex(), c.buildIndex);
    }
}

TEST_F(MenuTest, PanelHandlersSwitchPanelsAndClick) {
    // The rows form a chain on a single open(): each handler hides the panel that the row before
    // it showed, starting from the main menu. Changing the order would make the hidden checks pass
    // without proving anything.
    struct Case {
        const char* op;
        const char* shown;
        const char* hidden;
    } cases[] = {{"play", "itemSelectionPanel", "mainMenuPanel"},
                 {"backItemSelection", "mainMenuPanel", "itemSelectionPanel"},
                 {"goToItems", "itemSelectionPanel", "mainMenuPanel"},
                 {"selectItem", "levelSelectionPanel", "itemSelectionPanel"},
                 {"backLevelSelection", "itemSelectionPanel", "levelSelectionPanel"}};
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        trace.clear();
        call(*menu, c.op);
        const Scene& scene = SceneManager::activeScene();
        EXPECT_TRUE(scene.findByPath(std::string("/Canvas/") + c.shown)->activeSelf());
        EXPECT_FALSE(scene.findByPath(std::string("/Canvas/") + c.hidden)->activeSelf());
        EXPECT_EQ(trace.clicks(), 1);
    }
}

TEST_F(MenuTest, PlayMarksTheRunAndQuittingClearsIt) {
    open();
    call(*menu, "play");
    EXPECT_EQ(Prefs::getInt("AAMDA"), 1);
    call(*menu, "yes");
    EXPECT_EQ(trace.clicks(), 2);
    // The quit and the cleared flag are checked once a frame has passed after the handler.
    frames(1);
    EXPECT_EQ(trace.quits, 1);
    EXPECT_EQ(Prefs::getInt("AAMDA"), 0);
}

TEST_F(MenuTest, PlayLeavesAFlagLeftOverFromAnUncleanEnd) {
    Prefs::setInt("AAMDA", 1);
    open();
    call(*menu, "play");
    // With the flag already at 1, play must neither clear it nor count it up.
    EXPECT_EQ(Prefs::getInt("AAMDA"), 1);
}

TEST_F(MenuTest, BackShowsTheExitPanelAndBackAgainOrNoHidesIt) {
    open();
    // Releases the key in a frame of its own, so that calling this again is a new press.
    auto back = [&] {
        Input::pressKey(MainMenuManager::backKey);
        frames(1);
        Input::releaseKey(MainMenuManager::backKey);
        frames(1);
    };
    back();
    EXPECT_TRUE(on(menu->exitPanel));
    back();
    EXPECT_FALSE(on(menu->exitPanel)) << "a second Back closes the dialog";
    EXPECT_EQ(trace.logs, Lines{"vantorad"});
    back();
    ASSERT_TRUE(on(menu->exitPanel));
    call(*menu, "no");
    EXPECT_FALSE(on(menu->exitPanel));
    // Held down, it is still one press.
    Input::pressKey(MainMenuManager::backKey);
    frames(5);
    Input::releaseKey(MainMenuManager::backKey);
    frames(1);
    // One log for each opening: the first Back, the third and the held one. If the held key
    // toggled the panel in each of its five frames, it would open three times and the count would
    // be 5.
    EXPECT_EQ(trace.count("vantorad"), 3);
    EXPECT_EQ(trace.quits, 0);
}

TEST_F(MenuTest, TheMenuKeyQuitsAtOnce) {
    open();
    // Sets AAMDA to 1, so the 0 found at the end shows that quitting by the key clears it too.
    call(*menu, "play");
    Input::pressKey(MainMenuManager::menuKey);
    frames(1);
    EXPECT_EQ(trace.quits, 1);
    EXPECT_FALSE(on(menu->exitPanel));
    EXPECT_EQ(Prefs::getInt("AAMDA"), 0);
    Input::releaseKey(MainMenuManager::menuKey);
}

TEST_F(MenuTest, StoreLinksComeFromTheProfileOrTheButton) {
    open();
    // The scene's profile object applied its (placeholder) links; the store would hold real ones.
    EXPECT_EQ(UserPreferences::moreAppsLink, "Moreapp link Paste here");
    call(*menu, "moreAps");
    EXPECT_EQ(trace.refused, Lines{"Moreapp link Paste here"});
    // Set after open(), because loading the scene applies the profile's links over whatever is
    // there.
    UserPreferences::moreAppsLink = "https://example.com/more";
    UserPreferences::rateUsLink = "market://details?id=gatebreak";
    call(*menu, "moreAps");
    call(*menu, "rateUS");
    call(*menu, "gamesPromotion", {Value::ofText("https://example.com/other-game")});
    EXPECT_EQ(trace.urls, (Lines{"https://example.com/more", "market://details?id=gatebreak", "https://example.com/other-game"}));
    // moreAps twice, rateUS and gamesPromotion once each: the refused link clicks as well.
    EXPECT_EQ(trace.clicks(), 4);
}

TEST_F(MenuTest, ThePurchasePlaceholdersOnlyLogAndClick) {
    open();
    call(*menu, "restore");
    call(*menu, "removeAds");
    EXPECT_EQ(trace.logs, (Lines{"restore", "removeAds"}));
    EXPECT_EQ(trace.clicks(), 2);
    EXPECT_TRUE(trace.urls.empty());
    EXPECT_TRUE(on(menu->mainMenuPanel));
}

TEST_F(MenuTest, TheScenesButtonsReachTheirHandlers) {
    Prefs::setInt("totallevels", 3);
    open();
    const Scene& scene = SceneManager::activeScene();
    // An empty pressBlocker() means the button could be pressed as the scene stands, so each click
    // below depends on the panel that the one before it opened or closed.
    auto click = [&](const std::string& path) {
        GameObject* go = scene.findByPath(path);
        ASSERT_NE(go, nullptr) << path;
        auto* button = go->getComponent<Button>();
        ASSERT_NE(button, nullptr) << path;
        EXPECT_EQ(button->pressBlocker(), "") << path;
        EXPECT_TRUE(button->press()) << path;
    };
    click("/Canvas/mainMenuPanel/promotion1");
    click("/Canvas/mainMenuPanel/quit");
    EXPECT_TRUE(on(menu->exitPanel));
    // The exit panel has to go before the main menu's buttons are used again.
    click("/Canvas/exitPanel/box/no");
    click("/Canvas/mainMenuPanel/weapons");
    click("/Canvas/itemSelectionPanel/right");
    click("/Canvas/itemSelectionPanel/select");
    EXPECT_EQ(Prefs::getInt("Gun"), 1);
    click("/Canvas/levelSelectionPanel/levels/3");
    EXPECT_EQ(Prefs::getInt("levelno"), 3);
    click("/Canvas/levelSelectionPanel/start");
    EXPECT_TRUE(on(menu->loading));
    EXPECT_EQ(trace.urls, Lines{"https://gatebreak.example/games/night-ops"});
    EXPECT_TRUE(trace.errors.empty());
}

TEST_F(MenuTest, EveryPictureTheMenuShowsIsAGeneratedFile) {
    open();
    std::vector<std::string> sprites;
    // The true asks for inactive objects too; most panels are hidden at this point and their
    // pictures would otherwise be missed.
    for (Image* image : findObjectsOfType<Image>(true))
        if (!image->sprite.empty()) sprites.push_back(image->sprite);
    auto* loadout = findObjectOfType<itemSelection>(true);
    ASSERT_NE(loadout, nullptr);
    EXPECT_EQ(loadout->itemList.size(), 5u);
    // The loadout keeps its own list of sprite names, which need not be on an Image at the moment.
    sprites.insert(sprites.end(), loadout->itemList.begin(), loadout->itemList.end());
    for (const std::string& sprite : sprites) EXPECT_TRUE(std::filesystem::is_regular_file(sourceRoot() / "assets" / sprite)) << sprite;
}

}  // namespace
