#pragma once
// The audio mixer and the devices that pull from it. Only platform/engine/ includes this.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace engine::detail {

/// What the game thread wants a voice to sound like now.
struct VoiceMix {
    std::uint64_t id = 0;
    std::shared_ptr<const AudioClip::Data> clip;
    double startFrame = 0;  ///< Clip frame a voice new to the mixer starts reading at.
    double rate = 0;        ///< Clip frames per second (frequency × pitch).
    float left = 0, right = 0;
    bool loop = false;
};

/// Mixes voices into interleaved stereo floats. The game thread sets the voices once a frame;
/// a device thread renders; the mutex keeps the two apart.
class AudioMixer {
public:
    explicit AudioMixer(int sampleRate = 48000) : sampleRate_(sampleRate) {}
    void setSampleRate(int rate);
    int sampleRate() const;
    /// Takes over the voice set: voices the mixer already has keep their read position, new
    /// ones start at their `startFrame`, voices left out stop.
    void sync(std::span<const VoiceMix> voices);
    /// Stops these voices now.
    void drop(std::span<const std::uint64_t> ids);
    /// Writes `frames` stereo frames (2 × frames floats) into `out`.
    void render(float* out, std::size_t frames);
    std::size_t voiceCount() const;

private:
    struct Playing {
        VoiceMix mix;
        double cursor = 0;
        bool ended = false;
    };
    mutable std::mutex mutex_;
    int sampleRate_;
    std::vector<Playing> voices_;  ///< Sorted by id.
};

/// Where the mix goes.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::string_view name() const = 0;
};

/// No device: nothing is rendered, voices still advance with the frame.
std::unique_ptr<AudioBackend> makeSilentAudioBackend();
/// The default output device, whose thread pulls `mixer` (which must outlive it). nullptr with
/// `error` when there is none.
std::unique_ptr<AudioBackend> openDeviceAudioBackend(AudioMixer& mixer, std::string& error);

}  // namespace engine::detail
