#include "presentation/screen_fader.h"

using namespace engine;

namespace {

void applyAlpha(const Ref<Image>& image, float alpha) {
    if (Image* i = image.get()) i->color.a = alpha;
}

}  // namespace

Routine ScreenFader::ScreenFadeInOut(float speed) {
    if (Image* image = screenFade.get()) image->setEnabled(true);
    float alpha = 0;
    applyAlpha(screenFade, alpha);
    fadeBegun();
    // The last step may carry alpha past 1; it is applied as it comes.
    while (alpha < 1.0f) {
        alpha += Time::deltaTime() * speed;
        applyAlpha(screenFade, alpha);
        co_await nextFrame();
    }
    co_await waitForSeconds(0.5);
    if (Image* image = screenFade.get()) image->setEnabled(false);
    fadeEnded();
}

void ScreenFader::startFade(float speed) { startRoutine(ScreenFadeInOut(speed), "ScreenFadeInOut"); }

// By name the fade takes its speed, so a scene event or the console starts it as the faders do.
ENGINE_TYPE(ScreenFader, engine::Behaviour) {
    t.field("screenFade", &ScreenFader::screenFade);
    t.op("ScreenFadeInOut", &ScreenFader::startFade);
}
