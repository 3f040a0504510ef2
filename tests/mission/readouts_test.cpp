/*
 * Tests the on-screen readouts: the countdown timer and the two health bars. The timer is driven
 * first by direct calls to timerFunction, one per tick, and then by game time, to check its own
 * schedule. Both health readouts share one templated check that calls showCurrentHealth directly
 * and then by name through the registry.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixtures/gameplay_scene.h"
#include "mission/enemy_health.h"
#include "mission/player_health.h"
#include "mission/timer.h"

using namespace engine;
using namespace mission_test;

namespace {

// Minutes and seconds without padding, so 61 gives "1:1" and 60 gives "1:0".
std::string clock(int secondsLeft) { return std::to_string(secondsLeft / 60) + ":" + std::to_string(secondsLeft % 60); }

Timer* addTimer(float minutes, float seconds) {
    auto* t = object("Timer")->addComponent<Timer>();
    t->minutes = minutes;
    t->seconds = seconds;
    t->timerTxt = text("timerTxt");
    return t;
}

struct Start {
    float minutes, seconds;
    int ticksUntilFail;
};

// The tick count is minutes times 60 plus seconds, so 1:01 fails on tick 61. The panel must be off
// before every tick up to that one.
TEST(Timer, CountsDownToOneFailFromEachStart) {
    // 1:00 and 2:00 count their full minutes down rather than running below zero.
    const Start table[] = {{0, 3, 3}, {1, 1, 61}, {1, 0, 60}, {2, 0, 120}, {0, 1, 1}};
    for (const Start& s : table) {
        SCOPED_TRACE(clock(static_cast<int>(s.minutes * 60 + s.seconds)));
        GameplayScene g(1);
        Timer* timer = addTimer(s.minutes, s.seconds);
        for (int tick = 1; tick <= s.ticksUntilFail; ++tick) {
            ASSERT_FALSE(on(g.ui->failPanel)) << "failed before tick " << tick;
            timer->timerFunction();
            ASSERT_EQ(timer->timerTxt->text, clock(s.ticksUntilFail - tick)) << "tick " << tick;
        }
        EXPECT_TRUE(on(g.ui->failPanel));
        // Ticks after zero still change the text, down to "0:-2", but must not fail the level a
        // second time.
        timer->timerFunction();
        timer->timerFunction();
        EXPECT_EQ(timer->timerTxt->text, "0:-2");
        EXPECT_EQ(g.trace.count("fail"), 1);
    }
}

TEST(Timer, TicksFromItsOwnStartEveryGameSecond) {
    GameplayScene g(1);
    Timer* timer = addTimer(0, 3);
    g.frames(1);
    EXPECT_EQ(timer->timerTxt->text, "0:2");  // first tick at once, through the objective
    // Each check falls about half a second away from the nearest tick, so small frame timing
    // differences do not matter.
    g.seconds(1.5);
    EXPECT_EQ(timer->timerTxt->text, "0:1");
    g.seconds(1);
    EXPECT_EQ(timer->timerTxt->text, "0:0");
    EXPECT_TRUE(on(g.ui->failPanel));
}

template <class Readout>
void expectFills(const char* name) {
    SCOPED_TRACE(name);
    Engine engine;
    GameObject* bar = object("bar");
    auto* image = bar->addComponent<Image>();
    auto* readout = bar->addComponent<Readout>();
    // Each row is current, maximum and expected fill. A zero or negative maximum gives an empty
    // bar, and 150 of 100 is held at 1.
    const float cases[][3] = {{25, 100, 0.25f}, {100, 100, 1}, {0, 100, 0}, {10, 0, 0}, {10, -5, 0}, {150, 100, 1}};
    for (const auto& [current, maximum, fill] : cases) {
        // No row expects 0.5, so a call that fails to write the fill is caught.
        image->fillAmount = 0.5f;
        readout->showCurrentHealth(current, maximum);
        EXPECT_EQ(image->fillAmount, fill) << current << "/" << maximum;
    }
    const OperationInfo* op = readout->type().operation("showCurrentHealth", 2);
    ASSERT_NE(op, nullptr);
    std::string error;
    // 30 of 120 is 0.25, while the last row left the bar at 1, so the value can only come from
    // this call.
    const Value args[] = {Value::ofFloat(30), Value::ofFloat(120)};
    ASSERT_TRUE(Registry::call(*readout, *op, args, nullptr, error)) << error;
    EXPECT_EQ(image->fillAmount, 0.25f);
}

TEST(HealthReadouts, FillTheBarWithCurrentOverMaximum) {
    expectFills<PlayerHealth>("PlayerHealth");
    expectFills<EnemyHealth>("EnemyHealth");
}

}  // namespace
