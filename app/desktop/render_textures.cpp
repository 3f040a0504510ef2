/*
 * Loads sprite pictures through the engine and keeps one OpenGL texture per path. find() fills the
 * cache on first use and clear() empties it, after which find() loads afresh.
 */
#include "app/desktop/render_textures.h"

#include "platform/engine.h"

namespace app {

GLuint SpriteTextures::find(const std::string& sprite) {
    if (auto it = textures_.find(sprite); it != textures_.end()) return it->second;
    // Stays 0 on failure and is cached all the same, so a bad path is not tried and logged again
    // every frame.
    GLuint id = 0;
    std::string error;
    if (const engine::Texture* picture = engine::Assets::load<engine::Texture>(sprite, error)) {
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        // Rows of 4-byte pixels are always 4-byte aligned, whatever the width.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture->width(), picture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     picture->pixels().data());
        // This filter reads the smaller levels that glGenerateMipmap() makes below; without them
        // the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Pictures are drawn much smaller than their files on a phone-sized window.
        glGenerateMipmap(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        engine::Debug::logError("sprite " + sprite + " cannot be drawn: " + error);
    }
    textures_.emplace(sprite, id);
    return id;
}

void SpriteTextures::clear() {
    for (auto& [sprite, id] : textures_)
        if (id) glDeleteTextures(1, &id);
    textures_.clear();
}

}  // namespace app
