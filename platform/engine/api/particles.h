#pragma once
// Particles: emitters of point particles that fly, fall and hit colliders.

#include <cstdint>
#include <vector>

#include "platform/engine/api/core.h"
#include "platform/engine/api/object.h"
#include "platform/engine/api/physics.h"

namespace engine {

namespace detail {
class ParticleSystem;
}

/// One live particle, in world space.
struct Particle {
    Vector3 position{0, 0, 0};
    Vector3 velocity{0, 0, 0};  ///< m/s.
    float age = 0;              ///< Game seconds since it was emitted.
};

/// Emits point particles from its object's world position into a cone around the object's
/// forward. Particles live in world space and step with the fixed steps, after the collision
/// step, so they slow with the time scale and replay exactly: each emitter draws from its own
/// generator, seeded by `seed`, and never from the game's random numbers.
///
/// A particle that meets an enabled, non-trigger collider on `collisionMask` between two steps
/// dies there, and every enabled script of the collider's object gets onParticleCollision with
/// the emitter's object. Particles start inside the emitter's own colliders without meeting them
/// (a convex collider is not met from inside). Disabling the emitter clears its particles.
class ParticleEmitter : public Behaviour {
public:
    bool emitting = true;     ///< Off: no new particles; the live ones fly on.
    float rate = 10;          ///< Particles per game second. [Limit: >= 0]
    float lifetime = 2;       ///< Game seconds a particle lives. [Limit: > 0]
    float speed = 5;          ///< Start speed, m/s. [Limit: >= 0]
    float spread = 10;        ///< Largest angle of a start direction off the forward, degrees. [Limit: 0..180]
    float gravity = 0;        ///< Downward acceleration, m/s² (negative lifts).
    int maxParticles = 500;   ///< Live particles at most; emission waits below it. [Limit: >= 0]
    bool collide = true;      ///< Off: particles fly through everything.
    int collisionMask = Physics::kDefaultRaycastLayers;  ///< Layers particles meet, as bits.
    std::int64_t seed = 1;    ///< Seeds the emitter's draws; read at its first particle.
    float size = 0.1f;        ///< Drawn size, m. [Limit: >= 0]
    Color color{1, 1, 1, 1};  ///< Drawn colour.
    int collisionCount = 0;   ///< Particles of this emitter that met a collider so far.

    /// Emits `count` particles now (up to `maxParticles`), whatever `emitting` and `rate` say.
    void emit(int count);
    void clear() { particles_.clear(); }
    const std::vector<Particle>& particles() const { return particles_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }

    void onEnable() override;
    void onDisable() override;

private:
    friend class detail::ParticleSystem;
    float draw();
    Vector3 startDirection();
    std::vector<Particle> particles_;
    double pending_ = 0;  ///< Particles owed by `rate`, fractions carried over steps.
    std::uint64_t rngState_ = 0;
    bool seeded_ = false;
};

}  // namespace engine
