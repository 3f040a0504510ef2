#include "npc/crosshair.h"

using namespace engine;

namespace {
// Kept per engine: frame counts start again with each engine.
struct LastAimedAt {
    int frame = -1;  ///< The frame in which an enemy was last aimed at.
};
}  // namespace

void Crosshair::enemyAimedAt() { perEngine<LastAimedAt>().frame = Time::frameCount(); }

void Crosshair::lateUpdate() { onEnemy = perEngine<LastAimedAt>().frame == Time::frameCount(); }

void Crosshair::onDisable() { onEnemy = false; }

ENGINE_TYPE(Crosshair, engine::Behaviour) { t.field("onEnemy", &Crosshair::onEnemy); }
