/*
 * Hands the health values to showHealthFill, which fills this object's image.
 */
#include "mission/player_health.h"

#include "mission/health_bar.h"

void PlayerHealth::showCurrentHealth(float ch, float mh) { showHealthFill(*this, ch, mh); }

ENGINE_TYPE(PlayerHealth, engine::Behaviour) { t.op("showCurrentHealth", &PlayerHealth::showCurrentHealth); }
