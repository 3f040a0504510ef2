#pragma once

#include <string>

#include "platform/engine.h"

/// The panels that cover play in the gameplay scene (objective, pause, success, fail, rate-us,
/// message) and the handlers of their buttons.
class GamePlayUI : public engine::Behaviour {
public:
    /// The live panels object; set on creation.
    static inline engine::Ref<GamePlayUI> _instance;

    engine::Ref<engine::GameObject> pauseBtn;
    engine::Ref<engine::GameObject> timer;       ///< The countdown display.
    engine::Ref<engine::GameObject> timerPanal;  ///< Carries the countdown.
    engine::Ref<engine::GameObject> successPanel;
    engine::Ref<engine::GameObject> failPanel;
    engine::Ref<engine::GameObject> pausePanel;
    engine::Ref<engine::GameObject> objectivPanel;
    engine::Ref<engine::GameObject> rateUsPanel;
    engine::Ref<engine::GameObject> tutorialPanal;  ///< The message panel.
    engine::Ref<engine::Text> tutorial;             ///< The message shown on tutorialPanal.
    /// On the fail panel: why the level failed ("Time is up" or "You were killed").
    engine::Ref<engine::Text> failReason;

    void awake() override;
    void onApplicationQuit() override;

    void showObjective();
    void RateUsFunc();
    void tutorialShow(std::string tut);

    void skipObjective();
    void pause();
    void resume();
    void pauseRestart();
    void pauseMainMenu();
    void levelEndMainMenu();
    void levelCompRestart();
    void levelFailRestart();
    void next();
    void rateUS();
    void no();
    void gamesPromotion(const std::string& storeLink);
    void tutorialEnd();
};
