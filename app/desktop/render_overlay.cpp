#include "app/desktop/render_overlay.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/desktop/render_text_outline.h"
#include "platform/minimap.h"

namespace app {

namespace {

ImVec2 im(Vector2 v) { return {v.x, v.y}; }

// Packs a colour into ImGui's 32-bit form. Components are limited to 0 to 1 first, so 1.5 is
// stored as 255 and -0.2 as 0.
ImU32 im(Color c) {
    return ImGui::ColorConvertFloat4ToU32(
        {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f)});
}

// A negative width or height counts as empty as well.
bool visible(const Rect& r) { return r.width > 0 && r.height > 0; }

/// Pixel sizes the typeface is made at: from a phone's smallest label to a title on a large screen.
/// With their Latin glyphs, plain and with their rims, these fill a 2048x1365 atlas (11 MB).
constexpr float kUiFontSizes[] = {16, 22, 30, 42, 58, 80};
/// A file larger than this is not the font we ship.
constexpr std::uintmax_t kMaxFontBytes = 16u << 20;

struct UiFont {
    float size = 0;
    ImFont* plain = nullptr;
    ImFont* rim = nullptr;  ///< Its letters widened by their rim (render_text_outline.h).
};

struct UiFonts {
    ImGuiContext* context = nullptr;  ///< The context the fonts were made in.
    std::vector<UiFont> bySize;       ///< Ascending.
};

UiFonts& uiFonts() {
    static UiFonts fonts;
    return fonts;
}

/// The font made at the size nearest above `size` (a little below will do), else the largest:
/// glyphs are scaled down more cleanly than up. Null without a loaded typeface.
const UiFont* fontFor(float size) {
    const UiFonts& fonts = uiFonts();
    if (fonts.bySize.empty() || fonts.context != ImGui::GetCurrentContext()) return nullptr;
    for (const UiFont& font : fonts.bySize)
        if (font.size >= size * 0.9f) return &font;
    return &fonts.bySize.back();
}

/// Light text gets a dark rim so it reads on bright sky as well as on dark ground; dark text sits
/// on light buttons and plates and needs none.
bool wantsOutline(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b > 0.4f; }

/// Screen pixels per reference pixel of the root canvas the object is drawn under.
float canvasScale(const engine::GameObject* object) {
    // The walk goes up to the root and each canvas found replaces the value before it, so with
    // nested canvases the topmost one decides. A null object, or one under no canvas, gives 1.
    float scale = 1;
    for (const engine::Transform* t = object ? &object->transform() : nullptr; t; t = t->parent())
        if (auto* canvas = t->gameObject().getComponent<engine::Canvas>()) scale = canvas->scaleFactor();
    return scale;
}

/// Breaks `text` into lines no wider than `width` at spaces (and at its own line breaks).
std::vector<std::string> wrapLines(ImFont& font, float size, std::string_view text, float width) {
    std::vector<std::string> lines;
    // The end pointer is passed because a string_view is not zero-terminated.
    auto measure = [&](std::string_view s) { return font.CalcTextSizeA(size, FLT_MAX, 0, s.data(), s.data() + s.size()).x; };
    std::size_t start = 0;
    // With <= a closing line break still produces its empty last line: "a\n" gives "a" and "". An
    // empty text gives one empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view paragraph = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string line;
        std::size_t pos = 0;
        while (pos <= paragraph.size()) {
            std::size_t space = paragraph.find(' ', pos);
            std::string_view word = paragraph.substr(pos, space == std::string_view::npos ? std::string_view::npos : space - pos);
            // An empty line takes the word without a space before it, so leading spaces vanish,
            // while doubled spaces inside a line stay.
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            // With a width of 100, words 60 and 50 wide end up on two lines. A single word wider
            // than `width` is not split: on an empty line it is accepted as it is and sticks out.
            if (!line.empty() && measure(candidate) > width) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
            if (space == std::string_view::npos) break;
            pos = space + 1;
        }
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

void drawText(ImDrawList& list, const engine::UiDrawItem& item, const Rect& rect, float scale) {
    if (item.text.empty() || item.color.a <= 0) return;
    const float size = std::max(1.0f, static_cast<float>(item.fontSize) * scale);
    const UiFont* made = fontFor(size);
    ImFont* font = made ? made->plain : ImGui::GetFont();
    const std::vector<std::string> lines = wrapLines(*font, size, item.text, std::max(rect.width, size));
    std::vector<float> widths;
    float blockWidth = 0;
    for (const std::string& line : lines) {
        widths.push_back(font->CalcTextSizeA(size, FLT_MAX, 0, line.c_str()).x);
        blockWidth = std::max(blockWidth, widths.back());
    }
    const Vector2 block{blockWidth, size * static_cast<float>(lines.size())};
    const Vector2 topLeft = render::alignedPosition(rect, block, static_cast<int>(item.alignment));
    const int alignment = static_cast<int>(item.alignment);
    // The rim under all of a line's letters, then the letters: a letter's rim drawn after its
    // neighbour would cut into the neighbour's edge. Without the typeface there is no rim.
    ImFont* rim = made && wantsOutline(item.color) ? made->rim : nullptr;
    const ImU32 rimColor = im(Color{0, 0, 0, 0.95f * item.color.a});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Rect lineBox{topLeft.x, 0, blockWidth, 0};
        Vector2 at = render::alignedPosition(lineBox, {widths[i], 0}, alignment % 3);
        const ImVec2 pos{std::round(at.x), std::round(topLeft.y + size * static_cast<float>(i))};
        if (rim) list.AddText(rim, size, pos, rimColor, lines[i].c_str());
        list.AddText(font, size, pos, im(item.color), lines[i].c_str());
    }
}

// ImGui hands the value back to the OpenGL backend unread. The step through uintptr_t brings the
// texture name to pointer size first.
ImTextureID imTexture(GLuint id) { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)); }

// Draws the filled sector as a triangle fan: fan[0] is the corner shared by all triangles, and
// each pair of neighbouring points after it completes one.
void drawRadial(ImDrawList& list, const Rect& rect, const engine::UiDrawItem& item, GLuint texture) {
    const std::vector<Vector2> fan = render::radialFillOutline(rect, item.fillStartDegrees, item.fillSweepDegrees);
    if (fan.size() < 3) return;
    if (texture) {
        // Each corner of the fan takes the picture's pixel under it, so the picture stays put as it fills.
        auto uv = [&](Vector2 p) {
            // A side of length zero gives coordinate 0 instead of a division by zero.
            return ImVec2{rect.width > 0 ? (p.x - rect.x) / rect.width : 0, rect.height > 0 ? (p.y - rect.y) / rect.height : 0};
        };
        // A fan of n points has n - 2 triangles: 6 points give 4 triangles, or 12 vertices.
        // PrimReserve() makes room for exactly this many, so the loop must write neither more nor
        // fewer.
        const int vertices = static_cast<int>(fan.size() - 2) * 3;
        list.PushTextureID(imTexture(texture));
        list.PrimReserve(vertices, vertices);
        const ImU32 color = im(item.color);
        for (std::size_t i = 1; i + 1 < fan.size(); ++i)
            for (const Vector2& p : {fan[0], fan[i], fan[i + 1]}) {
                // PrimWriteVtx() advances _VtxCurrentIdx, so the index has to be written before
                // its vertex.
                list.PrimWriteIdx(static_cast<ImDrawIdx>(list._VtxCurrentIdx));
                list.PrimWriteVtx(im(p), uv(p), color);
            }
        list.PopTextureID();
        return;
    }
    // Fringes along the inner seams of the fan would show as faint spokes.
    const ImDrawListFlags flags = list.Flags;
    list.Flags &= ~ImDrawListFlags_AntiAliasedFill;
    for (std::size_t i = 1; i + 1 < fan.size(); ++i) list.AddTriangleFilled(im(fan[0]), im(fan[i]), im(fan[i + 1]), im(item.color));
    // Restored so that shapes added later keep their smooth edges.
    list.Flags = flags;
}

// `rect` is the whole image and `fill` the part to show. A radial fill cuts its sector out of the
// whole; otherwise `fill` is drawn with the part of the picture given by `fillUv`. Texture 0 means
// plain colour.
void drawImage(ImDrawList& list, const engine::UiDrawItem& item, const Rect& rect, const Rect& fill, GLuint texture) {
    if (item.fillMethod == engine::ImageFillMethod::Radial) {
        drawRadial(list, rect, item, texture);
        return;
    }
    if (!visible(fill)) return;
    const ImVec2 a{fill.x, fill.y}, b{fill.x + fill.width, fill.y + fill.height};
    if (!texture) {
        list.AddRectFilled(a, b, im(item.color));
        return;
    }
    const Rect& uv = item.fillUv;
    list.AddImage(imTexture(texture), a, b, {uv.x, uv.y}, {uv.x + uv.width, uv.y + uv.height}, im(item.color));
}

bool hasEnabledImage(const engine::GameObject* go) {
    if (!go) return false;
    for (engine::Image* image : go->getComponents<engine::Image>())
        if (image->enabled()) return true;
    return false;
}

void drawButton(ImDrawList& list, const engine::UiDrawItem& item, const Rect& r) {
    const ImVec2 a{r.x, r.y}, b{r.x + r.width, r.y + r.height};
    // A button's own images already carry its state tint; a bare one shows the tint itself.
    if (!hasEnabledImage(item.object.get())) {
        Color fill = item.color;
        // Half strength lets the background show through: an alpha of 0.8 is drawn as 0.4.
        fill.a *= 0.5f;
        list.AddRectFilled(a, b, im(fill));
    }
    // A button that cannot be used gets no outline. Pressed is tested first because a pressed
    // button may be hovered too.
    if (!item.interactable) return;
    if (item.pressed) list.AddRect(a, b, IM_COL32(40, 40, 40, 220), 0, 0, 2);
    else if (item.hovered) list.AddRect(a, b, IM_COL32(255, 255, 255, 200), 0, 0, 2);
}

void drawFrame(ImDrawList& list, const Rect& r) {
    list.AddRectFilled({r.x, r.y}, {r.x + r.width, r.y + r.height}, IM_COL32(20, 28, 24, 150));
    list.AddRect({r.x, r.y}, {r.x + r.width, r.y + r.height}, IM_COL32(230, 230, 230, 200), 0, 0, 2);
}

// Sizes below 6 are raised to 6 so that small markers stay readable, and the dark outline sets
// them off from a background of similar colour.
void drawMarker(ImDrawList& list, Vector2 center, float size, float heading, Color color) {
    const std::vector<Vector2> arrow = render::markerArrow(center, std::max(size, 6.0f), heading);
    list.AddTriangleFilled(im(arrow[0]), im(arrow[1]), im(arrow[2]), im(color));
    list.AddTriangle(im(arrow[0]), im(arrow[1]), im(arrow[2]), IM_COL32(0, 0, 0, 160));
}

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

}  // namespace

// The font rasteriser trusts the file it is given; a damaged one must be turned away before it.
bool isUsableFontFile(std::string_view bytes) {
    constexpr std::size_t kHeader = 12, kRecord = 16;
    if (bytes.size() < kHeader) return false;
    const std::string_view version = bytes.substr(0, 4);
    const bool outlines = version == std::string_view("\0\1\0\0", 4) || version == "true";
    if (!outlines && version != "OTTO") return false;
    const std::uint32_t tables = bigEndian(bytes, 4, 2);
    if (tables == 0 || kHeader + tables * kRecord > bytes.size()) return false;
    std::vector<std::string_view> found;
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t at = kHeader + i * kRecord;
        const std::uint64_t offset = bigEndian(bytes, at + 8, 4), length = bigEndian(bytes, at + 12, 4);
        if (offset + length > bytes.size()) return false;
        found.push_back(bytes.substr(at, 4));
    }
    auto has = [&](std::string_view tag) { return std::find(found.begin(), found.end(), tag) != found.end(); };
    for (std::string_view tag : {"cmap", "head", "hhea", "hmtx"})
        if (!has(tag)) return false;
    return outlines ? has("loca") && has("glyf") : has("CFF ");
}

namespace {

/// Adds the typeface at every size to the atlas and builds it; on failure the atlas holds only
/// ImGui's own font again.
bool addUiFonts(const std::filesystem::path& ttf, UiFonts& fonts) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(ttf, ec);
    if (ec || bytes == 0 || bytes > kMaxFontBytes) return false;
    std::string data(static_cast<std::size_t>(bytes), '\0');
    std::ifstream in(ttf, std::ios::binary);
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size())) || !isUsableFontFile(data)) return false;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // ImGui's own font stays the first, the default the developer window draws with.
    if (atlas.Fonts.empty()) atlas.AddFontDefault();
    const std::string path = ttf.string();
    // Room between the glyphs for the rims to grow into, and no more rows than they fill.
    atlas.TexGlyphPadding = std::max(atlas.TexGlyphPadding, kOutlineAtlasPadding);
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    bool added = true;
    for (float size : kUiFontSizes) {
        ImFontConfig config;
        // Small glyphs gain from sub-pixel placement; large ones have pixels enough.
        config.OversampleH = size <= 24 ? 2 : 1;
        config.OversampleV = 1;
        ImFont* plain = atlas.AddFontFromFileTTF(path.c_str(), size, &config);
        ImFont* rim = plain ? atlas.AddFontFromFileTTF(path.c_str(), size, &config) : nullptr;
        if (!rim) {
            added = false;
            break;
        }
        fonts.bySize.push_back({size, plain, rim});
    }
    if (added && atlas.Build()) {
        for (const UiFont& font : fonts.bySize) bakeTextOutline(atlas, *font.rim, textRimFor(font.size));
        return true;
    }
    atlas.Clear();
    atlas.AddFontDefault();
    fonts.bySize.clear();
    return false;
}

}  // namespace

bool loadUiFonts(const std::filesystem::path& ttf) {
    UiFonts& fonts = uiFonts();
    if (!ImGui::GetCurrentContext()) return false;
    if (fonts.context == ImGui::GetCurrentContext() && !fonts.bySize.empty()) return true;
    fonts = {};
    if (!addUiFonts(ttf, fonts)) {
        std::cerr << "gatebreak: the UI font " << ttf.string() << " cannot be used; texts keep ImGui's own font\n";
        return false;
    }
    fonts.context = ImGui::GetCurrentContext();
    return true;
}

void drawUi(ImDrawList& list, Vector2 display, SpriteTextures& textures) {
    if (!engine::Engine::exists()) return;
    const Vector2 ui = engine::UI::screenSize();
    // Text follows the height alone, so its letters are not stretched: a UI 1080 high on a display
    // 720 high gives about 0.67, which is then multiplied by the canvas scale.
    const float textScale = ui.y > 0 ? display.y / ui.y : 1;
    for (const engine::UiDrawItem& item : engine::UI::drawList()) {
        const Rect rect = render::scaleRect(item.rect, ui, display);
        switch (item.kind) {
            case engine::UiDrawItem::Kind::Image:
                // Tested before the texture look-up, so an image that would not show does not
                // cause its picture to be loaded.
                if (item.fillAmount <= 0 || item.color.a <= 0) break;
                drawImage(list, item, rect, render::scaleRect(item.fillRect, ui, display),
                          item.sprite.empty() ? 0 : textures.find(item.sprite));
                break;
            case engine::UiDrawItem::Kind::Text:
                drawText(list, item, rect, canvasScale(item.object.get()) * textScale);
                break;
            case engine::UiDrawItem::Kind::Button:
                if (visible(rect)) drawButton(list, item, rect);
                break;
        }
    }
}

void drawMinimaps(ImDrawList& list, Vector2 display) {
    if (!engine::Engine::exists()) return;
    const Vector2 ui = engine::UI::screenSize();
    for (minimap::Minimap* map : engine::findObjectsOfType<minimap::Minimap>()) {
        if (!map->isActiveAndEnabled()) continue;
        Rect placed;
        // A map with a rectangle on the screen is drawn there from its own draw list; if either
        // condition fails, the corner version below is used.
        if (map->getComponent<engine::RectTransform>() && engine::UI::screenRect(map->gameObject(), placed)) {
            const Rect frame = render::scaleRect(placed, ui, display);
            drawFrame(list, frame);
            // Markers near the border are cut off at the frame. The last argument intersects this
            // area with the clip already in force, and each push needs its pop.
            list.PushClipRect({frame.x, frame.y}, {frame.x + frame.width, frame.y + frame.height}, true);
            // These markers are in UI pixels, so each axis has its own factor; the marker size
            // follows the horizontal one.
            const float sx = ui.x > 0 ? display.x / ui.x : 1, sy = ui.y > 0 ? display.y / ui.y : 1;
            for (const minimap::MapDrawItem& m : map->drawList())
                drawMarker(list, {m.center.x * sx, m.center.y * sy}, m.size * sx, m.heading, m.color);
            list.PopClipRect();
            continue;
        }
        // Without a rectangle of its own the map would cover the screen: give it a corner.
        const float side = std::round(display.y * 0.28f);
        // On a 1280 by 720 display `side` is 202, which puts the left edge at 1062 and leaves 16
        // pixels on the right.
        const Rect frame{display.x - side - 16, 16, side, side};
        drawFrame(list, frame);
        list.PushClipRect({frame.x, frame.y}, {frame.x + frame.width, frame.y + frame.height}, true);
        const Vector2 mid = frame.center();
        // Marker positions are offsets from the middle, with 1 at the edge of the map. Y is
        // subtracted because it grows upwards on the map and downwards on the screen: y = 0.5 with
        // a side of 202 lies 50.5 pixels above the middle.
        for (const minimap::Marker& m : map->markers())
            drawMarker(list, {mid.x + m.x * side * 0.5f, mid.y - m.y * side * 0.5f}, map->markerSize * side, m.heading,
                       m.item->markerColor());
        list.PopClipRect();
    }
}

void drawGuiLabels(ImDrawList& list) {
    if (!engine::Engine::exists()) return;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    float y = 8;
    for (const std::string& label : engine::GUI::labels()) {
        // A dark copy, one pixel to the right and down, goes in first as a shadow and keeps the
        // white text readable on a bright scene.
        list.AddText({9, y + 1}, IM_COL32(0, 0, 0, 200), label.c_str());
        list.AddText({8, y}, IM_COL32(255, 255, 255, 255), label.c_str());
        y += line;
    }
}

void drawDeveloperWindow(WorldDrawOptions& options, const FrameStats& frame) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos({8, io.DisplaySize.y * 0.3f}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.75f);
    if (!ImGui::Begin("Developer", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing)) {
        ImGui::End();
        return;
    }
    ImGui::Text("frame %.2f ms (%.0f fps)", io.DeltaTime * 1000.0f, io.Framerate);
    if (engine::Engine::exists()) {
        engine::Scene& scene = engine::SceneManager::activeScene();
        ImGui::Text("scene %d %s", scene.buildIndex(), scene.name().c_str());
        ImGui::Text("objects %zu", scene.objectCount());
        ImGui::Text("time scale %.3g", static_cast<double>(engine::Time::timeScale()));
        ImGui::Text("level time %.1f s", static_cast<double>(engine::Time::timeSinceLevelLoad()));
        if (engine::GameObject* player = engine::GameObject::findWithTag("Player")) {
            Vector3 p = player->transform().position();
            ImGui::Text("player %.2f, %.2f, %.2f", static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z));
        } else {
            ImGui::TextUnformatted("player none");
        }
        ImGui::Text("draw calls %d (shadow %d)", frame.drawCalls, frame.shadowDrawCalls);
        ImGui::Text("triangles %lld", static_cast<long long>(frame.triangles));
        ImGui::Text("mesh instances %d", frame.instances);
    }
    ImGui::Checkbox("colliders", &options.colliders);
    ImGui::Checkbox("trigger volumes", &options.triggers);
    ImGui::Checkbox("debug lines and gizmos", &options.debugShapes);
    ImGui::End();
}

}  // namespace app
