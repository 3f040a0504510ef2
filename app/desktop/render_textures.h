#pragma once
// The UI's pictures on the GPU: each sprite path is decoded by the engine and uploaded once,
// on first draw. Needs a current OpenGL context (3.3 core or ES 3.0).

#include <string>
#include <unordered_map>

#include <epoxy/gl.h>

namespace app {

class SpriteTextures {
public:
    SpriteTextures() = default;
    SpriteTextures(const SpriteTextures&) = delete;
    SpriteTextures& operator=(const SpriteTextures&) = delete;

    /// The texture of `sprite` (a path under assets/), or 0 when it cannot be loaded: the reason
    /// goes to the error log the first time only, and the image draws as its plain colour.
    GLuint find(const std::string& sprite);
    /// Deletes the uploaded textures; call while the context is still current.
    void clear();

private:
    std::unordered_map<std::string, GLuint> textures_;
};

}  // namespace app
