#include "app/desktop/render_shaders.h"

namespace app::shaders {

namespace {

// The sky's colour along a direction, the tone curve and the output gamma: the sky, the fog
// over meshes and the meshes themselves go through the same lines, so the far city melts into
// the sky behind it without a seam.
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
    sky += uSunColor * (0.06 * pow(toSun, 8.0) + 0.35 * pow(toSun, 256.0));
    return sky;
}

vec3 toneMapped(vec3 linear) {
    vec3 x = max(linear, vec3(0.0));
    vec3 mapped = clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
    return pow(mapped, vec3(1.0 / 2.2));
}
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

mat4 jointMatrix(int index) {
    int width = textureSize(uJoints, 0).x;
    int texel = index * 3;
    vec4 r0 = texelFetch(uJoints, ivec2(texel % width, texel / width), 0);
    vec4 r1 = texelFetch(uJoints, ivec2((texel + 1) % width, (texel + 1) / width), 0);
    vec4 r2 = texelFetch(uJoints, ivec2((texel + 2) % width, (texel + 2) / width), 0);
    return transpose(mat4(r0, r1, r2, vec4(0.0, 0.0, 0.0, 1.0)));
}

mat4 skinMatrix() {
    int base = int(iSurface.z + 0.5);
    return aWeights.x * jointMatrix(base + int(aJoints.x + 0.5)) + aWeights.y * jointMatrix(base + int(aJoints.y + 0.5)) +
           aWeights.z * jointMatrix(base + int(aJoints.z + 0.5)) + aWeights.w * jointMatrix(base + int(aJoints.w + 0.5));
}
#endif
)";

constexpr const char* kLitVertexBody = R"(
uniform mat4 uViewProjection;
uniform mat4 uLightMatrix;
uniform float uShadowNormalOffset;

out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vSurface;
out vec3 vEmissive;
out vec3 vShadow;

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
    vWorld = world.xyz;
    vNormal = n;
    vColor = iColor;
    vSurface = iSurface.xy;
    vEmissive = iEmissive.rgb;
    // Looked up a little off the surface, along its normal: no acne on faces the sun grazes.
    vShadow = (uLightMatrix * vec4(world.xyz + n * uShadowNormalOffset, 1.0)).xyz;
    gl_Position = uViewProjection * world;
}
)";

constexpr const char* kLitFragmentBody = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vSurface;
in vec3 vEmissive;
in vec3 vShadow;

uniform vec3 uEye;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform float uFogDensity;
uniform float uFogStart;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform float uShadowStrength;

layout(location = 0) out vec4 fragColor;

const float kPi = 3.14159265;

float sunVisibility(vec3 s) {
    if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
    // Four bilinear comparisons: a 3x3-texel soft edge.
    float d = uShadowTexel * 0.75;
    float lit = texture(uShadowMap, vec3(s.xy + vec2(-d, -d), s.z)) + texture(uShadowMap, vec3(s.xy + vec2(d, -d), s.z)) +
                texture(uShadowMap, vec3(s.xy + vec2(-d, d), s.z)) + texture(uShadowMap, vec3(s.xy + vec2(d, d), s.z));
    return mix(1.0, lit * 0.25, uShadowStrength);
}

void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 toEye = uEye - vWorld;
    float distance = length(toEye);
    vec3 v = toEye / max(distance, 1e-4);
    vec3 l = uSunDirection;
    vec3 base = vColor.rgb;
    float roughness = clamp(vSurface.x, 0.05, 1.0);
    float metallic = clamp(vSurface.y, 0.0, 1.0);

    float nl = max(dot(n, l), 0.0);
    float lit = nl > 0.0 ? sunVisibility(vShadow) : 0.0;

    // GGX distribution with Schlick's Fresnel and a cheap visibility term.
    vec3 h = normalize(l + v);
    float a = roughness * roughness;
    float a2 = a * a;
    float nh = max(dot(n, h), 0.0);
    float d = nh * nh * (a2 - 1.0) + 1.0;
    float distribution = a2 / (kPi * d * d);
    vec3 f0 = mix(vec3(0.04), base, metallic);
    float lh = max(dot(l, h), 0.0);
    vec3 fresnel = f0 + (1.0 - f0) * pow(1.0 - lh, 5.0);
    vec3 specular = distribution * fresnel * (0.25 / max(lh * lh, 0.1));

    vec3 diffuse = base * (1.0 - metallic);
    vec3 direct = (diffuse + specular) * uSunColor * (nl * lit);

    // Sky light from above, bounced light from below; metals take the sky's tint as reflection.
    float up = n.y * 0.5 + 0.5;
    vec3 ambient = mix(uAmbientGround, uAmbientSky, up);
    vec3 color = direct + ambient * (diffuse + f0 * (0.3 + 0.7 * metallic)) + vEmissive;

    float fog = 1.0 - exp(-max(distance - uFogStart, 0.0) * uFogDensity);
    color = mix(color, skyColor(-v), fog);
    fragColor = vec4(toneMapped(color), vColor.a);
}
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
uniform mat4 uInverseViewProjection;
out vec3 vDirection;
void main() {
    // One triangle over the whole screen, at the far plane.
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 far = uInverseViewProjection * vec4(corner, 1.0, 1.0);
    vec4 near = uInverseViewProjection * vec4(corner, -1.0, 1.0);
    vDirection = far.xyz / far.w - near.xyz / near.w;
    gl_Position = vec4(corner, 1.0, 1.0);
}
)";

constexpr const char* kSkyFragmentBody = R"(
in vec3 vDirection;
layout(location = 0) out vec4 fragColor;
void main() {
    vec3 direction = normalize(vDirection);
    vec3 color = skyColor(direction);
    // A sun disc, bright enough to stay white through the tone curve.
    color += uSunColor * smoothstep(0.9993, 0.9997, dot(direction, uSunDirection)) * 4.0;
    fragColor = vec4(toneMapped(color), 1.0);
}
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
    std::string out;
    for (const char* p : parts) out += p;
    return out;
}

}  // namespace

std::string litVertex() { return joined({kInstanceInputs, kLitVertexBody}); }
std::string litFragment() { return joined({kAtmosphere, kLitFragmentBody}); }
std::string shadowVertex() { return joined({kInstanceInputs, kShadowVertexBody}); }
std::string shadowFragment() { return kShadowFragmentBody; }
std::string skyVertex() { return kSkyVertexBody; }
std::string skyFragment() { return joined({kAtmosphere, kSkyFragmentBody}); }
std::string spriteVertex() { return kSpriteVertexBody; }
std::string spriteFragment() { return kSpriteFragmentBody; }

}  // namespace app::shaders
