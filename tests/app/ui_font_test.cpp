// The window's check of the UI's typeface before the rasteriser reads it: the shipped font
// passes, damaged or foreign files do not (the window then keeps ImGui's own font).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/desktop/render_overlay.h"
#include "app/desktop/render_text_outline.h"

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

// The rim baked into a copy of the font: its glyphs grow by the rim on every side, their
// coverage spreads that far from the letter, and no other glyph's texels change, the plain
// copy's above all (the atlas padding leaves room for every rim).
TEST(UiFont, TheRimGrowsEachGlyphOfItsCopyAndTouchesNoOtherGlyph) {
    const std::string ttf = (std::filesystem::path(GB_SOURCE_DIR) / "assets/fonts/DejaVuSans-Bold.ttf").string();
    ImFontAtlas atlas;
    atlas.TexGlyphPadding = app::kOutlineAtlasPadding;
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    struct Made {
        float size;
        int oversample;
        ImFont* plain = nullptr;
        ImFont* rim = nullptr;
    };
    std::vector<Made> made = {{16, 2}, {22, 2}, {30, 1}, {42, 1}, {58, 1}, {80, 1}};
    for (Made& m : made) {
        ImFontConfig config;
        config.OversampleH = m.oversample;
        config.OversampleV = 1;
        m.plain = atlas.AddFontFromFileTTF(ttf.c_str(), m.size, &config);
        m.rim = atlas.AddFontFromFileTTF(ttf.c_str(), m.size, &config);
        ASSERT_TRUE(m.plain && m.rim);
    }
    ASSERT_TRUE(atlas.Build());
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    const std::vector<unsigned char> before(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    std::vector<std::vector<ImFontGlyph>> unbaked;
    unbaked.reserve(made.size());
    for (const Made& m : made) unbaked.emplace_back(m.rim->Glyphs.begin(), m.rim->Glyphs.end());
    for (const Made& m : made) app::bakeTextOutline(atlas, *m.rim, app::textRimFor(m.size));

    auto texelRect = [&](const ImFontGlyph& g, int& x0, int& y0, int& x1, int& y1) {
        x0 = static_cast<int>(std::lround(g.U0 * width)), x1 = static_cast<int>(std::lround(g.U1 * width));
        y0 = static_cast<int>(std::lround(g.V0 * height)), y1 = static_cast<int>(std::lround(g.V1 * height));
    };
    auto alpha = [&](const unsigned char* p, int x, int y) {
        return p[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
    };
    for (std::size_t f = 0; f < made.size(); ++f) {
        const Made& m = made[f];
        const int rim = app::textRimFor(m.size), rimTexels = std::min(rim * m.oversample, app::kMaxTextRim);
        for (const ImFontGlyph& g : m.plain->Glyphs) {
            int x0, y0, x1, y1;
            texelRect(g, x0, y0, x1, y1);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    ASSERT_EQ(alpha(pixels, x, y), alpha(before.data(), x, y))
                        << "plain glyph " << g.Codepoint << " at size " << m.size;
        }
        const ImFontGlyph* grown = m.rim->FindGlyphNoFallback('I');
        const auto old =
            std::find_if(unbaked[f].begin(), unbaked[f].end(), [](const ImFontGlyph& g) { return g.Codepoint == 'I'; });
        ASSERT_TRUE(grown && old != unbaked[f].end());
        EXPECT_FLOAT_EQ(grown->X0, old->X0 - static_cast<float>(rimTexels) / static_cast<float>(m.oversample))
            << m.size;
        EXPECT_FLOAT_EQ(grown->Y1, old->Y1 + static_cast<float>(rim)) << m.size;
        EXPECT_FLOAT_EQ(grown->AdvanceX, old->AdvanceX) << "the letters keep their spacing";
        int x0, y0, x1, y1, ox0, oy0, ox1, oy1;
        texelRect(*grown, x0, y0, x1, y1);
        texelRect(*old, ox0, oy0, ox1, oy1);
        EXPECT_EQ(ox0 - x0, rimTexels);
        EXPECT_EQ(y1 - oy1, rim);
        // Down the middle row of the I: the rim reaches rimTexels beyond its ink on the left,
        // and no further.
        const int row = (oy0 + oy1) / 2;
        int firstInk = ox0;
        while (firstInk < ox1 && alpha(before.data(), firstInk, row) < 128) ++firstInk;
        ASSERT_LT(firstInk, ox1);
        EXPECT_GE(alpha(pixels, firstInk - rimTexels, row), 128) << m.size;
        EXPECT_LT(alpha(pixels, firstInk - rimTexels - 2, row), alpha(before.data(), firstInk, row)) << m.size;
    }
}

}  // namespace
