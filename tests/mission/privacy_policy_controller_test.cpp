/*
 * Tests the privacy policy screen: it moves on by itself when the stored flag says the policy was
 * accepted, and otherwise waits for a button. Scene loads, opened links and quits are read from
 * the trace, which stands in for their real effects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/gameplay_scene.h"
#include "mission/privacy_policy_controller.h"

using namespace engine;
using namespace mission_test;

namespace {

using Lines = std::vector<std::string>;

// Clears Prefs before each test so that an earlier acceptance cannot leak in, and starts in scene
// 3, which is why moving on is recorded as a load of "4".
class PrivacyPolicyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs::deleteAll();
        engine.newScene("Privacy", 3);
    }
    PrivacyPolicyController* screen() {
        auto* c = object("PrivacyPolicy")->addComponent<PrivacyPolicyController>();
        c->PrivacyPolicyLink = "https://example.com/privacy";
        return c;
    }

    // Must be declared before the engine, whose initializer uses it; it also outlives the engine,
    // as members are destroyed in reverse order.
    Trace trace;
    Engine engine{trace.config()};
};

TEST_F(PrivacyPolicyTest, AcceptedPolicyMovesOnByItself) {
    Prefs::setInt("PolicyAgreed", 1);
    // A Ref turns false once its object is destroyed, so it can be tested after the frame where a
    // raw pointer could not.
    Ref<GameObject> self(&screen()->gameObject());
    engine.frame(1.0 / 60);
    EXPECT_EQ(trace.loads, Lines{"4"});
    EXPECT_FALSE(self);
}

TEST_F(PrivacyPolicyTest, WaitsForThePlayerUntilAccepted) {
    PrivacyPolicyController* c = screen();
    engine.frame(1.0 / 60);
    engine.frame(1.0 / 60);
    EXPECT_TRUE(trace.loads.empty());
    EXPECT_TRUE(c->gameObject().activeSelf());

    c->OnClickContinueButton();
    EXPECT_FALSE(c->gameObject().activeSelf());
    EXPECT_EQ(Prefs::getInt("PolicyAgreed"), 1);
    engine.frame(1.0 / 60);
    EXPECT_EQ(trace.loads, Lines{"4"});
}

TEST_F(PrivacyPolicyTest, PrivacyButtonOpensTheLinkAndQuitQuits) {
    PrivacyPolicyController* c = screen();
    engine.frame(1.0 / 60);
    c->OnClickPrivayButton();
    EXPECT_EQ(trace.urls, Lines{"https://example.com/privacy"});
    c->PrivacyPolicyLink.clear();  // the scene left it unset
    c->OnClickPrivayButton();
    EXPECT_EQ(trace.refused, Lines{""});
    c->OnClickQuitButton();
    EXPECT_EQ(trace.quits, 1);
}

}  // namespace
