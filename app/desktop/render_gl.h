#pragma once
// Small OpenGL helpers shared by the passes: shader programs built from one body for both
// desktop GL 3.3 core and GLES 3.0 / WebGL 2, the uniforms they are looked up by, and the
// calls the two spell differently.

#include <string>
#include <string_view>
#include <unordered_map>

#include <epoxy/gl.h>

namespace app {

/// The first lines of every shader for the current context: "#version 330 core" on the
/// desktop, "#version 300 es" with high precision on phones and the web, then `defines`.
std::string shaderHeader(std::string_view defines = {});

/// Maps depth 0..1 to `nearest`..`farthest` of the depth buffer: glDepthRange on the desktop,
/// glDepthRangef on GLES and WebGL.
void setDepthRange(float nearest, float farthest);

/// A linked program and its uniform locations, looked up once by name.
class GlProgram {
public:
    GlProgram() = default;
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;
    ~GlProgram();

    /// Compiles and links; `defines` ("#define SKINNED\n") go after the version line.
    bool build(std::string_view name, const char* vertex, const char* fragment, std::string_view defines,
               std::string& error);
    void release();
    void use() const { glUseProgram(id_); }
    /// -1 for a uniform the program does not have (or that the compiler dropped as unused).
    GLint uniform(const char* name);
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
    std::unordered_map<std::string, GLint> uniforms_;
};

}  // namespace app
