// The ring of recent shots that flashes, tracers and impacts are drawn from.

#include <deque>

#include "platform/engine/api/effects.h"
#include "platform/engine/api/engine_runtime.h"

namespace engine {

namespace {
struct ShotRing {
    std::deque<ShotRecord> shots;
    std::uint64_t serial = 0;
};
}  // namespace

void ShotRecords::record(ShotRecord shot) {
    ShotRing& ring = perEngine<ShotRing>();
    shot.serial = ++ring.serial;
    if (ring.shots.size() >= kCapacity) ring.shots.pop_front();
    ring.shots.push_back(shot);
}

std::vector<ShotRecord> ShotRecords::recent() {
    const ShotRing& ring = perEngine<ShotRing>();
    return {ring.shots.begin(), ring.shots.end()};
}

std::uint64_t ShotRecords::latestSerial() { return perEngine<ShotRing>().serial; }

}  // namespace engine
