// The game's rules where the shooter kit's objects meet them: the player's death fails the level,
// each dead enemy counts toward the kill limit, and the inventory starts with the level's weapons.

#include <vector>

#include "mission/game_playmanager.h"
#include "platform/engine.h"
#include "platform/minimap.h"
#include "platform/shooter_kit.h"
#include "platform/waypoint_mover.h"

namespace {

using namespace engine;

struct StartingWeapons {
    bool firstIsGun;         ///< Else the first weapon is position 4, the sniper.
    std::vector<int> owned;  ///< Positions in the weapon order; -1 stands for "Gun".
};

// Levels 1..10; the owned set grows as the loadout unlocks slots.
StartingWeapons startingWeaponsOf(int level) {
    switch (level) {
        case 1: return {true, {-1}};
        case 2: return {false, {4, 0}};
        case 3: case 4: return {true, {0, 1}};
        case 5: case 6: return {true, {0, 1, 2}};
        case 7: case 8: case 9: case 10: return {true, {0, 1, 2, 3}};
        default: return {true, {}};
    }
}

class MissionRules final : public kit::GameRules {
public:
    void playerDied(kit::PlayerController&) override {
        if (GamePlaymanager::_instance) GamePlaymanager::_instance->levelFail();
    }

    // Civilians' bodies stop walking; companions' are left as they are; everyone else was an enemy.
    void bodyRemovalStarted(kit::DeadBody& body) override {
        const kit::NpcAi* ai = body.characterAi();
        if (!ai) return;
        if (!ai->isCivilian && !ai->followOnUse) {
            if (auto* item = body.gameObject().getComponent<minimap::MapItem>()) item->hide();
            if (GamePlaymanager::_instance) GamePlaymanager::_instance->checkEnemyTotalDeath();
        } else if (ai->isCivilian) {
            if (auto* mover = body.gameObject().getComponent<waypoints::WaypointMover>()) mover->stop();
        }
    }

    void startingWeapons(kit::WeaponInventory& inventory) override {
        int level = Prefs::getInt("levelno", 0);
        if (level < 1 || level > 10) return;
        StartingWeapons row = startingWeaponsOf(level);
        int gun = Prefs::getInt("Gun", 0);
        inventory.firstWeapon = row.firstIsGun ? gun : 4;
        for (int position : row.owned)
            if (kit::Weapon* weapon = inventory.weapon(position < 0 ? gun : position)) weapon->owned = true;
    }
};

const bool installed = [] {
    static MissionRules rules;
    kit::installGameRules(&rules);
    return true;
}();

}  // namespace
