#pragma once
// Particles of the active scene's emitters, as small three-axis crosses for the world pass's
// line list.

#include <vector>

#include "app/render_math.h"

namespace app {

/// Appends every live particle of every active, enabled emitter, in its emitter's size and colour.
void appendParticleLines(std::vector<render::LineVertex>& lines);

}  // namespace app
