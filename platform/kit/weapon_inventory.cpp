/*
 * Switches between owned weapons by turning their objects on and off. Input, start-up and stepping
 * all go through selectWeapon, which updates currentWeapon and the active objects together. The
 * installed game rules get the inventory in awake, so ownership they set there counts when start
 * picks.
 */
#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

void WeaponInventory::awake() {
    if (GameRules* rules = gameRules()) rules->startingWeapons(*this);
}

// The first weapon if it is owned, else the first owned one in order; nothing in hand when
// nothing is owned.
void WeaponInventory::start() {
    if (selectWeapon(firstWeapon)) return;
    for (int i = 0; i < static_cast<int>(weaponOrder.size()); ++i)
        if (selectWeapon(i)) return;
    // Overwrites any position the field already held, so current() gives nullptr.
    currentWeapon = -1;
    for (auto& w : weaponOrder)
        if (w) w->setActive(false);
}

void WeaponInventory::update() {
    PlayerInput& input = PlayerInput::current();
    // A direct pick wins the frame: even if that weapon is not owned, a next or previous press is
    // not looked at.
    if (int chosen = input.chosenWeapon(); chosen >= 0) selectWeapon(chosen);
    else if (input.pressed(Action::NextWeapon)) nextWeapon();
    else if (input.pressed(Action::PreviousWeapon)) previousWeapon();
}

void WeaponInventory::lateUpdate() {
    for (int i = 0; i < static_cast<int>(weaponOrder.size()); ++i)
        if (Weapon* w = weapon(i); w && !w->isActiveAndEnabled()) w->aim();
}

Weapon* WeaponInventory::weapon(int position) const {
    if (position < 0 || position >= static_cast<int>(weaponOrder.size()) || !weaponOrder[position]) return nullptr;
    return weaponOrder[position]->getComponent<Weapon>();
}

Weapon* WeaponInventory::current() const { return weapon(currentWeapon); }

bool WeaponInventory::owned(int position) const {
    Weapon* w = weapon(position);
    return w && w->owned;
}

bool WeaponInventory::selectWeapon(int position) {
    // Refuses before changing anything, so start and step can simply try positions until one
    // succeeds.
    if (!owned(position)) return false;
    currentWeapon = position;
    for (int i = 0; i < static_cast<int>(weaponOrder.size()); ++i)
        if (weaponOrder[i]) weaponOrder[i]->setActive(i == position);
    return true;
}

void WeaponInventory::step(int direction) {
    int n = static_cast<int>(weaponOrder.size());
    if (n == 0) return;
    // With nothing in hand, starts so that the first try is an end of the list: of 4, forward
    // tries 0 and backward 3.
    int from = currentWeapon < 0 ? (direction > 0 ? n - 1 : 0) : currentWeapon;
    // Adding n keeps the index non-negative: from 0 backward with n = 4, -1 becomes 3. The last
    // try, k = n, is the starting position itself.
    for (int k = 1; k <= n; ++k)
        if (selectWeapon(((from + direction * k) % n + n) % n)) return;
}

void WeaponInventory::nextWeapon() { step(1); }
void WeaponInventory::previousWeapon() { step(-1); }

ENGINE_TYPE(WeaponInventory, Behaviour) {
    t.field("weaponOrder", &WeaponInventory::weaponOrder).field("firstWeapon", &WeaponInventory::firstWeapon);
    t.field("currentWeapon", &WeaponInventory::currentWeapon);
    // Callers may pass any position; one outside the list returns false.
    t.op("selectWeapon", &WeaponInventory::selectWeapon);
    t.op("nextWeapon", &WeaponInventory::nextWeapon).op("previousWeapon", &WeaponInventory::previousWeapon);
}

}  // namespace kit
