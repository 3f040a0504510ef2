#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/engine/physics_world.h"

using namespace engine;

// A street grid full of walkers, the load a busy level puts on navigation and collision: 8 × 8
// blocks of 12 m boxes with 12 m streets between them, 192 m across. Every walker carries a
// capsule collider, walks at 3.5 m/s to a random street point and picks a new one on arrival,
// and casts a line-of-sight ray to a standing player every 0.3 s, the walkers staggered over
// those 0.3 s. One run is 600 frames of 1/60 s from the same seed.
//
// CrowdStreetGrid puts every count on the same 8 × 8 grid, so more walkers also means a denser
// crowd. CrowdStreetGridSameDensity spreads 5,000 over 18 × 18 blocks, the streets about as
// full as 1,000 on 8 × 8: what a larger world costs apart from a fuller one.

namespace {

constexpr float kBlock = 12, kStreet = 12, kPitch = kBlock + kStreet;
constexpr float kBlockHeight = 10;
constexpr int kFrames = 600;
constexpr double kFrame = 1.0 / 60;
constexpr float kRayEvery = 0.3f;
constexpr int kWalkerLayer = 9;
const Vector3 kEye{0, 1.6f, 0};

/// Blocks along each side; the player stands where the middle streets cross.
struct Grid {
    int blocks = 8;
    float half() const { return static_cast<float>(blocks) * kPitch / 2; }
    float streetMiddle(int i) const { return -half() + kStreet / 2 + kPitch * static_cast<float>(i); }
    Vector3 playerAt() const { return {streetMiddle(blocks / 2), 0, streetMiddle(blocks / 2)}; }
};

/// The run's own generator, the same on every machine (std distributions are not).
struct Dice {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    float between(float lo, float hi) { return lo + (hi - lo) * unit(); }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

/// A random point on a street, a metre and a half clear of the kerbs.
Vector3 streetPoint(const Grid& grid, Dice& dice) {
    const float along = dice.between(-grid.half() + 1.5f, grid.half() - 1.5f);
    const float across =
        grid.streetMiddle(dice.below(grid.blocks)) + dice.between(-kStreet / 2 + 1.5f, kStreet / 2 - 1.5f);
    return dice.below(2) ? Vector3{along, 0, across} : Vector3{across, 0, along};
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

/// Where the frame's time went, µs over the whole run.
struct Parts {
    double frames = 0, crowd = 0, sync = 0, rays = 0, move = 0;
    Clock::time_point fixedFrom, lateFrom;
    Dice dice;
    Grid grid;
};
Parts* gParts = nullptr;

/// Runs first in update: brings the collision world up to date with last frame's agent moves,
/// so the sight rays after it pay for their own work only.
struct SyncProbe : Behaviour {
    void update() override {
        const auto t = Clock::now();
        if (auto* world = detail::CollisionWorld::active()) world->syncForQuery();
        gParts->sync += since(t);
    }
};

/// Runs last in fixedUpdate and lateUpdate, just before the engine's systems step.
struct PhaseProbe : Behaviour {
    void fixedUpdate() override { gParts->fixedFrom = Clock::now(); }
    void lateUpdate() override { gParts->lateFrom = Clock::now(); }
};

/// Steps after every built-in system: what passed since PhaseProbe is the collision step (the
/// fixed step's sync) and the crowd step.
struct PhaseEnd : System {
    void fixedStep(double) override { gParts->sync += since(gParts->fixedFrom); }
    void lateStep(double) override { gParts->crowd += since(gParts->lateFrom); }
};

struct StreetWalker : Behaviour {
    NavMeshAgent* agent = nullptr;
    float nextRay = 0;
    int clear = 0;
    void update() override {
        if (!agent->hasPath()) agent->setDestination(streetPoint(gParts->grid, gParts->dice));
        if (Time::time() < nextRay) return;
        nextRay += kRayEvery;
        const auto t = Clock::now();
        RaycastHit hit;
        // The player's own capsule ends the ray: reaching it is a clear line.
        if (!Physics::linecast(transform().position() + kEye, gParts->grid.playerAt() + kEye, hit, ~(1 << kWalkerLayer)) ||
            hit.transform->gameObject().tag() == "Player")
            ++clear;
        gParts->rays += since(t);
    }
};

/// A player standing still: pressed onto the ground every frame, as the kit's walker does.
struct StandingPlayer : Behaviour {
    CharacterController* body = nullptr;
    void update() override {
        const auto t = Clock::now();
        body->move({0, -2 * Time::deltaTime(), 0});
        gParts->move += since(t);
    }
};

}  // namespace

ENGINE_TYPE(SyncProbe, Behaviour) {}
ENGINE_TYPE(PhaseProbe, Behaviour) {}
ENGINE_TYPE(StreetWalker, Behaviour) {}
ENGINE_TYPE(StandingPlayer, Behaviour) {}

namespace {

GameObject* box(Engine& engine, const std::string& name, Vector3 center, Vector3 size, bool walkable) {
    GameObject* go = engine.scene().createObject(name);
    go->transform().setPosition(center);
    go->addComponent<BoxCollider>()->size = size;
    auto* src = go->addComponent<NavMeshSource>();
    src->size = size;
    src->walkable = walkable;
    engine.awaken(*go);
    return go;
}

void buildStreets(Engine& engine, int walkers) {
    GameObject* sync = engine.scene().createObject("sync probe");
    sync->addComponent<SyncProbe>();
    engine.awaken(*sync);
    const Grid& grid = gParts->grid;
    box(engine, "ground", {0, -0.5f, 0}, {2 * grid.half(), 1, 2 * grid.half()}, true);
    for (int i = 0; i < grid.blocks; ++i)
        for (int j = 0; j < grid.blocks; ++j)
            box(engine, "block",
                {grid.streetMiddle(i) + kPitch / 2, kBlockHeight / 2, grid.streetMiddle(j) + kPitch / 2},
                {kBlock, kBlockHeight, kBlock}, false);
    NavMesh::setCacheEnabled(false);
    if (!NavMesh::bake()) return;

    GameObject* player = engine.scene().createObject("player");
    player->setTag("Player");
    player->transform().setPosition(grid.playerAt());
    auto* body = player->addComponent<CharacterController>();
    body->radius = 0.4f;
    body->height = 1.8f;
    body->center = {0, 0.9f, 0};
    player->addComponent<StandingPlayer>()->body = body;
    engine.awaken(*player);

    for (int k = 0; k < walkers; ++k) {
        GameObject* go = engine.scene().createObject("walker " + std::to_string(k));
        go->setLayer(kWalkerLayer);
        go->transform().setPosition(streetPoint(grid, gParts->dice));
        auto* capsule = go->addComponent<CapsuleCollider>();
        capsule->radius = 0.4f;
        capsule->height = 1.8f;
        capsule->center = {0, 0.9f, 0};
        auto* walker = go->addComponent<StreetWalker>();
        walker->agent = go->addComponent<NavMeshAgent>();
        walker->nextRay = kRayEvery * static_cast<float>(k) / static_cast<float>(walkers);
        engine.awaken(*go);
    }
    GameObject* probe = engine.scene().createObject("phase probe");
    probe->addComponent<PhaseProbe>();
    engine.awaken(*probe);
    engine.addSystem(std::make_unique<PhaseEnd>());
}

void runStreets(benchmark::State& state, int blocks) {
    const auto walkers = static_cast<int>(state.range(0));
    Parts total;
    int clear = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Parts parts;
        parts.grid.blocks = blocks;
        gParts = &parts;
        auto engine = std::make_unique<Engine>();
        buildStreets(*engine, walkers);
        if (!NavMesh::isBaked()) {
            state.SkipWithError("the street grid did not bake");
            break;
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        for (int f = 0; f < kFrames; ++f) engine->frame(kFrame);
        parts.frames = since(start);
        state.PauseTiming();
        for (auto* w : findObjectsOfType<StreetWalker>()) clear += w->clear;
        total.frames += parts.frames;
        total.crowd += parts.crowd;
        total.sync += parts.sync;
        total.rays += parts.rays;
        total.move += parts.move;
        engine.reset();
        gParts = nullptr;
        state.ResumeTiming();
    }
    const double agentFrames = static_cast<double>(state.iterations()) * walkers * kFrames;
    auto perAgentFrame = [&](double us) { return benchmark::Counter(us / agentFrames); };
    state.counters["us_agent_frame"] = perAgentFrame(total.frames);
    state.counters["crowd"] = perAgentFrame(total.crowd);
    state.counters["sync"] = perAgentFrame(total.sync);
    state.counters["rays"] = perAgentFrame(total.rays);
    state.counters["move"] = perAgentFrame(total.move);
    state.counters["move_us_frame"] = total.move / (static_cast<double>(state.iterations()) * kFrames);
    state.counters["clear_sight"] = static_cast<double>(clear) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(agentFrames));
}
void CrowdStreetGrid(benchmark::State& state) { runStreets(state, 8); }
void CrowdStreetGridSameDensity(benchmark::State& state) { runStreets(state, 18); }
BENCHMARK(CrowdStreetGrid)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CrowdStreetGridSameDensity)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
