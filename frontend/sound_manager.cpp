#include "frontend/sound_manager.h"

#include <optional>

using namespace engine;

namespace {
/// Makes `clip` the source's clip and plays it from the beginning; the click keeps the volume
/// the scene gave its source, the shared source gets the volume of each sound.
void playOn(const Ref<AudioSource>& source, const Ref<AudioClip>& clip, std::optional<float> volume) {
    AudioSource* s = source.get();
    if (!s) return;
    if (volume) s->volume = *volume;
    s->clip = clip;
    s->play();
}
}  // namespace

void SoundManager::start() { instance = this; }

void SoundManager::playGenralButtonSound() { playOn(generalButtonAudioSource, generalButtonClip, std::nullopt); }
void SoundManager::playHumanHitButtonSound() { playOn(soundManagerAudioSource, humanHit, 1.0f); }
void SoundManager::playHumenDeath() { playOn(soundManagerAudioSource, humanDeath, 1.0f); }
void SoundManager::playTypeWriter() { playOn(soundManagerAudioSource, typewriter, 0.5f); }

ENGINE_TYPE(SoundManager, engine::Behaviour) {
    t.staticField("instance", &SoundManager::instance);
    t.field("soundManagerAudioSource", &SoundManager::soundManagerAudioSource);
    t.field("generalButtonAudioSource", &SoundManager::generalButtonAudioSource);
    t.field("generalButtonClip", &SoundManager::generalButtonClip);
    t.field("typewriter", &SoundManager::typewriter);
    t.field("humanHit", &SoundManager::humanHit);
    t.field("humanDeath", &SoundManager::humanDeath);
    t.op("playGenralButtonSound", &SoundManager::playGenralButtonSound);
    t.op("playHumanHitButtonSound", &SoundManager::playHumanHitButtonSound);
    t.op("playHumenDeath", &SoundManager::playHumenDeath);
    t.op("playTypeWriter", &SoundManager::playTypeWriter);
}
