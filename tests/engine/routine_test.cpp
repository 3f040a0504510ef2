/*
 * Drives coroutines, delayed calls and messages on a behaviour by stepping the engine in frames of
 * 1/60 second, then compares what the behaviour recorded. Starting a routine runs its body up to
 * the first wait; later passes happen inside frame(), so the order of starts, stops and frames
 * decides each result. The fixture owns the engine, one object carrying a Runner, and a list that
 * collects the errors the engine reports.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {

// Records its progress in two ways: events keeps the order of named steps, and ticks counts passes
// of loops and repeated calls.
struct Runner : Behaviour {
    std::vector<std::string> events;
    int ticks = 0;
    void mark(const std::string& e) { events.push_back(e); }

    Routine waitGame(double s) {
        mark("begin");
        co_await waitForSeconds(s);
        mark("end");
    }
    Routine waitReal(double s) {
        co_await waitForSecondsRealtime(s);
        mark("real");
    }
    // Has no end of its own, so it runs until something stops it. It counts before waiting, so a
    // start followed by n frames gives n + 1 ticks.
    Routine everyFrame() {
        for (;;) {
            ++ticks;
            co_await nextFrame();
        }
    }
    Routine inner() {
        mark("inner.begin");
        co_await waitForSeconds(0.1);
        mark("inner.end");
    }
    Routine outer() {
        mark("outer.begin");
        // inner runs to its first wait inside startRoutine, before outer suspends on the returned
        // handle.
        co_await startRoutine(inner());
        mark("outer.end");
    }
    Routine selfStopper() {
        mark("a");
        stopAllRoutines();
        mark("b");  // runs on until the next wait
        co_await nextFrame();
        mark("never");
    }
    // Not a coroutine itself: it hands back the one made by waitGame, which is enough for starting
    // it by its registered name.
    Routine named() { return waitGame(1); }
    // The handle is taken by value, so the coroutine keeps its own copy while it is suspended.
    Routine awaitOther(RoutineRef other) {
        mark("waiting");
        co_await other;
        mark("resumed");
    }
    void tick() { ++ticks; }
    void hit() { mark("hit"); }
    void hitWith(float amount) { mark("hit " + formatFloat(amount)); }
};

struct Listener : Behaviour {
    std::vector<std::string> heard;
    void hit() { heard.push_back("listener"); }
};

/// Replaces the whole scene from inside a message, as a tool's "load now" would.
struct SceneSwapper : Behaviour {
    void hit() { Engine::current().newScene("elsewhere"); }
};

}  // namespace

ENGINE_TYPE(Runner, Behaviour) {
    // "hit" is registered twice with different parameter counts; the arguments of a message decide
    // which one runs.
    t.op("tick", &Runner::tick).op("hit", &Runner::hit).op("hit", &Runner::hitWith);
    t.routine("named", &Runner::named);
}
ENGINE_TYPE(Listener, Behaviour) { t.op("hit", &Listener::hit); }
ENGINE_TYPE(SceneSwapper, Behaviour) { t.op("hit", &SceneSwapper::hit); }

namespace {

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* go = GameObject::create("runner");
        runner = go->addComponent<Runner>();
    }
    // With this fixed step, 60 frames are one real second and 30 are half a second.
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    bool has(const std::string& e) const {
        return std::find(runner->events.begin(), runner->events.end(), e) != runner->events.end();
    }
    EngineConfig config() {
        EngineConfig c;
        // The lambda holds this, so the fixture must stay in place for as long as the engine
        // lives.
        c.trace.error = [this](std::string_view e) { errors.emplace_back(e); };
        return c;
    }
    // Must be declared before engine: members are built in order and destroyed in reverse, so the
    // error callback always has a live vector to write to.
    std::vector<std::string> errors;
    Engine engine{config()};
    // Owned by the scene, so it is valid only until that scene or its object goes away.
    Runner* runner = nullptr;
};

TEST_F(RoutineTest, FirstPassRunsInsideTheStartCall) {
    runner->startRoutine(runner->waitGame(1));
    EXPECT_EQ(runner->events, (std::vector<std::string>{"begin"}));
}

TEST_F(RoutineTest, GameWaitFollowsTheTimeScale) {
    struct Case {
        float scale;
        int framesBefore;  // frames that must not end the wait
        int framesUntil;   // frames by which it must have ended (0: never, within the test)
    };
    // 0.5 game seconds is 30 frames at 60 fps and scale 1; 60 at 0.5; never at 0.
    const Case cases[] = {{1.0f, 29, 30}, {0.5f, 59, 60}, {0.0f, 600, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // An "end" left by the previous row would otherwise be found at once.
        runner->events.clear();
        Time::setTimeScale(c.scale);
        runner->startRoutine(runner->waitGame(0.5));
        frames(c.framesBefore);
        EXPECT_FALSE(has("end"));
        if (c.framesUntil) {
            // Runs just the frames still missing, one in both rows that get here: 30 - 29 and 60 -
            // 59.
            frames(c.framesUntil - c.framesBefore);
            EXPECT_TRUE(has("end"));
        }
        // At scale 0 the wait is still pending, and without this it would carry on into whatever
        // follows.
        runner->stopAllRoutines();
    }
}

TEST_F(RoutineTest, FreezeScaleStretchesGameWaitsButNotRealOnes) {
    Time::setTimeScale(0.000001f);
    // 0.000005 game seconds divided by a scale of 0.000001 is 5 real seconds, or 300 frames. The
    // checks below fall at frames 60, 298 and 300.
    runner->startRoutine(runner->waitGame(0.000005));  // five real seconds at this scale
    runner->startRoutine(runner->waitReal(1));
    frames(60);
    EXPECT_TRUE(has("real"));
    EXPECT_FALSE(has("end"));
    frames(238);
    EXPECT_FALSE(has("end"));
    frames(2);
    EXPECT_TRUE(has("end"));
}

TEST_F(RoutineTest, NextFrameResumesOncePerFrame) {
    runner->startRoutine(runner->everyFrame());
    // This tick comes from the start call itself; the five frames then add one each.
    EXPECT_EQ(runner->ticks, 1);
    frames(5);
    EXPECT_EQ(runner->ticks, 6);
}

TEST_F(RoutineTest, StopByNameStopsOnlyThatName) {
    runner->startRoutine(runner->everyFrame(), "spin");
    runner->startRoutine("named");
    runner->stopRoutine("spin");
    // "named" waits one game second, 60 frames, so 70 leaves room for it to finish. The stopped
    // loop keeps the single tick from its start.
    frames(70);
    EXPECT_EQ(runner->ticks, 1);
    EXPECT_TRUE(has("end"));
}

TEST_F(RoutineTest, DeactivationStopsRoutinesAndTheyDoNotComeBack) {
    runner->startRoutine(runner->everyFrame());
    runner->gameObject().setActive(false);
    runner->gameObject().setActive(true);
    frames(3);
    // The one tick dates from the start call; activating the object again does not revive the
    // loop.
    EXPECT_EQ(runner->ticks, 1);
}

TEST_F(RoutineTest, DisablingTheBehaviourKeepsItsRoutines) {
    runner->startRoutine(runner->everyFrame());
    runner->setEnabled(false);
    frames(3);
    // One tick at the start and three from the frames: a disabled behaviour's routines still
    // advance, unlike those of an inactive object.
    EXPECT_EQ(runner->ticks, 4);
}

TEST_F(RoutineTest, CannotStartOnAnInactiveObject) {
    runner->gameObject().setActive(false);
    RoutineRef r = runner->startRoutine(runner->waitGame(1));
    EXPECT_FALSE(r.running());
    // Creating the coroutine does not run its body, so a refused start leaves no "begin" behind.
    EXPECT_TRUE(runner->events.empty());
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(RoutineTest, AwaitingAnotherRoutineResumesWhenItEnds) {
    runner->startRoutine(runner->outer());
    EXPECT_EQ(runner->events, (std::vector<std::string>{"outer.begin", "inner.begin"}));
    frames(7);  // 0.1 s is six frames and a bit
    EXPECT_EQ(runner->events.back(), "outer.end");
    EXPECT_EQ(runner->events[2], "inner.end");
}

TEST_F(RoutineTest, StopAllFromInsideARoutineEndsItAtItsNextWait) {
    runner->startRoutine(runner->selfStopper());
    // The first of these frames would already record "never" if the routine survived its own stop.
    frames(2);
    EXPECT_EQ(runner->events, (std::vector<std::string>{"a", "b"}));
}

TEST_F(RoutineTest, DestroyingTheOwnerStopsItsRoutines) {
    RoutineRef r = runner->startRoutine(runner->everyFrame());
    destroy(&runner->gameObject());
    // destroy takes effect during the frame, so the handle is checked only after one has run.
    frames(1);
    EXPECT_FALSE(r.running());
}

TEST_F(RoutineTest, InvokeOnceAndRepeatingKeepTheirPhase) {
    // 0.25 seconds are 15 frames. The checks below stand at frame 14, where the call must still be
    // pending, and at frame 15, where it must have run.
    runner->invoke("hit", 0.25f);
    runner->invokeRepeating("tick", 0, 1);
    frames(1);
    EXPECT_EQ(runner->ticks, 1);  // first call at once
    frames(13);
    EXPECT_FALSE(has("hit"));
    frames(1);
    EXPECT_TRUE(has("hit"));
    frames(60 * 3);
    // Calls fall at 0, 1, 2 and 3 seconds, and 195 frames are 3.25 seconds, which gives four.
    EXPECT_EQ(runner->ticks, 4);
    runner->cancelInvoke("tick");
    frames(120);
    EXPECT_EQ(runner->ticks, 4);
}

TEST_F(RoutineTest, InvokesSurviveDisableButNotDeactivation) {
    runner->invokeRepeating("tick", 0, 0.1f);
    runner->setEnabled(false);
    frames(13);
    // 13 frames are about 0.217 seconds, covering the calls at 0, 0.1 and 0.2.
    EXPECT_EQ(runner->ticks, 3);
    runner->gameObject().setActive(false);
    runner->gameObject().setActive(true);
    frames(30);
    EXPECT_EQ(runner->ticks, 3);
    EXPECT_FALSE(runner->isInvoking());
}

TEST_F(RoutineTest, InvokeOfAMissingOperationIsReported) {
    runner->invoke("nothing", 0);
    // Reported by invoke itself, before a frame has run, and nothing is left scheduled.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(runner->isInvoking());
}

TEST_F(RoutineTest, MessagesReachEveryScriptOfTheObject) {
    auto* listener = runner->gameObject().addComponent<Listener>();
    EXPECT_TRUE(runner->gameObject().sendMessage("hit"));
    EXPECT_EQ(runner->events, (std::vector<std::string>{"hit"}));
    EXPECT_EQ(listener->heard.size(), 1u);
    // With an argument the one-argument overload is chosen where there is one.
    runner->gameObject().sendMessage("hit", Value::ofFloat(2.5f));
    EXPECT_EQ(runner->events.back(), "hit 2.5");
    // Listener has no overload with a parameter, yet a message carrying an argument still reaches
    // its plain hit.
    EXPECT_EQ(listener->heard.size(), 2u);
}

TEST_F(RoutineTest, AReceiverThatReplacesTheSceneEndsTheMessage) {
    GameObject* go = GameObject::create("swapper");
    go->addComponent<SceneSwapper>();
    // Added after the swapper, so its turn would come next. Delivery has to stop once the scene is
    // replaced, since going on would call into a destroyed component.
    go->addComponent<Listener>();  // gone with the scene before its turn
    EXPECT_TRUE(go->sendMessage("hit"));
    // The objects made above belonged to the old scene, so the check asks the engine and not them.
    EXPECT_EQ(Engine::current().scene().name(), "elsewhere");
}

TEST_F(RoutineTest, MessageWithoutReceiverIsReportedOncePerObject) {
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(runner->gameObject().sendMessage("HitByRay"));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(runner->gameObject().sendMessage("HitByRay", {}, false));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(RoutineTest, AWaiterResumesWhenSomethingElseStopsTheRoutineItAwaits) {
    struct Case {
        const char* name;
        // The lambdas below capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*stop)(Runner& other);
        int frames;  ///< Until the waiter has resumed: a destroy ends the routine at the end of a frame.
    };
    const Case cases[] = {
        {"stopped by name", [](Runner& other) { other.stopRoutine("loop"); }, 1},
        {"all of its owner's stopped", [](Runner& other) { other.stopAllRoutines(); }, 1},
        {"its object deactivated", [](Runner& other) { other.gameObject().setActive(false); }, 1},
        {"its object destroyed", [](Runner& other) { destroy(&other.gameObject()); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner->events.clear();
        // Made anew for each row, because some rows leave the object inactive or destroyed.
        auto* other = GameObject::create("other")->addComponent<Runner>();
        RoutineRef loop = other->startRoutine(other->everyFrame(), "loop");
        RoutineRef waiter = runner->startRoutine(runner->awaitOther(loop));
        // While the loop is alive the waiter must stay suspended, however many frames pass.
        frames(3);
        EXPECT_EQ(runner->events, std::vector<std::string>{"waiting"});
        c.stop(*other);
        // Zero frames for most rows, which shows that stopping does not resume the waiter on the
        // spot. The destroyed row runs one frame here and must still be waiting after it.
        frames(c.frames - 1);
        EXPECT_EQ(runner->events, std::vector<std::string>{"waiting"});
        frames(1);
        EXPECT_FALSE(loop.running());
        EXPECT_EQ(runner->events, (std::vector<std::string>{"waiting", "resumed"}));
        EXPECT_FALSE(waiter.running());
    }
    EXPECT_TRUE(errors.empty());
}

}  // namespace
