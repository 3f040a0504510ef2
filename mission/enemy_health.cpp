/*
 * Passes itself and both health values, unchanged, to showHealthFill.
 */
#include "mission/enemy_health.h"

#include "mission/health_bar.h"

void EnemyHealth::showCurrentHealth(float ch, float mh) { showHealthFill(*this, ch, mh); }

ENGINE_TYPE(EnemyHealth, engine::Behaviour) { t.op("showCurrentHealth", &EnemyHealth::showCurrentHealth); }
