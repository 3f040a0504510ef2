/*
 * Copies the player's health and the state of the weapon in hand to the HUD elements once per
 * frame, in lateUpdate. One visibility test feeds both halves, which switch their groups on or off
 * but go on updating the texts while hidden. Health is rewritten only when its numbers change,
 * whereas the ammunition texts and colours are worked out afresh each frame.
 */
#include "presentation/player_hud.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

using namespace engine;

namespace {

std::string upper(std::string text) {
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void setText(const Ref<Text>& text, const std::string& value) {
    // Called every frame, so the element is written only when its text differs.
    if (text && text->text != value) text->text = value;
}

void setColor(const Ref<Text>& text, Color color) {
    if (text) text->color = color;
}

void setActive(const Ref<GameObject>& object, bool on) {
    if (object && object->activeSelf() != on) object->setActive(on);
}

const char* cueText(AmmoCue cue) {
    switch (cue) {
        case AmmoCue::Low: return "Low ammo";
        case AmmoCue::Reloading: return "Reloading";
        case AmmoCue::Empty: return "No ammo";
        case AmmoCue::None: break;
    }
    return "";
}

}  // namespace

AmmoCue ammoCueFor(const kit::Weapon& weapon) {
    if (weapon.unarmed || weapon.magazineSize <= 0) return AmmoCue::None;
    if (weapon.reloading) return AmmoCue::Reloading;
    // Only a reserve of exactly 0 means nothing is left to load. A negative reserve falls through
    // to the low check, and showAmmo prints no reserve for it.
    if (weapon.ammo <= 0 && weapon.reserveAmmo == 0) return AmmoCue::Empty;
    // Adding 3 before the integer division rounds the quarter up: 30 rounds give 33 / 4 = 8.
    const int lowAt = (weapon.magazineSize + 3) / 4;
    return weapon.ammo <= lowAt ? AmmoCue::Low : AmmoCue::None;
}

bool PlayerHud::playOnScreen() const {
    if (Camera::current()) return false;
    return !playSignal || playSignal->activeSelf();
}

void PlayerHud::lateUpdate() {
    const bool shown = playOnScreen();
    showHealth(shown);
    showAmmo(shown);
}

void PlayerHud::showHealth(bool shown) {
    setActive(healthGroup, shown && player);
    kit::PlayerController* body = player.get();
    if (!body) return;
    const float current = std::max(body->hitPoints, 0.0f), maximum = body->maximumHitPoints;
    // Both stored values start at -1 and current is never below 0, so the first pass with a player
    // fills the readout.
    if (current == shownHealth_ && maximum == shownMaximum_) return;
    shownHealth_ = current;
    shownMaximum_ = maximum;
    // A fraction of a point left shows as the whole point it is part of; the dead show 0.
    setText(healthText, std::to_string(body->dead ? 0 : static_cast<int>(std::ceil(current))));
    PlayerHealth* bar = healthBar.get();
    if (!bar) return;
    bar->showCurrentHealth(current, maximum);
    if (auto* image = bar->getComponent<Image>()) {
        // Read after showCurrentHealth, so the colour follows the fill the bar now has. The limits
        // are inclusive: a fill of exactly 0.5 is already hurt, and 0.25 critical.
        const float left = image->fillAmount;
        image->color = left <= 0.25f ? criticalColor : left <= 0.5f ? hurtColor : healthyColor;
    }
}

void PlayerHud::showAmmo(bool shown) {
    kit::WeaponInventory* weapons = inventory.get();
    const kit::Weapon* weapon = weapons ? weapons->current() : nullptr;
    // Hands and weapons that need no rounds have nothing to count.
    const bool counted = weapon && !weapon->unarmed && weapon->magazineSize > 0;
    setActive(ammoGroup, shown && weapon && !weapon->unarmed);
    const AmmoCue cue = weapon ? ammoCueFor(*weapon) : AmmoCue::None;
    // Written before the return below, so losing the weapon also clears its cue. The cue is
    // blanked by text here rather than through ammoGroup.
    setText(ammoCue, shown ? cueText(cue) : "");
    if (!weapon) return;
    setText(weaponName, upper(weapon->weaponName));
    setText(ammoText, counted ? std::to_string(std::max(weapon->ammo, 0)) : "");
    setText(reserveText, counted && weapon->reserveAmmo >= 0 ? "/ " + std::to_string(weapon->reserveAmmo) : "");
    // An empty magazine takes the empty colour whatever the cue says: with 0 rounds loaded and 30
    // in reserve the cue is Low, yet the number is drawn in emptyAmmoColor while the cue keeps
    // lowAmmoColor.
    const Color tint = cue == AmmoCue::Empty || (counted && weapon->ammo <= 0) ? emptyAmmoColor
                       : cue == AmmoCue::Low || cue == AmmoCue::Reloading      ? lowAmmoColor
                                                                               : ammoColor;
    setColor(ammoText, tint);
    setColor(ammoCue, cue == AmmoCue::Empty ? emptyAmmoColor : lowAmmoColor);
}

ENGINE_TYPE(PlayerHud, engine::Behaviour) {
    t.field("player", &PlayerHud::player).field("inventory", &PlayerHud::inventory);
    t.field("playSignal", &PlayerHud::playSignal);
    t.field("healthGroup", &PlayerHud::healthGroup).field("healthBar", &PlayerHud::healthBar);
    t.field("healthText", &PlayerHud::healthText);
    t.field("ammoGroup", &PlayerHud::ammoGroup).field("weaponName", &PlayerHud::weaponName);
    t.field("ammoText", &PlayerHud::ammoText).field("reserveText", &PlayerHud::reserveText);
    t.field("ammoCue", &PlayerHud::ammoCue);
    t.field("healthyColor", &PlayerHud::healthyColor).field("hurtColor", &PlayerHud::hurtColor);
    t.field("criticalColor", &PlayerHud::criticalColor);
    t.field("ammoColor", &PlayerHud::ammoColor).field("lowAmmoColor", &PlayerHud::lowAmmoColor);
    t.field("emptyAmmoColor", &PlayerHud::emptyAmmoColor);
}
