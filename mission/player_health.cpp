#include "mission/player_health.h"

using namespace engine;

void PlayerHealth::showCurrentHealth(float ch, float mh) {
    auto* bar = getComponent<Image>();
    if (!bar) return;
    // A maximum of 0 or less has nothing to fill: an empty bar, never a NaN fill.
    bar->fillAmount = mh > 0 ? math::clamp01(ch / mh) : 0.0f;
}

ENGINE_TYPE(PlayerHealth, engine::Behaviour) { t.op("showCurrentHealth", &PlayerHealth::showCurrentHealth); }
