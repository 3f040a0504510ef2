/*
 * Passes an aim-ray hit to the crosshair if this object is an enabled "Enemy".
 */
#include "npc/aim_target.h"

#include "npc/crosshair.h"

using namespace engine;

void AimTarget::HitByRay() {
    if (isActiveAndEnabled() && compareTag("Enemy")) Crosshair::enemyAimedAt();
}

ENGINE_TYPE(AimTarget, engine::Behaviour) { t.op("HitByRay", &AimTarget::HitByRay); }
