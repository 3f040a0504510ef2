/*
 * Writes small RGBA images to the test temp folder with app::writePpmFromGl and reads the files
 * back as raw bytes. The first test pins the exact bytes of a good write, the second the refusals
 * and what their messages must mention.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ppm_image.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PpmImage, WritesTopRowFirstWithoutAlpha) {
    fs::path file = fs::path(testing::TempDir()) / "ppm_image_rows.ppm";
    // OpenGL reads back the bottom row first: here red (bottom) then green (top), two pixels each.
    std::vector<std::uint8_t> pixels = {255, 0, 0, 9, 254, 1, 2, 9, 0, 255, 0, 9, 3, 253, 4, 9};
    std::string error;
    ASSERT_TRUE(app::writePpmFromGl(file, 2, 2, pixels, error)) << error;
    // The explicit length 12 is needed because the pixel bytes hold zeros, the first one included,
    // where a plain C string would end. Each fourth input byte (9) is dropped.
    EXPECT_EQ(readAll(file), std::string("P6\n2 2\n255\n") +
                                 std::string("\x00\xff\x00\x03\xfd\x04\xff\x00\x00\xfe\x01\x02", 12));
    EXPECT_FALSE(fs::exists(file.string() + ".part"));
}

TEST(PpmImage, RefusesAMismatchAndAnUnwritablePlace) {
    fs::path file = fs::path(testing::TempDir()) / "ppm_image_bad.ppm";
    std::string error;
    // A 2x2 RGBA image takes 16 bytes, so 15 is one short.
    EXPECT_FALSE(app::writePpmFromGl(file, 2, 2, std::vector<std::uint8_t>(15), error));
    EXPECT_NE(error.find("2x2"), std::string::npos) << error;
    EXPECT_FALSE(app::writePpmFromGl(file, 0, 0, {}, error));
    EXPECT_FALSE(fs::exists(file));

    error.clear();
    EXPECT_FALSE(app::writePpmFromGl("/nonexistent/folder/shot.ppm", 1, 1, {1, 2, 3, 4}, error));
    EXPECT_NE(error.find("/nonexistent/folder/shot.ppm"), std::string::npos) << error;
}

}  // namespace
