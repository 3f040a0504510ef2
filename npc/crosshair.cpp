#include "npc/crosshair.h"

using namespace engine;

void Crosshair::enemyAimedAt() {
    enemyFrame_ = Time::frameCount();
    enemyEngine_ = Engine::current().serial();
}

void Crosshair::lateUpdate() {
    onEnemy = enemyFrame_ == Time::frameCount() && enemyEngine_ == Engine::current().serial();
}

void Crosshair::onDisable() { onEnemy = false; }

ENGINE_TYPE(Crosshair, engine::Behaviour) { t.field("onEnemy", &Crosshair::onEnemy); }
