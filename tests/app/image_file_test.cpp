/*
 * Checks how a screenshot is encoded, named and placed on disk, from OpenGL pixel rows to a PNG or
 * PPM file in the pictures or data folder. PNG output is decoded again with stb_image, which is
 * compiled into this test, so the encoder is not checked against itself. Tests that write files
 * each work in their own folder from freshFolder().
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/desktop/image_file.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id keeps test runs that overlap in time apart, and the removal clears what an
// earlier process with the same id left behind.
fs::path freshFolder(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// OpenGL reads back the bottom row first: red, green (bottom) then blue, white (top).
const std::vector<std::uint8_t> kPixels = {255, 0, 0, 7, 0, 255, 0, 7, 0, 0, 255, 7, 255, 255, 255, 7};

TEST(ImageFile, PngHoldsTheTopRowFirstWithoutAlpha) {
    std::string png = app::encodePngFromGl(2, 2, kPixels);
    ASSERT_FALSE(png.empty());
    int w = 0, h = 0, channels = 0;
    // The final 0 asks for as many channels as the file holds, so a count of 3 proves that the
    // alpha byte (7) was dropped.
    stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                             &w, &h, &channels, 0);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(channels, 3);
    // 2 x 2 pixels of 3 bytes make 12. They are copied out before the decoder's buffer is freed.
    std::vector<int> got(decoded, decoded + 12);
    stbi_image_free(decoded);
    EXPECT_EQ(got, (std::vector<int>{0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}));
    // 3 x 2 RGBA pixels need 24 bytes and kPixels has 16, so the answer is an empty string.
    EXPECT_TRUE(app::encodePngFromGl(3, 2, kPixels).empty()) << "a size that does not match the pixels";
}

// The extension is matched without regard to case, and a name without one falls back to PPM.
TEST(ImageFile, TheNameChoosesTheFormat) {
    const fs::path dir = freshFolder("image_file_format");
    const struct {
        const char* name;
        std::string magic;
    } cases[] = {{"shot.png", "\x89PNG"}, {"SHOT.PNG", "\x89PNG"}, {"shot.ppm", "P6\n2"}, {"shot", "P6\n2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(app::writeScreenshotFromGl(dir / c.name, 2, 2, kPixels, error)) << error;
        EXPECT_EQ(readAll(dir / c.name).substr(0, c.magic.size()), c.magic);
    }
    std::string error;
    fs::create_directory(dir / "folder.png");
    EXPECT_FALSE(app::writeScreenshotFromGl(dir / "folder.png", 2, 2, kPixels, error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

TEST(ImageFile, TheKeysShotTakesANameNothingHolds) {
    const fs::path dir = freshFolder("image_file_names");
    EXPECT_EQ(app::screenshotName(dir, "20270102-011500"), dir / "gatebreak-20270102-011500.png");
    std::ofstream(dir / "gatebreak-20270102-011500.png") << "earlier";
    fs::create_symlink(dir / "nowhere", dir / "gatebreak-20270102-011500-2.png");  // dangling: still taken
    // The second candidate is a dangling link, for which fs::exists() is false because it follows
    // links. The search must look at the link itself to move on to -3.
    EXPECT_EQ(app::screenshotName(dir, "20270102-011500"), dir / "gatebreak-20270102-011500-3.png");
    EXPECT_EQ(app::screenshotStamp().size(), std::string("YYYYMMDD-HHMMSS").size());
}

// Restores a variable when the test ends, and tells unset from set but empty. The value is copied
// at once, since a later setenv may invalidate the pointer from getenv.
struct Environment {
    const char* name;
    std::string saved;
    bool had;
    explicit Environment(const char* n) : name(n), had(std::getenv(n) != nullptr) {
        if (had) saved = std::getenv(n);
    }
    ~Environment() {
        if (had) ::setenv(name, saved.c_str(), 1);
        else ::unsetenv(name);
    }
};

TEST(ImageFile, TheKeysShotGoesToThePicturesFolderElseTheDataFolder) {
    Environment pictures("XDG_PICTURES_DIR"), data("XDG_DATA_HOME");
    const fs::path dir = freshFolder("image_file_folders");
    fs::create_directory(dir / "Pictures");
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const struct {
        std::string pictures;
        fs::path expected;
    } cases[] = {
        {(dir / "Pictures").string(), dir / "Pictures"},
        {"Pictures", dir / "data" / "gatebreak" / "screenshots"},  // relative: not a place
        {(dir / "missing").string(), dir / "data" / "gatebreak" / "screenshots"},
        {"", dir / "data" / "gatebreak" / "screenshots"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pictures);
        ::setenv("XDG_PICTURES_DIR", c.pictures.c_str(), 1);
        std::string error;
        EXPECT_EQ(app::screenshotFolder(error), c.expected) << error;
        // The test creates Pictures but not the data folder, so for the fallback cases this shows
        // that screenshotFolder() made the whole path.
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

}  // namespace
