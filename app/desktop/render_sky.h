#pragma once
// The sun's shadow map and the sky: the two passes of the light that are not meshes.

#include <string>

#include <epoxy/gl.h>

#include "app/desktop/render_gl.h"
#include "app/desktop/render_models.h"

namespace app {

/// One depth map from the sun, compared in hardware (sampler2DShadow, bilinear).
class ShadowMap {
public:
    bool init(int size, std::string& error);
    void shutdown();
    /// Binds it as the target and clears it; draw the casters, then `end`.
    void begin();
    void end();
    GLuint texture() const { return texture_; }
    int size() const { return size_; }

private:
    GLuint framebuffer_ = 0, texture_ = 0;
    int size_ = 0;
};

/// The sky gradient, drawn behind what the meshes left uncovered: a dome round the eye coloured
/// at its corners, so each pixel is a plain fill. The sun's disc is a sprite (sunSprite).
class SkyPass {
public:
    bool init(std::string& error);
    void shutdown();
    void draw(const glm::mat4& viewProjection, engine::Vector3 eye, const Atmosphere& air, FrameStats& stats);

private:
    GlProgram program_;
    GLuint vao_ = 0, vertices_ = 0;
    GLsizei count_ = 0;
};

}  // namespace app
