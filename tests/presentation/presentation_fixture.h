#pragma once
// What the presentation tests share: an engine whose trace is kept, objects made in code, frames
// of 1/60 s, and a sound manager whose typewriter ticks show in the sound trace.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/sound_manager.h"
#include "platform/engine.h"

namespace presentation_test {

struct Trace {
    std::vector<std::string> logs, sounds, errors;
    std::vector<int> loads;

    engine::EngineConfig config() {
        engine::EngineConfig c;
        c.trace.log = [this](std::string_view s) { logs.emplace_back(s); };
        c.trace.error = [this](std::string_view s) { errors.emplace_back(s); };
        c.trace.sound = [this](std::string_view s) { sounds.emplace_back(s); };
        c.trace.sceneLoaded = [this](int index, std::string_view) { loads.push_back(index); };
        return c;
    }
    long countLog(const std::string& line) const { return std::count(logs.begin(), logs.end(), line); }
    long countSound(const std::string& clip) const { return std::count(sounds.begin(), sounds.end(), clip); }
};

inline engine::GameObject* object(const std::string& name, bool active = true, engine::Transform* parent = nullptr) {
    engine::GameObject* go = engine::GameObject::create(name, parent);
    go->setActive(active);
    return go;
}

/// An engine with a fresh progress store; frames and seconds advance it in 1/60 s steps.
struct Stage {
    Trace trace;
    engine::Engine engine{trace.config()};

    Stage() { engine::Prefs::deleteAll(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }
};

/// A sound manager as the gameplay scene carries it, with a typewriter clip named "tick".
struct Sounds {
    engine::AudioClip tick{"tick", std::vector<float>(441, 0.5f), 22050, 1};
    SoundManager* manager = nullptr;

    Sounds() {
        engine::GameObject* go = object("SoundManager");
        manager = go->addComponent<SoundManager>();
        auto* source = go->addComponent<engine::AudioSource>();
        source->playOnAwake = false;
        manager->soundManagerAudioSource = source;
        manager->typewriter = &tick;
    }
};

}  // namespace presentation_test
