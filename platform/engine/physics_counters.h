#pragma once
// What the running engine's collision world has done, for tests and benchmarks that check its
// work grows as it should. Free of Bullet, so anything inside the engine's build may include it.

#include <cstdint>

namespace engine::detail {

/// Pairs the broadphase has searched out since the world began; 0 without a running engine.
std::uint64_t broadphasePairsOffered();

}  // namespace engine::detail
