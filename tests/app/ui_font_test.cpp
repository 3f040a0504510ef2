// The window's check of the UI's typeface before the rasteriser reads it: the shipped font
// passes, damaged or foreign files do not (the window then keeps ImGui's own font).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/desktop/render_overlay.h"

namespace {

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string be(std::uint32_t value, int width) {
    std::string out;
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return out;
}

/// A font file's skeleton: the version tag and a table directory of `tags`, each table 4 bytes
/// after the directory (or at `badOffset` for the last one when it is set).
std::string skeleton(const std::string& version, const std::vector<std::string>& tags, std::uint32_t badOffset = 0) {
    std::string out = version + be(static_cast<std::uint32_t>(tags.size()), 2) + std::string(6, '\0');
    const auto dataStart = static_cast<std::uint32_t>(12 + 16 * tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const bool last = i + 1 == tags.size();
        const std::uint32_t offset = last && badOffset ? badOffset : dataStart + static_cast<std::uint32_t>(4 * i);
        out += tags[i] + be(0, 4) + be(offset, 4) + be(4, 4);
    }
    return out + std::string(4 * tags.size(), '\0');
}

TEST(UiFont, TheShippedTypefacePassesAndDamagedFilesDoNot) {
    const std::string shipped = fileBytes(std::filesystem::path(GB_SOURCE_DIR) / "assets/fonts/DejaVuSans-Bold.ttf");
    ASSERT_GT(shipped.size(), 100000u);
    EXPECT_TRUE(app::isUsableFontFile(shipped));
    EXPECT_FALSE(app::isUsableFontFile(shipped.substr(0, 200))) << "cut short";

    const std::string trueType("\0\1\0\0", 4);
    const std::vector<std::string> glyphTables = {"cmap", "glyf", "head", "hhea", "hmtx", "loca"};
    struct Case {
        const char* what;
        std::string bytes;
        bool usable;
    };
    const Case table[] = {
        {"a whole directory", skeleton(trueType, glyphTables), true},
        {"OpenType with CFF outlines", skeleton("OTTO", {"CFF ", "cmap", "head", "hhea", "hmtx"}), true},
        {"no glyph outlines", skeleton(trueType, {"cmap", "head", "hhea", "hmtx", "loca"}), false},
        {"CFF tag on a TrueType file", skeleton(trueType, {"CFF ", "cmap", "head", "hhea", "hmtx"}), false},
        {"a table past the end", skeleton(trueType, glyphTables, 1u << 20), false},
        {"a PNG", std::string("\x89PNG\r\n\x1a\n") + std::string(64, '\0'), false},
        {"text", "not a font at all, just words", false},
        {"nothing", "", false},
        {"a directory longer than the file", trueType + be(40, 2) + std::string(30, '\0'), false},
    };
    for (const Case& c : table) EXPECT_EQ(app::isUsableFontFile(c.bytes), c.usable) << c.what;
}

}  // namespace
