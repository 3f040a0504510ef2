/*
 * Plays the mixer's output through SDL's default audio device. Opening follows a fixed order:
 * start the audio subsystem, open the device, give the mixer the rate obtained, then unpause. From
 * then on SDL calls `pull` on its own thread, and the mixer renders straight into SDL's buffer.
 */
#include <SDL.h>

#include "platform/engine/audio_mixer.h"

namespace engine::detail {

namespace {

class DeviceAudioBackend final : public AudioBackend {
public:
    explicit DeviceAudioBackend(SDL_AudioDeviceID device) : device_(device) {}
    ~DeviceAudioBackend() override {
        // Closing waits for a running callback, so the mixer is not read after this.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::string_view name() const override { return "device"; }

    static void pull(void* mixer, Uint8* stream, int bytes) {
        // A stereo float frame takes 8 bytes, so an 8192-byte request renders 1024 frames.
        auto frames = static_cast<std::size_t>(bytes) / (2 * sizeof(float));
        static_cast<AudioMixer*>(mixer)->render(reinterpret_cast<float*>(stream), frames);
    }

private:
    SDL_AudioDeviceID device_;
};

}  // namespace

std::unique_ptr<AudioBackend> openDeviceAudioBackend(AudioMixer& mixer, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = mixer.sampleRate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &DeviceAudioBackend::pull;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    // Only the rate may differ from the request; SDL converts format and channel count, which
    // `pull` relies on.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // The device opens paused, so the mixer has the real rate before the first callback.
    mixer.setSampleRate(have.freq);
    SDL_PauseAudioDevice(device, 0);
    return std::make_unique<DeviceAudioBackend>(device);
}

}  // namespace engine::detail
