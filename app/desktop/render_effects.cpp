/*
 * Builds and draws short-lived camera-facing sprites for shots and particles. gatherEffects reads
 * the emitters and recent shots, works out each effect purely from its age, and adds sprites to a
 * batch holding two lists: glowing ones that add light and covering ones that hide what is behind.
 * SpriteBatch::draw uploads each list and draws it with one instanced call. Drawing does not empty
 * the lists, so clear() has to run between frames or the sprites pile up.
 */
#include "app/desktop/render_effects.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <glm/gtc/type_ptr.hpp>

#include "app/desktop/render_shaders.h"

namespace app {

namespace {

// The times here are in seconds and are compared with a shot's age; those for sparks and puffs
// also scale the fade.
constexpr float kTracerSeconds = 0.07f;   ///< A tracer's flight on screen.
constexpr float kTracerLength = 6.0f;     ///< m.
constexpr float kNpcFlashSeconds = 0.06f;
constexpr float kSparkSeconds = 0.35f;
constexpr float kPuffSeconds = 0.45f;
constexpr int kSparksPerHit = 7;

/// A fixed pseudo-random 0..1 from a shot and a number, so a spark flies the same way every
/// frame it is drawn and the renderer keeps no state of its own for it.
float hashed(std::uint64_t serial, int salt) {
    // The multiplications are meant to wrap, which is well defined for unsigned numbers.
    std::uint64_t x = serial * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(salt) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    // Keeps the top 24 bits, which a float holds exactly, so the result reaches 0 but stays below
    // 1.
    return static_cast<float>(x >> 40) / static_cast<float>(1ull << 24);
}

// Scales the colour by its alpha up front, since both blend modes in draw take the source as it
// is. Red at opacity 0.5 becomes (0.5, 0, 0, 0.5).
glm::vec4 premultiplied(engine::Color c, float opacity) {
    const float a = std::clamp(c.a * opacity, 0.0f, 1.0f);
    return {c.r * a, c.g * a, c.b * a, a};
}

// Adds what one shot shows at the given age. The tracer, flash and impact are tested separately,
// so a young shot can show several at once.
void addShot(SpriteBatch& batch, const engine::ShotRecord& shot, const PlayerMuzzle& muzzle, float age) {
    // The player's tracer starts at the muzzle drawn on screen when there is one, otherwise at the
    // recorded one.
    const engine::Vector3 from = shot.byPlayer && muzzle.shown ? muzzle.position : shot.muzzle;
    const engine::Vector3 path = shot.point - from;
    const float length = glm::length(path);
    if (age < kTracerSeconds && length > 0.5f) {
        // A bright dash that runs from the muzzle to where the shot landed.
        const engine::Vector3 direction = path / length;
        // The extra sixtieth of a second gives the dash some length at age 0. On a 35 m path the
        // head then starts at about 8.3 m and the tail at 2.3 m; the head stops at the impact
        // point.
        const float head = std::min(length, length * (age + 1.0f / 60) / kTracerSeconds);
        const float tail = std::max(0.0f, head - kTracerLength);
        Sprite s;
        s.start = {from + direction * tail, 0.035f};
        s.end = {from + direction * head, Sprite::Streak};
        s.color = premultiplied({1.0f, 0.85f, 0.5f, 1}, 0.8f);
        batch.add(s, true);
    }
    if (!shot.byPlayer && age < kNpcFlashSeconds) {
        Sprite s = dotSprite(shot.muzzle + shot.direction * 0.1f, 0.55f, {1.0f, 0.78f, 0.35f, 1}, 1);
        // Reuses the dot's position and size; only the kind stored in end.w changes.
        s.end.w = Sprite::Flash;
        batch.add(s, true);
    }
    if (shot.surface == engine::ShotSurface::Wall && age < kSparkSeconds) {
        const float life = age / kSparkSeconds;
        // Direction salts run from 0 to 20 and speed salts from 50 to 56, so no two draws share a
        // number. Raising the spark count past 16 would make them overlap.
        for (int i = 0; i < kSparksPerHit; ++i) {
            // Out of the wall round its normal, then falling.
            engine::Vector3 spread{hashed(shot.serial, i * 3) - 0.5f, hashed(shot.serial, i * 3 + 1) - 0.5f,
                                   hashed(shot.serial, i * 3 + 2) - 0.5f};
            // Against an axis-aligned wall the normal's 1.2 outweighs the spread's 0.8 at most, so
            // sparks always leave the surface.
            engine::Vector3 velocity = (shot.normal * 1.2f + spread * 1.6f) * (2.5f + 2.0f * hashed(shot.serial, 50 + i));
            // Plain projectile motion, with 4.9 as half of gravity's 9.8 m/s².
            engine::Vector3 at = shot.point + velocity * age + engine::Vector3(0, -4.9f, 0) * age * age;
            Sprite s;
            // The streak trails 0.02 s of starting velocity behind the spark, so faster sparks
            // look longer.
            s.start = {at - velocity * 0.02f, 0.03f};
            s.end = {at, Sprite::Streak};
            s.color = premultiplied({1.0f, 0.75f, 0.3f, 1}, 1 - life);
            batch.add(s, true);
        }
        // Dust kicked off the wall, hanging a little longer than the sparks.
        batch.add(dotSprite(shot.point + shot.normal * (0.1f + age * 0.6f), 0.25f + age * 1.2f, {0.55f, 0.52f, 0.48f, 1},
                            0.6f * (1 - life)),
                  false);
    }
    // The puff starts slightly back towards the shooter, sinks, and grows from 0.2 to about 0.6
    // while it fades.
    if (shot.surface == engine::ShotSurface::Body && age < kPuffSeconds) {
        const float life = age / kPuffSeconds;
        batch.add(dotSprite(shot.point - shot.direction * 0.1f + engine::Vector3(0, -0.3f * age, 0), 0.2f + age * 0.9f,
                            {0.45f, 0.03f, 0.02f, 1}, 0.85f * (1 - life)),
                  false);
    }
}

}  // namespace

// Judges by the brightest channel and ignores alpha: (1, 0.5, 0) glows, while a mid grey does not.
bool glowing(engine::Color c) { return std::max({c.r, c.g, c.b}) >= 0.85f; }

// Both ends share one position; start.w carries the size and end.w the sprite kind.
Sprite dotSprite(engine::Vector3 at, float size, engine::Color color, float opacity) {
    Sprite s;
    s.start = {at, size};
    s.end = {at, Sprite::Dot};
    s.color = premultiplied(color, opacity);
    return s;
}

bool SpriteBatch::init(std::string& error) {
    const std::string v = shaders::spriteVertex(), f = shaders::spriteFragment();
    if (!program_.build("sprite", v.c_str(), f.c_str(), "", error)) return false;
    // Two triangles forming a square from -1 to 1, shared by all sprites.
    const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &corners_);
    glGenBuffers(1, &instances_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, corners_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    constexpr auto stride = static_cast<GLsizei>(sizeof(Sprite));
    const std::size_t offsets[] = {offsetof(Sprite, start), offsetof(Sprite, end), offsetof(Sprite, color)};
    for (GLuint i = 0; i < 3; ++i) {
        glEnableVertexAttribArray(1 + i);
        glVertexAttribPointer(1 + i, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsets[i]));
        // A divisor of 1 advances these attributes once per sprite, while the corner in attribute
        // 0 advances per vertex.
        glVertexAttribDivisor(1 + i, 1);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void SpriteBatch::shutdown() {
    program_.release();
    if (instances_) glDeleteBuffers(1, &instances_);
    if (corners_) glDeleteBuffers(1, &corners_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    vao_ = corners_ = instances_ = 0;
    clear();
}

void SpriteBatch::clear() {
    glow_.clear();
    cover_.clear();
}

void SpriteBatch::add(const Sprite& sprite, bool glow) { (glow ? glow_ : cover_).push_back(sprite); }

// Relies on draw having bound the vertex array, program and blend mode. Each call replaces the
// buffer's contents, so both lists can share one buffer.
void SpriteBatch::drawList(const std::vector<Sprite>& list, FrameStats& stats) {
    if (list.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(Sprite)), list.data(), GL_STREAM_DRAW);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(list.size()));
    ++stats.drawCalls;
    stats.triangles += static_cast<std::int64_t>(list.size()) * 2;
}

void SpriteBatch::draw(const glm::mat4& viewProjection, const render::CameraPose& camera, FrameStats& stats) {
    if (!vao_ || (glow_.empty() && cover_.empty())) return;
    program_.use();
    // The camera's right and up axes in world space let the shader turn sprites towards the
    // viewer.
    const engine::Vector3 right = camera.rotation * engine::Vector3(1, 0, 0), up = camera.rotation * engine::Vector3(0, 1, 0);
    glUniformMatrix4fv(program_.uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform3fv(program_.uniform("uEye"), 1, glm::value_ptr(camera.position));
    glUniform3fv(program_.uniform("uCameraRight"), 1, glm::value_ptr(right));
    glUniform3fv(program_.uniform("uCameraUp"), 1, glm::value_ptr(up));
    glBindVertexArray(vao_);
    glEnable(GL_BLEND);
    // Sprites are not sorted, so writing depth would let one cut holes in others behind it.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    // Covering sprites come first; drawn after the glowing ones, they would dim the light already
    // added.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    drawList(cover_, stats);
    glBlendFunc(GL_ONE, GL_ONE);
    drawList(glow_, stats);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// now must be on the same clock as the shots' time, because ages are the difference of the two.
void gatherEffects(SpriteBatch& batch, const PlayerMuzzle& muzzle, double now) {
    if (!engine::Engine::exists()) return;
    for (engine::ParticleEmitter* emitter : engine::findObjectsOfType<engine::ParticleEmitter>()) {
        if (!emitter->isActiveAndEnabled() || emitter->particles().empty()) continue;
        const bool glow = glowing(emitter->color);
        // Keeps the division below away from zero.
        const float lifetime = std::max(emitter->lifetime, 1e-3f);
        for (const engine::Particle& p : emitter->particles()) {
            // Fading out over the last part of its life, so particles do not blink out.
            const float left = 1 - std::clamp(p.age / lifetime, 0.0f, 1.0f);
            // Opacity stays full until a third of the life is left: at 80% of its life a particle
            // has 0.2 left and shows at 0.6.
            batch.add(dotSprite(p.position, emitter->size, emitter->color, std::min(1.0f, left * 3)), glow);
        }
    }
    for (const engine::ShotRecord& shot : engine::ShotRecords::recent()) {
        const float age = static_cast<float>(now - shot.time);
        // Skips shots stamped later than now; the upper limit lies above the longest effect time,
        // 0.45 s.
        if (age >= 0 && age < 1) addShot(batch, shot, muzzle, age);
    }
}

}  // namespace app
