#pragma once
// The engine's audio system: the voices of every source, their advance in real time, and the
// hand-over to the mixer. Only platform/engine/ (and engine tests) include this.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/engine/audio_mixer.h"
#include "platform/engine/runtime.h"

namespace engine::detail {

class AudioSystem final : public System {
public:
    /// More voices than this and a new one replaces the oldest one-shot (or the oldest voice).
    static constexpr std::size_t kMaxVoices = 64;

    explicit AudioSystem(Runtime& rt);
    ~AudioSystem() override;

    /// Advances every voice by the frame's real (unscaled) time, whatever `dt` says.
    void lateStep(double dt) override;
    void sceneUnloading(Scene&) override;

    void play(AudioSource& source, AudioClip& clip, bool mainVoice, float volumeScale);
    void stop(const AudioSource& source);
    bool isPlaying(const AudioSource& source) const;
    /// Seconds into the main voice's clip, or nothing when it is not playing.
    std::optional<double> mainVoiceTime(const AudioSource& source) const;
    void addListener(const AudioListener& listener);
    void removeListener(const AudioListener& listener);
    /// The first enabled listener, or nullptr.
    AudioListener* listener() const;

    /// Left and right gains a voice of `source` gets now, after volume, attenuation and pan.
    std::pair<float, float> gains(const AudioSource& source, float volumeScale) const;

    float groupVolume(AudioGroup group) const { return groupVolumes_[static_cast<std::size_t>(group)]; }
    void setGroupVolume(AudioGroup group, float volume);
    /// The caption and clip of the newest captioned Voice voice sounding, or nothing.
    std::optional<std::pair<std::string, std::string>> currentCaption() const;

    AudioMixer& mixer() { return mixer_; }
    std::string_view backendName() const { return backend_->name(); }
    std::size_t voiceCount() const { return voices_.size(); }

private:
    struct Voice {
        std::uint64_t id = 0;
        ObjectId source;
        std::shared_ptr<const AudioClip::Data> clip;
        double position = 0;  ///< Clip frames played.
        float volumeScale = 1;
        bool mainVoice = false;
        std::uint64_t startFrame = 0;
        AudioGroup group = AudioGroup::Effects;
        std::string clipPath;
    };
    void publish();
    /// The caption beside a Voice clip, read once and kept (empty: none).
    const std::string& captionOf(const std::string& clipPath);

    Runtime& rt_;
    std::vector<Voice> voices_;  ///< Oldest first.
    std::vector<ObjectId> listeners_;
    std::array<float, 4> groupVolumes_{1, 1, 1, 1};
    std::map<std::string, std::string, std::less<>> captions_;
    std::uint64_t nextVoiceId_ = 1;
    AudioMixer mixer_;
    std::unique_ptr<AudioBackend> backend_;
};

/// Linear or logarithmic roll-off at `distance` metres: 1 within `minDistance`; linear falls to
/// 0 at `maxDistance`, logarithmic (minDistance / distance) stops falling there.
float rolloffGain(AudioRolloffMode mode, float minDistance, float maxDistance, float distance);

}  // namespace engine::detail
