#pragma once

#include <string>

#include "mission/player_health.h"
#include "platform/engine.h"
#include "platform/shooter_kit.h"

/// What the ammunition readout says under the crosshair about the weapon in hand.
enum class AmmoCue { None, Low, Reloading, Empty };

/// The cue for a magazine: reloading wins, then an empty weapon with nothing left to load, then a
/// magazine at a quarter or less (rounded up, so a five-round magazine warns at two).
/// A weapon that needs no ammunition (magazine size 0) never warns.
AmmoCue ammoCueFor(const kit::Weapon& weapon);

/// The player's status on the HUD: the health bar (through the PlayerHealth readout on the bar)
/// and its number at the lower left; the weapon in hand, its magazine and reserve at the lower
/// right, tinted when low; and the reload or low-ammunition cue under the crosshair. It shows
/// while play is on screen: not behind a panel that hides the minimap, nor while a cut-scene
/// camera holds the view.
class PlayerHud : public engine::Behaviour {
public:
    engine::Ref<kit::PlayerController> player;
    engine::Ref<kit::WeaponInventory> inventory;
    /// Switched off while a panel or cut scene covers play; empty: always shown.
    engine::Ref<engine::GameObject> playSignal;

    engine::Ref<engine::GameObject> healthGroup;
    engine::Ref<PlayerHealth> healthBar;  ///< Its image is filled and tinted by the health left.
    engine::Ref<engine::Text> healthText;
    engine::Ref<engine::GameObject> ammoGroup;
    engine::Ref<engine::Text> weaponName;
    engine::Ref<engine::Text> ammoText;     ///< Rounds in the magazine.
    engine::Ref<engine::Text> reserveText;  ///< "/ " and the rounds carried.
    engine::Ref<engine::Text> ammoCue;      ///< "Reloading", "Low ammo", "No ammo" or nothing.

    engine::Color healthyColor{0.25f, 0.85f, 0.35f, 1};
    engine::Color hurtColor{0.98f, 0.72f, 0.15f, 1};     ///< Half the hit points or less.
    engine::Color criticalColor{0.95f, 0.2f, 0.18f, 1};  ///< A quarter or less.
    engine::Color ammoColor{1, 1, 1, 1};
    engine::Color lowAmmoColor{0.98f, 0.72f, 0.15f, 1};
    engine::Color emptyAmmoColor{0.95f, 0.2f, 0.18f, 1};

    void lateUpdate() override;

private:
    bool playOnScreen() const;
    void showHealth(bool shown);
    void showAmmo(bool shown);
    float shownHealth_ = -1, shownMaximum_ = -1;
};
