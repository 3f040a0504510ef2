/*
 * Runs the ad service against a real engine with one empty scene and checks what the player would
 * meet: the interstitial that stops time until it is closed, the banner strip, and the trace
 * lines. The service is a single shared instance, so the fixture resets it before and after each
 * test. Nothing is drawn into the scene until a test calls setOnScreen(true), then initialise,
 * then one of the show calls. Countdown and removal of ad objects advance with engine frames,
 * which seconds() supplies.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/engine.h"

using namespace engine;

namespace {

/// The ad service over the project's configuration, its trace recorded.
class AdScreenTest : public ::testing::Test {
protected:
    // The engine already exists here, as members are built before the constructor's body runs.
    AdScreenTest() {
        ads().reset();
        ads().setTrace([this](std::string_view line) { trace.emplace_back(line); });
    }
    // The callback captures this fixture while the service outlives it, so it is taken away before
    // the trace vector is destroyed.
    ~AdScreenTest() override {
        ads().setTrace({});
        ads().reset();
        std::filesystem::remove_all(dataRoot());
    }
    /// A data folder with one empty scene to load, and no ads configuration: the service runs
    /// on its defaults (ads shown).
    /// Per process: CTest runs each case in a process of its own, side by side.
    static std::filesystem::path dataRoot() {
        return std::filesystem::path(testing::TempDir()) / ("ad_screen_data_" + std::to_string(::getpid()));
    }
    // Static because it runs while the engine member is being initialised. Each temporary stream
    // closes at the end of its statement, so both files are complete before the engine gets the
    // folder.
    static EngineConfig config() {
        const std::filesystem::path root = dataRoot();
        std::filesystem::create_directories(root / "scenes");
        std::ofstream(root / "scenes" / "build.json")
            << R"({"scenes": [{"index": 0, "name": "Empty", "file": "scenes/empty.json"}]})";
        std::ofstream(root / "scenes" / "empty.json") << R"({"objects": []})";
        EngineConfig c;
        c.dataRoot = root;
        c.trace.error = [](std::string_view) {};
        return c;
    }
    static ads::AdService& ads() { return ads::AdService::instance(); }
    // Rounds to whole frames at 60 per second: 0.1 s gives 6 frames, 30 s gives 1800.
    void seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) engine.frame(1.0 / 60);
    }
    GameObject* closeButton() { return SceneManager::activeScene().findByPath("/AdInterstitial/close"); }
    // False means either a refused press or no button at all, which is why the first test asserts
    // that the button exists before it expects a refusal.
    bool press(GameObject* go) { return go && go->getComponent<Button>()->press(); }

    Engine engine{config()};
    std::vector<std::string> trace;
};

TEST_F(AdScreenTest, PlayStaysPausedBehindTheInterstitialUntilThePlayerClosesIt) {
    ads().setOnScreen(true);
    ads().initialise();
    ads().showInterstitial();
    ASSERT_TRUE(ads().interstitialShowing());
    EXPECT_EQ(Time::timeScale(), 0);
    ASSERT_NE(closeButton(), nullptr);
    EXPECT_EQ(closeButton()->transform().find("label")->gameObject().getComponent<Text>()->text, "Close in 3");

    EXPECT_FALSE(press(closeButton())) << "not before the countdown";
    // Time scale is 0 throughout, so the countdown has to run on unscaled time or the button would
    // never open.
    seconds(ads::AdService::kCloseAfterSeconds - 0.5);
    EXPECT_FALSE(press(closeButton()));
    EXPECT_FALSE(ads().closeInterstitial());
    // It never goes by itself, however long it shows, nor does anything behind it get pressed.
    seconds(30);
    EXPECT_TRUE(ads().interstitialShowing());
    EXPECT_EQ(Time::timeScale(), 0);
    // A point near the corner, away from the button, still hits the interstitial's root, so it
    // covers the game behind it.
    EXPECT_EQ(UI::raycast({5, 5}), SceneManager::activeScene().findByPath("/AdInterstitial"));

    EXPECT_TRUE(press(closeButton()));
    EXPECT_FALSE(ads().interstitialShowing());
    EXPECT_EQ(Time::timeScale(), 1);
    // The service reports the ad closed at once, while its objects are looked for only after a few
    // frames.
    seconds(0.1);
    EXPECT_EQ(SceneManager::activeScene().findByPath("/AdInterstitial"), nullptr);
    EXPECT_EQ(trace, (std::vector<std::string>{"ad: initialise", "ad: show interstitial"}));
}

TEST_F(AdScreenTest, ClosingGivesBackTheTimeScalePlayHad) {
    ads().setOnScreen(true);
    ads().initialise();
    // The tiny value is almost a pause but not zero, and must come back as it was. Each scale also
    // goes through a doubled show: if the second call saved the scale again it would save 0, and
    // closing would leave play stopped.
    const float scales[] = {1, 0.000001f, 0.5f};
    for (float scale : scales) {
        SCOPED_TRACE(scale);
        Time::setTimeScale(scale);
        ads().showInterstitial();
        ads().showInterstitial();  // one at a time: the second finds the first still showing
        EXPECT_EQ(Time::timeScale(), 0);
        seconds(ads::AdService::kCloseAfterSeconds + 0.1);
        EXPECT_TRUE(press(closeButton()));
        EXPECT_FLOAT_EQ(Time::timeScale(), scale);
        seconds(0.1);
    }

    // A pause behind the ad (the focus lost, the pause panel up) outlasts it.
    Time::setTimeScale(1);
    ads().showInterstitial();
    // The scale already reads 0 because of the ad, so this call changes no visible value, yet it
    // must be remembered: closing leaves 0 and not the 1 from before the ad.
    Time::setTimeScale(0);
    seconds(ads::AdService::kCloseAfterSeconds + 0.1);
    EXPECT_TRUE(press(closeButton()));
    EXPECT_EQ(Time::timeScale(), 0);
}

TEST_F(AdScreenTest, TheBannerIsAStripAcrossTheTopThatOutlivesASceneLoad) {
    ads().setOnScreen(true);
    ads().initialise();
    ads().showBanner(ads::BannerPosition::Top, ads::BannerSize::Smart);
    GameObject* strip = SceneManager::activeScene().findByPath("/AdBanner/strip");
    ASSERT_NE(strip, nullptr);
    Rect r;
    ASSERT_TRUE(UI::screenRect(*strip, r));
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, UI::screenSize().x);
    EXPECT_GT(r.height, 0);
    EXPECT_LT(r.height, UI::screenSize().y / 8);
    EXPECT_EQ(UI::raycast(r.center()), nullptr) << "the game's buttons under it stay reachable";

    // The load replaces the active scene, so the strip has to be found in the new one.
    std::string error;
    ASSERT_TRUE(engine.loadSceneNow(0, error)) << error;
    EXPECT_NE(SceneManager::activeScene().findByPath("/AdBanner/strip"), nullptr);
    ads().hideBanner();
    seconds(0.1);
    EXPECT_EQ(SceneManager::activeScene().findByPath("/AdBanner"), nullptr);
}

// No setOnScreen call here: requests are still recorded, but time keeps running and no ad object
// appears.
TEST_F(AdScreenTest, OffScreenTheServiceOnlyTraces) {
    ads().initialise();
    ads().showInterstitial();
    ads().showBanner(ads::BannerPosition::Top, ads::BannerSize::Smart);
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_FALSE(ads().interstitialShowing());
    EXPECT_EQ(SceneManager::activeScene().findByPath("/AdInterstitial"), nullptr);
    EXPECT_EQ(SceneManager::activeScene().findByPath("/AdBanner"), nullptr);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"ad: initialise", "ad: show interstitial", "ad: show banner top smart"}));
}

}  // namespace
