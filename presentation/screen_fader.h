#pragma once

#include "platform/engine.h"

/// What both faders share: `ScreenFadeInOut` turns the full-screen image from clear to its own
/// colour at `speed` alpha per game second, holds it covered for 0.5 s, hides it, and then lets
/// the fader do what follows.
class ScreenFader : public engine::Behaviour {
public:
    engine::Ref<engine::Image> screenFade;

    engine::Routine ScreenFadeInOut(float speed);
    /// Starts a run of the fade on this fader, under the name "ScreenFadeInOut".
    void startFade(float speed);

protected:
    virtual void fadeBegun() {}
    virtual void fadeEnded() = 0;
};
