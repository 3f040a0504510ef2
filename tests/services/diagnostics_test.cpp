#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine.h"
#include "services/test.h"
#include "services/test2.h"

using namespace engine;

namespace {

using Clock = std::chrono::steady_clock;

/// The diagnostics scene's counter on an engine whose UTC clock follows the run's real time, as
/// headless runs do; frames can be paced to the wall clock so the worker's sleeps keep up.
struct Diagnostics {
    std::vector<std::string> logs, errors;
    Engine engine{config()};
    GameObject* object = GameObject::create("Test");
    Test* test = object->addComponent<Test>();

    EngineConfig config() {
        EngineConfig c;
        c.trace.log = [this](std::string_view s) { logs.emplace_back(s); };
        c.trace.error = [this](std::string_view s) { errors.emplace_back(s); };
        c.utcClock = [] { return 1'767'225'600'000 + static_cast<std::int64_t>(Time::realtimeAsDouble() * 1000); };
        return c;
    }
    /// `seconds` of 1/60 s frames, each taking its 1/60 s of wall time.
    void paced(double seconds) {
        const auto frame = std::chrono::microseconds(16'667);
        auto next = Clock::now();
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
            engine.frame(1.0 / 60);
            next += frame;
            std::this_thread::sleep_until(next);
        }
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    std::string label() {
        const auto& labels = GUI::labels();
        return labels.empty() ? std::string() : labels.back();
    }
};

TEST(Diagnostics, AfterTenSecondsTheFourClocksReadTenOrDifferByOne) {
    Diagnostics d;
    d.paced(10.05);
    for (std::int32_t count : {d.test->val0(), d.test->mVal1, d.test->mVal2, d.test->mVal3}) {
        EXPECT_GE(count, 10);
        EXPECT_LE(count, 11);
    }
    d.frames(1);
    EXPECT_EQ(d.label(), std::to_string(d.test->val0()) + " " + std::to_string(d.test->mVal1) + " " +
                             std::to_string(d.test->mVal2) + " " + std::to_string(d.test->mVal3));
    EXPECT_TRUE(d.errors.empty());
}

TEST(Diagnostics, AtANearZeroTimeScaleOnlyTheWorkerAndTheClockCountOn) {
    Diagnostics d;
    d.frames(2);
    Time::setTimeScale(0.000001f);
    const std::int32_t calls = d.test->mVal1, game = d.test->mVal2, worker = d.test->val0(), clock = d.test->mVal3;
    d.paced(2.5);
    EXPECT_EQ(d.test->mVal1, calls);
    EXPECT_EQ(d.test->mVal2, game);
    EXPECT_GE(d.test->val0(), worker + 2);
    EXPECT_GE(d.test->mVal3, clock + 2);
}

TEST(Diagnostics, DisablingStopsAndJoinsTheWorkerAtOnceAndEnablingResumesTheCount) {
    Diagnostics d;
    d.paced(1.5);
    const std::int32_t before = d.test->val0();
    EXPECT_EQ(before, 2);
    ASSERT_TRUE(d.test->workerRunning());
    // The worker is asleep for most of its second: the stop must wake it, not wait it out.
    const auto start = Clock::now();
    d.test->setEnabled(false);
    const auto stopped = Clock::now() - start;
    EXPECT_FALSE(d.test->workerRunning());
    EXPECT_LT(stopped, std::chrono::milliseconds(500));
    d.paced(1.2);
    EXPECT_EQ(d.test->val0(), before) << "no worker outlives the disable";
    d.test->setEnabled(true);
    d.paced(0.1);
    EXPECT_EQ(d.test->val0(), before + 1) << "the new worker counts on from the old value";
}

TEST(Diagnostics, InvokesKeepRunningWhileDisabledSoReEnablingDoublesTheRepeatedCall) {
    // The engine's rule: an invoke belongs to its component and runs on while the component is
    // disabled, stopping only when its object is deactivated. Each enable adds a repeating call
    // and the component never cancels one, so after one disable and enable "Increm1" comes
    // twice a second; the diagnostics label shows it.
    Diagnostics d;
    d.frames(60);
    d.test->setEnabled(false);
    d.frames(120);
    EXPECT_EQ(d.test->mVal1, 3) << "counted on while disabled";
    d.test->setEnabled(true);
    const std::int32_t atEnable = d.test->mVal1;
    d.frames(600);
    EXPECT_EQ(d.test->mVal1, atEnable + 20);
    d.object->setActive(false);
    const std::int32_t atDeactivate = d.test->mVal1;
    d.frames(180);
    EXPECT_EQ(d.test->mVal1, atDeactivate);
    EXPECT_FALSE(d.test->workerRunning());
}

TEST(Diagnostics, DestroyingARunningCounterLeavesNoWorkerBehind) {
    // A worker still attached when its thread handle went away would end the process.
    Diagnostics d;
    d.frames(1);
    destroy(d.object);
    d.frames(1);
    EXPECT_TRUE(d.errors.empty());
}

TEST(Diagnostics, TheButtonLogsClickOnEachPress) {
    Diagnostics d;
    auto* button = GameObject::create("clickBtn")->addComponent<Button>();
    GameObject* logger = GameObject::create("Test2");
    logger->addComponent<Test2>();
    button->onClick.push_back({logger, "OnClick", {}});
    d.frames(1);
    button->press();
    button->press();
    EXPECT_EQ(d.logs, (std::vector<std::string>{"Click", "Click"}));
}

}  // namespace
