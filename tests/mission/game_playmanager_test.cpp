/*
 * Drives a level's mission manager through scripted play and pins how the countdown, the fail path
 * and the completion path exclude one another. Apart from the last test, which reads the Constant
 * fields directly, every test works on a fresh GameplayScene, and the outcome is read from panels,
 * clock text, trace counts and stored preferences. A kill that reaches the enemy limit, a spent
 * countdown or a death leads to one of two endings, and whichever ending lands first must block
 * the other. The waits in between run in game time, which the freeze almost halts, so tests wait
 * for a condition or step well past the delay.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixtures/gameplay_scene.h"
#include "mission/constant.h"
#include "mission/timer.h"

using namespace engine;
using namespace mission_test;

namespace {

// Tiny but not 0, so delays measured in game time still creep forward. The tests compare it
// exactly, which holds only while the manager assigns this same float value.
constexpr float kFreeze = 0.000001f;

// No zero padding: 121 gives "2:1" and 60 gives "1:0".
std::string clock(int secondsLeft) { return std::to_string(secondsLeft / 60) + ":" + std::to_string(secondsLeft % 60); }

struct Countdown {
    int level;
    // Sixty times the starting minutes plus the starting seconds, so level 5 at 1:30 takes 90
    // ticks and level 10 at 4:15 takes 255.
    int ticksUntilFail;
};

TEST(GamePlaymanagerCountdown, EachLevelTicksDownToItsFailOnTheLastTick) {
    const Countdown table[] = {{1, 122}, {2, 122}, {3, 122}, {4, 122}, {5, 90},
                               {6, 140}, {7, 210}, {8, 150}, {9, 121}, {10, 255}};
    for (const auto& [level, ticks] : table) {
        SCOPED_TRACE("level " + std::to_string(level));
        GameplayScene g(level);
        // Despite its name, true lets the countdown run and false holds it. No frames are stepped
        // here, so the direct calls below are the only ticks.
        g.manager->isStopTime = true;
        for (int tick = 1; tick <= ticks; ++tick) {
            // Checked before each tick, so together with the check after the loop it proves the
            // fail comes on exactly the last one.
            ASSERT_FALSE(on(g.ui->failPanel)) << "failed early, before tick " << tick;
            g.manager->timerFunction();
            // Also pins the shape of the text: 2:1, 2:0, 1:59 ... 0:0, never 60.
            ASSERT_EQ(g.manager->Timer->text, clock(ticks - tick)) << "tick " << tick;
        }
        EXPECT_TRUE(on(g.ui->failPanel));
        EXPECT_EQ(g.trace.count("fail"), 1);
    }
}

// The fail belongs to the tick that lands on 0:0. A clock that already starts there steps past it
// to -1 seconds, with no borrow from the minutes and no fail.
TEST(GamePlaymanagerCountdown, LevelOutsideTheTableStartsAtZeroAndRunsBelowIt) {
    for (int level : {0, 11}) {
        GameplayScene g(level);
        EXPECT_EQ(g.manager->minutes, 0);
        EXPECT_EQ(g.manager->seconds, 0);
        g.manager->isStopTime = true;
        g.manager->timerFunction();
        EXPECT_EQ(g.manager->Timer->text, "0:-1");
        EXPECT_FALSE(on(g.ui->failPanel));
    }
}

TEST(GamePlaymanagerCountdown, TicksEveryGameSecondFromSceneStartButOnlyWhileRunning) {
    GameplayScene g(1);
    g.seconds(3.5);  // objective showing: the invoked ticks change nothing
    EXPECT_TRUE(on(g.ui->objectivPanel));
    EXPECT_EQ(g.manager->Timer->text, "");
    // Level 1 starts at 2:2, so an untouched 2 shows that the three ticks already invoked were
    // ignored, not saved up. The two ticks after the skip then give 2:1 and 2:0.
    EXPECT_EQ(g.manager->seconds, 2);
    g.ui->skipObjective();
    g.seconds(2);  // ticks at 4 s and 5 s of game time
    EXPECT_EQ(g.manager->Timer->text, "2:0");
}

TEST(GamePlaymanagerFail, ShowsTheFailPanelOnceAndKeepsItFrozen) {
    GameplayScene g(7);
    g.startPlaying();
    g.manager->levelFail();
    EXPECT_TRUE(on(g.ui->failPanel));
    EXPECT_FALSE(on(g.manager->minimapTarget));
    EXPECT_FALSE(on(g.ui->timerPanal));
    EXPECT_FALSE(on(g.ui->pauseBtn));
    EXPECT_FALSE(g.manager->isStopTime);
    EXPECT_EQ(Time::timeScale(), kFreeze);
    // A repeated call must leave the trace count at 1.
    g.manager->levelFail();
    EXPECT_EQ(g.trace.count("fail"), 1);

    // The kit eases the freeze back to 1; 3 game seconds after the fail the end delay freezes again.
    ASSERT_TRUE(g.runUntil([] { return Time::timeScale() == 1; }, 6));
    ASSERT_TRUE(g.runUntil([] { return Time::timeScale() < 1; }, 6));
    EXPECT_EQ(Time::timeScale(), kFreeze);
    EXPECT_EQ(Prefs::getInt("levelno"), 7);
    EXPECT_FALSE(Prefs::hasKey("totallevels"));
}

TEST(GamePlaymanagerFail, NeverFailsBehindTheSuccessPanel) {
    GameplayScene g(2);
    g.startPlaying();
    // Only the panel is switched on and no completion has run, so the panel's active state by
    // itself must be enough to turn the fail away.
    g.ui->successPanel->setActive(true);
    g.manager->levelFail();
    EXPECT_FALSE(on(g.ui->failPanel));
    EXPECT_EQ(g.trace.count("fail"), 0);
    EXPECT_EQ(Time::timeScale(), 1);
}

TEST(GamePlaymanagerFail, TheFailPanelSaysWhy) {
    struct Case {
        const char* how;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*fail)(GameplayScene&);
        const char* reason;
    };
    const Case table[] = {
        {"the countdown",
         [](GameplayScene& g) {
             g.manager->minutes = 0;
             g.manager->seconds = 1;
             g.manager->timerFunction();
         },
         "Time is up"},
        {"a stand-alone Timer",
         [](GameplayScene&) {
             // This Timer is separate from the manager's own countdown, yet its expiry must reach
             // the same panel with the same reason.
             auto* timer = object("Timer")->addComponent<Timer>();
             timer->seconds = 1;
             timer->timerFunction();
         },
         "Time is up"},
        {"the player's death",
         [](GameplayScene& g) {
             g.player->ApplyDamage(1000);
             // The panel follows a death with a delay. A failed ASSERT here leaves only the
             // lambda, so the checks after c.fail(g) still run.
             ASSERT_TRUE(g.runUntil([&] { return on(g.ui->failPanel); }, 2));
         },
         "You were killed"},
        // Killed while the countdown runs out: the death is what the player saw.
        {"death, then the countdown",
         [](GameplayScene& g) {
             g.player->ApplyDamage(1000);
             // One frame is shorter than the death delay, so the countdown is what opens the panel
             // while the death must still supply the reason.
             g.frames(1);
             g.manager->minutes = 0;
             g.manager->seconds = 1;
             g.manager->timerFunction();
         },
         "You were killed"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.how);
        GameplayScene g(3);
        g.startPlaying();
        EXPECT_EQ(g.ui->failReason->text, "");
        c.fail(g);
        EXPECT_TRUE(on(g.ui->failPanel));
        EXPECT_EQ(g.ui->failReason->text, c.reason);
        EXPECT_EQ(g.trace.count("fail"), 1);
    }
}

struct Completion {
    int level;
    // 0 means the preference is left unset.
    int totalBefore;
    bool rateUs;
    // The saved level is the next one, while the total only ever rises: level 5 with 9 stored
    // keeps 9, level 10 with 3 stored becomes 11.
    int levelAfter, totalAfter;
};

TEST(GamePlaymanagerComplete, LastKillFreezesThenShowsSuccessAndSavesProgress) {
    const Completion table[] = {
        {1, 0, true, 2, 2}, {4, 0, true, 5, 5}, {2, 0, false, 3, 3}, {5, 9, false, 6, 9}, {10, 3, false, 11, 11}};
    for (const auto& c : table) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        GameplayScene g(c.level);
        if (c.totalBefore) Prefs::setInt("totallevels", c.totalBefore);
        g.startPlaying();
        // Long enough for at least one tick, so the text kept for the later comparison is a
        // written time and not the initial empty string.
        g.seconds(1.5);
        const std::string shown = g.manager->Timer->text;
        g.kill(g.levels->enemyLimit);
        EXPECT_EQ(Time::timeScale(), kFreeze);
        EXPECT_FALSE(g.manager->isStopTime);
        EXPECT_FALSE(on(g.ui->pauseBtn));
        EXPECT_FALSE(on(g.ui->timerPanal));
        EXPECT_FALSE(on(g.manager->minimapTarget));

        const float frozenAt = Time::time();
        ASSERT_TRUE(g.runUntil([&] { return on(g.ui->successPanel); }, 10));
        // Measured in game time, so the real seconds spent near standstill hardly count towards
        // the 2.5.
        EXPECT_NEAR(Time::time() - frozenAt, 2.5, 0.05);
        EXPECT_EQ(g.trace.count("complete"), 1);
        EXPECT_EQ(on(g.ui->rateUsPanel), c.rateUs);
        EXPECT_EQ(Prefs::getInt("levelno"), c.levelAfter);
        EXPECT_EQ(Prefs::getInt("totallevels"), c.totalAfter);

        // The countdown stays where the last kill left it once play is back at speed.
        g.seconds(5);
        EXPECT_EQ(Time::timeScale(), 1);
        EXPECT_EQ(g.manager->Timer->text, shown);

        // Bodies beyond the limit are counted but start nothing.
        g.kill(1);
        EXPECT_EQ(g.manager->deadEnemy->text, std::to_string(g.levels->enemyLimit + 1));
        EXPECT_EQ(Time::timeScale(), 1);
    }
}

TEST(GamePlaymanagerComplete, ASecondRunNeverSavesTwice) {
    GameplayScene g(1);
    g.startPlaying();
    g.kill(1);
    ASSERT_TRUE(g.runUntil([&] { return on(g.ui->successPanel); }, 10));
    g.ui->no();
    // The second run still freezes the game, but after its wait it must not trace or save again:
    // levelno stays 2.
    g.manager->levelCompletee();
    EXPECT_EQ(Time::timeScale(), kFreeze);
    g.seconds(10);
    EXPECT_EQ(g.trace.count("complete"), 1);
    EXPECT_EQ(Prefs::getInt("levelno"), 2);
}

TEST(GamePlaymanagerComplete, ACompletedLevelNeverFailsWhenItsTimeRunsOut) {
    GameplayScene g(5);
    g.startPlaying();
    g.kill(5);
    ASSERT_TRUE(g.runUntil([&] { return on(g.ui->successPanel); }, 10));
    g.seconds(100);  // longer than the level's 1:30
    EXPECT_FALSE(on(g.ui->failPanel));
    EXPECT_EQ(g.trace.count("fail"), 0);
}

TEST(GamePlaymanagerComplete, AFailedLevelNeverCompletes) {
    // The last kill behind the fail panel, and a death while the complete routine waits.
    for (bool failFirst : {true, false}) {
        SCOPED_TRACE(failFirst ? "kill after the fail" : "fail during the wait");
        GameplayScene g(1);
        g.startPlaying();
        if (failFirst) g.manager->levelFail();
        g.kill(1);
        if (!failFirst) {
            // Two frames put the fail inside the completion's wait, so the routine has to look for
            // a failure after waiting, not just when it starts.
            g.frames(2);
            g.manager->levelFail();
        }
        g.seconds(15);
        EXPECT_TRUE(on(g.ui->failPanel));
        EXPECT_FALSE(on(g.ui->successPanel));
        EXPECT_FALSE(on(g.ui->rateUsPanel));
        EXPECT_EQ(g.trace.count("complete"), 0);
        EXPECT_EQ(Prefs::getInt("levelno"), 1);
        EXPECT_EQ(Prefs::getInt("totallevels"), 0);
    }
}

TEST(GamePlaymanagerComplete, KillsBelowTheLimitOnlyCount) {
    GameplayScene g(3);
    g.startPlaying();
    // Pins the limit so that three kills are surely one short of it.
    ASSERT_EQ(g.levels->enemyLimit, 4);
    g.kill(3);
    EXPECT_EQ(g.levels->enemyDeathCounter, 3);
    EXPECT_EQ(g.manager->deadEnemy->text, "3");
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_TRUE(g.manager->isStopTime);
}

// On this level the limit stops the clock without freezing time. The cut scene opens 3 seconds
// later, bracketed by the checks at 2.9 and 3.1, and the player is put back at spawn point 0.
TEST(GamePlaymanagerComplete, LevelSixClosesWithItsCutSceneInsteadOfCompleting) {
    GameplayScene g(6);
    g.startPlaying();
    g.kill(4);
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_FALSE(g.manager->isStopTime);
    g.seconds(2.9);
    EXPECT_FALSE(on(g.manager->lvl6CutScene));
    g.seconds(0.2);
    EXPECT_TRUE(on(g.manager->lvl6CutScene));
    EXPECT_EQ(g.playerPosition(), GameplayScene::spawnPosition(0));
    g.seconds(5);
    EXPECT_FALSE(on(g.ui->successPanel));
    EXPECT_EQ(Prefs::getInt("levelno"), 6);

    // The end of the closing cut scene completes the level from outside.
    g.call(*g.manager, "levelCompletee");
    ASSERT_TRUE(g.runUntil([&] { return on(g.ui->successPanel); }, 10));
    EXPECT_EQ(Prefs::getInt("levelno"), 7);
}

TEST(Constant, HoldsEveryLevelsStartingCountdown) {
    const TypeInfo* type = Registry::instance().find("Constant");
    ASSERT_NE(type, nullptr);
    // Minutes and seconds per level. These must agree with the tick counts in the countdown test:
    // level 9 at 2:1 is 121 ticks.
    const float expected[10][2] = {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {1, 30}, {2, 20}, {3, 30}, {2, 30}, {2, 1}, {4, 15}};
    for (int level = 1; level <= 10; ++level) {
        const std::string n = std::to_string(level);
        ASSERT_NE(type->field("minLevel" + n), nullptr);
        // Reading with a null instance works because the fields are static.
        EXPECT_EQ(type->field("minLevel" + n)->get(nullptr).number, expected[level - 1][0]) << n;
        EXPECT_EQ(type->field("secLevel" + n)->get(nullptr).number, expected[level - 1][1]) << n;
    }
}

}  // namespace
