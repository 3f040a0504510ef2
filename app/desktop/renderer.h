#pragma once
// Draws the running engine's active scene into the current OpenGL context (3.3 core, or the
// GLES 3.0 subset of it): the world from the main camera with its models, light, shadows, sky
// and effects, the weapon in hand, then the UI, the minimap, GUI labels and the developer
// overlay through ImGui. It reads render components, the UI and the camera, and changes no game
// state. Knows nothing of the window; the desktop app owns the context and the ImGui frame.

#include <memory>
#include <string>

#include "app/desktop/render_models.h"

namespace app {

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Needs a current OpenGL 3.3 core context and an ImGui context; false with `error`.
    bool init(std::string& error);
    /// Clears and draws the 3D world of the active scene, viewport `width` × `height` pixels.
    void renderWorld(int width, int height);
    /// ImGui drawing, between ImGui::NewFrame and ImGui::Render: the UI draw list, the minimap,
    /// GUI labels and (when shown) the developer overlay with colliders, triggers and gizmos.
    void drawOverlay(int width, int height);
    void shutdown();

    /// What the last renderWorld cost.
    const FrameStats& lastFrame() const;

    bool showDeveloperOverlay = false;
    /// Counts the world's shaded fragments (FrameStats::fragments), where the GL can: desktop
    /// OpenGL only, as GLES and WebGL have no sample count.
    bool countFragments = false;

private:
    /// Reads last frame's count into `stats` and begins this frame's.
    void beginFragmentCount(FrameStats& stats);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace app
