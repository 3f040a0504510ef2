/*
 * Writes the other object's name to the log on each particle collision.
 */
#include "npc/particle_collision_detect.h"

using namespace engine;

void ParticleCollisionDetect::onParticleCollision(GameObject& other) { Debug::log(other.name()); }

ENGINE_TYPE(ParticleCollisionDetect, engine::Behaviour) {}
