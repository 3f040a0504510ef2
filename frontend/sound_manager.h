#pragma once

#include "platform/engine.h"

/// Plays the interface and event sounds on request. Callers reach it through `instance` and skip
/// the sound when no manager is live. Clicks have a source of their own, so a click never cuts
/// off the typewriter, hit or death sound on the shared source.
class SoundManager : public engine::Behaviour {
public:
    /// The live manager: the one started last; reads empty once it is gone with its scene.
    static inline engine::Ref<SoundManager> instance;
    engine::Ref<engine::AudioSource> soundManagerAudioSource;  ///< Typewriter, hit and death.
    engine::Ref<engine::AudioSource> generalButtonAudioSource;  ///< Button clicks only.
    engine::Ref<engine::AudioClip> generalButtonClip;
    engine::Ref<engine::AudioClip> typewriter;
    engine::Ref<engine::AudioClip> humanHit;
    engine::Ref<engine::AudioClip> humanDeath;

    void start() override;
    void playGenralButtonSound();
    void playHumanHitButtonSound();
    void playHumenDeath();
    void playTypeWriter();
};
