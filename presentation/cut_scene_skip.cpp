/*
 * Key and button polling and pointer presses both end in `skip`, which lists the running clips
 * first and then finishes one of them.
 */
#include "presentation/cut_scene_skip.h"

using namespace engine;

namespace {

bool skipPressed(bool back) {
    if (Input::getKeyDown(KeyCode::Space) || Input::getKeyDown(KeyCode::Return)) return true;
    if (Input::getGamepadButtonDown(GamepadButton::South)) return true;
    return back && (Input::getKeyDown(KeyCode::Escape) || Input::getGamepadButtonDown(GamepadButton::East) ||
                    Input::getGamepadButtonDown(GamepadButton::Start));
}

}  // namespace

void CutSceneSkip::update() {
    if (skipPressed(backSkips)) skip();
}

void CutSceneSkip::onPointerDown(int, Vector2) { skip(); }

bool CutSceneSkip::skip() {
    std::vector<Animation*> playing;
    auto collect = [&](GameObject& root) {
        // Inactive or stopped animations are left out, so a shot that is switched off does not
        // have its end events fired by a press.
        for (Animation* a : root.getComponentsInChildren<Animation>())
            if (a->isActiveAndEnabled() && a->isPlaying()) playing.push_back(a);
    };
    // With `shots` empty the search starts from this object.
    collect(shots ? *shots : gameObject());
    // Ending one shot switches on the next (or nothing, behind a fade): one press, one shot.
    for (Animation* a : playing) {
        Ref<Animation> alive(a);
        if (!alive || !alive->isPlaying()) continue;
        // If clips A and B were collected in that order, this press ends A, and B plays on until
        // another press.
        alive->finishPass();
        return true;
    }
    return false;
}

ENGINE_TYPE(CutSceneSkip, engine::PointerTarget) {
    t.field("shots", &CutSceneSkip::shots).field("backSkips", &CutSceneSkip::backSkips);
    t.op("skip", &CutSceneSkip::skip);
}
