#pragma once
// The developer overlay's 3D pass: the active scene's collision shapes and trigger volumes,
// see-through over the drawn world with a metre grid, and the debug lines and gizmos on top.
// Normal play never shows them. Needs a current OpenGL 3.3 core (or ES 3.0) context.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>

#include "app/desktop/render_gl.h"
#include "app/render_math.h"

namespace app {

using engine::Color;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;

/// The developer overlay's switches.
struct WorldDrawOptions {
    bool colliders = true;     ///< Solid colliders and navigation sources.
    bool triggers = true;      ///< Trigger volumes.
    bool debugShapes = true;   ///< Debug lines and gizmo shapes.
};

class ColliderRenderer {
public:
    bool init(std::string& error);
    /// Draws over what the viewport holds, depth-tested against it.
    void draw(const glm::mat4& viewProjection, const render::CameraPose& camera, const WorldDrawOptions& options);
    void shutdown();

    /// Draw calls of the last pass's shapes (a capsule takes three).
    int lastDrawCount() const { return lastDrawCount_; }

private:
    struct Mesh {
        GLuint vao = 0, vbo = 0;
        GLsizei count = 0;
    };
    struct CachedMesh {
        Mesh mesh;
        std::size_t vertexCount = 0, indexCount = 0;
        std::uint64_t usedInPass = 0;
    };
    /// One shape ready to draw this pass.
    struct Drawable {
        render::WorldShape shape;
        Color color;
        std::uint64_t meshKey = 0;  ///< Mesh shapes: the cache entry.
        bool translucent = false;
    };

    Mesh upload(const std::vector<Vector3>& triangles);
    void release(Mesh& mesh);
    /// The cached triangles of a mesh collider or source; nullptr for a bad or empty mesh.
    const Mesh* meshFor(std::uint64_t key, const std::vector<Vector3>& vertices, const std::vector<int>& indices);
    void gather(const render::CameraPose& camera, const WorldDrawOptions& options, std::vector<Drawable>& out);
    void drawShape(const Drawable& d);
    void drawLines(const std::vector<render::LineVertex>& lines);

    GlProgram solidProgram_, lineProgram_;
    GLint uModel_ = -1, uViewProjection_ = -1, uColor_ = -1, uEye_ = -1, uLightDir_ = -1;
    GLint uLineViewProjection_ = -1;
    Mesh cube_, sphere_, hemisphere_, cylinder_;
    GLuint lineVao_ = 0, lineVbo_ = 0;
    std::unordered_map<std::uint64_t, CachedMesh> meshes_;
    std::uint64_t pass_ = 0;
    int lastDrawCount_ = 0;
    bool ready_ = false;
};

}  // namespace app
