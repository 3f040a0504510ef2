/*
 * Turns a vertex and a fragment body into one linked program, each body prefixed with the header
 * that suits the current context, and remembers uniform locations per program. A build first drops
 * the previous program, so a failed one leaves the id at 0 and the reason in `error`. Building
 * needs a current context, even for the header, which asks which kind of GL is running.
 */
#include "app/desktop/render_gl.h"

#include <string>

namespace app {

namespace {

GLuint compile(GLenum stage, const std::string& header, const char* body, std::string& error) {
    GLuint shader = glCreateShader(stage);
    const char* sources[] = {header.c_str(), body};
    glShaderSource(shader, 2, sources, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(shader);
    return 0;
}

}  // namespace

std::string shaderHeader(std::string_view defines) {
    std::string header = epoxy_is_desktop_gl() ? "#version 330 core\n"
                                               : "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                                 "precision highp sampler2D;\nprecision highp sampler2DShadow;\n";
    // Each define must end in its own newline, or the `#line` below would run into it.
    header += defines;
    // Restarts the numbering, so line numbers in a compile log count from the body's first line
    // whatever the defines added.
    header += "#line 1\n";
    return header;
}

GlProgram::~GlProgram() = default;

bool GlProgram::build(std::string_view name, const char* vertex, const char* fragment, std::string_view defines,
                      std::string& error) {
    release();
    const std::string header = shaderHeader(defines);
    GLuint vs = compile(GL_VERTEX_SHADER, header, vertex, error);
    // Skipped when the vertex shader failed, so `error` still holds that shader's log.
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, header, fragment, error) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        error = "the " + std::string(name) + " program's " + error;
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here; they go when the program does.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = "the " + std::string(name) + " program does not link: " + log;
        glDeleteProgram(program);
        return false;
    }
    id_ = program;
    return true;
}

void GlProgram::release() {
    // The context is current whenever a pass releases its programs: shutdown runs before it goes.
    if (id_) glDeleteProgram(id_);
    id_ = 0;
    // Locations belong to one linked program and may differ after a rebuild.
    uniforms_.clear();
}

GLint GlProgram::uniform(const char* name) {
    auto it = uniforms_.find(name);
    // A -1 is stored too, so a missing uniform is also asked for only once.
    if (it == uniforms_.end()) it = uniforms_.emplace(name, glGetUniformLocation(id_, name)).first;
    return it->second;
}

void setDepthRange(float nearest, float farthest) {
#ifdef __EMSCRIPTEN__
    glDepthRangef(nearest, farthest);
#else
    // The float form is GL 4.1 on the desktop; 3.3 has only the double one.
    if (epoxy_is_desktop_gl()) glDepthRange(nearest, farthest);
    else glDepthRangef(nearest, farthest);
#endif
}

}  // namespace app
