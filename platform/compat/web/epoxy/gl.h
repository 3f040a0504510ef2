// The web build has no epoxy: WebGL 2 is OpenGL ES 3.0, its functions linked directly from
// emscripten's GLES 3 headers. The renderer asks epoxy which kind of context it got and its
// version; here the answer is always ES 3.0, so it picks "#version 300 es" shaders. Web build only.
#pragma once

#include <GLES3/gl3.h>

inline bool epoxy_is_desktop_gl() { return false; }
inline int epoxy_gl_version() { return 30; }
