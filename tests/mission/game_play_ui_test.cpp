/*
 * Presses the gameplay screen's buttons by name in a whole scene and checks what they leave
 * behind: panels, clicks, time scale, saved preferences, opened links, ad requests and scene
 * loads. Most of this is one table, run row by row on fresh scenes by a single loop. Panels and
 * time are read straight after the call, but loads only after one more frame, because a load
 * happens at the end of the frame. The other tests cover the click on its own and the screen
 * without a sound manager, with a placeholder link, at level start and on quitting.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "fixtures/gameplay_scene.h"
#include "frontend/sound_manager.h"
#include "mission/click.h"
#include "platform/ads.h"
#include "services/user_preferences.h"

using namespace engine;
using namespace mission_test;

namespace {

/// The front end's sound manager with a click source that tells whether a click sounded.
struct ClickProbe {
    // 2205 samples at 22050 a second are 0.1 s of mono sound, long enough to be still playing when
    // the test looks. The manager is given this member's address, so the probe must stay in place
    // while it is in use.
    AudioClip clip{"click", std::vector<float>(2205, 0.5f), 22050, 1};
    SoundManager* manager = nullptr;
    AudioSource* source = nullptr;

    ClickProbe() {
        GameObject* go = object("SoundManager");
        manager = go->addComponent<SoundManager>();
        source = go->addComponent<AudioSource>();
        // Otherwise the source could start by itself and pass for a click.
        source->playOnAwake = false;
        manager->generalButtonAudioSource = source;
        manager->generalButtonClip = &clip;
    }
    /// Whether a click sounded since the last look.
    bool clicked() {
        bool playing = source->isPlaying();
        // Stopping the source is what resets the probe; without it one click would be reported
        // again at the next look.
        source->stop();
        return playing;
    }
};

TEST(Click, PlaysOnlyThroughALiveSoundManager) {
    Trace trace;
    Engine engine(trace.config());
    playClick();  // none was ever started
    ClickProbe sound;
    playClick();  // created but not yet started
    EXPECT_FALSE(sound.clicked());
    // The manager is started in this frame, and only then does a click reach it.
    engine.frame(1.0 / 60);
    playClick();
    EXPECT_TRUE(sound.clicked());
    destroy(&sound.manager->gameObject());
    // Lets the destruction take effect, so the next call meets a manager that is gone and must
    // pass without an error.
    engine.frame(1.0 / 60);
    playClick();
    EXPECT_TRUE(trace.errors.empty());
}

struct Handler {
    const char* name;
    // May be null when the button already shows in the level's opening state; `check` may be null
    // too.
    std::function<void(GameplayScene&)> before;  ///< Brings the scene to where the button shows.
    std::vector<Value> args;
    // Only 0 or 1 makes sense, as the probe tells whether a click sounded and not how many.
    int clicks;
    float timeScale;
    std::optional<int> loads;  ///< Build index loaded at the end of the frame.
    std::function<void(GameplayScene&)> check;
};

void pauseFirst(GameplayScene& g) { g.ui->pause(); }
// Sets the nearly stopped time of a level's end, so that a time scale of 1 afterwards is the
// button's own doing.
void freezeFirst(GameplayScene&) { Time::setTimeScale(0.000001f); }

TEST(GamePlayUIHandlers, EachButtonSwitchesPanelsTimeStoreAndScene) {
    std::vector<std::string> adRequests;
    ads::AdService::instance().setTrace([&](std::string_view line) { adRequests.emplace_back(line); });
    // Rows run at level 4. For levelCompRestart the saved level is already 5, as after a completed
    // level 4, and must go back to 4 to replay it; levelFailRestart leaves the 4 as it is.
    const Handler table[] = {
        {"skipObjective", nullptr, {}, 1, 1, {}, [](GameplayScene& g) {
             EXPECT_FALSE(on(g.ui->objectivPanel));
             // Despite its name, this flag is true while the countdown runs and false while it is
             // held.
             EXPECT_TRUE(g.manager->isStopTime);
             EXPECT_TRUE(on(g.manager->minimapTarget));
             EXPECT_TRUE(on(g.ui->timerPanal));
             EXPECT_TRUE(on(g.ui->timer));
             EXPECT_EQ(g.levels->limitText->text, "4/");  // level 4 is set up
         }},
        {"pause", nullptr, {}, 1, 0, {}, [](GameplayScene& g) {
             EXPECT_FALSE(on(g.manager->minimapTarget));
             EXPECT_FALSE(g.manager->isStopTime);
             EXPECT_TRUE(on(g.ui->pausePanel));
         }},
        {"resume", pauseFirst, {}, 1, 1, {}, [&](GameplayScene& g) {
             EXPECT_TRUE(g.manager->isStopTime);
             EXPECT_FALSE(on(g.ui->pausePanel));
             EXPECT_TRUE(on(g.manager->minimapTarget));
             EXPECT_EQ(adRequests, (std::vector<std::string>{"ad: show interstitial", "ad: hide banner"}));
         }},
        {"pauseRestart", pauseFirst, {}, 1, 1, 1, nullptr},
        {"pauseMainMenu", pauseFirst, {}, 1, 1, 0, nullptr},
        {"levelEndMainMenu", freezeFirst, {}, 1, 1, 0, nullptr},
        {"levelCompRestart", [](GameplayScene&) { Prefs::setInt("levelno", 5); }, {}, 1, 1, 1,
         [](GameplayScene&) { EXPECT_EQ(Prefs::getInt("levelno"), 4); }},
        {"levelFailRestart", freezeFirst, {}, 1, 1, 1, [](GameplayScene&) { EXPECT_EQ(Prefs::getInt("levelno"), 4); }},
        {"next", freezeFirst, {}, 1, 1, 0, [](GameplayScene&) { EXPECT_EQ(Prefs::getInt("levelselection"), 1); }},
        {"rateUS", [](GameplayScene& g) { g.ui->RateUsFunc(); }, {}, 1, 1, {}, [](GameplayScene& g) {
             EXPECT_FALSE(on(g.ui->rateUsPanel));
             EXPECT_EQ(g.trace.urls, std::vector<std::string>{UserPreferences::rateUsLink});
         }},
        {"no", [](GameplayScene& g) { g.ui->RateUsFunc(); }, {}, 1, 1, {}, [](GameplayScene& g) {
             EXPECT_FALSE(on(g.ui->rateUsPanel));
             EXPECT_FALSE(on(g.manager->minimapTarget));
         }},
        {"gamesPromotion", nullptr, {Value::ofText("market://details?id=com.example.game")}, 1, 1, {},
         [](GameplayScene& g) { EXPECT_EQ(g.trace.urls, std::vector<std::string>{"market://details?id=com.example.game"}); }},
        {"tutorialEnd", [](GameplayScene& g) {
             // Switched off first, so that finding the controls on afterwards proves tutorialEnd
             // did it. The tutorial also stops time altogether, and its end has to bring it back
             // to 1.
             g.levels->isControlsActive(false);
             g.ui->tutorialShow("Follow the car");
             EXPECT_TRUE(on(g.ui->tutorialPanal));
             EXPECT_EQ(g.ui->tutorial->text, "Follow the car");
             EXPECT_EQ(Time::timeScale(), 0);
         }, {}, 0, 1, {}, [](GameplayScene& g) {
             EXPECT_FALSE(on(g.ui->tutorialPanal));
             EXPECT_EQ(g.playerPosition(), GameplayScene::spawnPosition(10));
             for (auto& control : g.levels->playerControls) EXPECT_TRUE(on(control));
             EXPECT_TRUE(on(g.manager->minimapTarget));
         }},
    };
    for (const Handler& h : table) {
        SCOPED_TRACE(h.name);
        GameplayScene g(4);
        // A static shared by the tests, so it is set afresh for each row.
        UserPreferences::rateUsLink = "https://example.com/rate";
        ClickProbe sound;
        // This frame starts the sound manager, without which no click could sound, and shows the
        // objective panel.
        g.frames(1);
        ASSERT_TRUE(on(g.ui->objectivPanel));
        if (h.before) h.before(g);
        // Throws away a click made by the preparation; the ad requests it caused are cleared next,
        // so only the button itself is judged.
        sound.clicked();
        adRequests.clear();
        g.call(*g.ui, h.name, h.args);
        EXPECT_EQ(sound.clicked(), h.clicks == 1);
        EXPECT_EQ(Time::timeScale(), h.timeScale);
        if (h.check) h.check(g);
        g.frames(1);
        EXPECT_EQ(g.trace.loads, h.loads ? std::vector<std::string>{std::to_string(*h.loads)} : std::vector<std::string>{});
        EXPECT_TRUE(g.trace.errors.empty()) << g.trace.errors.front();
        // Only resume may ask for ads, and its own check has already compared them.
        if (std::string(h.name) != "resume") {
            EXPECT_TRUE(adRequests.empty());
        }
    }
    // The callback refers to the local vector while the service outlives this test, so it must be
    // taken out before the vector goes.
    ads::AdService::instance().setTrace({});
}

TEST(GamePlayUIHandlers, RunWithoutASoundManager) {
    GameplayScene g(2);
    g.frames(1);
    // No ClickProbe is made here, so each handler's click finds no manager and the rest of its
    // work must still be done.
    g.call(*g.ui, "skipObjective");
    g.call(*g.ui, "pause");
    g.call(*g.ui, "resume");
    EXPECT_TRUE(g.manager->isStopTime);
    EXPECT_EQ(Time::timeScale(), 1);
}

TEST(GamePlayUIHandlers, PlaceholderStoreLinkIsRefusedNotOpened) {
    GameplayScene g(1);
    UserPreferences::rateUsLink = "Rateapp link Paste here";
    g.ui->RateUsFunc();
    g.call(*g.ui, "rateUS");
    EXPECT_TRUE(g.trace.urls.empty());
    // The link goes to the refused list instead of being opened, and the panel closes all the
    // same.
    EXPECT_EQ(g.trace.refused, std::vector<std::string>{"Rateapp link Paste here"});
    EXPECT_FALSE(on(g.ui->rateUsPanel));
}

TEST(GamePlayUI, ObjectiveShowsAtLevelStartWithTheCountdownHeld) {
    GameplayScene g(8);
    // Set to running beforehand, so the false below shows that the level's start holds the
    // countdown itself.
    g.manager->isStopTime = true;
    g.frames(1);
    EXPECT_TRUE(on(g.ui->objectivPanel));
    EXPECT_FALSE(on(g.ui->timerPanal));
    EXPECT_FALSE(on(g.manager->minimapTarget));
    EXPECT_FALSE(g.manager->isStopTime);
}

TEST(GamePlayUI, QuitClearsThePlayFlag) {
    GameplayScene g(1);
    Prefs::setInt("AAMDA", 1);
    g.frames(1);
    Application::quit();
    EXPECT_EQ(g.trace.quits, 1);
    // The default of -1 tells a stored 0 from a key that is missing.
    EXPECT_EQ(Prefs::getInt("AAMDA", -1), 0);
}

}  // namespace
