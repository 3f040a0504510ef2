/*
 * Loads WAV files into clips of float samples from -1 to 1. loadFrom() checks the size, reads the
 * whole file and passes the bytes to parseWav(), which walks the chunks, has readFormat() vet the
 * fmt chunk and then decodes the data chunk. Both return a reason text on failure, to which
 * loadFrom() adds the file name. The AudioClip constructor takes samples directly and brings them
 * into range by clamping instead of refusing.
 */
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/engine/runtime.h"

namespace engine {

namespace {

constexpr int kMinFrequency = 8000;
constexpr int kMaxFrequency = 192000;
// Whichever limit is met first applies: 16-bit stereo at 192 kHz reaches the file size limit after
// about 174 seconds.
constexpr double kMaxSeconds = 600;
// Ten minutes of 16-bit stereo at 48 kHz, with room for the headers and extra chunks.
constexpr std::uintmax_t kMaxFileBytes = 128u << 20;

// Little-endian whatever the host: bytes 0x44 0xAC give 0xAC44, or 44100. The caller must have
// checked that the bytes exist.
std::uint16_t readU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t readU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
bool tagIs(const unsigned char* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

struct WavFormat {
    int channels = 0, frequency = 0, bits = 0, blockAlign = 0;
};

/// Checks the fmt chunk; returns the reason it is unusable, or nothing.
std::optional<std::string> readFormat(const unsigned char* p, std::uint32_t size, WavFormat& out) {
    if (size < 16) return "fmt chunk is too short";
    std::uint16_t format = readU16(p);
    out.channels = readU16(p + 2);
    std::uint32_t frequency = readU32(p + 4);
    out.blockAlign = readU16(p + 12);
    out.bits = readU16(p + 14);
    constexpr std::uint16_t kPcm = 1, kExtensible = 0xFFFE;
    if (format == kExtensible) {
        // The sub-format GUID starts with the plain format code.
        if (size < 40) return "extensible fmt chunk is too short";
        format = readU16(p + 24);
    }
    if (format != kPcm) return "not PCM (format code " + std::to_string(format) + ")";
    if (out.channels != 1 && out.channels != 2)
        return std::to_string(out.channels) + " channels (only mono and stereo are supported)";
    if (out.bits != 8 && out.bits != 16) return std::to_string(out.bits) + "-bit samples (only 8 and 16 are supported)";
    // Checked while still unsigned, so a huge rate cannot turn negative in the cast to int below.
    if (frequency < kMinFrequency || frequency > kMaxFrequency)
        return "sample rate " + std::to_string(frequency) + " Hz is outside 8000..192000";
    out.frequency = static_cast<int>(frequency);
    // 16-bit stereo must give 2 * 16 / 8 = 4. This also keeps blockAlign above 0, which parseWav()
    // relies on when it divides by it.
    if (out.blockAlign != out.channels * out.bits / 8) return "block size does not match channels and sample size";
    return std::nullopt;
}

// `out` is written only after every check has passed.
std::optional<std::string> parseWav(const std::vector<unsigned char>& bytes, AudioClip::Data& out) {
    if (bytes.size() < 12 || !tagIs(bytes.data(), "RIFF") || !tagIs(bytes.data() + 8, "WAVE"))
        return "not a RIFF WAVE file";
    std::optional<WavFormat> format;
    const unsigned char* data = nullptr;
    std::uint32_t dataSize = 0;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + at;
        std::uint32_t size = readU32(chunk + 4);
        // The loop condition guarantees eight header bytes, so the subtraction cannot wrap,
        // whereas adding an untrusted size to `at` might.
        if (size > bytes.size() - at - 8) return "chunk runs past the end of the file (truncated?)";
        if (tagIs(chunk, "fmt ")) {
            if (format) return "two fmt chunks";
            format.emplace();
            if (auto why = readFormat(chunk + 8, size, *format)) return why;
        } else if (tagIs(chunk, "data")) {
            if (data) return "two data chunks";
            // Only remembered here, since the data can be decoded only once the format is known;
            // the chunks may come in either order.
            data = chunk + 8;
            dataSize = size;
        }
        // Chunks are padded to an even size.
        at += 8 + static_cast<std::size_t>(size) + (size & 1u);
    }
    if (!format) return "no fmt chunk";
    if (!data) return "no data chunk";
    if (dataSize % static_cast<std::uint32_t>(format->blockAlign) != 0) return "data is not a whole number of sample frames";
    std::size_t frames = dataSize / static_cast<std::uint32_t>(format->blockAlign);
    if (frames == 0) return "no samples";
    if (static_cast<double>(frames) / format->frequency > kMaxSeconds) return "longer than 10 minutes";
    std::size_t count = frames * static_cast<std::size_t>(format->channels);
    out.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // 8-bit samples are unsigned with silence at 128, so 0 becomes -1 and 255 becomes 127/128.
        // 16-bit samples are signed, and -32768 becomes -1.
        if (format->bits == 8) out.samples[i] = (static_cast<float>(data[i]) - 128.0f) / 128.0f;
        else out.samples[i] = static_cast<float>(static_cast<std::int16_t>(readU16(data + 2 * i))) / 32768.0f;
    }
    out.frequency = format->frequency;
    out.channels = format->channels;
    return std::nullopt;
}

}  // namespace

AudioClip::AudioClip(std::string name, std::vector<float> interleavedSamples, int frequency, int channels)
    : name_(std::move(name)),
      frequency_(std::clamp(frequency, kMinFrequency, kMaxFrequency)),
      channels_(std::clamp(channels, 1, 2)) {
    auto data = std::make_shared<Data>();
    data->samples = std::move(interleavedSamples);
    // Drops an incomplete last frame: five samples in stereo become four. frames() can then divide
    // without a remainder.
    data->samples.resize(data->samples.size() - data->samples.size() % static_cast<std::size_t>(channels_));
    // NaN and infinity become silence, as clamping alone would let NaN through.
    for (float& s : data->samples) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    data->frequency = frequency_;
    data->channels = channels_;
    // The samples are filled in completely before data_ takes them over.
    data_ = std::move(data);
}

std::unique_ptr<Asset> AudioClip::loadFrom(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "audio clip " + file.string() + ": cannot read (" + ec.message() + ")";
        return nullptr;
    }
    // Refused before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxFileBytes) {
        error = "audio clip " + file.string() + ": file is larger than 128 MiB";
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    // Fails if the file has shrunk since its size was taken. An empty file gets past this and is
    // refused by parseWav().
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "audio clip " + file.string() + ": cannot read";
        return nullptr;
    }
    Data data;
    if (auto why = parseWav(bytes, data)) {
        error = "audio clip " + file.string() + ": " + *why;
        return nullptr;
    }
    return std::make_unique<AudioClip>(file.filename().string(), std::move(data.samples), data.frequency, data.channels);
}

float AudioClip::length() const { return static_cast<float>(static_cast<double>(frames()) / frequency_); }
std::size_t AudioClip::frames() const { return data_->samples.size() / static_cast<std::size_t>(channels_); }
// A view into data_, not a copy, so it must not outlive the sample data.
std::span<const float> AudioClip::samples() const { return data_->samples; }

}  // namespace engine
