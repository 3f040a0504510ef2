#pragma once
// Light and dust that are not meshes: the particles of the scene's emitters, and what the
// engine's shot records leave in the air: tracers, muzzle flashes of NPCs' guns, sparks where a
// shot meets a wall and a puff where it meets a body. All are camera-facing sprites; flashes
// and sparks add light, dust and smoke cover what is behind them.

#include <cstdint>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "app/desktop/render_gl.h"
#include "app/desktop/render_models.h"

namespace app {

/// One sprite: a soft dot, a streak from `start` to `end`, or a star-shaped flash.
struct Sprite {
    enum Kind { Dot = 0, Streak = 1, Flash = 2 };
    glm::vec4 start{0, 0, 0, 0.1f};  ///< xyz, size (m).
    glm::vec4 end{0, 0, 0, 0};       ///< xyz, kind.
    glm::vec4 color{1, 1, 1, 1};     ///< Premultiplied rgb and coverage, 0..1 display colour.
};

/// Sprites gathered for a frame, drawn in two calls: light first added, then dust blended over.
class SpriteBatch {
public:
    bool init(std::string& error);
    void shutdown();
    void clear();
    /// `glow`: adds light (flashes, sparks, tracers); otherwise covers (smoke, dust, blood).
    void add(const Sprite& sprite, bool glow);
    /// Depth-tested against the scene, writing no depth.
    void draw(const glm::mat4& viewProjection, const render::CameraPose& camera, FrameStats& stats);

private:
    void drawList(const std::vector<Sprite>& list, FrameStats& stats);
    GlProgram program_;
    GLuint vao_ = 0, corners_ = 0, instances_ = 0;
    std::vector<Sprite> glow_, cover_;
};

/// A sprite's kind in its `end.w`, and a point sprite's fields in one go.
Sprite dotSprite(engine::Vector3 at, float size, engine::Color color, float opacity);

/// What the player's shots start from on screen: the muzzle of the weapon in hand, in world
/// space, or nothing when no weapon is drawn.
struct PlayerMuzzle {
    bool shown = false;
    engine::Vector3 position{0, 0, 0};
};

/// Adds the sprites of the scene's active emitters and of the recent shots at game time `now`.
void gatherEffects(SpriteBatch& batch, const PlayerMuzzle& muzzle, double now);

/// Whether an emitter's particles add light: bright colours (fire, sparks, flashes) do; dim
/// or grey ones (smoke, dust, blood) cover instead.
bool glowing(engine::Color color);

}  // namespace app
