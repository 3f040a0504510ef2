#pragma once
// A fingerprint of a live scene for golden tests: the same play gives the same hash on every
// run and every machine, and a changed outcome (an object moved, a counter off by one) a new one.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace app {

/// Decimals the state keeps of floats: a millimetre of position, a thousandth of a degree.
inline constexpr int kStateDecimals = 3;

/// The scene's state as text, one line per object, component and field, depth first in scene
/// order: each object's path and its registered fields, then each component's type and
/// registered instance fields, as `print` shows them with floats rounded to kStateDecimals.
std::string sceneStateText(engine::Scene& scene);

/// 64-bit FNV-1a of `text`: simple, fixed, and the same everywhere.
std::uint64_t stateHash(std::string_view text);

}  // namespace app
