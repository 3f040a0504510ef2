/*
 * Checks that an exception thrown by game code is reported one time, with the object, component
 * and hook in the text, while frames go on. A thrower is armed by writing a hook's name into
 * `throwIn`; the matching hook disarms it and throws, and the engine hands the report to
 * `config.trace.error`, which collects it in a vector. A second object counts its updates to show
 * that others still run. The same scheme covers operations called by name, routines, the quit
 * hook, and the steps of an added system around a scene load.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <stdexcept>

#include "platform/engine.h"

using namespace engine;

namespace {

/// Throws once from the hook named in `throwIn`, and always from its operation and routines.
struct Thrower : Behaviour {
    // Static, so a test can arm the hook before the component exists; awake could not be reached
    // otherwise. It is shared by all throwers and outlives each engine, so tests clear it when
    // they are done.
    static inline std::string throwIn;
    void hit(const char* hook) {
        // An empty `throwIn` matches no hook, because each caller passes a real name.
        if (throwIn != hook) return;
        // Cleared before the throw, since nothing after the throw would run. The next call of the
        // same hook then returns normally, which is what makes a single report the right count.
        throwIn.clear();
        throw std::runtime_error(std::string("boom in ") + hook);
    }
    void awake() override { hit("awake"); }
    void onEnable() override { hit("onEnable"); }
    void start() override { hit("start"); }
    void update() override { hit("update"); }
    void fixedUpdate() override { hit("fixedUpdate"); }
    void lateUpdate() override { hit("lateUpdate"); }
    void onGUI() override { hit("onGUI"); }
    void onDisable() override { hit("onDisable"); }
    void onDestroy() override { hit("onDestroy"); }
    void onApplicationQuit() override { hit("onApplicationQuit"); }
    void boom() { throw std::runtime_error("boom in boom"); }
    // The wait puts the throw in a later step, after `startRoutine` has already returned true to
    // its caller.
    Routine explode() {
        co_await nextFrame();
        throw std::runtime_error("boom in a later step");
    }
    Routine explodeAtOnce() {
        throw 42;  // not a std::exception
        // Not reached, but it makes this function a coroutine. Without it the body would be a
        // plain function that throws at the call itself.
        co_return;
    }
};

struct Witness : Behaviour {
    int updates = 0;
    void update() override { ++updates; }
};

/// Throws once from the step named in `throwIn`; counts every step it is given.
struct ThrowingSystem : System {
    std::string throwIn;
    int steps = 0;
    void hit(const char* step) {
        // Counted before the throw, so the step that fails is counted too.
        ++steps;
        if (throwIn != step) return;
        throwIn.clear();
        throw std::runtime_error(std::string("boom in ") + step);
    }
    void fixedStep(double) override { hit("fixedStep"); }
    void lateStep(double) override { hit("lateStep"); }
    void sceneLoaded(Scene&) override { hit("sceneLoaded"); }
    void sceneUnloading(Scene&) override { hit("sceneUnloading"); }
};

}  // namespace

ENGINE_TYPE(Thrower, Behaviour) {
    // The string is the name that `invoke`, `sendMessage`, the button's listener and `operation`
    // look up, and also the name shown in the report.
    t.op("boom", &Thrower::boom);
    t.routine("explode", &Thrower::explode).routine("explodeAtOnce", &Thrower::explodeAtOnce);
}
ENGINE_TYPE(Witness, Behaviour) {}

namespace {

struct Case {
    const char* hook;  ///< The hook that throws; empty when `trigger` calls into the thrower.
    // Runs between two groups of three frames. Hooks that the frames reach unaided get a trigger
    // that does nothing.
    std::function<void(GameObject& bomb, Thrower& thrower)> trigger;
    // The whole report, compared for equality and not as a part of a longer text.
    const char* error;
};

// Runs each case in an engine of its own: arm, build, three frames, trigger, three frames,
// compare.
TEST(GameExceptions, EachEntryPointReportsOnceWithObjectAndComponentAndTheFrameGoesOn) {
    const auto nothing = [](GameObject&, Thrower&) {};
    const Case cases[] = {
        {"awake", nothing, "exception in Thrower on /Bomb (awake): boom in awake"},
        {"onEnable", nothing, "exception in Thrower on /Bomb (onEnable): boom in onEnable"},
        {"start", nothing, "exception in Thrower on /Bomb (start): boom in start"},
        {"update", nothing, "exception in Thrower on /Bomb (update): boom in update"},
        {"fixedUpdate", nothing, "exception in Thrower on /Bomb (fixedUpdate): boom in fixedUpdate"},
        {"lateUpdate", nothing, "exception in Thrower on /Bomb (lateUpdate): boom in lateUpdate"},
        {"onGUI", nothing, "exception in Thrower on /Bomb (onGUI): boom in onGUI"},
        {"onDisable", [](GameObject& bomb, Thrower&) { bomb.setActive(false); },
         "exception in Thrower on /Bomb (onDisable): boom in onDisable"},
        {"onDestroy", [](GameObject& bomb, Thrower&) { destroy(&bomb); },
         "exception in Thrower on /Bomb (onDestroy): boom in onDestroy"},
        {"", [](GameObject&, Thrower& t) { t.invoke("boom", 0.01f); }, "exception in Thrower on /Bomb (boom): boom in boom"},
        {"", [](GameObject& bomb, Thrower&) { EXPECT_TRUE(bomb.sendMessage("boom")); },
         "exception in Thrower on /Bomb (boom): boom in boom"},
        {"", [](GameObject& bomb, Thrower&) {
             auto* button = GameObject::create("Button")->addComponent<Button>();
             // The listener holds the target object and an operation name, so the press reaches
             // `boom` by name and still counts as handled when it throws.
             button->onClick.push_back({&bomb, "boom", {}});
             EXPECT_TRUE(button->press());
         }, "exception in Thrower on /Bomb (boom): boom in boom"},
        // How a play script's console call reaches an operation.
        {"", [](GameObject&, Thrower& t) {
             std::string error;
             // The call is expected to return true although the operation throws: the exception
             // goes to the trace, and `error` is not how it is told.
             EXPECT_TRUE(Registry::call(t, *t.type().operation("boom"), {}, nullptr, error)) << error;
         }, "exception in Thrower on /Bomb (boom): boom in boom"},
        {"", [](GameObject&, Thrower& t) { EXPECT_TRUE(t.startRoutine("explode")); },
         "exception in Thrower on /Bomb (routine explode): boom in a later step"},
        {"", [](GameObject&, Thrower& t) { EXPECT_FALSE(t.startRoutine("explodeAtOnce")); },
         "exception in Thrower on /Bomb (routine explodeAtOnce): an exception that is not a std::exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Declared before the engine, so it is destroyed after it; the trace callback holds a
        // reference to this vector.
        std::vector<std::string> errors;
        EngineConfig config;
        config.trace.error = [&](std::string_view e) { errors.emplace_back(e); };
        Engine engine(config);
        // Set before the component is added, so that the earliest hooks, awake and onEnable, find
        // it armed.
        Thrower::throwIn = c.hook;
        GameObject* bomb = GameObject::create("Bomb");
        auto* thrower = bomb->addComponent<Thrower>();
        auto* witness = GameObject::create("Witness")->addComponent<Witness>();
        for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60);
        c.trigger(*bomb, *thrower);
        // Read after the trigger, so the check below concerns just the three frames that follow
        // it. The 0.01 s invoke is shorter than a frame of about 0.0167 s, so it falls due within
        // them.
        int before = witness->updates;
        for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60);
        // Comparing the whole vector fails on a missing report as well as on a second one.
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
        EXPECT_EQ(witness->updates, before + 3);
        // Runs before the engine is destroyed at the end of the pass, so a hook that did not fire
        // can throw neither then nor in the next case.
        Thrower::throwIn.clear();
    }
}

// The request to quit must stand, and the quit callback must run one time, even though a component
// throws while being told.
TEST(GameExceptions, AThrowingQuitHookStillEndsTheRun) {
    std::vector<std::string> errors;
    int quits = 0;
    EngineConfig config;
    config.trace.error = [&](std::string_view e) { errors.emplace_back(e); };
    config.trace.quit = [&] { ++quits; };
    Engine engine(config);
    Thrower::throwIn = "onApplicationQuit";
    GameObject::create("Bomb")->addComponent<Thrower>();
    engine.frame(1.0 / 60);
    Application::quit();
    EXPECT_TRUE(engine.quitRequested());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(errors, std::vector<std::string>{"exception in Thrower on /Bomb (onApplicationQuit): boom in onApplicationQuit"});
    Thrower::throwIn.clear();
}

TEST(GameExceptions, AnAddedSystemsStepReportsOnceAndTheFrameAndTheLoadGoOn) {
    for (const char* step : {"fixedStep", "lateStep", "sceneUnloading", "sceneLoaded"}) {
        SCOPED_TRACE(step);
        std::vector<std::string> errors;
        EngineConfig config;
        // Needed here because this test loads a real scene from the project's data.
        config.dataRoot = GB_SOURCE_DIR;
        config.trace.error = [&](std::string_view e) { errors.emplace_back(e); };
        Engine engine(config);
        auto owned = std::make_unique<ThrowingSystem>();
        // Taken before the pointer is moved into the engine. Moving a unique_ptr leaves the object
        // where it is, so the reference holds as long as the engine keeps the system.
        ThrowingSystem& system = *owned;
        system.throwIn = step;
        engine.addSystem(std::move(owned));
        for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60);
        std::string error;
        // The two scene steps are expected to throw inside this call, and the load must still
        // succeed.
        ASSERT_TRUE(engine.loadSceneNow("Diagnostics", error)) << error;
        EXPECT_EQ(engine.scene().name(), "Diagnostics");
        // Made after the load, so it belongs to the new scene and its count starts at zero; three
        // frames must give exactly 3.
        auto* witness = GameObject::create("Witness")->addComponent<Witness>();
        const int before = system.steps;
        for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60);
        EXPECT_EQ(errors, std::vector<std::string>{"exception in game code (system " + std::string(step) +
                                                   "): boom in " + step});
        // Empty means the armed step was really called and threw.
        EXPECT_TRUE(system.throwIn.empty());
        // A system that has thrown must stay in use and go on receiving steps.
        EXPECT_GT(system.steps, before);
        EXPECT_EQ(witness->updates, 3);
    }
}

}  // namespace
