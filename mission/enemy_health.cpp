#include "mission/enemy_health.h"

using namespace engine;

void EnemyHealth::showCurrentHealth(float ch, float mh) {
    auto* bar = getComponent<Image>();
    if (!bar) return;
    // A maximum of 0 or less has nothing to fill: an empty bar, never a NaN fill.
    bar->fillAmount = mh > 0 ? math::clamp01(ch / mh) : 0.0f;
}

ENGINE_TYPE(EnemyHealth, engine::Behaviour) { t.op("showCurrentHealth", &EnemyHealth::showCurrentHealth); }
