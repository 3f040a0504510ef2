/*
 * Adds a cross for each particle of the active, enabled emitters to the caller's line list,
 * keeping what is already in it.
 */
#include "app/desktop/render_particles.h"

namespace app {

void appendParticleLines(std::vector<render::LineVertex>& lines) {
    if (!engine::Engine::exists()) return;
    for (engine::ParticleEmitter* emitter : engine::findObjectsOfType<engine::ParticleEmitter>()) {
        if (!emitter->isActiveAndEnabled()) continue;
        // Arms reach this far both ways: size 0.2 gives arms 0.2 long, six vertices per particle.
        const float half = emitter->size * 0.5f;
        const engine::Vector3 axes[] = {{half, 0, 0}, {0, half, 0}, {0, 0, half}};
        const engine::Color color = emitter->color;
        for (const engine::Particle& p : emitter->particles())
            for (const engine::Vector3& axis : axes)
                lines.insert(lines.end(), {{p.position - axis, color}, {p.position + axis, color}});
    }
}

}  // namespace app
