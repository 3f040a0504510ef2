/*
 * Steps the scene loaders frame by frame and checks which build index they load and what progress
 * they report. A loader test adds its component to a new object and runs frames: after the first
 * the load stands at 0.9, and after the second the new scene has replaced the menu and its index
 * is in the trace. "levelno" must be stored before AsynchLoading is added, because that loader
 * reads it on waking.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "fixtures/frontend_trace.h"
#include "frontend/asynch_loading.h"
#include "frontend/load_atlas.h"
#include "frontend/loading_gameplay.h"

using namespace engine;
using namespace frontend_test;

namespace {

using Lines = std::vector<std::string>;

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs::deleteAll();
        engine.newScene("MainMenu", 0);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    /// The menu's loading panel as it is shown: its loader wakes with the panel.
    AsynchLoading* loadingPanel() {
        GameObject* panel = GameObject::create("loading");
        auto* loader = panel->addComponent<AsynchLoading>();
        loader->progressBar = GameObject::create("fill", &panel->transform())->addComponent<Image>();
        loader->progressText = GameObject::create("percent", &panel->transform())->addComponent<Text>();
        return loader;
    }

    // The engine's initializer calls trace.config, so the trace must be declared first; it is then
    // also destroyed after the engine.
    Trace trace;
    Engine engine{trace.config(fixtureRoot())};
};

TEST(AsynchLoadingMap, LevelsTwoThreeAndSevenOpenTheCutScenesAndAllElseTheGameplay) {
    struct Case {
        int level, buildIndex;
    } cases[] = {{2, 2},  {3, 2},  {7, 2},  {1, 1},  {4, 1},  {5, 1},       {6, 1},       {8, 1}, {9, 1},
                 {10, 1}, {0, 1},  {11, 1}, {-1, 1}, {-5, 1}, {INT_MAX, 1}, {INT_MIN, 1}, {34, 1}, {66, 1}};
    // 34 and 66 both leave 2 when divided by 32, so a mapping that wrapped its input would send
    // them to scene 2.
    for (const Case& c : cases) EXPECT_EQ(AsynchLoading::sceneFor(c.level), c.buildIndex) << "level " << c.level;
}

TEST_F(LoaderTest, LoadsTheSceneOfTheLevelStoredWhenItWoke) {
    for (int level : {7, 8}) {
        SCOPED_TRACE("level " + std::to_string(level));
        trace.loads.clear();
        Prefs::setInt("levelno", level);
        AsynchLoading* loader = loadingPanel();
        EXPECT_EQ(loader->SelectedLevel, level);
        Prefs::setInt("levelno", 3);  // written too late for this loader
        EXPECT_EQ(loader->sceneIndex(), -1);
        frames(1);
        // Level 7 and the late 3 both map to 2, so the level 8 pass is the one that tells them
        // apart: 1 if the woken value is kept, 2 if not.
        EXPECT_EQ(loader->sceneIndex(), AsynchLoading::sceneFor(level));
        frames(1);
        EXPECT_EQ(trace.loads, Lines{std::to_string(AsynchLoading::sceneFor(level))});
        engine.newScene("MainMenu", 0);
    }
}

TEST_F(LoaderTest, TheLoadingPanelShowsTheLoadsProgress) {
    Prefs::setInt("levelno", 2);
    AsynchLoading* loader = loadingPanel();
    EXPECT_EQ(loader->progress(), 0);
    frames(1);
    EXPECT_EQ(loader->progressText->text, "0%");
    EXPECT_EQ(loader->progressBar->fillAmount, 0);
    // The scene is built and waits for the next frame's end to replace this one.
    EXPECT_FLOAT_EQ(loader->progress(), 0.9f);
    // The frame painted its 0% before the load advanced, so one more update by hand is needed to
    // see 90% before the panel is destroyed.
    loader->update();
    EXPECT_EQ(loader->progressText->text, "90%");
    EXPECT_FLOAT_EQ(loader->progressBar->fillAmount, 0.9f);
    Ref<AsynchLoading> gone(loader);
    frames(1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(trace.loads, Lines{"2"});
}

TEST_F(LoaderTest, TheGameplayLoaderAlwaysOpensTheGameplayScene) {
    // Level 7 would send the other loader to scene 2, so the 1 below shows that the stored level
    // plays no part here.
    Prefs::setInt("levelno", 7);
    auto* loader = GameObject::create("loading")->addComponent<loadingGameplay>();
    EXPECT_EQ(loader->progress(), 0);
    frames(1);
    EXPECT_FLOAT_EQ(loader->progress(), 0.9f);
    frames(1);
    EXPECT_EQ(trace.loads, Lines{"1"});
}

TEST_F(LoaderTest, ALoadThatOvertakesABuiltBackgroundLoadLeavesNothingOfIt) {
    Prefs::setInt("levelno", 3);
    AsynchLoading* loader = loadingPanel();
    frames(1);
    ASSERT_FLOAT_EQ(loader->progress(), 0.9f);
    SceneManager::loadScene(1);
    // Three frames give the overtaken load of scene 2 time to turn up in the trace if it were
    // still pending.
    frames(3);
    EXPECT_EQ(trace.loads, Lines{"1"});

    loader = loadingPanel();
    frames(1);
    std::string error;
    ASSERT_TRUE(engine.loadSceneNow(0, error)) << error;
    frames(3);
    EXPECT_EQ(trace.loads, (Lines{"1", "0"}));
    EXPECT_TRUE(trace.errors.empty());
}

TEST(LoadAtlas, CarriesItsSettingsAndDoesNothing) {
    Trace trace;
    Engine engine{trace.config(fixtureRoot())};
    engine.newScene();
    auto* atlas = GameObject::create("LoadAtlas")->addComponent<LoadAtlas>();
    engine.frame(1.0 / 60);
    EXPECT_EQ(atlas->sdAtlas, "SD");
    EXPECT_EQ(atlas->hdAtlas, "HD");
    EXPECT_TRUE(atlas->loadHD);
    for (const char* field : {"sdAtlas", "hdAtlas", "loadHD"}) EXPECT_NE(atlas->type().field(field), nullptr) << field;
}

}  // namespace
