/*
 * Steps an engine at 60 frames a second and checks what a sound manager does to its audio sources:
 * volume, clip, play position and whether they play. The fixture owns two sources and four clips,
 * and makeManager hands them to a new manager. Tests run one frame first, so that the manager has
 * started before they call it. The engine's trace callbacks log played clip names and error texts
 * in two lists, which show what played, in order, and that nothing failed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/sound_manager.h"
#include "mission/click.h"
#include "platform/engine.h"

using namespace engine;

namespace {

// The clip is 11025 samples at 22050 Hz in one channel, so it lasts half a second, or 30 frames.
// AHitCutsTheTickOff counts on that length.
AudioClip makeClip(const char* name) { return AudioClip(name, std::vector<float>(11025, 0.5f), 22050, 1); }

AudioSource* makeSource(const char* name, float volume) {
    auto* s = GameObject::create(name)->addComponent<AudioSource>();
    // Keeps the source silent until a manager plays it, so the sounds list holds nothing that a
    // test did not ask for.
    s->playOnAwake = false;
    s->volume = volume;
    return s;
}

/// A menu scene's sound manager with its two sources and four clips, as a scene would set it.
class SoundManagerTest : public ::testing::Test {
protected:
    SoundManagerTest() : engine_(config()) {}

    EngineConfig config() {
        EngineConfig c;
        c.trace.sound = [this](std::string_view clip) { sounds.emplace_back(clip); };
        c.trace.error = [this](std::string_view text) { errors.emplace_back(text); };
        return c;
    }
    SoundManager* makeManager(const char* name = "SoundManager") {
        auto* m = GameObject::create(name)->addComponent<SoundManager>();
        m->soundManagerAudioSource = shared;
        m->generalButtonAudioSource = button;
        m->generalButtonClip = &click;
        m->typewriter = &tick;
        m->humanHit = &hit;
        m->humanDeath = &death;
        return m;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_.frame(1.0 / 60);
    }

    // The trace callbacks append to these lists, so they are declared before the engine and
    // outlive it.
    std::vector<std::string> sounds, errors;
    // Stands above the sources because makeSource creates game objects while the fixture is still
    // being constructed.
    Engine engine_;
    AudioClip click = makeClip("click"), tick = makeClip("tick"), hit = makeClip("hit"), death = makeClip("death");
    // 0.8 is neither of the volumes the manager sets here, 0.5 and 1, so a missing write shows.
    AudioSource* shared = makeSource("shared", 0.8f);
    AudioSource* button = makeSource("button", 0.3f);
};

TEST_F(SoundManagerTest, EachOperationSetsItsSourceVolumeAndClip) {
    struct Case {
        const char* op;
        AudioSource* source;
        float volume;
        AudioClip* clip;
    } cases[] = {
        {"playTypeWriter", shared, 0.5f, &tick},
        {"playHumanHitButtonSound", shared, 1.0f, &hit},
        {"playTypeWriter", shared, 0.5f, &tick},
        {"playHumenDeath", shared, 1.0f, &death},
        {"playGenralButtonSound", button, 0.3f, &click},  // keeps its scene volume
    };
    SoundManager* manager = makeManager();
    frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // Looks the method up by name with no parameters, so the registered spellings in the table
        // are tested too.
        const OperationInfo* op = manager->type().operation(c.op, 0);
        ASSERT_NE(op, nullptr);
        std::string error;
        ASSERT_TRUE(Registry::call(*manager, *op, {}, nullptr, error)) << error;
        EXPECT_EQ(c.source->volume, c.volume);
        EXPECT_EQ(c.source->clip.get(), c.clip);
        EXPECT_TRUE(c.source->isPlaying());
        EXPECT_EQ(c.source->time(), 0);
        // Three frames are 0.05 s, so the shared source is still in mid-clip when the next row
        // switches it.
        frames(3);
    }
    EXPECT_EQ(sounds, (std::vector<std::string>{"tick", "hit", "tick", "death", "click"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(SoundManagerTest, AClickRestartsAClickButNeverCutsTheSharedSource) {
    SoundManager* manager = makeManager();
    frames(1);
    manager->playTypeWriter();
    frames(6);
    manager->playGenralButtonSound();
    frames(6);
    // Six frames at 1/60 s are 0.1 s.
    EXPECT_NEAR(button->time(), 0.1, 1e-6);
    manager->playGenralButtonSound();
    EXPECT_EQ(button->time(), 0);
    // The tick has run through both waits, twelve frames, without being restarted by either click.
    EXPECT_NEAR(shared->time(), 0.2, 1e-6);
    EXPECT_EQ(shared->clip.get(), &tick);
    EXPECT_EQ(shared->volume, 0.5f);
}

TEST_F(SoundManagerTest, AHitCutsTheTickOff) {
    SoundManager* manager = makeManager();
    frames(1);
    manager->playTypeWriter();
    frames(6);
    manager->playHumanHitButtonSound();
    EXPECT_EQ(shared->time(), 0);
    // The tick is gone: the hit's half second alone keeps the source playing.
    frames(29);
    // 29 frames are 0.483 s of the hit's 0.5 s. The tick began six frames before it and would have
    // ended after 24 of them.
    EXPECT_TRUE(shared->isPlaying());
    frames(1);
    EXPECT_FALSE(shared->isPlaying());
}

TEST_F(SoundManagerTest, InstanceIsTheManagerStartedLastAndEmptyOnceItsSceneIsGone) {
    // Both start in the same frame, in creation order, so the second takes the instance over from
    // the first.
    SoundManager* first = makeManager("first");
    SoundManager* second = makeManager("second");
    EXPECT_FALSE(SoundManager::instance);  // set when started, not when created
    frames(1);
    EXPECT_EQ(SoundManager::instance.get(), second);
    playClick();  // callers reach it by its registered names
    EXPECT_TRUE(button->isPlaying());
    first->gameObject().setActive(false);
    first->gameObject().setActive(true);
    EXPECT_EQ(SoundManager::instance.get(), second);  // start runs once

    engine_.newScene();
    EXPECT_FALSE(SoundManager::instance);
    // With no instance left the click is dropped quietly: the list below still holds only the
    // first one, and no error is logged.
    playClick();
    EXPECT_EQ(sounds, std::vector<std::string>{"click"});
    EXPECT_TRUE(errors.empty());
}

TEST_F(SoundManagerTest, AManagerWithoutSourcesOrClipsPlaysNothing) {
    auto* manager = GameObject::create("bare")->addComponent<SoundManager>();
    frames(1);
    manager->playGenralButtonSound();
    manager->playTypeWriter();
    manager->soundManagerAudioSource = shared;
    manager->playHumenDeath();
    EXPECT_FALSE(shared->isPlaying());
    // The volume went from 0.8 to 1 although there is no death clip, so the method sets the volume
    // whether or not it has something to play.
    EXPECT_EQ(shared->volume, 1.0f);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(errors.empty());
}

}  // namespace
