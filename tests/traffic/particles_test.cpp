/*
 * Checks the particle emitter's rate, lifetime, motion, seeding, collisions and switching. Tests
 * set up an emitter, advance the engine by whole fixed steps and then inspect the live particles
 * or the collision count. Where an exact number of particles matters the rate is set to 0 and they
 * are emitted by hand, so expected positions and counts can be worked out from the number of
 * steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "npc/particle_collision_detect.h"
#include "traffic_world.h"

using namespace engine;
using namespace traffic_test;

namespace {

/// An emitter at 1 m above the origin facing +z, no collisions unless the test wants them.
ParticleEmitter* emitter(const std::string& name = "hose", bool collide = false) {
    GameObject* go = GameObject::create(name);
    // Configured while inactive, so the settings are in place before the emitter begins to work.
    go->setActive(false);
    go->transform().setPosition({0, 1, 0});
    auto* e = go->addComponent<ParticleEmitter>();
    e->collide = collide;
    // Longer than any of these tests runs, so particles die of age only where a test shortens it.
    e->lifetime = 100;
    go->setActive(true);
    return e;
}

// Makes each frame exactly one fixed step long. At 0.02 s a step, 50 steps are one game second.
void steps(TrafficWorld& w, int n) {
    for (int i = 0; i < n; ++i) w.engine.frame(Time::fixedDeltaTime());
}

TEST(Particles, RateEmitsThatManyAGameSecondAndTheyDieAtTheirLifetime) {
    struct Case {
        float rate, lifetime;
        int alive;  ///< after two game seconds
    };
    // 100 steps are two seconds: a rate of 10 gives 20 and a rate of 25 gives 50. With a lifetime
    // of 0.5 s only the latest half second survives, 10 × 0.5 = 5.
    const Case table[] = {{10, 100, 20}, {25, 100, 50}, {10, 0.5f, 5}, {0, 100, 0}};
    for (const auto& [rate, lifetime, alive] : table) {
        SCOPED_TRACE("rate " + std::to_string(rate) + ", lifetime " + std::to_string(lifetime));
        TrafficWorld w(40, false);
        ParticleEmitter* e = emitter();
        e->rate = rate;
        e->lifetime = lifetime;
        steps(w, 100);
        EXPECT_NEAR(e->particleCount(), alive, 1);
        for (const Particle& p : e->particles()) EXPECT_LT(p.age, lifetime);
    }
}

TEST(Particles, FlyAtTheirSpeedWithinTheSpreadAndFallWithGravity) {
    TrafficWorld w(40, false);
    ParticleEmitter* straight = emitter("straight");
    straight->rate = 0;
    straight->speed = 4;
    straight->spread = 0;
    ParticleEmitter* cone = emitter("cone");
    cone->rate = 0;
    cone->spread = 30;
    ParticleEmitter* falling = emitter("falling");
    falling->rate = 0;
    falling->speed = 0;
    falling->gravity = 10;
    straight->emit(1);
    cone->emit(200);
    falling->emit(1);
    // One second of flight: at speed 4 the straight particle has to be 4 m along z.
    steps(w, 50);
    const Particle& s = straight->particles().at(0);
    EXPECT_NEAR(s.position.z, 4, 1e-3);
    EXPECT_NEAR(s.position.x, 0, 1e-5);
    // Each step adds gravity to the speed before moving: 10 × 0.02² × (1 + 2 + ... + 50).
    EXPECT_NEAR(falling->particles().at(0).position.y, 1 - 10 * 0.0004 * 1275, 1e-3);
    float widest = 0;
    for (const Particle& p : cone->particles()) widest = std::max(widest, math::angle(p.velocity, {0, 0, 1}));
    // The spread is the largest angle from the axis, not the full opening of the cone. The extra
    // 0.01 allows for float rounding.
    EXPECT_LE(widest, 30.01f);
    EXPECT_GT(widest, 20.0f) << "the cone is filled, not only its axis";
}

TEST(Particles, TheSameSeedReplaysTheSameParticlesAndTheGamesRandomNumbersAreLeftAlone) {
    // Each run has a world of its own and draws one game number after the steps, so any use of the
    // shared generator by the emitter would shift that number.
    auto run = [](std::int64_t seed, float& gameDraw) {
        TrafficWorld w(40, false);
        ParticleEmitter* e = emitter();
        e->seed = seed;
        e->spread = 45;
        steps(w, 60);
        gameDraw = Random::value();
        std::vector<Vector3> at;
        for (const Particle& p : e->particles()) at.push_back(p.position);
        return at;
    };
    float drawA = 0, drawB = 0, drawC = 0;
    const auto a = run(3, drawA), b = run(3, drawB), c = run(4, drawC);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Seeds 3 and 4 give different particles but the same game number, so the emitter's seed does
    // not reach the game's generator.
    EXPECT_EQ(drawA, drawC) << "the game's own draws do not depend on the emitters";
}

TEST(Particles, AParticleThatMeetsAColliderDiesThereAndTellsItsScripts) {
    struct Case {
        bool trigger;
        int layer;
        bool hits;
    };
    // Only a solid collider on an ordinary layer stops particles. Triggers and the ignore-raycast
    // layer let them pass.
    const Case table[] = {{false, 0, true}, {true, 0, false}, {false, Physics::kIgnoreRaycastLayer, false}};
    for (const auto& [trigger, layer, hits] : table) {
        SCOPED_TRACE(std::string(trigger ? "trigger" : "solid") + " wall on layer " + std::to_string(layer));
        TrafficWorld w(40, false);
        GameObject* wall = GameObject::create("wall");
        wall->setLayer(layer);
        wall->transform().setPosition({0, 1, 5});
        auto* box = wall->addComponent<BoxCollider>();
        box->size = {4, 4, 0.5f};
        box->isTrigger = trigger;
        wall->addComponent<ParticleCollisionDetect>();
        ParticleEmitter* e = emitter("hose", true);
        e->rate = 0;
        e->speed = 10;
        e->spread = 0;
        e->emit(3);
        // The wall's face is at z = 4.75, reached after about half a second at speed 10, so one
        // second is enough for all three.
        steps(w, 50);
        EXPECT_EQ(e->collisionCount, hits ? 3 : 0);
        EXPECT_EQ(e->particleCount(), hits ? 0 : 3);
        // The receiving script logs the emitter's name, one line for each particle that hit.
        EXPECT_EQ(w.count("hose"), hits ? 3 : 0);
    }
}

TEST(Particles, AnOffEmitterKeepsItsLiveParticlesAndADisabledOneLosesThem) {
    TrafficWorld w(40, false);
    ParticleEmitter* e = emitter();
    steps(w, 50);
    const int alive = e->particleCount();
    ASSERT_GT(alive, 0);
    // Only the emission stops: the count neither grows nor falls, as the lifetime is far longer
    // than the test.
    e->emitting = false;
    steps(w, 50);
    EXPECT_EQ(e->particleCount(), alive);
    e->setEnabled(false);
    EXPECT_EQ(e->particleCount(), 0);
    // Re-enabled with a cap of 4, the emitter starts from none, fills up to the cap and goes no
    // further.
    e->maxParticles = 4;
    e->emitting = true;
    e->setEnabled(true);
    steps(w, 100);
    EXPECT_EQ(e->particleCount(), 4);
}

TEST(Particles, StandStillAtTimeScaleZero) {
    TrafficWorld w(40, false);
    ParticleEmitter* e = emitter();
    steps(w, 20);
    // The newest particle is compared, and the count as well, so both movement and emission have
    // to stand still.
    const auto before = e->particles().back().position;
    const int count = e->particleCount();
    Time::setTimeScale(0);
    steps(w, 20);
    EXPECT_EQ(e->particleCount(), count);
    EXPECT_EQ(e->particles().back().position, before);
    Time::setTimeScale(1);
}

}  // namespace
