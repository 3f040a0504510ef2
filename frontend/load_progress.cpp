#include "frontend/load_progress.h"

#include <algorithm>
#include <cmath>
#include <string>

void showLoadProgress(float progress, engine::Image* bar, engine::Text* percent) {
    const float clamped = std::clamp(progress, 0.0f, 1.0f);
    if (bar) bar->fillAmount = clamped;
    // Rounded down, so the panel never claims 100% before the load is through.
    if (percent) percent->text = std::to_string(static_cast<int>(std::floor(clamped * 100.0f + 1e-4f))) + "%";
}
