#include "app/desktop/render_sky.h"

#include <cmath>
#include <iterator>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "app/desktop/render_shaders.h"

namespace app {

bool ShadowMap::init(int size, std::string& error) {
    size_ = size;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Float depth: a software rasteriser reads it as it is, where 24-bit depth is unpacked and
    // scaled on every one of the four texels a lookup blends.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "the shadow map's framebuffer is incomplete (" + std::to_string(status) + ")";
        shutdown();
        return false;
    }
    return true;
}

void ShadowMap::shutdown() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_) glDeleteTextures(1, &texture_);
    framebuffer_ = texture_ = 0;
}

void ShadowMap::begin() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, size_, size_);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Open meshes cast with both faces, thin walls and planes having no back to hide behind;
    // the caster pass culls what is closed.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    // The ring of outermost texels keeps the cleared depth, lit: lookups beyond the box clamp to
    // it, which spares the lit shader a test of the box's bounds on every pixel.
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, size_ - 2, size_ - 2);
}

void ShadowMap::end() {
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool SkyPass::init(std::string& error) {
    const std::string v = shaders::skyVertex(), f = shaders::skyFragment();
    if (!program_.build("sky", v.c_str(), f.c_str(), "", error)) return false;
    // Rings close together round the horizon, where the colour changes fastest.
    constexpr int kSlices = 32;
    const float rings[] = {-90, -30, -8, -2, 0, 2, 5, 10, 18, 30, 45, 65, 90};
    std::vector<glm::vec3> triangles;
    auto at = [](float latitude, int slice) {
        const float lat = glm::radians(latitude), lon = 2 * engine::math::kPi * static_cast<float>(slice) / kSlices;
        return glm::vec3(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
    };
    for (std::size_t r = 0; r + 1 < std::size(rings); ++r)
        for (int i = 0; i < kSlices; ++i) {
            const glm::vec3 a = at(rings[r], i), b = at(rings[r], i + 1), c = at(rings[r + 1], i + 1), d = at(rings[r + 1], i);
            triangles.insert(triangles.end(), {a, b, c, a, c, d});
        }
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vertices_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vertices_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(glm::vec3)), triangles.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    count_ = static_cast<GLsizei>(triangles.size());
    return true;
}

void SkyPass::shutdown() {
    program_.release();
    if (vertices_) glDeleteBuffers(1, &vertices_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    vao_ = vertices_ = 0;
}

void SkyPass::draw(const glm::mat4& viewProjection, engine::Vector3 eye, const Atmosphere& air, FrameStats& stats) {
    if (!vao_) return;
    program_.use();
    glUniformMatrix4fv(program_.uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform3fv(program_.uniform("uEye"), 1, glm::value_ptr(eye));
    glUniform1f(program_.uniform("uRadius"), 10.0f);
    glUniform3fv(program_.uniform("uSunDirection"), 1, glm::value_ptr(air.towardsSun));
    glUniform3fv(program_.uniform("uSunColor"), 1, glm::value_ptr(air.sunColor));
    glUniform3fv(program_.uniform("uSkyZenith"), 1, glm::value_ptr(air.skyZenith));
    glUniform3fv(program_.uniform("uSkyHorizon"), 1, glm::value_ptr(air.skyHorizon));
    glUniform3fv(program_.uniform("uGroundHaze"), 1, glm::value_ptr(air.groundHaze));
    // On the far plane, only where nothing nearer was drawn.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, count_);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    ++stats.drawCalls;
    stats.triangles += count_ / 3;
}

}  // namespace app
