#include <benchmark/benchmark.h>

#include <string>

#include "platform/engine.h"

using namespace engine;

namespace {

// What skinned characters add to a headless frame: each clip player steps its time and reads
// its animator. Half the crowd changes its "AnimState" every frame, the worst a brain does.
void FrameWithSkinnedCharacters(benchmark::State& state) {
    EngineConfig config;
    config.dataRoot = GB_SOURCE_DIR;
    Engine engine(config);
    const auto count = static_cast<int>(state.range(0));
    std::vector<Animator*> animators;
    for (int i = 0; i < count; ++i) {
        GameObject* go = GameObject::create("npc" + std::to_string(i));
        animators.push_back(go->addComponent<Animator>());
        GameObject* body = GameObject::create("body", &go->transform());
        body->addComponent<SkinnedModel>()->mesh = "models/guard.glb";
    }
    engine.frame(1.0 / 60);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < count; i += 2) animators[static_cast<std::size_t>(i)]->setInteger("AnimState", frame % 3);
        engine.frame(1.0 / 60);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(FrameWithSkinnedCharacters)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The pose a window asks for each frame it draws a character: never built headless.
void SkinnedPose(benchmark::State& state) {
    EngineConfig config;
    config.dataRoot = GB_SOURCE_DIR;
    Engine engine(config);
    GameObject* go = GameObject::create("npc");
    auto* animator = go->addComponent<Animator>();
    auto* model = go->addComponent<SkinnedModel>();
    model->mesh = "models/guard.glb";
    animator->setInteger("AnimState", 1);
    engine.frame(1.0 / 60);
    std::vector<glm::mat4> joints;
    for (auto _ : state) {
        model->jointMatrices(joints);
        benchmark::DoNotOptimize(joints.data());
    }
}
BENCHMARK(SkinnedPose)->Unit(benchmark::kMicrosecond);

}  // namespace
