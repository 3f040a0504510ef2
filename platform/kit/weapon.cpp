#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

ENGINE_TYPE(Weapon, Behaviour) {
    t.field("owned", &Weapon::owned).field("weaponName", &Weapon::weaponName);
    t.field("unarmed", &Weapon::unarmed).field("silent", &Weapon::silent);
    t.field("damage", &Weapon::damage).field("range", &Weapon::range).field("fireRate", &Weapon::fireRate);
    t.field("weaponLookDirection", &Weapon::weaponLookDirection);
    t.field("shootStartTime", &Weapon::shootStartTime);
}

}  // namespace kit
