#include "presentation/cut_scene_skip.h"

using namespace engine;

namespace {

bool skipPressed() {
    for (int key : {KeyCode::Space, KeyCode::Return, KeyCode::Escape})
        if (Input::getKeyDown(key)) return true;
    for (int button : {GamepadButton::South, GamepadButton::East, GamepadButton::Start})
        if (Input::getGamepadButtonDown(button)) return true;
    return false;
}

}  // namespace

void CutSceneSkip::update() {
    if (skipPressed()) skip();
}

void CutSceneSkip::onPointerDown(int, Vector2) { skip(); }

bool CutSceneSkip::skip() {
    std::vector<Animation*> playing;
    auto collect = [&](GameObject& root) {
        for (Animation* a : root.getComponentsInChildren<Animation>())
            if (a->isActiveAndEnabled() && a->isPlaying()) playing.push_back(a);
    };
    if (GameObject* root = shots.get()) collect(*root);
    else
        for (GameObject* root : SceneManager::activeScene().rootObjects()) collect(*root);
    // Ending one shot switches on the next (or nothing, behind a fade): one press, one shot.
    for (Animation* a : playing) {
        Ref<Animation> alive(a);
        if (!alive || !alive->isPlaying()) continue;
        alive->finishPass();
        return true;
    }
    return false;
}

ENGINE_TYPE(CutSceneSkip, engine::PointerTarget) {
    t.field("shots", &CutSceneSkip::shots);
    t.op("skip", &CutSceneSkip::skip);
}
