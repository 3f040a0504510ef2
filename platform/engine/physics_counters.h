#pragma once
// What the running engine's collision world has done, for tests and benchmarks that check its
// work grows as it should. Free of Bullet, so anything inside the engine's build may include it.

#include <cstdint>

namespace engine::detail {

/// Pairs the broadphase has searched out since the world began; 0 without a running engine.
std::uint64_t broadphasePairsOffered();

/// Objects count their layer changes here: the collision world files its colliders by layer
/// and refiles the changed ones before its next query.
void noteLayerChange();
std::uint64_t layerChanges();

}  // namespace engine::detail
