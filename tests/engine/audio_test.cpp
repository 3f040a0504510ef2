/*
 * Covers the engine's audio: how sources start, stop and time their voices, what sets their gain,
 * how WAV files are read or refused, what happens when no device opens, and which spoken line is
 * the caption. The main fixture runs without a device; engine frames move the voices on, and a
 * test renders a few samples from the mixer by hand. Its clip is a constant full-scale signal, so
 * a rendered sample equals the summed gain of the voices. The WAV tests write small files, changed
 * in a property or two, to a temporary directory and load them back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/engine/audio_system.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// The half-second test clip lasts 30 of these frames at pitch 1.
constexpr double kFrame = 1.0 / 60;

/// Plays its source from its first update, as game scripts do.
struct PlaysOnFirstUpdate : Behaviour {
    Ref<AudioSource> source;
    bool done = false;
    void update() override {
        // exchange sets the flag and returns its old value, so play runs on the first update and
        // on no later one.
        if (!std::exchange(done, true)) source->play();
    }
};

}  // namespace

ENGINE_TYPE(PlaysOnFirstUpdate, Behaviour) {}

namespace {

/// An engine with its sound and error traces recorded, and a few helpers to place sources.
class AudioTest : public ::testing::Test {
protected:
    AudioTest() : engine_(makeConfig()) {}

    EngineConfig makeConfig(bool device = false) {
        EngineConfig c;
        c.dataRoot = GB_SOURCE_DIR;
        c.audioDevice = device;
        c.trace.sound = [this](std::string_view clip) { sounds.emplace_back(clip); };
        c.trace.error = [this](std::string_view text) { errors.emplace_back(text); };
        return c;
    }
    AudioSource* source(const std::string& name, Vector3 at = {0, 0, 0}) {
        GameObject* go = GameObject::create(name);
        go->transform().setPosition(at);
        auto* s = go->addComponent<AudioSource>();
        // Off, so that a voice starts just where a test asks for it.
        s->playOnAwake = false;
        return s;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_.frame(kFrame);
    }
    detail::AudioSystem& audio() { return *detail::requireRuntime().findSystem<detail::AudioSystem>(); }
    /// The first stereo frame the mixer renders now.
    std::pair<float, float> mixed() {
        // Four stereo frames, left and right interleaved, make eight floats; the first pair is
        // returned.
        float out[8];
        audio().mixer().render(out, 4);
        return {out[0], out[1]};
    }

    // Declared ahead of the engine, whose trace callbacks append to both vectors, so they are
    // built before it and destroyed after it.
    std::vector<std::string> sounds, errors;
    Engine engine_;
    /// Half a second of full-scale constant signal: what comes out is the voice's gain.
    AudioClip tone{"tone", std::vector<float>(11025, 1.0f), 22050, 1};
};

TEST_F(AudioTest, PlayRestartsItsOneVoiceWhileOneShotsOverlap) {
    AudioSource* s = source("s");
    s->clip = &tone;
    s->volume = 0.25f;
    s->play();
    frames(6);
    // Six frames of 1/60 s.
    EXPECT_NEAR(s->time(), 0.1, 1e-6);
    s->play();
    EXPECT_EQ(s->time(), 0);
    frames(1);
    // Had the first voice survived the second play, the two would add up to 0.5.
    EXPECT_FLOAT_EQ(mixed().first, 0.25f);  // the first voice is gone

    s->stop();
    s->playOneShot(&tone);
    frames(6);
    s->playOneShot(&tone, 0.5f);
    frames(1);
    // The one-shot's own volume multiplies the source's: 0.25 + 0.25 * 0.5 = 0.375.
    EXPECT_FLOAT_EQ(mixed().first, 0.25f + 0.125f);
    EXPECT_EQ(s->time(), 0);  // one-shots leave the main voice alone
    // The first one-shot ends after its half second; the second sounds on.
    frames(24);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FLOAT_EQ(mixed().first, 0.125f);
    frames(6);
    EXPECT_FALSE(s->isPlaying());
    // One entry for each start: two plays and two one-shots.
    EXPECT_EQ(sounds, (std::vector<std::string>(4, "tone")));
}

TEST_F(AudioTest, IsPlayingEndsWhenTheClipHasSoundedInRealTime) {
    struct Case {
        float pitch;
        float timeScale;
        // This is 30 divided by the pitch. Time scale does not enter, because sound runs in real
        // time.
        int frames;  ///< Frames after which the half-second clip has ended.
    } cases[] = {
        {1, 1, 30},
        {2, 1, 15},
        {0.5f, 1, 60},
        {1, 0, 30},  // a pause does not hold interface sounds
        {1, 0.25f, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pitch " + std::to_string(c.pitch) + " time scale " + std::to_string(c.timeScale));
        Time::setTimeScale(c.timeScale);
        AudioSource* s = source("s");
        s->clip = &tone;
        s->pitch = c.pitch;
        s->play();
        // Stopping one frame short pins the end to an exact frame: still playing here, finished
        // after the next.
        frames(c.frames - 1);
        EXPECT_TRUE(s->isPlaying());
        frames(1);
        EXPECT_FALSE(s->isPlaying());
        destroy(&s->gameObject());
    }
    Time::setTimeScale(1);

    // Started inside a frame, a voice has sounded for none of that frame's time.
    AudioSource* fromUpdate = source("update");
    fromUpdate->clip = &tone;
    fromUpdate->gameObject().addComponent<PlaysOnFirstUpdate>()->source = fromUpdate;
    // Play happens during the first of these frames, which does not count, so the voice has
    // sounded for 29 frames here and ends with the 31st.
    frames(30);
    EXPECT_TRUE(fromUpdate->isPlaying());
    frames(1);
    EXPECT_FALSE(fromUpdate->isPlaying());

    AudioSource* looping = source("loop");
    looping->clip = &tone;
    looping->loop = true;
    looping->play();
    frames(75);
    EXPECT_TRUE(looping->isPlaying());
    // 75 frames are 1.25 s: two full passes of 0.5 s and 0.25 s into the third.
    EXPECT_NEAR(looping->time(), 0.75 - 0.5, 1e-6);
}

TEST_F(AudioTest, StoppingDisablingDeactivatingOrDestroyingSilencesEveryVoice) {
    const std::pair<const char*, std::function<void(AudioSource&)>> ways[] = {
        {"stop", [](AudioSource& s) { s.stop(); }},
        {"disable", [](AudioSource& s) { s.setEnabled(false); }},
        {"deactivate", [](AudioSource& s) { s.gameObject().setActive(false); }},
        {"deactivate parent", [](AudioSource& s) { s.transform().parent()->gameObject().setActive(false); }},
        {"destroy", [](AudioSource& s) { destroy(&s.gameObject()); }},
    };
    for (const auto& [name, silence] : ways) {
        SCOPED_TRACE(name);
        GameObject* parent = GameObject::create("parent");
        AudioSource* s = source("s");
        // The parent is there for the "deactivate parent" case, where the source's own object
        // stays active itself.
        s->transform().setParent(&parent->transform());
        s->clip = &tone;
        s->play();
        // A main voice and a one-shot sound together, because each way of silencing has to end
        // both kinds.
        s->playOneShot(&tone);
        frames(1);
        silence(*s);
        // A destroy takes effect at the end of the frame, so the counts are read after one has
        // run.
        frames(1);
        EXPECT_EQ(audio().voiceCount(), 0u);
        EXPECT_EQ(audio().mixer().voiceCount(), 0u);
        EXPECT_EQ(mixed(), std::make_pair(0.0f, 0.0f));
        destroy(parent);
        frames(1);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(AudioTest, PlayOnAwakeStartsAgainAtEachEnable) {
    GameObject* go = engine_.scene().createObject("awake");
    auto* s = go->addComponent<AudioSource>();
    s->clip = &tone;
    // createObject leaves the object dormant, so the clip can be set before playOnAwake, which is
    // on by default, looks for it.
    engine_.awaken(*go);
    EXPECT_TRUE(s->isPlaying());
    go->setActive(false);
    go->setActive(true);
    EXPECT_EQ(sounds, (std::vector<std::string>{"tone", "tone"}));
}

TEST_F(AudioTest, TraceNamesTheAssetPathAndOnlyClipsThatStart) {
    std::string error;
    AudioClip* click = Assets::load<AudioClip>("sounds/click.wav", error);
    ASSERT_NE(click, nullptr) << error;
    AudioSource* s = source("s");
    s->play();  // no clip
    // Neither call without a clip leaves a trace or an error. The one error expected below belongs
    // to the play on the disabled source.
    s->playOneShot(nullptr);
    s->playOneShot(click);
    s->clip = click;
    s->play();
    s->setEnabled(false);
    s->play();
    EXPECT_EQ(sounds, (std::vector<std::string>{"sounds/click.wav", "sounds/click.wav"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("/s cannot play while it is disabled"), std::string::npos) << errors[0];
}

TEST_F(AudioTest, RolloffPanAndBlendSetEachEarsGain) {
    // Linear gain falls from 1 at the near distance to 0 at the far one: at 6 between 1 and 11 it
    // is (11 - 6) / 10 = 0.5. Logarithmic gain is near distance over distance, 2 / 8 = 0.25, and
    // stops falling at the far distance, 2 / 500 = 0.004. A blend of 0.5 goes halfway from full
    // gain to the 3D gain.
    struct Case {
        const char* name;
        Vector3 at;
        AudioRolloffMode mode;
        float minDistance, maxDistance, blend;
        // Blend applies to distance and panning separately. In the half 3D case to the left,
        // distance gain is halfway between 1 and 0.5, so 0.75 reaches the near ear; the far ear is
        // half panned away and gets 0.75 * 0.5 = 0.375.
        float left, right;
        // With no listener at all a source is heard at full gain, wherever it stands. Rows that
        // leave this out have one.
        bool listener = true;
    } cases[] = {
        {"inside the near distance", {0, 0, 0.5f}, AudioRolloffMode::Linear, 1, 11, 1, 1, 1},
        {"linear halfway", {0, 0, 6}, AudioRolloffMode::Linear, 1, 11, 1, 0.5f, 0.5f},
        {"linear at the far distance", {0, 0, 11}, AudioRolloffMode::Linear, 1, 11, 1, 0, 0},
        {"linear beyond it", {0, 0, 20}, AudioRolloffMode::Linear, 1, 11, 1, 0, 0},
        {"half 3D", {0, 0, 11}, AudioRolloffMode::Linear, 1, 11, 0.5f, 0.5f, 0.5f},
        {"2D ignores distance", {0, 0, 20}, AudioRolloffMode::Linear, 1, 11, 0, 1, 1},
        {"logarithmic", {0, 0, 8}, AudioRolloffMode::Logarithmic, 2, 500, 1, 0.25f, 0.25f},
        {"logarithmic stops at the far distance", {0, 0, 1000}, AudioRolloffMode::Logarithmic, 2, 500, 1, 0.004f, 0.004f},
        {"to the right", {6, 0, 0}, AudioRolloffMode::Linear, 1, 11, 1, 0, 0.5f},
        {"half 3D to the left", {-6, 0, 0}, AudioRolloffMode::Linear, 1, 11, 0.5f, 0.75f, 0.375f},
        {"no listener", {6, 0, 20}, AudioRolloffMode::Linear, 1, 11, 1, 1, 1, false},
    };
    GameObject* camera = GameObject::create("camera");
    auto* ears = camera->addComponent<AudioListener>();
    // A second listener never counts while the first is enabled.
    GameObject* other = GameObject::create("other");
    // Far enough away that the expected gains would come out wrong if this listener were the one
    // used.
    other->transform().setPosition({0, 0, 100});
    other->addComponent<AudioListener>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ears->setEnabled(c.listener);
        other->setActive(c.listener);
        AudioSource* s = source("s", c.at);
        s->clip = &tone;
        s->rolloffMode = c.mode;
        s->minDistance = c.minDistance;
        s->maxDistance = c.maxDistance;
        s->spatialBlend = c.blend;
        s->play();
        frames(1);
        auto [left, right] = mixed();
        EXPECT_NEAR(left, c.left, 1e-5f);
        EXPECT_NEAR(right, c.right, 1e-5f);
        // The stop silences the source, and the destroy on the next line removes its object, so
        // the next case measures its own voice alone.
        s->stop();
        destroy(&s->gameObject());
    }
}

TEST_F(AudioTest, MuteSilencesButKeepsTime) {
    AudioSource* s = source("s");
    s->clip = &tone;
    s->mute = true;
    s->play();
    frames(3);
    EXPECT_EQ(mixed(), std::make_pair(0.0f, 0.0f));
    // Three frames of 1/60 s: the muted voice moves on as if it were heard.
    EXPECT_NEAR(s->time(), 0.05, 1e-6);
}

TEST_F(AudioTest, AGameThatLostTheFocusIsSilentUntilItReturns) {
    AudioSource* s = source("s");
    s->clip = &tone;
    s->play();
    frames(1);
    EXPECT_FLOAT_EQ(mixed().first, 1);
    Application::setFocused(false);
    frames(1);
    EXPECT_FLOAT_EQ(mixed().first, 0);
    EXPECT_TRUE(s->isPlaying()) << "the voice goes on, unheard";
    Application::setFocused(true);
    frames(1);
    EXPECT_FLOAT_EQ(mixed().first, 1);
}

TEST_F(AudioTest, MixerResamplesByClipRateAndPitch) {
    std::vector<float> ramp(2000);
    // Each sample holds its own index over 2000, so a rendered value tells which position of the
    // clip was read, fractions included.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 2000.0f;
    struct Case {
        int frequency;
        float pitch;
        // Clip frames moved per output frame: clip rate times pitch over the mixer's 48000, for
        // example 24000 * 0.5 / 48000 = 0.25.
        double framesPerOutput;
    } cases[] = {{48000, 1, 1}, {48000, 2, 2}, {24000, 1, 0.5}, {24000, 0.5f, 0.25}};
    // The steps in the table hold for this rate alone, so another rate has to end the test here.
    ASSERT_EQ(audio().mixer().sampleRate(), 48000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz at pitch " + std::to_string(c.pitch));
        AudioClip clip("ramp", ramp, c.frequency, 1);
        AudioSource* s = source("s");
        s->clip = &clip;
        s->pitch = c.pitch;
        s->play();
        frames(1);
        float out[2 * 9];
        audio().mixer().render(out, 9);
        // Played between frames, the voice has already sounded for the frame that followed.
        double start = kFrame * c.frequency * c.pitch;
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(out[2 * k], (start + k * c.framesPerOutput) / 2000.0, 1e-6) << k;
        destroy(&s->gameObject());
        // Lets the destroy take effect while `clip`, a local of this loop that the source points
        // to, still exists.
        frames(1);
    }
}

TEST_F(AudioTest, TooManyVoicesReplaceTheOldestOneShot) {
    AudioSource* s = source("s");
    s->clip = &tone;
    s->play();
    // With the main voice this asks for six more than the limit.
    for (std::size_t i = 0; i < detail::AudioSystem::kMaxVoices + 5; ++i) s->playOneShot(&tone);
    EXPECT_EQ(audio().voiceCount(), detail::AudioSystem::kMaxVoices);
    frames(1);
    EXPECT_GT(s->time(), 0);  // the main voice survived
    // With the frame above that makes 30. Every voice started at the same moment, so all of them
    // have ended by now.
    frames(29);
    EXPECT_FALSE(s->isPlaying());
}

// WAV files -------------------------------------------------------------------------------------

void put16(std::string& s, unsigned v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>((v >> 8) & 0xFF); }
void put32(std::string& s, std::uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }

/// The parts of a PCM WAV file, each open to damage.
struct Wav {
    std::string riff = "RIFF", wave = "WAVE", fmtTag = "fmt ", dataTag = "data";
    // Format code 1 is PCM, and its fmt chunk is 16 bytes long.
    unsigned fmtSize = 16, format = 1, channels = 1, bits = 16;
    std::uint32_t rate = 22050;
    // Left empty, it is computed from channels and bits. A value here lets a file contradict
    // itself.
    std::optional<unsigned> blockAlign;
    // The length is spelled out because the data contains zero bytes, which would end a plain C
    // string. It holds three 16-bit samples: 0, the largest and the smallest.
    std::string samples = std::string("\x00\x00\xff\x7f\x00\x80", 6);
    // The size the data chunk claims; when empty, the true size of `samples`.
    std::optional<std::uint32_t> dataSize;
    std::size_t cut = 0;  ///< Bytes chopped off the end.

    std::string bytes() const {
        unsigned align = blockAlign.value_or(channels * bits / 8);
        std::string fmt;
        put16(fmt, format), put16(fmt, channels), put32(fmt, rate), put32(fmt, rate * align), put16(fmt, align), put16(fmt, bits);
        // Pads with zeros or cuts to the wanted size. A size of 14 loses the last two bytes, the
        // bit depth.
        fmt.resize(fmtSize, '\0');
        std::string body = wave + fmtTag;
        put32(body, static_cast<std::uint32_t>(fmt.size()));
        body += fmt + dataTag;
        put32(body, dataSize.value_or(static_cast<std::uint32_t>(samples.size())));
        body += samples;
        std::string out = riff;
        // The RIFF size counts what follows it, so neither the tag nor the size field is included.
        put32(out, static_cast<std::uint32_t>(body.size()));
        out += body;
        // Cutting comes last, so the sizes already written still claim the bytes that are gone.
        // The min keeps the subtraction from wrapping when `cut` exceeds the file.
        out.resize(out.size() - std::min(cut, out.size()));
        return out;
    }
};

class WavFiles : public ::testing::Test {
protected:
    WavFiles() : dir_(fs::temp_directory_path() / ("gb_audio_" + std::to_string(::getpid()))) { fs::create_directories(dir_); }
    ~WavFiles() override {
        // The overload with an error code does not throw for a failed removal, which a destructor
        // could not let out.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // the file is complete when its path is returned.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    fs::path dir_;
};

TEST_F(WavFiles, ReadsPcmInEitherWidthAndChannelCount) {
    // 16-bit samples are divided by 32768, so the largest gives 32767 / 32768 and the smallest
    // exactly -1. 8-bit samples are unsigned around 128: 0x80 is 0, 0xFF is 127 / 128 and 0 is -1.
    // That zero byte is appended separately, since it cannot sit inside a plain literal.
    struct Case {
        Wav wav;
        int channels, frequency;
        std::vector<float> samples;
    } cases[] = {
        {{}, 1, 22050, {0, 32767 / 32768.0f, -1}},
        {[] { Wav w; w.channels = 2; w.rate = 44100; w.samples = std::string("\x00\x80\xff\x7f", 4); return w; }(), 2, 44100,
         {-1, 32767 / 32768.0f}},
        {[] { Wav w; w.bits = 8; w.samples = "\x80\xff"; w.samples += '\0'; return w; }(), 1, 22050, {0, 127 / 128.0f, -1}},
        {[] { Wav w; w.bits = 8; w.channels = 2; w.rate = 8000; w.samples = "\x80\x80"; return w; }(), 2, 8000, {0, 0}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto asset = AudioClip::loadFrom(write("good.wav", c.wav.bytes()), error);
        ASSERT_NE(asset, nullptr) << error;
        auto& clip = static_cast<AudioClip&>(*asset);
        EXPECT_EQ(clip.channels(), c.channels);
        EXPECT_EQ(clip.frequency(), c.frequency);
        EXPECT_EQ(std::vector<float>(clip.samples().begin(), clip.samples().end()), c.samples);
        // Samples count every channel, so the two stereo values of the second case make one frame
        // of 1 / 44100 s.
        EXPECT_FLOAT_EQ(clip.length(), static_cast<float>(c.samples.size() / c.channels) / c.frequency);
    }
}

TEST_F(WavFiles, RejectsDamagedOrUnsupportedFilesWithTheReason) {
    // Some damage makes sizes disagree. Cutting 2 bytes leaves 4 where the chunk claims 6; a
    // claimed size of 0xFFFFFFF0 must be refused and not wrap an offset; dropping one byte leaves
    // 5, which no whole number of 2-byte frames fills. Cutting 1000 bytes empties the file, which
    // then fails as not being a WAVE file at all.
    struct Case {
        const char* reason;
        std::function<void(Wav&)> damage;
    } cases[] = {
        {"not a RIFF WAVE file", [](Wav& w) { w.riff = "RIFX"; }},
        {"not a RIFF WAVE file", [](Wav& w) { w.wave = "AVI "; }},
        {"not PCM (format code 3)", [](Wav& w) { w.format = 3; w.bits = 32; }},
        {"3 channels", [](Wav& w) { w.channels = 3; }},
        {"24-bit samples", [](Wav& w) { w.bits = 24; }},
        {"sample rate 4000 Hz", [](Wav& w) { w.rate = 4000; }},
        {"sample rate 384000 Hz", [](Wav& w) { w.rate = 384000; }},
        {"block size does not match", [](Wav& w) { w.blockAlign = 4; }},
        {"fmt chunk is too short", [](Wav& w) { w.fmtSize = 14; }},
        {"chunk runs past the end", [](Wav& w) { w.cut = 2; }},
        {"chunk runs past the end", [](Wav& w) { w.dataSize = 0xFFFFFFF0u; }},
        {"no data chunk", [](Wav& w) { w.dataTag = "LIST"; }},
        {"no fmt chunk", [](Wav& w) { w.fmtTag = "junk"; }},
        {"not a whole number of sample frames", [](Wav& w) { w.samples.pop_back(); }},
        {"no samples", [](Wav& w) { w.samples.clear(); }},
        {"not a RIFF WAVE file", [](Wav& w) { w.cut = 1000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Wav wav;
        c.damage(wav);
        std::string error;
        fs::path file = write("bad.wav", wav.bytes());
        EXPECT_EQ(AudioClip::loadFrom(file, error), nullptr);
        // The message must name the file as well as the reason.
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(AudioClip::loadFrom(dir_ / "missing.wav", error), nullptr);
    EXPECT_NE(error.find("missing.wav: cannot read"), std::string::npos) << error;
}

TEST_F(AudioTest, SceneFieldsTakeAClipPathAndARolloffName) {
    GameObject* go = engine_.scene().createObject("speaker");
    auto* s = go->addComponent<AudioSource>();
    const TypeInfo& type = s->type();
    DecodeContext ctx;
    std::string error;
    // The field takes a path as text and loads the clip behind it.
    ASSERT_TRUE(type.field("clip")->set(s, Value::ofText("sounds/hit.wav"), ctx, error)) << error;
    ASSERT_TRUE(type.field("rolloffMode")->set(s, Value::ofText("linear"), ctx, error)) << error;
    EXPECT_EQ(s->clip->name(), "sounds/hit.wav");
    EXPECT_EQ(s->clip->frequency(), 22050);
    EXPECT_NEAR(s->clip->length(), 0.25f, 1e-4f);
    EXPECT_EQ(s->rolloffMode, AudioRolloffMode::Linear);
    // The value reads back as the same name it was set from, not as a number.
    EXPECT_EQ(formatValue(type.field("rolloffMode")->get(s)), "\"linear\"");

    EXPECT_FALSE(type.field("rolloffMode")->set(s, Value::ofText("cubic"), ctx, error));
    EXPECT_FALSE(type.field("clip")->set(s, Value::ofText("sounds/none.wav"), ctx, error));
    EXPECT_NE(error.find("none.wav: cannot read"), std::string::npos) << error;
    // A failed set keeps the clip that was there before.
    EXPECT_EQ(s->clip->name(), "sounds/hit.wav");
}

// Devices -----------------------------------------------------------------------------------------

/// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may not stay valid once the
        // variable is changed.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // An empty optional means the variable did not exist, so it is removed again and not set
        // to an empty text.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Just the pointer is kept, so the name has to outlive this object; a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AudioDevice, PlaysLikeTheSilentOneOrFallsBackToItWithOneMessage) {
    struct Case {
        const char* driver;
        std::string_view backend;
        std::size_t messages;
    } cases[] = {{"dummy", "device", 0}, {"no-such-driver", "silent", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        // Set before the engine is built, because the device is opened during its construction.
        // Being declared first, it also restores the variable after the engine is gone.
        ScopedEnv env("SDL_AUDIODRIVER", c.driver);
        std::vector<std::string> errors;
        EngineConfig config;
        config.audioDevice = true;
        config.trace.error = [&](std::string_view text) { errors.emplace_back(text); };
        Engine engine(config);
        EXPECT_EQ(detail::requireRuntime().findSystem<detail::AudioSystem>()->backendName(), c.backend);
        ASSERT_EQ(errors.size(), c.messages);
        if (c.messages) {
            EXPECT_NE(errors[0].find("audio device did not open"), std::string::npos) << errors[0];
        }
        // 2205 samples at 22050 Hz last 0.1 s, six frames. The voice must end on the sixth with
        // either backend, so engine frames set the timing and not the device.
        AudioClip tone("tone", std::vector<float>(2205, 0.5f), 22050, 1);
        auto* s = GameObject::create("s")->addComponent<AudioSource>();
        s->clip = &tone;
        s->play();
        for (int i = 0; i < 5; ++i) engine.frame(kFrame);
        EXPECT_TRUE(s->isPlaying());
        engine.frame(kFrame);
        EXPECT_FALSE(s->isPlaying());
    }
}

}  // namespace

namespace {

TEST_F(AudioTest, GroupVolumesScaleTheVoicesOfTheirGroupUnderMaster) {
    // A clip's name decides its group: "music/" is music, "sounds/voices/" is voice, and the other
    // names tried here count as effects.
    AudioClip effect{"sounds/click.wav", std::vector<float>(11025, 1.0f), 22050, 1};
    AudioClip voice{"sounds/voices/line.wav", std::vector<float>(11025, 1.0f), 22050, 1};
    AudioClip music{"music/theme.wav", std::vector<float>(11025, 1.0f), 22050, 1};
    EXPECT_EQ(AudioVolumes::groupOf("music/theme.wav"), AudioGroup::Music);
    EXPECT_EQ(AudioVolumes::groupOf("sounds/voices/line.wav"), AudioGroup::Voice);
    EXPECT_EQ(AudioVolumes::groupOf("sounds/click.wav"), AudioGroup::Effects);
    EXPECT_EQ(AudioVolumes::groupOf("tone"), AudioGroup::Effects);
    struct Case {
        AudioClip* clip;
        // The gain is source, master and own group multiplied: 0.5 * 0.5 * 0.5 = 0.125 for the
        // music row at half and half. Several rows set other groups to 0 to show that these have
        // no say.
        float master, effects, voice, music;
        float expected;  ///< Of a source at volume 0.5.
    } cases[] = {
        {&effect, 1, 1, 1, 1, 0.5f},   {&effect, 1, 0.5f, 0, 0, 0.25f},
        {&voice, 1, 0, 0.4f, 0, 0.2f}, {&music, 0.5f, 1, 1, 0.5f, 0.125f},
        {&music, 0, 1, 1, 1, 0},       {&voice, 1, 1, 2, 1, 0.5f},  // above 1: clamped to 1
        {&effect, 1, -1, 1, 1, 0},                                  // below 0: clamped to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip->name() + " master " + std::to_string(c.master));
        // All four are set for each case, because the volumes are shared and would otherwise carry
        // over from the case before.
        AudioVolumes::setVolume(AudioGroup::Master, c.master);
        AudioVolumes::setVolume(AudioGroup::Effects, c.effects);
        AudioVolumes::setVolume(AudioGroup::Voice, c.voice);
        AudioVolumes::setVolume(AudioGroup::Music, c.music);
        AudioSource* s = source("s");
        s->clip = c.clip;
        s->volume = 0.5f;
        s->play();
        frames(1);
        EXPECT_FLOAT_EQ(mixed().first, c.expected);
        // A change applies to a voice already sounding, from the next frame.
        AudioVolumes::setVolume(AudioGroup::Master, 1);
        // With master and the clip's own group back at 1, just the source's volume of 0.5 remains.
        AudioVolumes::setVolume(AudioVolumes::groupOf(c.clip->name()), 1);
        frames(1);
        EXPECT_FLOAT_EQ(mixed().first, 0.5f);
        destroy(&s->gameObject());
        frames(1);
    }
    AudioVolumes::setVolume(AudioGroup::Music, 0.3f);
    AudioVolumes::setVolume(AudioGroup::Music, std::nanf(""));
    EXPECT_FLOAT_EQ(AudioVolumes::volume(AudioGroup::Music), 0.3f) << "not a number changes nothing";
}

TEST_F(AudioTest, TheNewestSpokenLineWithACaptionFileIsTheCaption) {
    std::string error;
    auto* alert = Assets::load<AudioClip>("sounds/voices/enemy_alert_1.wav", error);
    auto* taunt = Assets::load<AudioClip>("sounds/voices/enemy_taunt_1.wav", error);
    ASSERT_TRUE(alert && taunt) << error;
    AudioClip uncaptioned{"sounds/voices/no_such_line.wav", std::vector<float>(22050, 0.1f), 22050, 1};
    EXPECT_EQ(VoiceCaptions::current(), "");

    AudioSource* guard = source("guard");
    AudioSource* other = source("other");
    guard->playOneShot(alert);
    frames(1);
    EXPECT_EQ(VoiceCaptions::current(), "Hey! Over there!");
    EXPECT_EQ(VoiceCaptions::currentClip(), "sounds/voices/enemy_alert_1.wav");
    other->playOneShot(taunt);
    // The caption changes with the play itself; no frame has run since.
    EXPECT_EQ(VoiceCaptions::current(), "You can't hide forever.");
    other->stop();
    EXPECT_EQ(VoiceCaptions::current(), "Hey! Over there!") << "the older line still sounds";
    other->playOneShot(&uncaptioned);
    EXPECT_EQ(VoiceCaptions::current(), "Hey! Over there!") << "a line without a caption file shows none";
    guard->stop();
    EXPECT_EQ(VoiceCaptions::current(), "");
    // Too far off to hear, it is not captioned; the player's voice volume does not matter.
    GameObject::create("ears")->addComponent<AudioListener>();
    // At 200 this lies beyond the far distance of 100 set below, so its linear gain is 0.
    AudioSource* far = source("far", {0, 0, 200});
    far->spatialBlend = 1;
    far->rolloffMode = AudioRolloffMode::Linear;
    far->maxDistance = 100;
    far->playOneShot(alert);
    EXPECT_EQ(VoiceCaptions::current(), "");
    far->transform().setPosition({0, 0, 2});
    AudioVolumes::setVolume(AudioGroup::Voice, 0);
    // The same voice is captioned once its source comes near, with no new play and no frame in
    // between. Distance counts here, while the voice group at volume 0 does not.
    EXPECT_EQ(VoiceCaptions::current(), "Hey! Over there!");
    far->stop();
    // A click is no spoken line, whatever sits beside it.
    AudioClip click{"sounds/click.wav", std::vector<float>(100, 0.1f), 22050, 1};
    guard->playOneShot(&click);
    EXPECT_EQ(VoiceCaptions::current(), "");
}

}  // namespace
