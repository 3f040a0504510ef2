#include "app/desktop/render_sky.h"

#include <glm/gtc/type_ptr.hpp>

#include "app/desktop/render_shaders.h"

namespace app {

bool ShadowMap::init(int size, std::string& error) {
    size_ = size;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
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
    // Both faces cast: thin walls and planes have no back to hide behind.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
}

void ShadowMap::end() {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool SkyPass::init(std::string& error) {
    const std::string v = shaders::skyVertex(), f = shaders::skyFragment();
    if (!program_.build("sky", v.c_str(), f.c_str(), "", error)) return false;
    // Core profiles draw nothing without a vertex array, even one with no attributes.
    glGenVertexArrays(1, &vao_);
    return true;
}

void SkyPass::shutdown() {
    program_.release();
    if (vao_) glDeleteVertexArrays(1, &vao_);
    vao_ = 0;
}

void SkyPass::draw(const glm::mat4& viewProjection, const Atmosphere& air) {
    if (!vao_) return;
    program_.use();
    const glm::mat4 inverse = glm::inverse(viewProjection);
    glUniformMatrix4fv(program_.uniform("uInverseViewProjection"), 1, GL_FALSE, glm::value_ptr(inverse));
    glUniform3fv(program_.uniform("uSunDirection"), 1, glm::value_ptr(air.towardsSun));
    glUniform3fv(program_.uniform("uSunColor"), 1, glm::value_ptr(air.sunColor));
    glUniform3fv(program_.uniform("uSkyZenith"), 1, glm::value_ptr(air.skyZenith));
    glUniform3fv(program_.uniform("uSkyHorizon"), 1, glm::value_ptr(air.skyHorizon));
    glUniform3fv(program_.uniform("uGroundHaze"), 1, glm::value_ptr(air.groundHaze));
    // At the far plane, only where nothing nearer was drawn.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

}  // namespace app
