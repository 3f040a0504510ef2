/*
 * Copies the small picture from the back buffer into a texture, then draws that texture back over
 * the whole window with one triangle. Each stretch goes through prepare, which builds the GL
 * objects on first use and reallocates the texture when the window's size changes. The texture has
 * the window's size, so a new scale changes only the part that is copied and sampled.
 */
#include "app/desktop/render_scale.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

namespace app {

namespace {

// One triangle over the whole screen; the texture is read at the pixel's place in the small picture.
const char* kVertex = R"(
out vec2 place;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    place = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragment = R"(
uniform sampler2D picture;
uniform vec2 used;  // the part of the texture the small picture fills
in vec2 place;
out vec4 colour;
void main() { colour = vec4(texture(picture, place * used).rgb, 1.0); }
)";

}  // namespace

void ResolutionStretch::scaledSize(int width, int height, float scale, int& scaledWidth, int& scaledHeight) {
    // A NaN would pass through the clamp, so any non-finite scale counts as full size.
    scale = std::isfinite(scale) ? std::clamp(scale, 0.25f, 1.0f) : 1.0f;
    // Rounds to the nearest pixel, halves up: 1281 at 0.5 gives 641.
    scaledWidth = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
    scaledHeight = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
}

bool ResolutionStretch::prepare(int width, int height) {
    // A failed build is not tried again, so the message appears once and not every frame.
    if (failed_) return false;
    if (!program_.id()) {
        std::string error;
        if (!program_.build("resolution stretch", kVertex, kFragment, {}, error)) {
            std::cerr << "gatebreak: the resolution scale cannot be drawn (" << error << "); the world stays small\n";
            failed_ = true;
            return false;
        }
        // Holds no attributes, since the corners come from gl_VertexID, but a core profile draws
        // nothing without one bound.
        glGenVertexArrays(1, &vao_);
        glGenTextures(1, &texture_);
    }
    if (width != textureWidth_ || height != textureHeight_) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Only level 0 exists; the default mipmapped filter would leave the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        textureWidth_ = width;
        textureHeight_ = height;
    }
    return true;
}

void ResolutionStretch::stretch(int scaledWidth, int scaledHeight, int width, int height) {
    if ((scaledWidth >= width && scaledHeight >= height) || width <= 0 || height <= 0) return;
    if (!prepare(width, height)) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The back buffer cannot be sampled while it is drawn to, hence the copy.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, scaledWidth, scaledHeight);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDepthMask(GL_FALSE);
    program_.use();
    glUniform1i(program_.uniform("picture"), 0);
    // 960 of 1920 texels gives 0.5.
    glUniform2f(program_.uniform("used"), static_cast<float>(scaledWidth) / static_cast<float>(textureWidth_),
                static_cast<float>(scaledHeight) / static_cast<float>(textureHeight_));
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // Depth writes return; the tests, culling and blending stay off for the caller.
    glDepthMask(GL_TRUE);
}

void ResolutionStretch::release() {
    program_.release();
    if (texture_) glDeleteTextures(1, &texture_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    texture_ = vao_ = 0;
    textureWidth_ = textureHeight_ = 0;
}

}  // namespace app
