#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/ads.h"
#include "platform/engine.h"

namespace {

namespace fs = std::filesystem;
using ads::AdService;
using ads::BannerPosition;
using ads::BannerSize;
using Lines = std::vector<std::string>;

const fs::path kFixtureRoot = fs::path(GB_SOURCE_DIR) / "tests/services/fixtures/profiles";

class AdServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service().reset();
        service().setTrace([this](std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        // The trace callback captures this fixture, so it is removed before the fixture goes away.
        service().setTrace({});
        service().reset();
        engine_.reset();
        if (!tempRoot_.empty()) fs::remove_all(tempRoot_);
    }
    static AdService& service() { return AdService::instance(); }

    void startEngine(const fs::path& root) {
        engine::EngineConfig config;
        config.dataRoot = root;
        config.trace.error = [this](std::string_view e) { errors_.emplace_back(e); };
        engine_.emplace(config);
    }
    // Builds a new data root for each call; the process id and the counter keep parallel runs and
    // repeated calls apart. With nullopt the config folder exists but holds no ads.json.
    fs::path rootWithConfig(const std::optional<std::string>& text) {
        static int count = 0;
        tempRoot_ = fs::temp_directory_path() / ("gb_ads_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
        fs::remove_all(tempRoot_);
        fs::create_directories(tempRoot_ / "config");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        if (text) std::ofstream(tempRoot_ / "config/ads.json") << *text;
        return tempRoot_;
    }
    Lines take() { return std::exchange(lines_, {}); }

    std::optional<engine::Engine> engine_;
    Lines lines_;
    std::vector<std::string> errors_;
    fs::path tempRoot_;
};

TEST_F(AdServiceTest, RequestsAreTracedAndShowOnlyOnceInitialised) {
    startEngine(GB_SOURCE_DIR);
    AdService& ads = service();

    ads.showInterstitial();
    ads.showBanner(BannerPosition::Top, BannerSize::Smart);
    ads.hideBanner();
    // All three requests are traced although the service is not initialised, yet the counter stays
    // at 0 and no banner shows. They are not queued either: the count still starts from 0 after
    // initialise() and reaches 2 with the two later calls.
    EXPECT_EQ(take(), (Lines{"ad: show interstitial", "ad: show banner top smart", "ad: hide banner"}));
    EXPECT_FALSE(ads.initialised());
    EXPECT_EQ(ads.interstitialsShown(), 0);
    EXPECT_FALSE(ads.bannerShowing());

    ads.initialise();
    // A repeated call is traced again but leaves the service initialised and raises no error.
    ads.initialise();
    EXPECT_EQ(take(), (Lines{"ad: initialise", "ad: initialise"}));
    EXPECT_TRUE(ads.initialised());
    EXPECT_TRUE(ads.adsEnabled());
    EXPECT_EQ(ads.configuredNetworks(), (Lines{"vantor", "admob", "chartboost", "adcolony"}));
    EXPECT_TRUE(errors_.empty());

    ads.showInterstitial();
    ads.showInterstitial();
    EXPECT_EQ(ads.interstitialsShown(), 2);
    ads.showBanner(BannerPosition::Top, BannerSize::Smart);
    EXPECT_TRUE(ads.bannerShowing());
    EXPECT_EQ(ads.bannerPosition(), BannerPosition::Top);
    // A second request while a banner is up moves it to the new position; no hide is needed in
    // between.
    ads.showBanner(BannerPosition::Bottom, BannerSize::Smart);
    EXPECT_EQ(ads.bannerPosition(), BannerPosition::Bottom);
    ads.hideBanner();
    EXPECT_FALSE(ads.bannerShowing());
    // Hiding with no banner up is allowed and still leaves its line in the trace.
    ads.hideBanner();
    EXPECT_EQ(take(), (Lines{"ad: show interstitial", "ad: show interstitial", "ad: show banner top smart",
                             "ad: show banner bottom smart", "ad: hide banner", "ad: hide banner"}));
}

TEST_F(AdServiceTest, TheServiceOutlivesSceneLoads) {
    startEngine(kFixtureRoot);
    service().initialise();
    std::string error;
    ASSERT_TRUE(engine_->loadSceneNow("Profile", error)) << error;
    EXPECT_TRUE(service().initialised());
    EXPECT_EQ(&service(), &AdService::instance());
}

TEST_F(AdServiceTest, TheDefaultTraceWritesEachLineToStandardOutput) {
    // An empty callback selects the default output. It is set before the capture starts, and no
    // engine is needed for these calls.
    service().setTrace({});
    testing::internal::CaptureStdout();
    service().initialise();
    service().showBanner(BannerPosition::Bottom, BannerSize::Smart);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ad: initialise\nad: show banner bottom smart\n");
}

TEST_F(AdServiceTest, AdsSwitchedOffInTheConfigurationShowNothingButAreStillTraced) {
    startEngine(kFixtureRoot);
    service().initialise();
    // Initialising succeeds even with ads switched off, so the two flags have to be checked
    // separately.
    EXPECT_FALSE(service().adsEnabled());
    service().showInterstitial();
    service().showBanner(BannerPosition::Top, BannerSize::Smart);
    EXPECT_EQ(take(), (Lines{"ad: initialise", "ad: show interstitial", "ad: show banner top smart"}));
    EXPECT_EQ(service().interstitialsShown(), 0);
    EXPECT_FALSE(service().bannerShowing());
    EXPECT_TRUE(errors_.empty());
}

TEST_F(AdServiceTest, ABadOrMissingConfigurationKeepsTheDefaultsAndSaysSoOnce) {
    const std::string id = "ca-app-pub-9999999999999999/9999999999";
    const std::string signature = "5f2b9c0e7a14d3866b0f4e2a9c7d1e3b";
    struct Case {
        const char* what;
        std::optional<std::string> file;
        const char* says = "";  ///< Where the mistake is, by position.
    };
    const Case cases[] = {
        {"absent", std::nullopt},
        {"not JSON", R"({"showAds": false, "networks": {"admob": {"bannerId": ")" + id + R"(" }})"},
        {"not an object", "[\"" + id + "\"]"},
        {"showAds not a bool", R"({"showAds": "no", "networks": {"admob": {"bannerId": ")" + id + R"("}}})"},
        {"an id not a text", R"({"showAds": false, "networks": {"admob": {"bannerId": 5}}})"},
        {"a network not an object", R"({"showAds": false, "networks": {"admob": ")" + id + R"("}})"},
        {"an id pasted as a key", R"({"showAds": false, ")" + id + R"(": 1})"},
        // Plain letters and digits, as a signature is, whether pasted as an entry or a network.
        {"a signature pasted as a key", R"({"showAds": false, ")" + signature + R"(": 1})", "entry 2 is unknown"},
        {"a signature pasted as a network", R"({"networks": {"admob": {}, ")" + signature + R"(": 5}})",
         "network 2 of \"networks\" must be an object of texts"},
        {"a signature pasted as an id's name", R"({"networks": {"admob": {")" + signature + R"(": 5}}})",
         "id 1 of network 1 is not a text"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        errors_.clear();
        startEngine(rootWithConfig(tc.file));
        service().reset();
        service().initialise();
        service().initialise();
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_NE(errors_[0].find("config/ads.json"), std::string::npos) << errors_[0];
        EXPECT_EQ(errors_[0].find(id), std::string::npos) << errors_[0];
        EXPECT_EQ(errors_[0].find(signature), std::string::npos) << errors_[0];
        EXPECT_NE(errors_[0].find(tc.says), std::string::npos) << errors_[0];
        EXPECT_TRUE(service().initialised());
        EXPECT_TRUE(service().adsEnabled());
        EXPECT_TRUE(service().configuredNetworks().empty());
        service().showInterstitial();
        EXPECT_EQ(service().interstitialsShown(), 1);
        engine_.reset();
    }
}

}  // namespace
