#include "frontend/weapon_unlocks.h"

namespace weapon_unlocks {

namespace {
/// The level that unlocks weapon `index`, 0 for one that is never locked.
int unlockLevel(int index) {
    switch (index) {
        case 1: return 3;
        case 2: return 5;
        case 3: return 7;
        default: return 0;
    }
}
}  // namespace

bool isAvailable(int index, int totalLevels) {
    const int level = unlockLevel(index);
    return level == 0 || totalLevels >= level;
}

std::string lockMessage(int index, int totalLevels) {
    if (isAvailable(index, totalLevels)) return {};
    return "Will Be Available At Level " + std::to_string(unlockLevel(index));
}

bool isStoredSlot(int index) { return index >= 0 && index <= 3; }

}  // namespace weapon_unlocks
