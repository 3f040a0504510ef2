/*
 * Times navigation mesh work on a generated city: building the mesh from scratch, fetching it from
 * a disk cache, and running frames in which agents walk on it. Each benchmark creates its own
 * Engine first, then chooses the cache mode, lays out ground and blocks, and bakes. The cache
 * settings and the random generator are static, so they outlive a single benchmark and carry over
 * into the next.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/engine.h"

using namespace engine;

namespace {

// A square kilometre of city: 20 by 20 blocks of 40 m, with 10 m streets between them.
constexpr int kBlocks = 20;
constexpr float kPitch = 50, kStreet = 10, kHalf = kBlocks * kPitch / 2;

// Centre line of the street on the low side of block i: -495 for i = 0 and 455 for i = 19. The
// last blocks end at 500, the edge of the ground, with no street beyond them.
float streetCentre(int i) { return -kHalf + kStreet / 2 + kPitch * static_cast<float>(i); }

void buildCity() {
    GameObject* ground = GameObject::create("ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<NavMeshSource>()->size = {2 * kHalf, 1, 2 * kHalf};
    for (int i = 0; i < kBlocks; ++i)
        for (int j = 0; j < kBlocks; ++j) {
            // Half a pitch past the street centre puts the first block at -470, covering -490 to
            // -450, so it starts where the 10 m street ends. Height 20 centred at 10 rests it on
            // the ground's top face at y = 0.
            GameObject* block = GameObject::create("block");
            const float side = kPitch - kStreet;
            block->transform().setPosition({streetCentre(i) + kPitch / 2, 10, streetCentre(j) + kPitch / 2});
            auto* src = block->addComponent<NavMeshSource>();
            src->size = {side, 20, side};
            src->walkable = false;
        }
}

std::mt19937& rng() {
    // One sequence serves every caller, so starting points and routes depend on how many draws
    // came before.
    static std::mt19937 r(7);
    return r;
}

Vector3 randomCrossing() {
    std::uniform_int_distribution<int> pick(0, kBlocks - 1);
    return {streetCentre(pick(rng())), 0, streetCentre(pick(rng()))};
}

/// Walks from crossing to crossing for ever.
struct Wanderer : Behaviour {
    // Must be assigned before the first frame, as update uses it without a check.
    Ref<NavMeshAgent> agent;
    void update() override {
        if (!agent->hasPath()) agent->setDestination(randomCrossing());
    }
};

}  // namespace

ENGINE_TYPE(Wanderer, Behaviour) {}

namespace {

void NavMeshBakeCity(benchmark::State& state) {
    Engine engine;
    NavMesh::setCacheEnabled(false);
    buildCity();
    for (auto _ : state)
        if (!NavMesh::bake()) state.SkipWithError("bake failed");
    state.counters["tiles"] = NavMesh::lastBake().tiles;
    state.counters["polygons"] = NavMesh::lastBake().polygons;
}
BENCHMARK(NavMeshBakeCity)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a scene load pays once the bake is cached.
void NavMeshLoadCachedCity(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("gb_navmesh_bench_" + std::to_string(::getpid()));
    Engine engine;
    NavMesh::setCacheFolder(folder);
    NavMesh::setCacheEnabled(true);
    buildCity();
    // Untimed bake that fills the cache, so the timed ones can be loads; a bake that succeeds
    // without the cache still counts as an error.
    NavMesh::bake();
    for (auto _ : state)
        if (!NavMesh::bake() || !NavMesh::lastBake().fromCache) state.SkipWithError("no cache hit");
    NavMesh::setCacheEnabled(false);
    NavMesh::setCacheFolder({});
    std::filesystem::remove_all(folder);
}
BENCHMARK(NavMeshLoadCachedCity)->Unit(benchmark::kMillisecond);

// One frame of N agents walking the city between random crossings, re-planning on arrival.
void NavMeshAgentsWalkingCity(benchmark::State& state) {
    Engine engine;
    NavMesh::setCacheEnabled(false);
    buildCity();
    NavMesh::bake();
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        GameObject* go = GameObject::create("walker");
        go->transform().setPosition(randomCrossing());
        auto* w = go->addComponent<Wanderer>();
        w->agent = go->addComponent<NavMeshAgent>();
    }
    // One simulated second, untimed, so the first burst of path requests stays out of the
    // measurement.
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);  // everyone under way
    for (auto _ : state) engine.frame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(NavMeshAgentsWalkingCity)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
