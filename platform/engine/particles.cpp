/*
 * Simulates emitter particles on the fixed step and reports their hits to scripts. Enabling an
 * emitter puts it in the system's list and disabling it takes it out. Each step ages and moves the
 * live particles, drops the expired and those that hit something, then emits new ones by rate.
 * Hits are gathered while all emitters step and handed to the struck objects' components only
 * afterwards. Random directions come from a generator kept in each emitter, so its seed and draw
 * order fix its sequence.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine/runtime.h"

namespace engine {

namespace detail {

/// Steps every enabled emitter at each fixed step, after the collision step (so particles meet
/// colliders where they stand after it) and before navigation.
class ParticleSystem final : public System {
public:
    static constexpr int kOrder = (kCollisionSystemOrder + kNavigationSystemOrder) / 2;

    // Adding twice is harmless: a second entry would step the emitter twice per tick, doubling its
    // ageing and emission.
    void add(ParticleEmitter& e) {
        if (std::find(emitters_.begin(), emitters_.end(), &e) == emitters_.end()) emitters_.emplace_back(&e);
    }
    // Also sweeps out entries whose emitter is already gone.
    void remove(ParticleEmitter& e) {
        std::erase_if(emitters_, [&](const Ref<ParticleEmitter>& r) { return !r || r == &e; });
    }

    void fixedStep(double dt) override {
        if (emitters_.empty()) return;
        // Refs rather than pointers: an earlier handler may destroy either object before this hit
        // is delivered, and deliver() checks both again.
        struct Hit {
            Ref<GameObject> target, source;
        };
        std::vector<Hit> hits;
        // A collision handler may switch emitters on or off, so walk a copy and deliver afterwards.
        const std::vector<Ref<ParticleEmitter>> emitters = emitters_;
        for (const auto& ref : emitters)
            if (ParticleEmitter* e = ref.get()) step(*e, static_cast<float>(dt), [&](GameObject& target) {
                hits.push_back({&target, &e->gameObject()});
            });
        for (const Hit& hit : hits) deliver(hit.target, hit.source);
    }

    void sceneUnloading(Scene&) override { emitters_.clear(); }

private:
    template <class OnHit>
    static void step(ParticleEmitter& e, float dt, OnHit&& onHit) {
        const float lifetime = std::max(0.0f, e.lifetime);
        // Survivors are packed to the front in place. kept never passes i, so a write cannot
        // overwrite a particle still to be read.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < e.particles_.size(); ++i) {
            Particle p = e.particles_[i];
            p.age += dt;
            // With lifetime 0.05 and steps of 0.02, a particle survives at ages 0.02 and 0.04 and
            // goes at 0.06. Written as a negation so that a NaN age is dropped too.
            if (!(p.age < lifetime)) continue;
            // Velocity changes before position, so gravity already counts in the first step:
            // gravity 10 and dt 0.02 give -0.2 in speed and -0.004 in height.
            p.velocity.y -= e.gravity * dt;
            const Vector3 next = p.position + p.velocity * dt;
            RaycastHit hit;
            // Tests the whole path of the step, not just its end, so a fast particle does not skip
            // over a thin collider. A particle that has not moved has no path to test.
            if (e.collide && next != p.position &&
                Physics::linecast(p.position, next, hit, e.collisionMask, QueryTriggers::Ignore) && hit.collider) {
                ++e.collisionCount;
                onHit(hit.collider->gameObject());
                // Skipping the write to kept is what removes the particle: it ends at its first
                // hit.
                continue;
            }
            p.position = next;
            e.particles_[kept++] = p;
        }
        // Trim before emitting, so emit() appends after the survivors and counts only them against
        // maxParticles. New particles start ageing on the next step.
        e.particles_.resize(kept);
        if (!e.emitting || !(e.rate > 0)) {
            // Forget the fraction, so switching emission back on starts from nothing owed.
            e.pending_ = 0;
            return;
        }
        // Carries the fraction between steps: rate 30 at dt 0.02 adds 0.6 a step, so the first
        // step emits none and the second reaches 1.2, emits one and keeps 0.2.
        e.pending_ += static_cast<double>(e.rate) * dt;
        const double whole = std::floor(e.pending_);
        e.pending_ -= whole;
        // The cap keeps the conversion to int in range for huge rates.
        e.emit(static_cast<int>(std::min(whole, 1e6)));
    }

    static void deliver(const Ref<GameObject>& target, const Ref<GameObject>& source) {
        GameObject* go = target.get();
        if (!go || !source) return;
        // Handlers may add or remove components, so walk a copy of the list.
        std::vector<Ref<Component>> scripts;
        for (auto& c : go->components()) scripts.emplace_back(c.get());
        for (const Ref<Component>& ref : scripts) {
            Component* c = ref.get();
            GameObject* from = source.get();
            // Checked before each call, since the previous handler may have destroyed either
            // object; switching the target off likewise silences the rest.
            if (!target || !from) return;
            if (c && go->activeInHierarchy() && c->isEnabledSelf()) c->onParticleCollision(*from);
        }
    }

    std::vector<Ref<ParticleEmitter>> emitters_;
};

namespace {

[[maybe_unused]] const bool kParticlesRegistered = registerBuiltinSystem(
    {ParticleSystem::kOrder, [](Runtime&) -> std::unique_ptr<System> { return std::make_unique<ParticleSystem>(); }});

ParticleSystem* particleSystem() {
    Runtime* rt = runtime();
    return rt ? rt->findSystem<ParticleSystem>() : nullptr;
}

// splitmix64: small, and the same numbers on every platform, which the standard library's
// distributions do not promise.
std::uint64_t nextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

}  // namespace detail

// Returns a value in [0, 1): the top 24 bits over 2^24 fit a float exactly, so rounding never
// yields 1. The seed is read at the first draw; changing it later has no effect while seeded_
// stays set.
float ParticleEmitter::draw() {
    if (!seeded_) {
        rngState_ = static_cast<std::uint64_t>(seed);
        seeded_ = true;
    }
    return static_cast<float>(detail::nextRandom(rngState_) >> 40) / 16777216.0f;
}

Vector3 ParticleEmitter::startDirection() {
    // Uniform over the spherical cap within `spread` of the forward.
    const float cap = std::clamp(spread, 0.0f, 180.0f) * math::kDeg2Rad;
    // Equal steps in the cosine cover equal areas of the sphere, where equal steps in the angle
    // would crowd the middle. With spread 90, a draw of 0.5 gives cosine 0.5, 60 degrees off
    // forward.
    const float cosTheta = 1 - draw() * (1 - std::cos(cap));
    // Rounding can take the difference just below zero, which would make the root NaN.
    const float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
    const float phi = 2 * math::kPi * draw();
    const Transform& t = transform();
    return math::normalized(t.right() * (sinTheta * std::cos(phi)) + t.up() * (sinTheta * std::sin(phi)) +
                            t.forward() * cosTheta);
}

// Stops at maxParticles without displacing live particles: with a limit of 100 and 98 alive,
// emit(5) adds 2. A negative limit counts as 0.
void ParticleEmitter::emit(int count) {
    const Vector3 origin = transform().position();
    const float startSpeed = std::max(0.0f, speed);
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < std::max(0, maxParticles); ++i)
        particles_.push_back({origin, startDirection() * startSpeed, 0});
}

void ParticleEmitter::onEnable() {
    if (auto* sys = detail::particleSystem()) sys->add(*this);
}

// Live particles vanish at once instead of finishing their lifetime, and the fraction owed goes
// with them.
void ParticleEmitter::onDisable() {
    particles_.clear();
    pending_ = 0;
    if (auto* sys = detail::particleSystem()) sys->remove(*this);
}

}  // namespace engine

using engine::ParticleEmitter;

ENGINE_TYPE(ParticleEmitter, engine::Behaviour) {
    t.field("emitting", &ParticleEmitter::emitting).field("rate", &ParticleEmitter::rate);
    t.field("lifetime", &ParticleEmitter::lifetime).field("speed", &ParticleEmitter::speed);
    t.field("spread", &ParticleEmitter::spread).field("gravity", &ParticleEmitter::gravity);
    t.field("maxParticles", &ParticleEmitter::maxParticles).field("collide", &ParticleEmitter::collide);
    t.field("collisionMask", &ParticleEmitter::collisionMask).field("seed", &ParticleEmitter::seed);
    t.field("size", &ParticleEmitter::size).field("color", &ParticleEmitter::color);
    t.field("collisionCount", &ParticleEmitter::collisionCount);
    t.property("particleCount", &ParticleEmitter::particleCount);
    t.op("emit", &ParticleEmitter::emit).op("clear", &ParticleEmitter::clear);
}
