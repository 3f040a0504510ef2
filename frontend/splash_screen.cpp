#include "frontend/splash_screen.h"

using namespace engine;

void SplashScreen::start() { startRoutine("LoadSceneAfterSplashScreen"); }

// Real time, so a slowed or stopped game clock never holds the splash.
Routine SplashScreen::LoadSceneAfterSplashScreen() {
    co_await waitForSecondsRealtime(2.5);
    SceneManager::loadScene("MainMenu");
}

ENGINE_TYPE(SplashScreen, engine::Behaviour) {
    t.routine("LoadSceneAfterSplashScreen", &SplashScreen::LoadSceneAfterSplashScreen);
}
