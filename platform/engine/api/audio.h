#pragma once
// Audio: clips, sources and the listener.
//
// Audio plays in real time: voices advance with the unscaled frame time, so a pause (time
// scale 0) does not hold a click or a briefing tick. Without an enabled AudioListener nothing is
// attenuated or panned: every source sounds as if it were 2D. Headless engines mix into a
// silent device that still advances every voice, so isPlaying ends when the clip would.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/api/core.h"
#include "platform/engine/api/object.h"
#include "platform/engine/api/registry.h"

namespace engine {

/// Sampled sound, kept as interleaved floats in -1..1. Loaded from 8- or 16-bit PCM WAV files
/// (mono or stereo, 8000..192000 Hz, at most 10 minutes) or built from samples in code.
class AudioClip : public Asset {
public:
    /// A clip made in code; the frequency is clamped to 8000..192000, channels to 1..2 and the
    /// samples to -1..1 (a trailing half frame is dropped).
    AudioClip(std::string name, std::vector<float> interleavedSamples, int frequency, int channels);
    /// Reads a WAV file; nullptr with `error` naming the file and what is wrong.
    static std::unique_ptr<Asset> loadFrom(const std::filesystem::path& file, std::string& error);

    /// The asset path when loaded through Assets, else the name given in code.
    const std::string& name() const { return path().empty() ? name_ : path(); }
    /// Seconds at pitch 1.
    float length() const;
    /// Sample frames per second. [Limit: 8000..192000]
    int frequency() const { return frequency_; }
    /// 1 mono, 2 stereo.
    int channels() const { return channels_; }
    /// Sample frames (one sample per channel each).
    std::size_t frames() const;
    std::span<const float> samples() const;

    struct Data {
        std::vector<float> samples;
        int frequency = 0, channels = 0;
    };
    /// Shared with the mixer, which may still read it for a moment after the clip is gone.
    const std::shared_ptr<const Data>& data() const { return data_; }

private:
    std::string name_;
    int frequency_, channels_;
    std::shared_ptr<const Data> data_;
};

enum class AudioRolloffMode { Logarithmic, Linear };

/// Reads "logarithmic" / "linear" (or 0 / 1) and prints the text.
template <>
struct FieldCodec<AudioRolloffMode> {
    static std::string typeName() { return "rolloff"; }
    static Value get(const AudioRolloffMode& m);
    static bool set(AudioRolloffMode& out, const Value& v, const DecodeContext& ctx, std::string& error);
};

/// Plays clips at its object's position. One main voice (play) plus any number of overlapping
/// one-shot voices (playOneShot). Disabling, deactivating or destroying it stops every voice.
/// Volume and pitch apply to the voices already playing, from the next frame on. At most 64
/// voices sound at once in the engine; past that a new voice replaces the oldest one-shot.
class AudioSource : public Behaviour {
public:
    Ref<AudioClip> clip;                     ///< What play() plays.
    float volume = 1;                        ///< [Limit: 0..1]
    float pitch = 1;                         ///< Playback rate: 2 plays twice as fast and an octave up. [Limit: >= 0; 0 holds the voice]
    float spatialBlend = 0;                  ///< 0 plain 2D .. 1 fully attenuated and panned by distance. [Limit: 0..1]
    float dopplerLevel = 1;                  ///< Kept for scenes; the mixer applies no Doppler shift.
    bool bypassEffects = false;              ///< Kept for scenes; the mixer has no effects.
    bool bypassListenerEffects = false;      ///< Kept for scenes; the mixer has no effects.
    bool bypassReverbZones = false;          ///< Kept for scenes; the mixer has no reverb.
    float minDistance = 1;                   ///< Metres within which the volume is full. [Limit: > 0]
    float maxDistance = 500;                 ///< Metres where linear roll-off reaches silence and logarithmic stops falling. [Limit: >= minDistance]
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
    bool loop = false;                       ///< The main voice starts over at its end.
    bool playOnAwake = true;                 ///< play() whenever the source becomes enabled.
    bool mute = false;                       ///< Voices advance but sound at volume 0.

    /// Plays `clip` from its beginning on the main voice, stopping what that voice played.
    /// Nothing starts while the source is disabled or inactive (a warning on the error log),
    /// or when it has no clip (the main voice just stops).
    void play();
    /// Plays `oneShot` once beside everything else playing, at volume × `volumeScale`; a null
    /// clip plays nothing.
    void playOneShot(AudioClip* oneShot, float volumeScale = 1);
    void playOneShot(const Ref<AudioClip>& oneShot, float volumeScale = 1) { playOneShot(oneShot.get(), volumeScale); }
    /// Stops the main voice and every one-shot.
    void stop();
    /// True while any voice of this source sounds (one-shots included).
    bool isPlaying() const;
    /// Seconds into the main voice's clip; 0 when it is not playing.
    float time() const;

    void onEnable() override;
    void onDisable() override;
};

/// What a sound is, for the player's volume settings. A voice's group comes from where its clip
/// lives under assets/: music/ is Music, sounds/voices/ is Voice, everything else (clips made in
/// code too) Effects. Master scales every group.
enum class AudioGroup { Master, Effects, Voice, Music };

inline constexpr std::string_view kAudioGroupWords[] = {"master", "effects", "voice", "music"};

/// The volume of each group, kept by the running engine (each starts at 1) and applied on top of
/// every source's own volume from the next frame on.
class AudioVolumes {
public:
    /// [Limit: 0..1]
    static float volume(AudioGroup group);
    /// Clamped to 0..1; a value that is not a number changes nothing.
    static void setVolume(AudioGroup group, float volume);
    /// The group a clip at this asset path plays in (never Master).
    static AudioGroup groupOf(std::string_view clipPath);
    /// The gain a voice of `group` gets from the settings: the group's volume × master.
    static float gain(AudioGroup group);
};

/// The caption of the spoken line sounding now: the text file beside a Voice clip (its name with
/// .txt, read once per clip, one line, at most kMaxCaptionBytes). While several lines sound the
/// newest one's shows; a clip without a caption file shows none, nor does a line too far off (or
/// too quiet at its source) to be heard, whatever the player's volume settings.
class VoiceCaptions {
public:
    static constexpr std::size_t kMaxCaptionBytes = 512;
    /// The least gain at the listener, before the volume settings, of a line that is captioned.
    static constexpr float kAudibleGain = 0.05f;
    /// Empty when no captioned line is sounding.
    static std::string current();
    /// The asset path of the clip whose caption current() gives, or empty.
    static std::string currentClip();
};

/// The ears of the scene, normally on the main camera. With several, the one enabled first
/// (and still enabled) is used.
class AudioListener : public Behaviour {
public:
    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
