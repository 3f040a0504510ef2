#pragma once
// The 2D pass through ImGui: the engine UI's draw list, the minimap, GUI labels and the
// developer window. Call between ImGui::NewFrame and ImGui::Render.

#include <filesystem>
#include <string_view>

#include "app/desktop/render_textures.h"
#include "app/desktop/render_colliders.h"
#include "app/desktop/render_models.h"

struct ImDrawList;

namespace app {

/// Loads the UI's typeface (a TTF file) at the sizes its texts are drawn at, so they are drawn
/// from glyphs made near their size rather than one bitmap stretched. Call once, after ImGui's
/// context exists and before its first frame. Without the file (or with a bad one) the UI keeps
/// ImGui's own font, a line on standard error says so, and this returns false; the developer
/// window keeps ImGui's font either way.
bool loadUiFonts(const std::filesystem::path& ttf);
/// A TrueType or OpenType font whose table directory lies within `bytes` and names the tables a
/// rasteriser needs (character map, header, metrics, and glyph outlines).
bool isUsableFontFile(std::string_view bytes);

/// The UI's draw list, in order, scaled from the UI's screen to `display` (ImGui's display size);
/// images with a sprite show their picture tinted by their colour.
void drawUi(ImDrawList& list, Vector2 display, SpriteTextures& textures);
/// Every enabled minimap: its frame with the markers on it.
void drawMinimaps(ImDrawList& list, Vector2 display);
/// The labels of the last GUI pass, stacked from the top left.
void drawGuiLabels(ImDrawList& list);
/// A window with the frame time, scene, object count, time scale, player position, the last
/// frame's draw calls and triangles, and the switches of the overlay's world drawing.
void drawDeveloperWindow(WorldDrawOptions& options, const FrameStats& frame);

}  // namespace app
