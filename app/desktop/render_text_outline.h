#pragma once
// Light UI text has a dark rim so it reads on bright sky as well as on dark ground. The rim is
// baked into a copy of the font once, when the atlas is made: each glyph of the copy is its
// letter widened by the rim. Outlined text draws that copy in the rim's colour and the letters
// over it, two quads a letter; as eight shifted copies under the letters the rim cost a
// software rasteriser nine times the text's area every frame.

struct ImFont;
struct ImFontAtlas;

namespace app {

/// The widest rim, in texels of the atlas (a font made with two texels a pixel across, as small
/// ones are, has half as many pixels of rim).
constexpr int kMaxTextRim = 3;
/// The atlas padding the rims need: the glyphs on either side of a gap both grow into it.
constexpr int kOutlineAtlasPadding = 2 * kMaxTextRim + 1;

/// The rim of a font made at `size` pixels, in pixels: about a twentieth of the size (two
/// pixels round a 40-pixel line), never under one, at most three.
int textRimFor(float size);

/// Turns `font`, built in `atlas` (ImFontAtlas::Build done, packed with at least
/// kOutlineAtlasPadding), into its outlined copy: every glyph grows by `rim` pixels on each
/// side, as far as kMaxTextRim texels allow (its placement and texture rectangle with it), and
/// its coverage becomes the most of the letter's within the rim round each texel. Works on the
/// atlas's RGBA pixels (made here if they are not yet), before they are uploaded.
void bakeTextOutline(ImFontAtlas& atlas, ImFont& font, int rim);

}  // namespace app
