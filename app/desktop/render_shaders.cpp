#include "app/desktop/render_shaders.h"

namespace app::shaders {

namespace {

// The sky's colour along a direction and the output curve: the sky, the fog over meshes and the
// meshes themselves go through the same lines, so the far city melts into the sky behind it
// without a seam. A software rasteriser pays for every instruction of a fragment shader on
// every pixel, so everything that can be is worked out per vertex and the fragment stages keep
// to a texture lookup, a mix and a square root.
constexpr const char* kAtmosphere = R"(
uniform vec3 uSunDirection;   // towards the sun
uniform vec3 uSunColor;
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
uniform vec3 uGroundHaze;

vec3 skyColor(vec3 direction) {
    float up = direction.y;
    vec3 sky = up >= 0.0 ? mix(uSkyHorizon, uSkyZenith, sqrt(clamp(up, 0.0, 1.0)))
                         : mix(uSkyHorizon, uGroundHaze, clamp(-up * 6.0, 0.0, 1.0));
    float toSun = max(dot(direction, uSunDirection), 0.0);
    float glow = toSun * toSun;
    glow *= glow;
    glow *= glow;  // toSun^8
    return sky + uSunColor * (0.08 * glow);
}
)";

// Linear light to the screen: a soft shoulder so bright surfaces keep their hue instead of
// clipping to white, then gamma 2 (a square root costs far less than a power).
constexpr const char* kOutput = R"(
vec3 toScreen(vec3 linear) {
    vec3 x = max(linear, vec3(0.0));
    return sqrt(x / (1.0 + 0.35 * x));
}
)";

// Fog by the depth along the view (w of the clip position).
constexpr const char* kFog = R"(
uniform float uFogDensity;
uniform float uFogStart;

float fogAt(float depth) { return 1.0 - exp(-max(depth - uFogStart, 0.0) * uFogDensity); }
)";

constexpr const char* kInstanceInputs = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
#ifdef SKINNED
layout(location = 2) in vec4 aJoints;
layout(location = 3) in vec4 aWeights;
#endif
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iSurface;
layout(location = 10) in vec4 iEmissive;

#ifdef SKINNED
// Three texels a joint: the rows of its 3x4 skinning matrix, every skinned instance's joints
// one after another.
uniform sampler2D uJoints;

ivec2 jointTexel(int texel) { return ivec2(texel & (JOINT_ROW - 1), texel >> JOINT_ROW_SHIFT); }

mat4 jointMatrix(int index) {
    int texel = index * 3;
    vec4 r0 = texelFetch(uJoints, jointTexel(texel), 0);
    vec4 r1 = texelFetch(uJoints, jointTexel(texel + 1), 0);
    vec4 r2 = texelFetch(uJoints, jointTexel(texel + 2), 0);
    return transpose(mat4(r0, r1, r2, vec4(0.0, 0.0, 0.0, 1.0)));
}

mat4 skinMatrix() {
    int base = int(iSurface.z + 0.5);
#ifdef RIGID_SKIN
    // One joint a vertex, in the first slot: the other terms of the sum would be weighted zero.
    return aWeights.x * jointMatrix(base + int(aJoints.x + 0.5));
#else
    return aWeights.x * jointMatrix(base + int(aJoints.x + 0.5)) + aWeights.y * jointMatrix(base + int(aJoints.y + 0.5)) +
           aWeights.z * jointMatrix(base + int(aJoints.z + 0.5)) + aWeights.w * jointMatrix(base + int(aJoints.w + 0.5));
#endif
}
#endif
)";

// Two ways through the lit stages. Most meshes are small on the screen next to how fast fog and
// light change, so their vertices work out the final colour twice, in shade and in sun, fogged
// and on the screen's curve, and a pixel only picks between them by its shadow lookup. A mesh
// that spans the view (the ground, a long wall: PIXEL_FOG) has vertices too far apart for fog
// to follow them, and fogs and tone-maps each pixel instead. UNSHADOWED is for meshes wholly
// outside the shadow map's box, which the sun lights everywhere: no lookup at all.
constexpr const char* kLitVertexBody = R"(
uniform mat4 uViewProjection;
uniform mat4 uLightMatrix;
uniform float uShadowNormalOffset;
uniform vec3 uEye;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform float uEmissiveScale;

#ifndef UNSHADOWED
out vec3 vShadow;
#endif
#ifdef PIXEL_FOG
out vec3 vSunLit;    // what the sun adds where it is not shadowed
out vec4 vUnlit;     // sky light, bounce and glow, everywhere; coverage in alpha
out vec3 vFogColor;
#else
out vec4 vShade;     // the final colour in shadow; coverage in alpha
out vec3 vSunny;     // the final colour in full sun
#endif

const float kPi = 3.14159265;

void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 local = vec4(aPosition, 1.0);
    vec3 normal = aNormal;
#ifdef SKINNED
    mat4 skin = skinMatrix();
    local = skin * local;
    normal = mat3(skin) * normal;
#endif
    vec4 world = model * local;
    // The inverse transpose of rotation x scale, without an inverse per vertex.
    mat3 m = mat3(model);
    vec3 inverseScale2 = 1.0 / max(vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])), vec3(1e-8));
    vec3 n = normalize(m * (normal * inverseScale2));
    vec3 v = normalize(uEye - world.xyz);
    vec3 l = uSunDirection;

    vec3 base = iColor.rgb;
    float roughness = clamp(iSurface.x, 0.05, 1.0);
    float metallic = clamp(iSurface.y, 0.0, 1.0);
    float nl = max(dot(n, l), 0.0);
    // GGX distribution with Schlick's Fresnel and a cheap visibility term.
    vec3 h = normalize(l + v);
    float a = roughness * roughness;
    float a2 = a * a;
    float nh = max(dot(n, h), 0.0);
    float d = nh * nh * (a2 - 1.0) + 1.0;
    float distribution = a2 / (kPi * d * d);
    vec3 f0 = mix(vec3(0.04), base, metallic);
    float lh = max(dot(l, h), 0.0);
    float edge = 1.0 - lh;
    float edge2 = edge * edge;
    vec3 fresnel = f0 + (1.0 - f0) * (edge2 * edge2 * edge);
    vec3 specular = min(distribution * fresnel * (0.25 / max(lh * lh, 0.1)), vec3(8.0));
    vec3 diffuse = base * (1.0 - metallic);

    // Sky light from above, bounced light from below; metals take the sky's tint as reflection.
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 sunLit = (diffuse + specular) * uSunColor * nl;
    vec3 unlit = ambient * (diffuse + f0 * (0.3 + 0.7 * metallic)) + iEmissive.rgb * uEmissiveScale;
    gl_Position = uViewProjection * world;
#ifndef UNSHADOWED
    // Looked up a little off the surface, along its normal: no acne on faces the sun grazes.
    vShadow = (uLightMatrix * vec4(world.xyz + n * uShadowNormalOffset, 1.0)).xyz;
#endif
#ifdef PIXEL_FOG
    vSunLit = sunLit;
    vUnlit = vec4(unlit, iColor.a);
    vFogColor = skyColor(-v);
#else
    vec3 fogColor = skyColor(-v);
    float fog = fogAt(gl_Position.w);
    vShade = vec4(toScreen(mix(unlit, fogColor, fog)), iColor.a);
    vSunny = toScreen(mix(unlit + sunLit, fogColor, fog));
#endif
}
)";

constexpr const char* kLitFragmentBody = R"(
layout(location = 0) out vec4 fragColor;

#ifdef UNSHADOWED
float sunlight() { return 1.0; }
#else
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
uniform float uShadowStrength;

float sunlight() {
    // One bilinear comparison: the hardware blends the four nearest texels' tests. The map's
    // outermost texels are never drawn (ShadowMap), so a lookup beyond its box reads lit
    // texels at the edge and the sun shines there; the reference depth is clamped to 0..1.
    return mix(1.0, texture(uShadowMap, vShadow), uShadowStrength);
}
#endif

#ifdef PIXEL_FOG
in vec3 vSunLit;
in vec4 vUnlit;
in vec3 vFogColor;

void main() {
    vec3 color = vUnlit.rgb + vSunLit * sunlight();
    // 1 / w of the fragment is its depth along the view: no position to carry per pixel.
    fragColor = vec4(toScreen(mix(color, vFogColor, fogAt(1.0 / gl_FragCoord.w))), vUnlit.a);
}
#else
in vec4 vShade;
in vec3 vSunny;

void main() { fragColor = vec4(mix(vShade.rgb, vSunny, sunlight()), vShade.a); }
#endif
)";

constexpr const char* kShadowVertexBody = R"(
uniform mat4 uLightViewProjection;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 local = vec4(aPosition, 1.0);
#ifdef SKINNED
    local = skinMatrix() * local;
#endif
    gl_Position = uLightViewProjection * (model * local);
}
)";

constexpr const char* kShadowFragmentBody = R"(
void main() {}
)";

constexpr const char* kSkyVertexBody = R"(
layout(location = 0) in vec3 aDirection;  // a unit dome round the eye
uniform mat4 uViewProjection;
uniform vec3 uEye;
uniform float uRadius;
out vec3 vColor;
void main() {
    vColor = toScreen(skyColor(aDirection));
    vec4 clip = uViewProjection * vec4(uEye + aDirection * uRadius, 1.0);
    gl_Position = clip.xyww;  // on the far plane, behind everything
}
)";

constexpr const char* kSkyFragmentBody = R"(
in vec3 vColor;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

constexpr const char* kSpriteVertexBody = R"(
layout(location = 0) in vec2 aCorner;     // x -1..1 across, y -1..1 along
layout(location = 1) in vec4 iStart;      // xyz, size (m)
layout(location = 2) in vec4 iEnd;        // xyz, kind: 0 dot, 1 streak, 2 flash
layout(location = 3) in vec4 iColor;      // premultiplied rgb, coverage alpha
uniform mat4 uViewProjection;
uniform vec3 uEye;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vUv;
out vec4 vColor;
flat out int vKind;
void main() {
    int kind = int(iEnd.w + 0.5);
    float halfSize = iStart.w * 0.5;
    vec3 position;
    if (kind == 1) {
        // A streak from start (its tail) to end (its head), its face turned to the eye.
        vec3 axis = iEnd.xyz - iStart.xyz;
        vec3 mid = (iStart.xyz + iEnd.xyz) * 0.5;
        vec3 side = cross(axis, uEye - mid);
        float sideLength = length(side);
        side = sideLength > 1e-6 ? side / sideLength : uCameraRight;
        position = mid + axis * (aCorner.y * 0.5) + side * (aCorner.x * halfSize);
    } else {
        position = iStart.xyz + (uCameraRight * aCorner.x + uCameraUp * aCorner.y) * halfSize;
    }
    vUv = aCorner;
    vColor = iColor;
    vKind = kind;
    gl_Position = uViewProjection * vec4(position, 1.0);
}
)";

constexpr const char* kSpriteFragmentBody = R"(
in vec2 vUv;
in vec4 vColor;
flat in int vKind;
layout(location = 0) out vec4 fragColor;
void main() {
    float shape;
    if (vKind == 1) {
        float across = 1.0 - abs(vUv.x);
        shape = across * across * (0.25 + 0.75 * (vUv.y * 0.5 + 0.5));
    } else if (vKind == 2) {
        // A hot core with four spikes, as a muzzle flash reads at a glance.
        float r = length(vUv);
        float core = 1.0 - smoothstep(0.0, 0.45, r);
        float spikes = max(1.0 - abs(vUv.x) * 9.0, 0.0) + max(1.0 - abs(vUv.y) * 9.0, 0.0);
        shape = clamp(core + spikes * (1.0 - r), 0.0, 1.0);
    } else {
        float r = length(vUv);
        shape = 1.0 - smoothstep(0.2, 1.0, r);
    }
    if (shape <= 0.003) discard;
    fragColor = vColor * shape;
}
)";

std::string joined(std::initializer_list<const char*> parts) {
    std::string out = "#define JOINT_ROW_SHIFT " + std::to_string(kJointRowShift) + "\n#define JOINT_ROW " +
                      std::to_string(kJointTextureWidth) + "\n";
    for (const char* p : parts) out += p;
    return out;
}

}  // namespace

std::string litVertex() { return joined({kInstanceInputs, kAtmosphere, kOutput, kFog, kLitVertexBody}); }
std::string litFragment() { return joined({kOutput, kFog, kLitFragmentBody}); }
std::string shadowVertex() { return joined({kInstanceInputs, kShadowVertexBody}); }
std::string shadowFragment() { return kShadowFragmentBody; }
std::string skyVertex() { return joined({kAtmosphere, kOutput, kSkyVertexBody}); }
std::string skyFragment() { return kSkyFragmentBody; }
std::string spriteVertex() { return kSpriteVertexBody; }
std::string spriteFragment() { return kSpriteFragmentBody; }

}  // namespace app::shaders
