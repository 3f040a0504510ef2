/*
 * Checks three small components that work frame by frame against values computed by hand: clock
 * hands that follow the local time, an arrow that slides down and comes to rest, and an emitter
 * that turns toward a target. The clock's time comes from a callback in the engine's
 * configuration, so a test decides what the hands should show. The other two are advanced in steps
 * of 1/60 s and judged by their transforms. Time scale separates them: at zero the clock still
 * updates, while the arrow stands still.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "presentation/arrow_pointing.h"
#include "presentation/clock_animator.h"
#include "presentation/translate_particle.h"
#include "presentation_fixture.h"

using namespace engine;
using namespace presentation_test;

namespace {

/// An engine whose local clock reads `now`.
struct ClockStage {
    // Must stay above the engine, as must the trace, because the engine's callbacks refer to both.
    // The clock callback reads this field each time it is called, so assigning a new time moves
    // the clock without rebuilding anything.
    DateTime now;
    Trace trace;
    Engine engine{config()};

    explicit ClockStage(DateTime start) : now(start) {}
    EngineConfig config() {
        EngineConfig c = trace.config();
        c.localClock = [this] { return now; };
        return c;
    }
};

/// How far a hand's turn about z is from `degrees`, after whole turns.
float offBy(const Transform& hand, float degrees) {
    // The difference is taken modulo a full turn, so a hand reading 105 matches an expected 465.
    return std::abs(math::deltaAngle(hand.localEulerAngles().z, degrees));
}

TEST(ClockAnimator, HandAnglesAtHalfPastThreeAndAtMidnightInBothModes) {
    // Analog hands move continuously and count from midnight: 15.5 hours at 30 degrees is 465, 930
    // minutes at 6 is 5580, and 55800 seconds at 6 is 334800. Otherwise each hand uses only its
    // own whole unit: 15 hours give 450, 30 minutes give 180 and 0 seconds give 0.
    struct Case {
        DateTime time;
        bool analog;
        Vector3 angles;
    } cases[] = {
        {{2026, 5, 1, 15, 30, 0, 0}, true, {465, 5580, 334800}},
        {{2026, 5, 1, 15, 30, 0, 0}, false, {450, 180, 0}},
        {{2026, 5, 1, 0, 0, 0, 0}, true, {0, 0, 0}},
        {{2026, 5, 1, 0, 0, 0, 0}, false, {0, 0, 0}},
        {{2026, 5, 1, 15, 30, 0, 500}, false, {450, 180, 0}},  // whole seconds only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time.hour << ":" << c.time.minute << " analog " << c.analog);
        EXPECT_EQ(ClockAnimator::handAngles(c.time, c.analog), c.angles);
    }
}

TEST(ClockAnimator, TurnsTheHandsAboutZToTheLocalClockEveryFrameEvenAtTimeScaleZero) {
    ClockStage s({2026, 5, 1, 15, 30, 0, 0});
    GameObject* clock = object("clock");
    auto* animator = clock->addComponent<ClockAnimator>();
    Transform* hands[3];
    for (int i = 0; i < 3; ++i) hands[i] = &object("hand", true, &clock->transform())->transform();
    animator->hours = hands[0];
    animator->minutes = hands[1];
    animator->seconds = hands[2];
    animator->analog = true;
    s.engine.frame(1.0 / 60);
    EXPECT_LT(offBy(*hands[0], 105), 0.01);
    EXPECT_LT(offBy(*hands[1], 180), 0.01);
    // The seconds hand gets more tolerance because its raw angle is 334800, where neighbouring
    // float values are already 1/32 of a degree apart.
    EXPECT_LT(offBy(*hands[2], 0), 0.05);
    EXPECT_NEAR(hands[0]->localEulerAngles().x, 0, 1e-3);
    EXPECT_NEAR(hands[0]->localEulerAngles().y, 0, 1e-3);
    Time::setTimeScale(0);
    // Fifteen seconds past six is 1080.25 minutes, or 6481.5 degrees, and 64815 seconds, or 388890
    // degrees.
    s.now = {2026, 5, 1, 18, 0, 15, 0};
    s.engine.frame(1.0 / 60);
    EXPECT_LT(offBy(*hands[0], 540.125f), 0.01);  // 18.004 hours
    EXPECT_LT(offBy(*hands[1], 6481.5f), 0.01);
    EXPECT_LT(offBy(*hands[2], 388890), 0.5);
}

TEST(ArrowPointing, SlidesDownAboutOneUnitInItsFirstSecondOfGameTimeOnly) {
    Stage s;
    GameObject* pointer = object("pointer");
    pointer->transform().setPosition({0, 5, 0});
    auto* arrow = pointer->addComponent<ArrowPointing>();
    Time::setTimeScale(0);
    s.seconds(2);
    EXPECT_EQ(arrow->pt, 0);
    EXPECT_EQ(pointer->transform().position(), Vector3(0, 5, 0));
    Time::setTimeScale(1);
    s.seconds(0.5);
    // The arrow falls one unit per second, from 5 to 4.5 in half a second. After 2.5 s in all it
    // is only at 4, since the movement stops after the first second although pt goes on counting.
    EXPECT_NEAR(pointer->transform().position().y, 4.5, 0.02);
    s.seconds(2);
    EXPECT_NEAR(pointer->transform().position().y, 4.0, 0.02);
    EXPECT_GT(arrow->pt, 2.4f) << "pt keeps growing";
    const Vector3 rest = pointer->transform().position();
    s.seconds(1);
    EXPECT_EQ(pointer->transform().position(), rest);
}

TEST(TranslateParticle, TurnsAtTenRadiansPerSecondSoHalfATurnTakesAboutPointThreeOneSeconds) {
    Stage s;
    GameObject* emitter = object("emitter");
    GameObject* target = object("target");
    target->transform().setPosition({0, 0, -10});  // straight behind
    auto* turner = emitter->addComponent<TranslateParticle>();
    turner->target = target;
    int frames = 0;
    // A frame turns the emitter by at most 1/6 rad, about 9.55 degrees. Eighteen frames therefore
    // reach about 171.9 degrees and the nineteenth covers the rest. The limit of 600 frames ends
    // the loop if the target direction is never reached.
    while (math::angle(emitter->transform().forward(), Vector3(0, 0, -1)) > 0.01f && frames < 600) {
        s.frames(1);
        ++frames;
    }
    // pi / 10 rad/s = 0.314 s: 19 frames of 1/60 s.
    EXPECT_EQ(frames, 19);
    EXPECT_EQ(emitter->transform().position(), Vector3(0, 0, 0)) << "it only turns";
    // With the target straight behind, a turn over the top would reach it just as well, and an
    // upright up vector rules that out.
    EXPECT_NEAR(emitter->transform().up().y, 1, 1e-4) << "swings round about world up";
    // It follows a moving target from where it points now, never faster than the limit.
    target->transform().setPosition({10, 0, 0});
    s.frames(1);
    // The new target is 90 degrees away from the current direction, yet one frame may cover only
    // 10/60 rad, about 9.55 degrees.
    EXPECT_NEAR(math::angle(emitter->transform().forward(), Vector3(0, 0, -1)), 10.0f / 60 * math::kRad2Deg, 0.05);
}

}  // namespace
