#include "npc/crosshair.h"

using namespace engine;

namespace {
// Kept per engine: frame counts start again with each engine.
struct LastAimedAt {
    int frame = -1;  ///< The frame in which an enemy was last aimed at.
};
}  // namespace

void Crosshair::enemyAimedAt() { perEngine<LastAimedAt>().frame = Time::frameCount(); }

void Crosshair::lateUpdate() {
    onEnemy = perEngine<LastAimedAt>().frame == Time::frameCount();
    paint(true);
}

void Crosshair::onDisable() {
    onEnemy = false;
    paint(false);
}

void Crosshair::paint(bool shown) {
    GameObject* picture = reticle.get();
    if (!picture) return;
    Color tint = onEnemy ? enemyColor : color;
    if (!shown || Camera::current()) tint.a = 0;
    for (Image* image : picture->getComponentsInChildren<Image>(true)) image->color = tint;
}

ENGINE_TYPE(Crosshair, engine::Behaviour) {
    t.field("onEnemy", &Crosshair::onEnemy).field("reticle", &Crosshair::reticle);
    t.field("color", &Crosshair::color).field("enemyColor", &Crosshair::enemyColor);
}
