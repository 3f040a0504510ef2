#pragma once

#include "platform/engine.h"

/// The mission manager of the gameplay scene: the stored level's countdown, the kill count
/// against the level's limit, and the two ends of a level (complete or failed).
class GamePlaymanager : public engine::Behaviour {
public:
    /// The live mission manager; set on creation.
    static inline engine::Ref<GamePlaymanager> _instance;

    engine::Ref<engine::GameObject> character;      ///< The player character.
    engine::Ref<engine::GameObject> minimapTarget;  ///< Hidden while a panel covers play.
    float atkTime = 0;                              ///< Seconds; read by the bystander reactions.
    engine::Ref<engine::Text> deadEnemy;            ///< Shows the kill count.
    int selectedLevel = 0;                          ///< "levelno" as read on creation.
    float minutes = 0;                              ///< Countdown minutes (whole numbers).
    float seconds = 0;                              ///< Countdown seconds (whole numbers).
    engine::Ref<engine::Text> Timer;                ///< Shows minutes ":" seconds.
    bool isStopTime = false;                        ///< True while the countdown runs.
    engine::Ref<engine::GameObject> lvl6CutScene;   ///< Root of the level-6 closing cut scene.

    void awake() override;
    void start() override;

    void setTimer();
    void timerFunction();
    void levelFail();
    void levelCompletee();
    engine::Routine levelComplete();
    void levelEndDelay();
    void checkEnemyTotalDeath();
    engine::Routine lvl6CutScenee();

    /// The time scale behind an end-of-level panel: positive, so the player controller eases it back.
    static constexpr float freezeTimeScale = 0.000001f;

private:
    /// Stops the countdown and hides the play-time controls (minimap target, pause, timer).
    void endPlayTime();
};
