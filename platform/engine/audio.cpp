/*
 * Plays clips for sources in the scene and shows the caption of a spoken line. Components and the
 * static volume and caption calls look up the runtime's one audio system and do nothing, or return
 * a default, when there is none. The system keeps a list of voices on the game side: play appends
 * to it, the late step advances and prunes it, and publishing turns it into gains and rates for
 * the mixer, which the output device pulls from. A new voice therefore reaches the mixer with the
 * next publish, while a stop goes to it directly. Voices and listeners are held by object id and
 * looked up again at each use.
 */
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "platform/engine/audio_system.h"

namespace engine {

namespace detail {

namespace {
AudioSystem* audioSystem() {
    Runtime* rt = runtime();
    return rt ? rt->findSystem<AudioSystem>() : nullptr;
}

// Registration happens as a side effect of initialising this constant; nothing reads its value,
// hence the attribute.
[[maybe_unused]] const bool audioSystemRegistered = registerBuiltinSystem(
    {kAudioSystemOrder, [](Runtime& rt) -> std::unique_ptr<System> { return std::make_unique<AudioSystem>(rt); }});

std::size_t clipFrames(const AudioClip::Data& clip) { return clip.samples.size() / static_cast<std::size_t>(clip.channels); }

// Float sums of frame times land a hair short of a clip's end; this much of a frame counts as there.
constexpr double kEndSlack = 1e-3;
}  // namespace

// backend_ is non-null once this returns, which backendName() relies on: a device that is not
// wanted or fails to open is replaced by the silent backend, and voices still advance in lateStep.
AudioSystem::AudioSystem(Runtime& rt) : rt_(rt) {
    if (rt.config.audioDevice) {
        std::string error;
        backend_ = openDeviceAudioBackend(mixer_, error);
        if (!backend_) rt.error("audio: the audio device did not open (" + error + "); sound stays silent");
    }
    if (!backend_) backend_ = makeSilentAudioBackend();
}

// The device thread pulls from mixer_, so the backend has to go while the mixer still exists.
AudioSystem::~AudioSystem() { backend_.reset(); }

float rolloffGain(AudioRolloffMode mode, float minDistance, float maxDistance, float distance) {
    // The floor keeps near above zero, and far is never below near. When the two are equal, any
    // distance past them returns 0 in the linear branch before the division by far - near.
    float near = std::max(minDistance, 1e-4f);
    float far = std::max(maxDistance, near);
    if (!(distance > near)) return 1.0f;
    if (mode == AudioRolloffMode::Linear) return distance >= far ? 0.0f : (far - distance) / (far - near);
    // With distances 1 and 10, a source at 4 gets 0.25, and one at 20 still gets 0.1 because the
    // distance is capped at far. Linear over 1 to 11 would give 0.5 at 6.
    return near / std::min(distance, far);
}

std::pair<float, float> AudioSystem::gains(const AudioSource& source, float volumeScale) const {
    // A game the player has left (another window, the background) is silent until they return.
    if (source.mute || !Application::isFocused()) return {0.0f, 0.0f};
    float gain = std::clamp(source.volume, 0.0f, 1.0f) * std::max(volumeScale, 0.0f);
    // Clamping lets NaN through, so a NaN volume or an infinite scale ends up here and becomes
    // silence instead of reaching the mixer.
    if (!std::isfinite(gain)) return {0.0f, 0.0f};
    AudioListener* ears = listener();
    float blend = std::isfinite(source.spatialBlend) ? std::clamp(source.spatialBlend, 0.0f, 1.0f) : 0.0f;
    // Without a listener, or for a fully flat source, both ears get the same gain and distance
    // plays no part.
    if (!ears || blend == 0) return {gain, gain};
    Vector3 offset = source.transform().position() - ears->transform().position();
    float distance = glm::length(offset);
    // Blend moves between the flat and the attenuated gain: a roll-off of 0.2 at blend 0.5 gives a
    // factor of 0.6.
    gain *= math::lerp(1.0f, rolloffGain(source.rolloffMode, source.minDistance, source.maxDistance, distance), blend);
    float pan = glm::dot(math::normalized(offset), ears->transform().right()) * blend;
    // Panning only lowers the far ear and never boosts the near one: a pan of 0.25 to the right
    // gives factors of 0.75 left and 1 right.
    return {gain * std::min(1.0f, 1.0f - pan), gain * std::min(1.0f, 1.0f + pan)};
}

void AudioSystem::play(AudioSource& source, AudioClip& clip, bool mainVoice, float volumeScale) {
    // A source has at most one main voice, so starting one replaces the last; its one-shots play
    // on. This comes before the empty-clip check, so playing an empty clip still ends the previous
    // main voice.
    if (mainVoice)
        std::erase_if(voices_, [&](const Voice& v) { return v.mainVoice && v.source == source.id(); });
    if (clip.frames() == 0) return;
    if (voices_.size() >= kMaxVoices) {
        // New voices are only ever appended, so the first match is the oldest. Main voices are
        // given up only when all the voices are main ones.
        auto oldest = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.mainVoice; });
        voices_.erase(oldest != voices_.end() ? oldest : voices_.begin());
    }
    AudioGroup group = AudioVolumes::groupOf(clip.name());
    // Loads the caption into the cache now, because currentCaption() is const and only looks
    // there. The returned text is not needed here.
    if (group == AudioGroup::Voice) captionOf(clip.name());
    voices_.push_back(
        {nextVoiceId_++, source.id(), clip.data(), 0, volumeScale, mainVoice, rt_.frameCount, group, clip.name()});
    if (rt_.config.trace.sound) rt_.config.trace.sound(clip.name());
}

void AudioSystem::stop(const AudioSource& source) {
    std::vector<std::uint64_t> stopped;
    // Takes the source's one-shots as well as its main voice, and gathers their ids on the way
    // because the mixer knows voices by id alone.
    std::erase_if(voices_, [&](const Voice& v) {
        if (v.source != source.id()) return false;
        stopped.push_back(v.id);
        return true;
    });
    // Silence at once: the device would otherwise play on until the next frame's hand-over.
    if (!stopped.empty()) mixer_.drop(stopped);
}

bool AudioSystem::isPlaying(const AudioSource& source) const {
    return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source == source.id(); });
}

std::optional<double> AudioSystem::mainVoiceTime(const AudioSource& source) const {
    // Position counts clip frames and already includes pitch, so this is time within the clip, not
    // time since play: frame 22050 of a 44100 Hz clip is 0.5 seconds.
    for (const Voice& v : voices_)
        if (v.mainVoice && v.source == source.id()) return v.position / v.clip->frequency;
    return std::nullopt;
}

void AudioSystem::addListener(const AudioListener& listener) {
    // Registering twice must not add a second entry, and the order of registration decides which
    // of several active listeners is heard.
    if (std::find(listeners_.begin(), listeners_.end(), listener.id()) == listeners_.end())
        listeners_.push_back(listener.id());
}

void AudioSystem::removeListener(const AudioListener& listener) { std::erase(listeners_, listener.id()); }

AudioListener* AudioSystem::listener() const {
    for (ObjectId id : listeners_)
        if (auto* l = dynamic_cast<AudioListener*>(lookupObject(id)); l && l->isActiveAndEnabled()) return l;
    return nullptr;
}

void AudioSystem::lateStep(double) {
    // The step's own argument is ignored in favour of unscaled time, so sound keeps its pace when
    // game time is slowed or stopped. At 48000 Hz and pitch 1, a frame of 1/60 second moves a
    // voice 800 clip frames; a negative pitch counts as 0 and holds it in place.
    double real = rt_.unscaledDeltaTime;
    std::erase_if(voices_, [&](Voice& v) {
        auto* source = dynamic_cast<AudioSource*>(lookupObject(v.source));
        if (!source || !source->isActiveAndEnabled()) return true;
        // A voice started during this frame has not sounded for any of its time yet.
        if (v.startFrame < rt_.frameCount) v.position += real * v.clip->frequency * std::max(0.0f, source->pitch);
        auto length = static_cast<double>(clipFrames(*v.clip));
        if (v.position + kEndSlack < length) return false;
        // Only the main voice follows the source's loop flag; a one-shot ends even on a looping
        // source.
        if (!v.mainVoice || !source->loop) return true;
        // Keeps the overshoot so the loop stays in time: position 10250 in a clip of 10000 frames
        // continues at 250.
        v.position = std::fmod(v.position, length);
        return false;
    });
    // Runs after pruning, so finished voices are missing from the new set and the mixer stops
    // them.
    publish();
}

// Publishing the empty list silences the mixer at once. Group volumes and cached captions survive
// the unload.
void AudioSystem::sceneUnloading(Scene&) {
    voices_.clear();
    listeners_.clear();
    publish();
}

void AudioSystem::publish() {
    std::vector<VoiceMix> mix;
    mix.reserve(voices_.size());
    for (const Voice& v : voices_) {
        auto* source = dynamic_cast<AudioSource*>(lookupObject(v.source));
        if (!source) continue;
        const float settings = groupVolume(AudioGroup::Master) * groupVolume(v.group);
        // Player volumes are multiplied in here rather than inside gains(), so that
        // currentCaption() can judge audibility without them.
        auto [left, right] = gains(*source, v.volumeScale * settings);
        double rate = v.clip->frequency * static_cast<double>(std::max(0.0f, source->pitch));
        // The position matters only for a voice the mixer has not seen; for the others it keeps
        // its own read position, so small differences between the two clocks cause no jumps.
        mix.push_back({v.id, v.clip, v.position, rate, left, right, v.mainVoice && source->loop});
    }
    mixer_.sync(mix);
}

void AudioSystem::setGroupVolume(AudioGroup group, float volume) {
    // NaN would pass through the clamp, so it is refused and the previous volume stays.
    if (std::isnan(volume)) return;
    groupVolumes_[static_cast<std::size_t>(group)] = std::clamp(volume, 0.0f, 1.0f);
}

const std::string& AudioSystem::captionOf(const std::string& clipPath) {
    // Empty captions are cached too, so a clip without a text file costs one look at the disk.
    // References into a map stay valid as other entries are added.
    if (auto known = captions_.find(clipPath); known != captions_.end()) return known->second;
    std::string caption;
    std::filesystem::path file = rt_.config.dataRoot / "assets" / clipPath;
    // The caption sits beside the clip: sounds/voices/a.wav reads assets/sounds/voices/a.txt under
    // the data root.
    file.replace_extension(".txt");
    // Only a plain file of a sensible size: a caption is one spoken line, not a thing to stream.
    struct stat info {};
    // The check comes before opening because opening something like a FIFO could block.
    if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        line.resize(VoiceCaptions::kMaxCaptionBytes);
        in.read(line.data(), static_cast<std::streamsize>(line.size()));
        // Shrinks the buffer to what was really read; a longer file is cut at the limit.
        line.resize(static_cast<std::size_t>(in.gcount()));
        line = line.substr(0, line.find_first_of("\r\n"));
        // A caption is drawn as it stands: control bytes would draw as boxes or break the line.
        for (char c : line)
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) caption += c;
        while (!caption.empty() && caption.back() == ' ') caption.pop_back();
    }
    return captions_.emplace(clipPath, std::move(caption)).first->second;
}

std::optional<std::pair<std::string, std::string>> AudioSystem::currentCaption() const {
    // Newest first, and a voice that is inaudible or has no caption is passed over, so an older
    // captioned line can still show.
    for (auto v = voices_.rbegin(); v != voices_.rend(); ++v) {
        if (v->group != AudioGroup::Voice) continue;
        // A line too far off to hear is no line to read either; the player's own volumes do not
        // count, so captions still show with the voices turned down.
        auto* source = dynamic_cast<AudioSource*>(lookupObject(v->source));
        if (!source) continue;
        auto [left, right] = gains(*source, v->volumeScale);
        if (std::max(left, right) < VoiceCaptions::kAudibleGain) continue;
        auto caption = captions_.find(v->clipPath);
        if (caption != captions_.end() && !caption->second.empty()) return std::pair{caption->second, v->clipPath};
    }
    return std::nullopt;
}

}  // namespace detail

// Volumes and captions ---------------------------------------------------------------------------

float AudioVolumes::volume(AudioGroup group) {
    auto* audio = detail::audioSystem();
    return audio ? audio->groupVolume(group) : 1.0f;
}

void AudioVolumes::setVolume(AudioGroup group, float volume) {
    if (auto* audio = detail::audioSystem()) audio->setGroupVolume(group, volume);
}

AudioGroup AudioVolumes::groupOf(std::string_view clipPath) {
    if (clipPath.starts_with("music/")) return AudioGroup::Music;
    // Prefixes are matched exactly, including case; any other path counts as an effect.
    if (clipPath.starts_with("sounds/voices/")) return AudioGroup::Voice;
    return AudioGroup::Effects;
}

float AudioVolumes::gain(AudioGroup group) {
    float master = volume(AudioGroup::Master);
    return group == AudioGroup::Master ? master : master * volume(group);
}

std::string VoiceCaptions::current() {
    auto* audio = detail::audioSystem();
    auto caption = audio ? audio->currentCaption() : std::nullopt;
    return caption ? caption->first : std::string{};
}

std::string VoiceCaptions::currentClip() {
    auto* audio = detail::audioSystem();
    auto caption = audio ? audio->currentCaption() : std::nullopt;
    return caption ? caption->second : std::string{};
}

// Components ------------------------------------------------------------------------------------

void AudioSource::play() {
    auto* audio = detail::audioSystem();
    if (!audio) return;
    if (!isActiveAndEnabled()) {
        Debug::logWarning("audio source " + gameObject().path() + " cannot play while it is disabled or inactive");
        return;
    }
    if (AudioClip* c = clip.get()) audio->play(*this, *c, true, 1.0f);
    else audio->stop(*this);
}

void AudioSource::playOneShot(AudioClip* oneShot, float volumeScale) {
    auto* audio = detail::audioSystem();
    if (!audio || !oneShot) return;
    if (!isActiveAndEnabled()) {
        Debug::logWarning("audio source " + gameObject().path() + " cannot play while it is disabled or inactive");
        return;
    }
    // One-shots do not replace each other, so repeated calls overlap until the voice limit is
    // reached.
    audio->play(*this, *oneShot, false, volumeScale);
}

void AudioSource::stop() {
    if (auto* audio = detail::audioSystem()) audio->stop(*this);
}

bool AudioSource::isPlaying() const {
    auto* audio = detail::audioSystem();
    return audio && audio->isPlaying(*this);
}

float AudioSource::time() const {
    // Follows the main voice only, so this is 0 while just one-shots sound, even though
    // isPlaying() is then true.
    auto* audio = detail::audioSystem();
    auto t = audio ? audio->mainVoiceTime(*this) : std::nullopt;
    return static_cast<float>(t.value_or(0.0));
}

void AudioSource::onEnable() {
    if (playOnAwake && clip) play();
}

void AudioSource::onDisable() { stop(); }

void AudioListener::onEnable() {
    if (auto* audio = detail::audioSystem()) audio->addListener(*this);
}

void AudioListener::onDisable() {
    if (auto* audio = detail::audioSystem()) audio->removeListener(*this);
}

Value FieldCodec<AudioRolloffMode>::get(const AudioRolloffMode& m) {
    return Value::ofText(m == AudioRolloffMode::Linear ? "linear" : "logarithmic");
}

bool FieldCodec<AudioRolloffMode>::set(AudioRolloffMode& out, const Value& v, const DecodeContext&, std::string& error) {
    // Accepts either spelling or the numbers 0 for logarithmic and 1 for linear, while get()
    // writes lowercase text. On failure out keeps its value.
    if (v.kind == Value::Kind::Text && (v.text == "linear" || v.text == "Linear")) out = AudioRolloffMode::Linear;
    else if (v.kind == Value::Kind::Text && (v.text == "logarithmic" || v.text == "Logarithmic")) out = AudioRolloffMode::Logarithmic;
    else if (v.kind == Value::Kind::Int && v.integer == 0) out = AudioRolloffMode::Logarithmic;
    else if (v.kind == Value::Kind::Int && v.integer == 1) out = AudioRolloffMode::Linear;
    else {
        error = "expected \"linear\" or \"logarithmic\"";
        return false;
    }
    return true;
}

ENGINE_TYPE(AudioSource, Behaviour) {
    t.field("clip", &AudioSource::clip);
    t.field("volume", &AudioSource::volume);
    t.field("pitch", &AudioSource::pitch);
    t.field("spatialBlend", &AudioSource::spatialBlend);
    t.field("dopplerLevel", &AudioSource::dopplerLevel);
    t.field("bypassEffects", &AudioSource::bypassEffects);
    t.field("bypassListenerEffects", &AudioSource::bypassListenerEffects);
    t.field("bypassReverbZones", &AudioSource::bypassReverbZones);
    t.field("minDistance", &AudioSource::minDistance);
    t.field("maxDistance", &AudioSource::maxDistance);
    t.field("rolloffMode", &AudioSource::rolloffMode);
    t.field("loop", &AudioSource::loop);
    t.field("playOnAwake", &AudioSource::playOnAwake);
    t.field("mute", &AudioSource::mute);
    t.property("isPlaying", &AudioSource::isPlaying);
    t.property("time", &AudioSource::time);
    t.op("play", &AudioSource::play);
    t.op("stop", &AudioSource::stop);
}

ENGINE_TYPE(AudioListener, Behaviour) {}

}  // namespace engine
