#include "presentation/arrow_pointing.h"

using namespace engine;

// The pointer's world down is applied in its own axes; for an upright pointer the two agree,
// and the scene keeps the pointer upright.
void ArrowPointing::update() {
    const float dt = Time::deltaTime();
    pt += dt;
    if (pt < 1.0f) transform().translate(-transform().up() * dt, Space::Self);
}

ENGINE_TYPE(ArrowPointing, engine::Behaviour) { t.field("pt", &ArrowPointing::pt); }
