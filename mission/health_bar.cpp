#include "mission/health_bar.h"

void showHealthFill(engine::Component& owner, float current, float maximum) {
    auto* bar = owner.getComponent<engine::Image>();
    if (!bar) return;
    // A maximum of 0 or less has nothing to fill: an empty bar, never a NaN fill.
    bar->fillAmount = maximum > 0 ? engine::math::clamp01(current / maximum) : 0.0f;
}
