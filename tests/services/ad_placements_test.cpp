/*
 * Checks when ad components call the ad service and which links reach the system's opener. The
 * fixture sends both the service's lines and the engine's link lines into one list, so the order
 * between calls can be compared as well as their content. Tests spawn components, run frames and
 * then drain that list with take(). The ad service is a singleton that outlives each engine, so it
 * is reset before and after every test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/engine.h"
#include "services/ad_intilize.h"
#include "services/promotion_script.h"
#include "services/show_ad.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const fs::path kFixtureRoot = fs::path(GB_SOURCE_DIR) / "tests/services/fixtures/profiles";

class AdPlacementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ads::AdService::instance().reset();
        // This callback and the engine's ones capture the fixture, so none may be called after the
        // fixture is gone; TearDown destroys the engine and clears the trace.
        ads::AdService::instance().setTrace([this](std::string_view line) { trace_.emplace_back(line); });
        engine::EngineConfig config;
        config.dataRoot = GB_SOURCE_DIR;
        config.trace.url = [this](std::string_view u) { trace_.push_back("url: " + std::string(u)); };
        config.trace.urlRefused = [this](std::string_view u) { trace_.push_back("url refused: " + std::string(u)); };
        config.openUrl = [this](std::string_view u) { opened_.emplace_back(u); };
        engine_.emplace(config);
    }
    void TearDown() override {
        engine_.reset();
        ads::AdService::instance().setTrace({});
        ads::AdService::instance().reset();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->frame(1.0 / 60);
    }
    // Adds the component and wakes its object without running a frame, so a test can look at the
    // state between waking and the first frame.
    template <class T>
    T* spawn(const char* name) {
        engine::GameObject* go = engine_->scene().createObject(name);
        T* c = go->addComponent<T>();
        engine_->awaken(*go);
        return c;
    }
    // Empties the list as it returns it, so each expectation covers only what was traced since the
    // previous take().
    Lines take() { return std::exchange(trace_, {}); }

    std::optional<engine::Engine> engine_;
    Lines trace_;
    Lines opened_;
};

TEST_F(AdPlacementsTest, InitialiserAndShowerActOnlyAtTheirFirstStart) {
    auto* init = spawn<AdIntilize>("AdInit");
    auto* show = spawn<ShowAd>("AdShow");
    EXPECT_TRUE(take().empty()) << "nothing happens before the first frame";
    frames(1);
    EXPECT_EQ(take(), (Lines{"ad: initialise", "ad: show interstitial", "ad: show banner top smart"}));
    const auto& service = ads::AdService::instance();
    EXPECT_EQ(service.interstitialsShown(), 1);
    EXPECT_TRUE(service.bannerShowing());
    EXPECT_EQ(service.bannerPosition(), ads::BannerPosition::Top);

    // The casts give both pointers one type, which the braced list needs. Each component goes
    // through both ways of being switched off and on: its object's active state and its own
    // enabled flag.
    for (engine::Behaviour* b : {static_cast<engine::Behaviour*>(init), static_cast<engine::Behaviour*>(show)}) {
        b->gameObject().setActive(false);
        frames(1);
        b->gameObject().setActive(true);
        b->setEnabled(false);
        b->setEnabled(true);
    }
    // Leaves time for a repeated start to show itself; an empty trace and a count still at 1 prove
    // there was none.
    frames(3);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(service.interstitialsShown(), 1);
}

TEST_F(AdPlacementsTest, ASceneWithTheAdObjectsInitialisesBeforeItShows) {
    // A copy is needed because emplace destroys the old engine, and its config with it, before
    // building the new one. The copy keeps the trace callbacks, and only the data root changes.
    engine::EngineConfig config = engine_->config();
    config.dataRoot = kFixtureRoot;
    engine_.emplace(config);
    std::string error;
    ASSERT_TRUE(engine_->loadSceneNow("Ads", error)) << error;
    frames(2);
    EXPECT_EQ(take(), (Lines{"ad: initialise", "ad: show interstitial", "ad: show banner top smart"}));
    EXPECT_TRUE(ads::AdService::instance().initialised());
}

TEST_F(AdPlacementsTest, PromotionLinksGoThroughTheLinkHandler) {
    auto* promo = spawn<PromotionScript>("Promo");
    promo->openURL("https://example.com/game");
    promo->openURL("market://details?id=com.example.game");
    promo->openURL("Rateapp link Paste here");
    promo->openURL("Moreapp link Paste here");
    promo->openURL("");
    promo->openURL("file:///etc/passwd");

    // The way a button reaches it: the operation by name with a text argument.
    const engine::TypeInfo* type = engine::Registry::instance().find("PromotionScript");
    ASSERT_NE(type, nullptr);
    const engine::OperationInfo* op = type->operation("openURL", 1);
    ASSERT_NE(op, nullptr);
    const engine::Value arg = engine::Value::ofText("https://example.com/by-name");
    std::string error;
    ASSERT_TRUE(engine::Registry::call(*promo, *op, std::span(&arg, 1), nullptr, error)) << error;

    // Seven requests leave seven lines in call order, accepted and refused alike, while opened_
    // below holds just the three accepted ones. Text without a scheme, an empty text and a file:
    // link are refused.
    EXPECT_EQ(take(), (Lines{"url: https://example.com/game", "url: market://details?id=com.example.game",
                             "url refused: Rateapp link Paste here", "url refused: Moreapp link Paste here",
                             "url refused: ", "url refused: file:///etc/passwd", "url: https://example.com/by-name"}));
    EXPECT_EQ(opened_, (Lines{"https://example.com/game", "market://details?id=com.example.game",
                              "https://example.com/by-name"}));
}

}  // namespace
