#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// The generators (scripts/make_sounds, scripts/make_voices) write through Python's wave module and
// sox; a change in either must not leave a committed clip the engine refuses at a scene load.
TEST(SoundAssets, EveryCommittedClipReadsAsMono22kHzAndEveryVoiceHasItsCaption) {
    const fs::path root = fs::path(GB_SOURCE_DIR) / "assets" / "sounds";
    int clips = 0, voices = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".wav") continue;
        SCOPED_TRACE(entry.path().string());
        ++clips;
        std::string error;
        auto asset = AudioClip::loadFrom(entry.path(), error);
        ASSERT_NE(asset, nullptr) << error;
        auto& clip = static_cast<AudioClip&>(*asset);
        EXPECT_EQ(clip.channels(), 1);
        EXPECT_EQ(clip.frequency(), 22050);
        EXPECT_GT(clip.length(), 0.01f);
        if (entry.path().parent_path().filename() != "voices") continue;
        ++voices;
        fs::path captionFile = entry.path();
        captionFile.replace_extension(".txt");
        std::ifstream in(captionFile);
        std::string caption, extra;
        ASSERT_TRUE(std::getline(in, caption)) << "no caption beside the clip";
        EXPECT_FALSE(caption.empty());
        EXPECT_FALSE(std::getline(in, extra)) << "a caption is one line";
    }
    EXPECT_GT(clips, 0);
    EXPECT_GT(voices, 0);
}

}  // namespace
