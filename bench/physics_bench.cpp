#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <cmath>
#include <memory>
#include <random>

#include "platform/engine.h"

using namespace engine;

namespace {

// A city of box buildings on a 1 km square of ground: a 60 × 60 grid of blocks every 16.7 m,
// each building 6..14 m wide and 4..60 m tall, the same for every run.
struct Building {
    Vector3 center, size;
};

constexpr float kCitySize = 1000;
constexpr int kBlocks = 60;

std::vector<Building> city() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> width(6, 14), height(4, 60);
    std::vector<Building> out;
    const float pitch = kCitySize / kBlocks;
    for (int i = 0; i < kBlocks; ++i)
        for (int j = 0; j < kBlocks; ++j) {
            Vector3 size(width(rng), height(rng), width(rng));
            Vector3 center(-kCitySize / 2 + pitch * (i + 0.5f), size.y / 2, -kCitySize / 2 + pitch * (j + 0.5f));
            out.push_back({center, size});
        }
    return out;
}

// Street-level rays as NPC sight and aim rays cast them: from eye height, mostly level, up to
// 200 m long.
struct Ray {
    Vector3 origin, direction;
};
constexpr float kRayLength = 200;

std::vector<Ray> rays() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> across(-kCitySize / 2, kCitySize / 2), turn(0, 2 * math::kPi),
        pitch(-0.15f, 0.15f);
    std::vector<Ray> out;
    for (int i = 0; i < 4096; ++i) {
        float yaw = turn(rng), p = pitch(rng);
        out.push_back({{across(rng), 1.7f, across(rng)},
                       {std::cos(p) * std::sin(yaw), std::sin(p), std::cos(p) * std::cos(yaw)}});
    }
    return out;
}

void buildCity(Engine& engine) {
    auto add = [&](const std::string& name, Vector3 center, Vector3 size) {
        GameObject* go = engine.scene().createObject(name);
        go->transform().setPosition(center);
        go->addComponent<BoxCollider>()->size = size;
        engine.awaken(*go);
    };
    add("ground", {0, -0.5f, 0}, {kCitySize, 1, kCitySize});
    int n = 0;
    for (const Building& b : city()) add("building " + std::to_string(n++), b.center, b.size);
}

void PhysicsRaycastCity(benchmark::State& state) {
    Engine engine;
    buildCity(engine);
    const std::vector<Ray> batch = rays();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = batch[i++ & 4095];
        RaycastHit hit;
        hits += Physics::raycast(r.origin, r.direction, hit, kRayLength);
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["hitRate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(PhysicsRaycastCity);

// Every hit along sight rays, as the NPC perception pass asks for them.
void PhysicsRaycastAllCity(benchmark::State& state) {
    Engine engine;
    buildCity(engine);
    const std::vector<Ray> batch = rays();
    std::size_t i = 0;
    for (auto _ : state) {
        const Ray& r = batch[i++ & 4095];
        auto hits = Physics::raycastAll(r.origin, r.direction, kRayLength);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(PhysicsRaycastAllCity);

// The same rays against the same boxes in a bare Bullet collision world: the floor under the
// engine's own query cost.
void BulletRaycastCity(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btNullPairCache pairs;
    btDbvtBroadphase broadphase(&pairs);
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    auto add = [&](Vector3 center, Vector3 size) {
        auto shape = std::make_unique<btBoxShape>(btVector3(size.x / 2, size.y / 2, size.z / 2));
        shape->setMargin(0);
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        btTransform xf;
        xf.setIdentity();
        xf.setOrigin({center.x, center.y, center.z});
        object->setWorldTransform(xf);
        world.addCollisionObject(object.get());
        shapes.push_back(std::move(shape));
        objects.push_back(std::move(object));
    };
    add({0, -0.5f, 0}, {kCitySize, 1, kCitySize});
    for (const Building& b : city()) add(b.center, b.size);
    const std::vector<Ray> batch = rays();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = batch[i++ & 4095];
        btVector3 from(r.origin.x, r.origin.y, r.origin.z);
        Vector3 end = r.origin + r.direction * kRayLength;
        btVector3 to(end.x, end.y, end.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        cb.m_flags |= btTriangleRaycastCallback::kF_UseSubSimplexConvexCastRaytest;
        world.rayTest(from, to, cb);
        hits += cb.hasHit();
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    for (auto& o : objects) world.removeCollisionObject(o.get());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["hitRate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BulletRaycastCity);

// A frame of one fixed step in that city, with no or a few dozen moving trigger volumes (cars).
void PhysicsFixedStepCityWithTriggers(benchmark::State& state) {
    Engine engine;
    buildCity(engine);
    std::vector<Transform*> movers;
    for (int k = 0; k < state.range(0); ++k) {
        GameObject* go = engine.scene().createObject("car " + std::to_string(k));
        go->transform().setPosition({-400.0f + 20 * k, 1, 8});
        auto* zone = go->addComponent<BoxCollider>();
        zone->size = {2, 2, 5};
        zone->isTrigger = true;
        engine.awaken(*go);
        movers.push_back(&go->transform());
    }
    engine.frame(0.02);
    float t = 0;
    for (auto _ : state) {
        t += 0.02f;
        for (Transform* m : movers) m->translate({0, 0, 0.2f * std::sin(t)}, Space::World);
        engine.frame(0.02);  // one fixed step
    }
}
BENCHMARK(PhysicsFixedStepCityWithTriggers)->Arg(0)->Arg(40)->Unit(benchmark::kMicrosecond);

// A frame of a crowd in that city: N capsule walkers moving 0.06 m each (3.5 m/s at 60 frames a
// second) along the streets with a little sway, and a player walking among them, so the frame
// pays for bringing every moved capsule into the broadphase and for the player's sweeps past them.
void PhysicsWalkersCity(benchmark::State& state) {
    Engine engine;
    buildCity(engine);
    struct Walker {
        Transform* transform;
        Vector3 heading;
        float phase;
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> across(-kCitySize / 2 + 20, kCitySize / 2 - 20), unit(0, 1);
    const float pitch = kCitySize / kBlocks;
    std::vector<Walker> walkers;
    for (int k = 0; k < state.range(0); ++k) {
        // On the street between two rows of blocks, walking along it one way or the other.
        const float street = -kCitySize / 2 + pitch * std::floor(unit(rng) * (kBlocks - 1) + 1);
        const bool alongX = unit(rng) < 0.5f;
        const float sign = unit(rng) < 0.5f ? -1.0f : 1.0f;
        GameObject* go = engine.scene().createObject("walker " + std::to_string(k));
        go->transform().setPosition(alongX ? Vector3(across(rng), 0, street) : Vector3(street, 0, across(rng)));
        auto* capsule = go->addComponent<CapsuleCollider>();
        capsule->radius = 0.4f;
        capsule->height = 1.8f;
        capsule->center = {0, 0.9f, 0};
        engine.awaken(*go);
        walkers.push_back({&go->transform(), alongX ? Vector3(sign, 0, 0) : Vector3(0, 0, sign), unit(rng) * 6.28f});
    }
    GameObject* player = engine.scene().createObject("player");
    player->transform().setPosition({-kCitySize / 2 + pitch, 0, -kCitySize / 2 + 2 * pitch});
    auto* body = player->addComponent<CharacterController>();
    body->radius = 0.4f;
    body->height = 1.8f;
    body->center = {0, 0.9f, 0};
    engine.awaken(*player);
    engine.frame(0.02);
    float t = 0;
    for (auto _ : state) {
        t += 0.02f;
        for (Walker& w : walkers) {
            const Vector3 side(w.heading.z, 0, -w.heading.x);
            w.transform->translate(w.heading * 0.058f + side * (0.02f * std::sin(t * 3 + w.phase)), Space::World);
        }
        body->move({0.058f, -0.04f, 0.03f * std::sin(t)});
        engine.frame(0.02);  // one fixed step
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PhysicsWalkersCity)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Loading N box colliders and stepping a second: stacked one on another, or spread on a grid.
// The stack must cost what the spread does, not N².
void PhysicsLoadBoxes(benchmark::State& state, bool stacked) {
    const auto count = static_cast<int>(state.range(0));
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (auto _ : state) {
        Engine engine;
        for (int i = 0; i < count; ++i) {
            GameObject* go = engine.scene().createObject("crate");
            go->transform().setPosition(stacked ? Vector3(0, 0.5f + static_cast<float>(i), 0)
                                              : Vector3(2.0f * static_cast<float>(i % side), 0.5f, 2.0f * static_cast<float>(i / side)));
            go->addComponent<BoxCollider>();
            engine.awaken(*go);
        }
        for (int f = 0; f < 50; ++f) engine.frame(0.02);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK_CAPTURE(PhysicsLoadBoxes, stacked, true)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PhysicsLoadBoxes, spread, false)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
