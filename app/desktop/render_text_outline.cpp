/*
 * Widens each visible letter of a built font in place, so that drawing the font gives the letters'
 * rims. Every new texel is the highest coverage found within a disc round it. The letters are read
 * from the atlas's single-channel pixels and the result goes only into the alpha of its RGBA
 * pixels, so no glyph is widened from another's output. The glyph's quad and texture rectangle
 * then grow by the same texels, which is why a second run over the same font would widen its
 * rectangles again.
 */
#include "app/desktop/render_text_outline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui.h>

namespace app {

// Rounds to the nearest whole pixel, then clamps: 13 gives 0.65 and so 1, 40 gives 2, 100 gives 5
// and so 3.
int textRimFor(float size) { return std::clamp(static_cast<int>(std::lround(size / 20.0f)), 1, 3); }

void bakeTextOutline(ImFontAtlas& atlas, ImFont& font, int rim) {
    unsigned char* rgba = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&rgba, &width, &height);
    const unsigned char* coverage = atlas.TexPixelsAlpha8;
    if (!rgba || !coverage || width <= 0 || height <= 0 || rim <= 0) return;
    const int across = font.ConfigData ? std::max(font.ConfigData->OversampleH, 1) : 1;
    const int down = font.ConfigData ? std::max(font.ConfigData->OversampleV, 1) : 1;
    // Both are at least 1 here, so the divisions below hold. A rim of 2 at two texels a pixel
    // wants 4 texels and is cut to 3, or 1.5 pixels.
    const int rimX = std::min(rim * across, kMaxTextRim), rimY = std::min(rim * down, kMaxTextRim);
    // The texels within the rim: a disc, squeezed where a pixel has two texels across.
    struct Offset {
        int dx, dy;
    };
    std::vector<Offset> disc;
    for (int dy = -rimY; dy <= rimY; ++dy)
        for (int dx = -rimX; dx <= rimX; ++dx) {
            // Back from texels to rim units: with rim 2 and rimX 3, dx 3 becomes 2. The extra half
            // in the radius rounds the disc out; at rim 1 it lets the diagonal in, as 2 is under
            // 2.25.
            const float x = static_cast<float>(dx) / static_cast<float>(rimX) * static_cast<float>(rim);
            const float y = static_cast<float>(dy) / static_cast<float>(rimY) * static_cast<float>(rim);
            if (x * x + y * y <= (static_cast<float>(rim) + 0.5f) * (static_cast<float>(rim) + 0.5f))
                disc.push_back({dx, dy});
        }
    std::vector<unsigned char> widened;
    for (ImFontGlyph& glyph : font.Glyphs) {
        if (!glyph.Visible) continue;
        // Rounded, not truncated, since the product can fall just short of the whole texel. x1 and
        // y1 are exclusive.
        const int x0 = static_cast<int>(std::lround(glyph.U0 * static_cast<float>(width)));
        const int y0 = static_cast<int>(std::lround(glyph.V0 * static_cast<float>(height)));
        const int x1 = static_cast<int>(std::lround(glyph.U1 * static_cast<float>(width)));
        const int y1 = static_cast<int>(std::lround(glyph.V1 * static_cast<float>(height)));
        // The glyph's own texels, and the padding round them it grows into.
        const int gx0 = std::max(x0 - rimX, 0), gy0 = std::max(y0 - rimY, 0);
        const int gx1 = std::min(x1 + rimX, width), gy1 = std::min(y1 + rimY, height);
        if (x0 >= x1 || y0 >= y1 || gx0 >= gx1 || gy0 >= gy1) continue;
        // Texels outside the glyph's own rectangle count as empty, or a neighbour's letter across
        // the padding would bleed into this rim.
        auto letter = [&](int x, int y) -> unsigned char {
            return x >= x0 && x < x1 && y >= y0 && y < y1 ? coverage[static_cast<std::size_t>(y) * width + x] : 0;
        };
        const auto spanX = static_cast<std::size_t>(gx1 - gx0);
        auto at = [&](int x, int y) {
            return static_cast<std::size_t>(y - gy0) * spanX + static_cast<std::size_t>(x - gx0);
        };
        widened.assign(spanX * static_cast<std::size_t>(gy1 - gy0), 0);
        for (int y = gy0; y < gy1; ++y)
            for (int x = gx0; x < gx1; ++x) {
                unsigned char most = 0;
                for (const Offset& o : disc) most = std::max(most, letter(x + o.dx, y + o.dy));
                widened[at(x, y)] = most;
            }
        for (int y = gy0; y < gy1; ++y)
            for (int x = gx0; x < gx1; ++x) rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = widened[at(x, y)];
        // The quad grows with its texels: a texel is 1/across of a pixel wide, 1/down high.
        const float growX = static_cast<float>(x0 - gx0) / static_cast<float>(across);
        const float growRight = static_cast<float>(gx1 - x1) / static_cast<float>(across);
        const float growY = static_cast<float>(y0 - gy0) / static_cast<float>(down);
        const float growDown = static_cast<float>(gy1 - y1) / static_cast<float>(down);
        // The advance is left alone, so the widened copy keeps the spacing of the plain letters
        // and lines up under them. Three texels at two a pixel move an edge by 1.5.
        glyph.X0 -= growX;
        glyph.X1 += growRight;
        glyph.Y0 -= growY;
        glyph.Y1 += growDown;
        glyph.U0 = static_cast<float>(gx0) / static_cast<float>(width);
        glyph.U1 = static_cast<float>(gx1) / static_cast<float>(width);
        glyph.V0 = static_cast<float>(gy0) / static_cast<float>(height);
        glyph.V1 = static_cast<float>(gy1) / static_cast<float>(height);
    }
}

}  // namespace app
