#include <cmath>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

float PlayerController::recoveredTimeScale(float timeScale, float gameDeltaTime) {
    if (timeScale <= 0 || timeScale == 1) return timeScale;
    // Moves towards 1 from either side. With a 0.02 s step the change is 0.06: 0.5 becomes 0.56,
    // while 0.9 becomes 0.96 and snaps to 1.
    float next = math::moveTowards(timeScale, 1.0f, 3 * gameDeltaTime);
    return std::fabs(1 - next) < 0.05f ? 1.0f : next;
}

void PlayerController::start() { Time::setTimeScale(1); }

void PlayerController::update() {
    if (!slowMotionRecovery || slowMotionMode) return;
    float scale = Time::timeScale();
    // The frame's game time at the scale now in force: the frame's deltaTime was taken at the
    // scale it began with, so a freeze set earlier in this frame (the last kill, counted as the
    // body starts) would be eased by a full-speed step and end its waits a frame's worth early.
    float next = recoveredTimeScale(scale, Time::unscaledDeltaTime() * scale);
    if (next != scale) Time::setTimeScale(next);
}

void PlayerController::ApplyDamage(float damage) {
    if (dead) return;
    hitPoints -= damage;
    // A fraction of a point does not keep the player alive: 10 less 9.5 leaves 0.5 and is death.
    // Setting dead first keeps further damage from starting a second routine.
    if (hitPoints < 1) {
        dead = true;
        startRoutine(die(), "die");
    }
}

void PlayerController::heal(float amount) {
    if (dead) return;
    hitPoints = std::min(maximumHitPoints, hitPoints + amount);
}

Routine PlayerController::die() {
    co_await waitForSeconds(deathDelay);
    if (GameRules* rules = gameRules()) rules->playerDied(*this);
    Time::setTimeScale(0);
}

ENGINE_TYPE(PlayerController, Behaviour) {
    t.field("hitPoints", &PlayerController::hitPoints).field("maximumHitPoints", &PlayerController::maximumHitPoints);
    t.field("slowMotionRecovery", &PlayerController::slowMotionRecovery);
    t.field("slowMotionMode", &PlayerController::slowMotionMode);
    t.field("deathDelay", &PlayerController::deathDelay).field("dead", &PlayerController::dead);
    t.op("ApplyDamage", &PlayerController::ApplyDamage).op("heal", &PlayerController::heal);
}

}  // namespace kit
