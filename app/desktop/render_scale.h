#pragma once
// The player's resolution scale: the world drawn into the lower left part of the window's
// pixels, then stretched over the whole window before the UI is drawn at full resolution.

#include <epoxy/gl.h>

#include "app/desktop/render_gl.h"

namespace app {

class ResolutionStretch {
public:
    /// The size the world is drawn at for a window of `width` × `height` pixels at `scale`
    /// (0.25..1; each side at least 1 pixel).
    static void scaledSize(int width, int height, float scale, int& scaledWidth, int& scaledHeight);
    /// Stretches the lower left `scaledWidth` × `scaledHeight` pixels of the back buffer over
    /// all `width` × `height` of it, smoothly. Nothing happens at full size, or when the GL
    /// pieces could not be made (the world then stays small: said once on standard error).
    void stretch(int scaledWidth, int scaledHeight, int width, int height);
    /// Frees the GL pieces; call while the context is current.
    void release();

private:
    bool prepare(int width, int height);
    GlProgram program_;
    GLuint texture_ = 0, vao_ = 0;
    int textureWidth_ = 0, textureHeight_ = 0;
    bool failed_ = false;
};

}  // namespace app
