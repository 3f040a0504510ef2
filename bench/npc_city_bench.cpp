// NPC brains in a street-grid city: 8 x 8 blocks of 12 m boxes with 12 m streets (192 m across),
// the player at the centre. Half the brains stand watch, half patrol the streets around their
// block; all are hostile with the player as their target, so those within range look for it
// with sight rays and engage. Each iteration is one frame of 1/60 s; 600 frames per run.
//
//   NpcCityFrame        the whole engine frame: brains, agents, rays, attacks
//   NpcCityAgents       the same agents with no brain, half of them walking the streets
//   NpcCityPerception   one perception pass of every brain (CanSeeTarget), nothing else
//   NpcGameplayBake     the gameplay scene's navigation mesh: cold bake, and the cached load

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "npc/civilion_ai.h"
#include "platform/engine.h"
#include "platform/shooter_kit.h"

using namespace engine;

namespace {

constexpr int kCityBlocks = 8;
constexpr float kCityPitch = 24, kCityBlock = 12, kCityHalf = kCityBlocks * kCityPitch / 2;
constexpr int kCityFrames = 600;

/// Street centres: the street before block i runs along this line.
float cityStreet(int i) { return -kCityHalf + (kCityPitch - kCityBlock) / 2 + kCityPitch * static_cast<float>(i); }

EngineConfig cityConfig() {
    EngineConfig c;
    c.dataRoot = GB_SOURCE_DIR;
    c.seed = 3;
    c.trace.log = [](std::string_view) {};
    c.trace.error = [](std::string_view) {};
    return c;
}

void buildStreets() {
    NavMesh::setCacheEnabled(false);
    GameObject* ground = GameObject::create("ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<BoxCollider>()->size = {2 * kCityHalf + 8, 1, 2 * kCityHalf + 8};
    ground->addComponent<NavMeshSource>()->size = {2 * kCityHalf + 8, 1, 2 * kCityHalf + 8};
    for (int i = 0; i < kCityBlocks; ++i)
        for (int j = 0; j < kCityBlocks; ++j) {
            GameObject* block = GameObject::create("block");
            block->transform().setPosition({cityStreet(i) + kCityPitch / 2, 5, cityStreet(j) + kCityPitch / 2});
            block->addComponent<BoxCollider>()->size = {kCityBlock, 10, kCityBlock};
            auto* source = block->addComponent<NavMeshSource>();
            source->size = {kCityBlock, 10, kCityBlock};
            source->walkable = false;
        }
    NavMeshBakeSettings settings;
    settings.cellSize = 0.4f;
    settings.agentRadius = 0.4f;
    NavMesh::bake(settings);
}

/// The four street corners around block (i, j), at body height, as a patrol loop.
kit::WaypointGroup* blockLoop(int i, int j) {
    GameObject* root = GameObject::create("loop");
    auto* group = root->addComponent<kit::WaypointGroup>();
    const float x0 = cityStreet(i), x1 = cityStreet(i + 1), z0 = cityStreet(j), z1 = cityStreet(j + 1);
    for (Vector3 p : {Vector3{x0, 1, z0}, Vector3{x1, 1, z0}, Vector3{x1, 1, z1}, Vector3{x0, 1, z1}})
        GameObject::create("corner", &root->transform())->transform().setPosition(p);
    return group;
}

struct City {
    Engine engine{cityConfig()};
    GameObject* player = nullptr;
    std::vector<GameObject*> npcs;
    std::vector<CivilionAI*> brains;

    /// `n` characters on random street points; with `brains` off they only walk their loops.
    City(int n, bool withBrains) {
        buildStreets();
        GameObject::create(kit::NpcRegistry::kObjectName)->addComponent<kit::NpcRegistry>();
        player = instantiate("player", {cityStreet(4), 0.9f, cityStreet(4)}, Quaternion{1, 0, 0, 0});
        player->getComponent<kit::PlayerController>()->hitPoints = 1e12f;
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> street(0, kCityBlocks - 1);
        std::uniform_real_distribution<float> along(-kCityHalf + 2, kCityHalf - 2);
        for (int k = 0; k < n; ++k) {
            const int i = street(rng), j = street(rng);
            const Vector3 at = k % 2 ? Vector3{cityStreet(i), 1, along(rng)} : Vector3{along(rng), 1, cityStreet(j)};
            kit::WaypointGroup* loop = blockLoop(std::min(i, kCityBlocks - 2), std::min(j, kCityBlocks - 2));
            GameObject* go = GameObject::create("npc");
            go->setActive(false);
            go->setLayer(kit::kCharacterLayer);
            go->transform().setPosition(at);
            go->transform().setEulerAngles({0, static_cast<float>(k * 37 % 360), 0});
            auto* body = go->addComponent<CapsuleCollider>();
            body->radius = 0.35f;
            body->height = 1.8f;
            auto* legs = go->addComponent<NavMeshAgent>();
            legs->radius = 0.4f;
            legs->baseOffset = 1;
            go->addComponent<Animator>();
            go->addComponent<kit::NpcAi>()->ownBrain = false;
            go->addComponent<kit::NpcAttack>()->damage = 0;
            go->addComponent<kit::CharacterHealth>();
            if (withBrains) {
                auto* brain = go->addComponent<CivilionAI>();
                brain->factionNum = 2;
                brain->standWatch = k % 2 == 0;
                brain->waypointGroup = loop;
                brain->target = &player->transform();
                brain->targetEyeHeight = 0.45f;
                brains.push_back(brain);
            }
            npcs.push_back(go);
            go->setActive(true);
            // As with the brains: the watchers stand, the patrollers walk.
            if (!withBrains && k % 2) {
                legs->speed = 1;
                legs->setDestination(loop->waypoints()[static_cast<std::size_t>(k % 4)]->position());
            }
        }
        // Past the first second's hold, so every routine is in its stride.
        for (int f = 0; f < 90; ++f) engine.frame(1.0 / 60);
    }
};

/// Seconds per NPC and frame, printed with its unit prefix (1.2u is 1.2 µs).
void perNpcFrame(benchmark::State& state, int n) {
    state.counters["per_npc_frame"] = benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void NpcCityFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    City city(n, true);
    for (auto _ : state) city.engine.frame(1.0 / 60);
    int engaged = 0;
    for (CivilionAI* b : city.brains) engaged += b->routineCount("AttackTarget");
    state.counters["engaged"] = engaged;
    perNpcFrame(state, n);
}

void NpcCityAgents(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    City city(n, false);
    for (auto _ : state) city.engine.frame(1.0 / 60);
    perNpcFrame(state, n);
}

void NpcCityPerception(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    City city(n, true);
    for (CivilionAI* b : city.brains) {
        b->stopAllRoutines();
        b->spawnTime = -10;
    }
    for (auto _ : state)
        for (CivilionAI* b : city.brains) b->CanSeeTarget();
    perNpcFrame(state, n);
}

/// Cold: the cache off, so the scene bakes. Cached: the scene's bake comes from a warm cache.
void NpcGameplayBake(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "gatebreak_npc_bench_navmesh";
    NavMesh::setCacheFolder(folder);
    NavMesh::setCacheEnabled(cached);
    Engine engine(cityConfig());
    std::string error;
    if (cached && !engine.loadSceneNow(1, error)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        if (!engine.loadSceneNow(1, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(NavMesh::lastBake().polygons);
    }
    state.counters["fromCache"] = NavMesh::lastBake().fromCache;
    state.counters["polygons"] = NavMesh::lastBake().polygons;
    NavMesh::setCacheFolder({});
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(NpcCityFrame)->Arg(100)->Arg(1000)->Iterations(kCityFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(NpcCityAgents)->Arg(100)->Arg(1000)->Iterations(kCityFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(NpcCityPerception)->Arg(100)->Arg(1000)->Iterations(kCityFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(NpcGameplayBake)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
