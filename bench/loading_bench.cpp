#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/engine.h"

using namespace engine;

// What loading and unloading big data costs: a clip file of many events or curves, a scene of
// many roots, many static colliders laid in a line or piled in one place. Each should grow
// about linearly with the count.

namespace {

// Times reading `text` as a clip file of `count` items.
void parseClipText(benchmark::State& state, const std::string& text, int count) {
    for (auto _ : state) {
        std::string error;
        auto clip = AnimationClip::parse(text, "bench.json", error);
        if (!clip) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(clip);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Events listed latest first, the order that made each one move all the others along.
void ClipFileOfEventsLatestFirst(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    std::string text = R"({"events": [)";
    for (int i = count; i-- > 0;)
        text += R"({"time": )" + std::to_string(i) + R"(, "operation": "go"})" + (i ? "," : "");
    text += "]}";
    parseClipText(state, text, count);
}
BENCHMARK(ClipFileOfEventsLatestFirst)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Curves of distinct objects, each checked against the ones before for animating the same thing.
void ClipFileOfCurves(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    std::string text = R"({"curves": [)";
    for (int i = 0; i < count; ++i)
        text += R"({"path":"n)" + std::to_string(i) + R"(","property":"active","keys":[{"time":0,"value":true}]})" +
                (i + 1 < count ? "," : "");
    text += "]}";
    parseClipText(state, text, count);
}
BENCHMARK(ClipFileOfCurves)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A scene of that many root objects replaced by an empty one.
void UnloadSceneOfRoots(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<Engine>();
        engine->newScene("Roots");
        for (int i = 0; i < count; ++i) GameObject::create("root");
        state.ResumeTiming();
        engine->newScene("Empty");
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(UnloadSceneOfRoots)->Arg(9900)->Arg(99000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Static boxes joining the collision world one after another: along a line, 1 m apart (arg 1),
// or all in one place (arg 0), the two orders that grow its tree into a chain.
void StaticColliders(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const bool line = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<Engine>();
        engine->newScene("Colliders");
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            GameObject* go = GameObject::create("box");
            go->transform().setPosition({line ? static_cast<float>(i) : 0.0f, 0, 0});
            go->addComponent<BoxCollider>();
        }
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(StaticColliders)
    ->Args({9900, 1})->Args({99000, 1})->Args({9900, 0})->Args({99000, 0})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
