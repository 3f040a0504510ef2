#pragma once
// The renderer's shader bodies. Each keeps to what GLSL 3.30 core and GLSL ES 3.00 both have
// (in/out, layout locations on vertex inputs and the fragment output, texelFetch, no geometry
// stage), so the same text runs on the desktop, on phones and under WebGL 2; shaderHeader adds
// the version line that differs.

#include <string>

namespace app::shaders {

/// Vertex inputs every mesh shares, and the per-instance data that follows them.
enum Attribute : unsigned {
    kPosition = 0,
    kNormal = 1,
    kJoints = 2,
    kWeights = 3,
    kModel = 4,     ///< Four columns, 4..7.
    kColor = 8,
    kSurface = 9,   ///< Roughness, metallic, first joint texel row (skinned), unused.
    kEmissive = 10,
};

/// Texels a row of the joint texture, as a power of two: the skinning shader finds a texel's
/// row and column by shift and mask, since a software rasteriser divides integers lane by lane.
inline constexpr int kJointRowShift = 10;
inline constexpr int kJointTextureWidth = 1 << kJointRowShift;

/// Lit meshes: sun with the shadow map, hemisphere ambient, fog. Define SKINNED for meshes
/// that follow joints from the joint texture (with RIGID_SKIN too: one joint a vertex, in the
/// first slot), PIXEL_FOG for meshes that span the view (fog and tone per pixel), UNSHADOWED
/// for meshes the shadow map's box does not reach.
std::string litVertex();
std::string litFragment();
/// Depth only, into the shadow map; SKINNED and RIGID_SKIN as above.
std::string shadowVertex();
std::string shadowFragment();
/// The sky behind everything: a gradient from the horizon up and a glow round the sun.
std::string skyVertex();
std::string skyFragment();
/// Camera-facing sprites: soft dots, streaks (tracers) and flashes, blended by the caller.
std::string spriteVertex();
std::string spriteFragment();

}  // namespace app::shaders
