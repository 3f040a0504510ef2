#pragma once

#include "platform/engine.h"

/// The splash: shows for 2.5 s of real time, then opens the menu scene by its name.
class SplashScreen : public engine::Behaviour {
public:
    void start() override;
    engine::Routine LoadSceneAfterSplashScreen();
};
