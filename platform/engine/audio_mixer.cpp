/*
 * Sums the playing voices into clamped stereo, resampling their clips to the output rate. `sync`
 * replaces the voice list but carries read positions over by id, and `render` moves those
 * positions forward as it mixes. Both hold the same mutex, so one render block works from one
 * unchanging voice list.
 */
#include "platform/engine/audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace engine::detail {

void AudioMixer::setSampleRate(int rate) {
    std::lock_guard lock(mutex_);
    // `render` divides by this rate, so it must not reach zero.
    sampleRate_ = std::max(rate, 1);
}

int AudioMixer::sampleRate() const {
    std::lock_guard lock(mutex_);
    return sampleRate_;
}

std::size_t AudioMixer::voiceCount() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void AudioMixer::sync(std::span<const VoiceMix> voices) {
    std::vector<Playing> next;
    next.reserve(voices.size());
    std::lock_guard lock(mutex_);
    auto old = voices_.begin();
    // One forward pass matches the two lists, which relies on ascending ids because `old` never
    // moves back. With 1 and 3 playing and 3 and 4 coming in, 1 is passed over, 3 keeps its cursor
    // and ended flag, and 4 starts fresh.
    for (const VoiceMix& v : voices) {
        while (old != voices_.end() && old->mix.id < v.id) ++old;
        if (old != voices_.end() && old->mix.id == v.id) next.push_back({v, old->cursor, old->ended});
        else next.push_back({v, v.startFrame, false});
    }
    std::sort(next.begin(), next.end(), [](const Playing& a, const Playing& b) { return a.mix.id < b.mix.id; });
    voices_ = std::move(next);
}

void AudioMixer::drop(std::span<const std::uint64_t> ids) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Playing& p) { return std::find(ids.begin(), ids.end(), p.mix.id) != ids.end(); });
}

namespace {
/// Linear interpolation between neighbouring frames; past the end reads silence (or wraps).
float sampleAt(const AudioClip::Data& clip, double cursor, int channel, bool loop) {
    std::size_t frames = clip.samples.size() / static_cast<std::size_t>(clip.channels);
    auto i = static_cast<std::size_t>(cursor);
    float t = static_cast<float>(cursor - static_cast<double>(i));
    auto at = [&](std::size_t f) -> float {
        if (f >= frames) {
            if (!loop) return 0.0f;
            f %= frames;
        }
        // A mono clip has just channel 0, so the right side reads the same sample as the left.
        return clip.samples[f * static_cast<std::size_t>(clip.channels) + static_cast<std::size_t>(std::min(channel, clip.channels - 1))];
    };
    return at(i) + (at(i + 1) - at(i)) * t;
}
}  // namespace

void AudioMixer::render(float* out, std::size_t frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    std::lock_guard lock(mutex_);
    for (Playing& p : voices_) {
        const AudioClip::Data& clip = *p.mix.clip;
        double length = static_cast<double>(clip.samples.size() / static_cast<std::size_t>(clip.channels));
        if (length <= 0) continue;
        // A clip rate of 24000 into 48000 Hz output advances half a clip frame per output frame.
        double step = p.mix.rate / sampleRate_;
        for (std::size_t f = 0; f < frames && !p.ended; ++f) {
            out[2 * f] += sampleAt(clip, p.cursor, 0, p.mix.loop) * p.mix.left;
            out[2 * f + 1] += sampleAt(clip, p.cursor, 1, p.mix.loop) * p.mix.right;
            p.cursor += step;
            if (p.cursor >= length) {
                // Keeping the overshoot holds the loop in time: cursor 100.5 in a 100-frame clip
                // becomes 0.5, not 0.
                if (p.mix.loop) p.cursor = std::fmod(p.cursor, length);
                else p.ended = true;
            }
        }
    }
    for (std::size_t i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

namespace {
class SilentAudioBackend final : public AudioBackend {
public:
    std::string_view name() const override { return "silent"; }
};
}  // namespace

std::unique_ptr<AudioBackend> makeSilentAudioBackend() { return std::make_unique<SilentAudioBackend>(); }

}  // namespace engine::detail
