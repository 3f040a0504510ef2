/*
 * Saves small RGBA images through writePpmFromGl and checks the bytes on disk, the returned flag
 * and the error text. Pictures go under the test framework's temporary folder, and readAll fetches
 * their raw bytes for comparison with a hand-built header and pixel string. Beyond the format, the
 * tests pin down what happens at the destination: links are replaced, folders and FIFOs are
 * refused, and no temporary file stays behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/ppm_image.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing picture shows up as a
// mismatch.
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
    // The explicit length 12 keeps the zero bytes: built from a plain literal, the string would
    // stop at the leading zero and be empty.
    EXPECT_EQ(readAll(file), std::string("P6\n2 2\n255\n") +
                                 std::string("\x00\xff\x00\x03\xfd\x04\xff\x00\x00\xfe\x01\x02", 12));
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("ppm_image_rows.ppm."), std::string::npos) << "left behind";
}

// Whatever sits at the screenshot's path or beside it, the picture is never written through a
// link, and nothing but a regular file (or a link, which is replaced, not followed) is replaced.
TEST(PpmImage, NeverWritesThroughALinkOrOverWhatIsNotAFile) {
    const fs::path dir = fs::path(testing::TempDir()) / ("ppm_image_places_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path victim = dir / "victim.txt";
    const std::string kept = "not to be overwritten";
    // Leaves exactly one entry, the victim with its original text, so the scenarios start alike
    // and entries can be counted afterwards. The stream is a temporary, closed and flushed at the
    // end of its statement.
    auto reset = [&] {
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        std::ofstream(victim) << kept;
    };
    const std::vector<std::uint8_t> pixel = {1, 2, 3, 4};
    const std::string image = std::string("P6\n1 1\n255\n") + "\x01\x02\x03";
    std::string error;

    reset();
    fs::create_symlink(victim, dir / "shot.ppm.part");
    ASSERT_TRUE(app::writePpmFromGl(dir / "shot.ppm", 1, 1, pixel, error)) << error;
    EXPECT_EQ(readAll(dir / "shot.ppm"), image);
    EXPECT_FALSE(fs::is_symlink(dir / "shot.ppm"));
    EXPECT_EQ(readAll(victim), kept) << "a link where the temporary used to go";

    reset();
    fs::create_symlink(victim, dir / "shot.ppm");
    ASSERT_TRUE(app::writePpmFromGl(dir / "shot.ppm", 1, 1, pixel, error)) << error;
    EXPECT_FALSE(fs::is_symlink(dir / "shot.ppm")) << "the link itself is replaced";
    EXPECT_EQ(readAll(dir / "shot.ppm"), image);
    EXPECT_EQ(readAll(victim), kept);

    const std::pair<const char*, std::function<void(const fs::path&)>> places[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const auto& [kind, make] : places) {
        SCOPED_TRACE(kind);
        reset();
        const fs::path shot = dir / "shot.ppm";
        make(shot);
        // symlink_status looks at the entry itself. The type is compared rather than the content
        // because opening a FIFO for reading would wait for a writer.
        const fs::file_type type = fs::symlink_status(shot).type();
        error.clear();
        EXPECT_FALSE(app::writePpmFromGl(shot, 1, 1, pixel, error));
        EXPECT_NE(error.find(std::string("is ") + kind + ", not a regular file"), std::string::npos) << error;
        EXPECT_EQ(fs::symlink_status(shot).type(), type) << "left in place";
        // The two entries are victim.txt and the FIFO or folder itself.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2) << "no temporary left";
    }
    fs::remove_all(dir);
}

TEST(PpmImage, RefusesAMismatchAndAnUnwritablePlace) {
    fs::path file = fs::path(testing::TempDir()) / "ppm_image_bad.ppm";
    std::string error;
    // 2x2 pixels at four bytes each need 16 bytes, so 15 is one short.
    EXPECT_FALSE(app::writePpmFromGl(file, 2, 2, std::vector<std::uint8_t>(15), error));
    EXPECT_NE(error.find("2x2"), std::string::npos) << error;
    // Here the empty buffer does match 0 x 0, so the size alone must cause the refusal.
    EXPECT_FALSE(app::writePpmFromGl(file, 0, 0, {}, error));
    EXPECT_FALSE(fs::exists(file));

    error.clear();
    EXPECT_FALSE(app::writePpmFromGl("/nonexistent/folder/shot.ppm", 1, 1, {1, 2, 3, 4}, error));
    EXPECT_NE(error.find("/nonexistent/folder/shot.ppm"), std::string::npos) << error;
}

}  // namespace
