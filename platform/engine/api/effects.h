#pragma once
// Shot effects: where each shot left and landed, kept for whoever draws flashes, tracers and
// impacts. Recording is a copy into a small ring, so a headless run pays next to nothing and
// nothing of the game reads it back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/engine/api/core.h"

namespace engine {

/// What a shot landed on, for the kind of impact drawn there.
enum class ShotSurface {
    None,  ///< Met nothing within its range: a tracer only.
    Body,  ///< A character (a puff).
    Wall,  ///< Anything else (sparks and dust).
};

/// One shot, in world space.
struct ShotRecord {
    Vector3 muzzle{0, 0, 0};     ///< Where it left, metres.
    Vector3 direction{0, 0, 1};  ///< Unit direction of flight.
    Vector3 point{0, 0, 0};      ///< Where it landed, or the end of its range when it met nothing.
    Vector3 normal{0, 0, 0};     ///< Unit surface normal at `point`; zero when it met nothing.
    ShotSurface surface = ShotSurface::None;
    bool byPlayer = false;       ///< The player's weapon (drawn from the first-person muzzle).
    double time = 0;             ///< Game time it was fired, seconds.
    std::uint64_t serial = 0;    ///< 1 for the engine's first shot, growing by one with each.
};

/// The engine's recent shots, oldest first.
class ShotRecords {
public:
    /// Shots kept; older ones fall out.
    static constexpr std::size_t kCapacity = 64;
    /// Stores a shot, stamping its serial.
    static void record(ShotRecord shot);
    /// The kept shots, oldest first; a reader keeps the last serial it has drawn.
    static std::vector<ShotRecord> recent();
    /// The serial of the newest shot; 0 before the first.
    static std::uint64_t latestSerial();
};

}  // namespace engine
