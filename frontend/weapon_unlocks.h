#pragma once

#include <string>

/// The loadout's unlock rules, shared by both selectors: weapon 1 opens at "totallevels" 3,
/// weapon 2 at 5, weapon 3 at 7; weapon 0 and every index from 4 on are always available.
namespace weapon_unlocks {

/// Whether weapon `index` can be chosen with `totalLevels` unlocked.
bool isAvailable(int index, int totalLevels);
/// "Will Be Available At Level N" while locked, empty text once available.
std::string lockMessage(int index, int totalLevels);
/// Only slots 0 to 3 are stored under "Gun"; the starting weapons know no other.
bool isStoredSlot(int index);

}  // namespace weapon_unlocks
