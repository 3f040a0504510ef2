#include <benchmark/benchmark.h>

#include "platform/engine.h"

using namespace engine;

namespace {

struct Spinner : Behaviour {
    float angle = 0;
    void update() override { angle += 90.0f * Time::deltaTime(); }
};

struct Waiter : Behaviour {
    int passes = 0;
    Routine loop() {
        for (;;) {
            ++passes;
            co_await nextFrame();
        }
    }
    Routine once() {
        ++passes;
        co_await waitForSeconds(1000);
    }
};

}  // namespace

ENGINE_TYPE(Spinner, Behaviour) {}
ENGINE_TYPE(Waiter, Behaviour) {}

namespace {

// The per-frame cost of a scene full of scripts that each do a little work in update.
void FrameWithUpdatingScripts(benchmark::State& state) {
    Engine engine;
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) GameObject::create(std::to_string(i))->addComponent<Spinner>();
    engine.frame(1.0 / 60);  // start them all
    for (auto _ : state) engine.frame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(FrameWithUpdatingScripts)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Starting a routine runs its first pass at once; the cost is the frame allocation plus the
// scheduler slot. The routines park on a long wait and are stopped in bulk outside the timing.
void StartRoutine(benchmark::State& state) {
    Engine engine;
    auto* w = GameObject::create("w")->addComponent<Waiter>();
    int started = 0;
    for (auto _ : state) {
        w->startRoutine(w->once());
        if (++started == 10000) {
            state.PauseTiming();
            w->stopAllRoutines();
            started = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StartRoutine);

// Resuming: a frame where N routines each wake from a one-frame wait.
void ResumeRoutines(benchmark::State& state) {
    Engine engine;
    const auto count = static_cast<int>(state.range(0));
    auto* w = GameObject::create("w")->addComponent<Waiter>();
    for (int i = 0; i < count; ++i) w->startRoutine(w->loop());
    for (auto _ : state) engine.frame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ResumeRoutines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
