#include "app/desktop/renderer.h"

#include "app/desktop/render_scope.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <imgui.h>

#include "app/desktop/render_colliders.h"
#include "app/desktop/render_effects.h"
#include "app/desktop/render_overlay.h"
#include "app/desktop/render_sky.h"
#include "app/desktop/render_weapon.h"

namespace app {

namespace {

constexpr int kShadowMapSize = 1024;
constexpr float kShadowRadius = 45;   ///< m round the focus ahead of the eye.
constexpr float kShadowReach = 30;    ///< m from the eye to that focus.
constexpr float kShadowDepth = 250;   ///< m sunwards that casters are taken from.
constexpr int kShadowRefreshFrames = 2;
#ifdef __EMSCRIPTEN__
constexpr GLenum kSamplesPassed = 0;  ///< WebGL 2 counts no samples: no fragment count there.
#else
constexpr GLenum kSamplesPassed = GL_SAMPLES_PASSED;
#endif

/// The sun's disc, far out along its direction, warm and bright at the centre.
Sprite sunSprite(engine::Vector3 eye, const Atmosphere& air) {
    return dotSprite(eye + air.towardsSun * 600.0f, 38.0f, {1.0f, 0.95f, 0.8f, 1}, 1);
}

}  // namespace

struct Renderer::State {
    ModelRenderer models;
    ShadowMap shadow;
    SkyPass sky;
    SpriteBatch sprites;
    WeaponView weapon;
    ColliderRenderer colliders;
    SpriteTextures textures;
    Atmosphere air;
    FrameStats last;
    glm::mat4 shadowViewProjection{1.0f};  ///< The box the shadow map holds now.
    int shadowAge = 0;                     ///< Frames since the map was drawn.
    bool shadowDrawn = false;
    /// Two sample queries taken in turn, each read a frame after it was made so that the
    /// count never waits for the rasteriser.
    GLuint fragmentQueries[2] = {0, 0};
    int fragmentQuery = 0;
    bool fragmentQueryPending[2] = {false, false};
    /// The switches the developer window shows; they apply only while it is shown.
    WorldDrawOptions options;
    bool ready = false;
};

Renderer::Renderer() : state_(std::make_unique<State>()) {}

// The context may already be gone here; the desktop app calls shutdown while it is current.
Renderer::~Renderer() = default;

bool Renderer::init(std::string& error) {
    if (state_->ready) return true;
    if (!ImGui::GetCurrentContext()) {
        error = "the renderer needs an ImGui context";
        return false;
    }
    const bool desktop = epoxy_is_desktop_gl();
    if (epoxy_gl_version() < (desktop ? 33 : 30)) {
        error = "the renderer needs OpenGL 3.3 core or OpenGL ES 3.0, the current context is " +
                std::string(desktop ? "OpenGL " : "OpenGL ES ") + std::to_string(epoxy_gl_version() / 10) + "." +
                std::to_string(epoxy_gl_version() % 10);
        return false;
    }
    State& s = *state_;
    // The UI's typeface ships with the assets; without it the UI draws in ImGui's own font.
    loadUiFonts(engine::Assets::dataRoot() / "assets" / "fonts" / "DejaVuSans-Bold.ttf");
    if (!s.models.init(error) || !s.shadow.init(kShadowMapSize, error) || !s.sky.init(error) ||
        !s.sprites.init(error) || !s.colliders.init(error)) {
        shutdown();
        s.models.shutdown();
        s.shadow.shutdown();
        s.sky.shutdown();
        s.sprites.shutdown();
        s.colliders.shutdown();
        return false;
    }
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
        return false;
    }
    s.ready = true;
    return true;
}

const FrameStats& Renderer::lastFrame() const { return state_->last; }

void Renderer::renderWorld(int width, int height) {
    State& s = *state_;
    s.last = {};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, std::max(width, 1), std::max(height, 1));
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    glClearStencil(0);
    // The stencil goes with the depth: they share their buffer, and clearing the depth alone
    // would have to keep the stencil's bits. The sky dome covers every pixel that geometry
    // leaves, so the colour needs no clear when the world is drawn.
    const bool drawn = s.ready && engine::Engine::exists() && width > 0 && height > 0;
    glClearColor(0, 0, 0, 1);
    glClear((drawn ? 0 : GL_COLOR_BUFFER_BIT) | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!drawn) return;
    FrameStats& stats = s.last;
    stats.pixels = static_cast<std::int64_t>(width) * height;

    const render::CameraPose camera = render::mainCamera().value_or(render::overviewCamera());
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const glm::mat4 projection =
        glm::perspective(glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f)), aspect, view::kNearPlane, view::kFarPlane);
    const glm::mat4 viewProjection = projection * render::viewMatrix(camera);
    const engine::Vector3 forward = camera.rotation * engine::Vector3(0, 0, 1);
    const glm::mat4 sunViewProjection = view::shadowViewProjection(camera.position, forward, s.air.towardsSun,
                                                                   kShadowRadius, kShadowReach, kShadowDepth, kShadowMapSize);

    s.weapon.prepare(camera);
    s.models.gatherScene(view::Frustum::of(viewProjection), view::Frustum::of(sunViewProjection));

    // The sun's map is redrawn every other frame, with the box it was drawn for kept beside it:
    // the light does not move, and half the frames are spared its pass.
    if ((s.shadowAge >= kShadowRefreshFrames - 1 || !s.shadowDrawn)) {
        s.shadow.begin();
        s.models.drawShadows(sunViewProjection, stats);
        s.shadow.end();
        s.shadowViewProjection = sunViewProjection;
        s.shadowAge = 0;
        s.shadowDrawn = true;
    } else {
        ++s.shadowAge;
    }
    glViewport(0, 0, width, height);
    // The world behind the depth the weapon in hand keeps for itself.
    setDepthRange(WeaponView::kHandDepth, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The files wind their faces counter-clockwise in a right-handed frame; the engine's view
    // mirrors z on the way to OpenGL's eye, so front faces reach the screen clockwise.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    ViewSetup worldView;
    worldView.viewProjection = viewProjection;
    worldView.eye = camera.position;
    worldView.shadowTexture = view::shadowTextureMatrix(s.shadowViewProjection);
    worldView.shadowMap = s.shadow.texture();
    worldView.shadowMapSize = s.shadow.size();
    worldView.shadowViewProjection = s.shadowViewProjection;
    const bool counting = countFragments && kSamplesPassed && epoxy_is_desktop_gl();
    if (counting) beginFragmentCount(stats);
    s.models.drawScene(worldView, s.air, stats);
    if (counting) glEndQuery(kSamplesPassed);
    glDisable(GL_CULL_FACE);
    s.sky.draw(viewProjection, camera.position, s.air, stats);

    if (showDeveloperOverlay) {
        s.colliders.draw(viewProjection, camera, s.options);
        stats.drawCalls += s.colliders.lastDrawCount();
    }

    s.sprites.clear();
    s.sprites.add(sunSprite(camera.position, s.air), true);
    gatherEffects(s.sprites, s.weapon.muzzle(), engine::Time::time());
    s.sprites.draw(viewProjection, camera, stats);
    s.sprites.clear();

    glEnable(GL_CULL_FACE);
    setDepthRange(0, 1);
    s.weapon.draw(s.models, s.sprites, camera, aspect, worldView, s.air, stats);

    // Leave the state the overlay pass expects to start from.
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void Renderer::beginFragmentCount(FrameStats& stats) {
    State& s = *state_;
    if (!s.fragmentQueries[0]) glGenQueries(2, s.fragmentQueries);
    // The other query was begun last frame; its count is in by now, or is taken when it is.
    const int last = 1 - s.fragmentQuery;
    if (s.fragmentQueryPending[last]) {
        GLuint count = 0;
        glGetQueryObjectuiv(s.fragmentQueries[last], GL_QUERY_RESULT, &count);
        stats.fragments = count;
        s.fragmentQueryPending[last] = false;
    }
    glBeginQuery(kSamplesPassed, s.fragmentQueries[s.fragmentQuery]);
    s.fragmentQueryPending[s.fragmentQuery] = true;
    s.fragmentQuery = last;
}

void Renderer::drawOverlay(int width, int height) {
    if (!state_->ready || !ImGui::GetCurrentContext()) return;
    const ImGuiIO& io = ImGui::GetIO();
    // ImGui draws in its display units, which differ from drawable pixels on a high-density screen.
    Vector2 display{io.DisplaySize.x, io.DisplaySize.y};
    if (display.x <= 0 || display.y <= 0) display = {static_cast<float>(width), static_cast<float>(height)};
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    drawScope(list, display);
    drawUi(list, display, state_->textures);
    drawMinimaps(list, display);
    drawGuiLabels(list);
    if (showDeveloperOverlay) drawDeveloperWindow(state_->options, state_->last);
}

void Renderer::shutdown() {
    if (!state_ || !state_->ready) return;
    State& s = *state_;
    s.models.shutdown();
    s.shadow.shutdown();
    s.sky.shutdown();
    s.sprites.shutdown();
    s.colliders.shutdown();
    s.textures.clear();
    if (s.fragmentQueries[0]) glDeleteQueries(2, s.fragmentQueries);
    s.fragmentQueries[0] = s.fragmentQueries[1] = 0;
    s.fragmentQueryPending[0] = s.fragmentQueryPending[1] = false;
    s.ready = false;
}

}  // namespace app
