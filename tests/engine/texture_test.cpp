/*
 * Tests how PNG bytes become RGBA textures, both by decoding byte arrays directly and by loading
 * files through Assets. Small pictures held as bytes are decoded as they are or altered by the
 * helpers to break one property at a time. The tests that use Assets first build an Engine whose
 * config sets the data root, and asset paths are then relative to assets/ below it. Refusals are
 * checked by their text, which has to name the picture as well as the reason.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine.h"

using namespace engine;

namespace {

// Two pixels, red then blue, as 8-bit RGB without alpha.
const std::vector<std::uint8_t> kRgbPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0x00, 0x04, 0xff, 0x01, 0x07, 0x00, 0x01, 0xff,
    0xe2, 0x23, 0x9e, 0x59, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
// Two palette pixels: entry 1 (10, 20, 30, transparent) then entry 0 (green, opaque).
const std::vector<std::uint8_t> kPalettePng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x01, 0x08, 0x03, 0x00, 0x00, 0x00, 0xc3, 0xfc, 0x8f, 0xb8, 0x00, 0x00, 0x00, 0x06, 0x50, 0x4c, 0x54,
    0x45, 0x00, 0xff, 0x00, 0x0a, 0x14, 0x1e, 0xb6, 0x35, 0x11, 0xa3, 0x00, 0x00, 0x00, 0x02, 0x74, 0x52, 0x4e, 0x53, 0xff,
    0x00, 0xe5, 0xb7, 0x30, 0x4a, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x64, 0x00, 0x00,
    0x00, 0x05, 0x00, 0x02, 0xd1, 0x66, 0x33, 0x78, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

std::vector<std::uint8_t> readFile(const std::filesystem::path& file) {
    // A file that can't be opened gives an empty vector and no error, so a caller must check the
    // size before relying on the bytes.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The PNG with its header's width and height replaced (its checksum no longer matches).
std::vector<std::uint8_t> withSize(std::vector<std::uint8_t> png, std::uint32_t width, std::uint32_t height) {
    // A PNG begins with an 8-byte signature, a 4-byte length and the 4-byte chunk type, so the
    // width starts at byte 16 and the height at byte 20. Both are big-endian: 100000 is written as
    // 00 01 86 a0. The input needs at least 24 bytes.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    return png;
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    // Works on a copy, so the shared constants stay whole. A size above the current one would add
    // zeros instead of cutting.
    bytes.resize(size);
    return bytes;
}

// Copies the pixels into a vector, so that EXPECT_EQ can compare them with a literal and print
// both on a mismatch.
std::vector<std::uint8_t> rgbaOf(const Texture& t) { return {t.pixels().begin(), t.pixels().end()}; }

}  // namespace

// Covers a picture without alpha, whose pixels must come out with alpha 255, and a palette
// picture, whose indexes must be replaced by the entry's colour and its own alpha. Two pixels of
// four bytes give the eight values compared.
TEST(TextureTest, DecodesEveryColourTypeToRgba) {
    std::string error;
    auto rgb = Texture::decodePng(kRgbPng, "rgb", error);
    ASSERT_TRUE(rgb) << error;
    EXPECT_EQ(rgb->width(), 2);
    EXPECT_EQ(rgb->height(), 1);
    EXPECT_EQ(rgbaOf(*rgb), (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));

    auto palette = Texture::decodePng(kPalettePng, "palette", error);
    ASSERT_TRUE(palette) << error;
    EXPECT_EQ(rgbaOf(*palette), (std::vector<std::uint8_t>{10, 20, 30, 0, 0, 255, 0, 255}));
}

TEST(TextureTest, RefusesBadBytesWithTheReason) {
    const std::vector<std::uint8_t> pistol = readFile(std::filesystem::path(GB_SOURCE_DIR) / "assets/sprites/weapons/pistol.png");
    // Catches a missing file, which reads as empty. It also keeps half of the file beyond 100
    // bytes, past the 33 bytes of signature and header, so the truncated row breaks off later than
    // the header.
    ASSERT_GT(pistol.size(), 200u);
    const std::string text = "{\"not\": \"a picture\"}";
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // Changing the size also breaks the header's checksum, yet the size rows expect a message
    // about size, so that check has to come first. The limit matters before memory is reserved:
    // 100000x100000 pixels at four bytes each would take 40 GB. The 2x2 row is within the limit
    // and must fail for another reason. An empty reason accepts whatever text follows the name.
    const std::vector<Case> cases = {
        {"empty", {}, "not a PNG file"},
        {"json", {text.begin(), text.end()}, "not a PNG file"},
        {"signature only", cut(kRgbPng, 8), "cut short"},
        {"huge", withSize(kRgbPng, 100000, 100000), "100000x100000 pixels is larger than 8192x8192"},
        {"one side too long", withSize(kRgbPng, 8193, 1), "8193x1 pixels is larger than"},
        {"beyond libpng's own limit", withSize(kRgbPng, 0x7fffffff, 1), "2147483647x1 pixels is larger than"},
        {"no pixels", withSize(kRgbPng, 0, 4), "no pixels"},
        {"header checksum", withSize(kRgbPng, 2, 2), ""},
        {"truncated", cut(pistol, pistol.size() / 2), ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Texture::decodePng(c.bytes, "sprites/bad.png", error)) << c.name;
        EXPECT_TRUE(error.starts_with("sprites/bad.png: ")) << c.name << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // Needed for the rows with an empty reason, which the search above matches in every text:
        // something must still follow the name.
        EXPECT_GT(error.size(), std::string("sprites/bad.png: ").size()) << c.name;
    }
}

TEST(TextureTest, LoadsTheMenuPicturesThroughAssetsOnce) {
    EngineConfig config;
    config.dataRoot = GB_SOURCE_DIR;
    Engine engine(config);
    std::string error;
    Texture* pistol = Assets::load<Texture>("sprites/weapons/pistol.png", error);
    ASSERT_TRUE(pistol) << error;
    EXPECT_EQ(pistol->name(), "sprites/weapons/pistol.png");
    EXPECT_EQ(pistol->width(), 256);
    EXPECT_EQ(pistol->height(), 128);
    ASSERT_EQ(pistol->pixels().size(), 256u * 128u * 4u);
    bool opaque = false, clear = false;
    // Starts at 3 and moves by 4 to visit only the alpha byte of each pixel.
    for (std::size_t i = 3; i < pistol->pixels().size(); i += 4) {
        opaque = opaque || pistol->pixels()[i] == 255;
        clear = clear || pistol->pixels()[i] == 0;
    }
    EXPECT_TRUE(opaque && clear) << "a weapon drawn over a see-through background";
    // The same address must come back, so a second load of a path reuses the texture and doesn't
    // decode it again.
    EXPECT_EQ(Assets::load<Texture>("sprites/weapons/pistol.png", error), pistol);

    Texture* lock = Assets::load<Texture>("sprites/ui/lock.png", error);
    ASSERT_TRUE(lock) << error;
    EXPECT_EQ(lock->width(), 64);
    EXPECT_EQ(lock->height(), 64);

    // Emptied so that the search below can't be satisfied by text from an earlier call.
    error.clear();
    EXPECT_FALSE(Assets::load<Texture>("sprites/weapons/missing.png", error));
    EXPECT_NE(error.find("missing.png: file not found"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(Assets::load<Texture>("scenes/../../etc/passwd", error));
    EXPECT_NE(error.find("must stay inside assets/"), std::string::npos) << error;
}

// Whatever sits in a sprite's place is refused at once with what it is, never read whole or
// waited on, and pictures load as before.
TEST(TextureTest, WhatIsNotAPictureFileIsRefusedUnread) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("gb_texture_places_" + std::to_string(::getpid()));
    const fs::path sprites = root / "assets" / "sprites";
    // Removes what an interrupted run with the same process id may have left, since mkfifo and the
    // symlink call fail on a path that exists.
    fs::remove_all(root);
    fs::create_directories(sprites / "folder.png");
    // Opening this for reading would wait for a writer, so a loader that opened first and checked
    // later would hang here.
    ASSERT_EQ(::mkfifo((sprites / "fifo.png").c_str(), 0600), 0);
    // The link leads to a device that never reaches an end, so reading it whole wouldn't finish.
    // The expected message says device, so the link's target is what gets judged.
    fs::create_symlink("/dev/zero", sprites / "zero.png");
    std::ofstream(sprites / "huge.png").close();
    fs::resize_file(sprites / "huge.png", Texture::kMaxFileBytes + 1);  // sparse: nothing is written
    // Loaded after all the refusals, to show that they don't stop a good picture from loading.
    fs::copy_file(fs::path(GB_SOURCE_DIR) / "assets/sprites/weapons/pistol.png", sprites / "pistol.png");

    EngineConfig config;
    config.dataRoot = root;
    Engine engine(config);
    const std::pair<const char*, const char*> cases[] = {
        {"fifo.png", "not a regular file (a FIFO)"},
        {"folder.png", "not a regular file (a folder)"},
        {"zero.png", "not a regular file (a device)"},
        {"huge.png", "the file is larger than 32 MiB"},
        {"missing.png", "file not found"},
    };
    for (const auto& [name, reason] : cases) {
        std::string error;
        EXPECT_FALSE(Assets::load<Texture>(std::string("sprites/") + name, error)) << name;
        EXPECT_NE(error.find(std::string(name) + ": " + reason), std::string::npos) << error;
    }
    std::string error;
    Texture* pistol = Assets::load<Texture>("sprites/pistol.png", error);
    ASSERT_TRUE(pistol) << error;
    EXPECT_EQ(pistol->width(), 256);
    fs::remove_all(root);
}

TEST(TextureTest, MadeInCodeKeepsItsSizeAndPadsMissingBytes) {
    // Two by two pixels need 16 bytes and only 4 are given. Index 3 is the last byte supplied and
    // index 15 the last one filled in with zero.
    Texture t("made", 2, 2, {1, 2, 3, 4});
    EXPECT_EQ(t.name(), "made");
    EXPECT_EQ(t.pixels().size(), 16u);
    EXPECT_EQ(t.pixels()[3], 4);
    EXPECT_EQ(t.pixels()[15], 0);
}
