#include "app/desktop/renderer.h"

#include <imgui.h>

#include "app/desktop/render_crosshair.h"
#include "app/desktop/render_overlay.h"
#include "app/desktop/render_world.h"

namespace app {

struct Renderer::State {
    WorldRenderer world;
    /// The switches the developer window shows; they apply only while it is shown.
    WorldDrawOptions options{.debugShapes = true, .triggers = true};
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
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
        error = "the renderer needs an OpenGL 3.3 core context, the current one is " +
                std::string(epoxy_is_desktop_gl() ? "OpenGL " : "OpenGL ES ") + std::to_string(epoxy_gl_version() / 10) +
                "." + std::to_string(epoxy_gl_version() % 10);
        return false;
    }
    if (!state_->world.init(error)) return false;
    state_->ready = true;
    return true;
}

void Renderer::renderWorld(int width, int height) {
    if (!state_->ready) return;
    WorldDrawOptions options = state_->options;
    options.debugShapes = showDeveloperOverlay && options.debugShapes;
    options.triggers = !showDeveloperOverlay || options.triggers;
    state_->world.draw(width, height, options);
}

void Renderer::drawOverlay(int width, int height) {
    if (!state_->ready || !ImGui::GetCurrentContext()) return;
    const ImGuiIO& io = ImGui::GetIO();
    // ImGui draws in its display units, which differ from drawable pixels on a high-density screen.
    Vector2 display{io.DisplaySize.x, io.DisplaySize.y};
    if (display.x <= 0 || display.y <= 0) display = {static_cast<float>(width), static_cast<float>(height)};
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    drawCrosshair(list, display);
    drawUi(list, display);
    drawMinimaps(list, display);
    drawGuiLabels(list);
    if (showDeveloperOverlay) drawDeveloperWindow(state_->options, state_->world.lastDrawCount());
}

void Renderer::shutdown() {
    if (!state_ || !state_->ready) return;
    state_->world.shutdown();
    state_->ready = false;
}

}  // namespace app
