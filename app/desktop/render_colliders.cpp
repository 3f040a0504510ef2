/*
 * Draws collision shapes, trigger volumes and debug shapes over a finished 3D view. Each draw
 * gathers the scene's shapes into a list, adds debug spheres to it, draws opaque entries before
 * see-through ones, and finishes with the debug lines. Simple shapes are built from shared unit
 * meshes scaled by a model matrix, while mesh shapes use a cache of uploaded triangles keyed by
 * object id. A pass counter ties the two ends together: gathering stamps the cache entries it
 * meets, and the end of the draw frees those without the current stamp. init must succeed before
 * draw does anything, and shutdown needs the same GL context to free what was made.
 */
#include "app/desktop/render_colliders.h"

#include <algorithm>

#include <glm/gtc/type_ptr.hpp>


namespace app {

namespace {

// The world position is passed on because the fragment shader derives both the face normal and the
// grid from it. The grid term there is the distance to the nearest whole coordinate: 2.3 gives
// 0.3, and 2.0 gives 0, which is on a line.
constexpr const char* kSolidVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uViewProjection;
out vec3 vWorld;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    gl_Position = uViewProjection * world;
}
)";

// Flat shading from the screen-space slope of the surface: no normals to keep in step with
// scaled or mirrored shapes. A metre grid on every face shows scale and motion in the overlay.
constexpr const char* kSolidFragment = R"(
in vec3 vWorld;
uniform vec4 uColor;
uniform vec3 uEye;
uniform vec3 uLightDir;
layout(location = 0) out vec4 fragColor;
void main() {
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    if (dot(n, uEye - vWorld) < 0.0) n = -n;
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 color = uColor.rgb * (0.4 + 0.6 * diffuse);

    vec3 width = max(fwidth(vWorld), vec3(1e-4));
    vec3 cell = abs(fract(vWorld - 0.5) - 0.5) / width + abs(n) * 1e4;
    float line = 1.0 - clamp(min(cell.x, min(cell.y, cell.z)), 0.0, 1.0);
    float fade = 1.0 - smoothstep(0.05, 0.3, max(width.x, max(width.y, width.z)));
    color *= 1.0 - 0.2 * line * fade;
    fragColor = vec4(color, uColor.a);
}
)";

// Line vertices are already in world space, so there is no model matrix.
constexpr const char* kLineVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProjection;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

constexpr const char* kLineFragment = R"(
in vec4 vColor;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Used when the object's tag has no colour of its own.
constexpr Color kTriggerColor{0.45f, 0.9f, 1.0f, 0.22f};
// Replaces the alpha of whichever trigger colour was chosen, so tag colours come out equally
// see-through.
constexpr float kTriggerAlpha = 0.22f;
constexpr float kColliderAlpha = 0.45f;
/// A shape this close around the eye is one the camera sits in (the player's own capsule).
constexpr float kInsideMargin = 0.1f;

// Packs the id into one number, index in the upper half and generation in the lower: index 5,
// generation 2 gives 0x0000000500000002. Ids that share an index but differ in generation
// therefore get separate cache entries.
std::uint64_t keyOf(const engine::Object& o) {
    return (static_cast<std::uint64_t>(o.id().index) << 32) | o.id().generation;
}

bool hasEnabledCollider(const engine::GameObject& go) {
    for (engine::Collider* c : go.getComponents<engine::Collider>())
        if (c->enabled()) return true;
    return false;
}

}  // namespace

// On failure everything made so far is released and ready_ stays false, so a later draw returns at
// once.
bool ColliderRenderer::init(std::string& error) {
    if (!solidProgram_.build("collider", kSolidVertex, kSolidFragment, {}, error) ||
        !lineProgram_.build("debug line", kLineVertex, kLineFragment, {}, error)) {
        shutdown();
        return false;
    }
    // Locations stay fixed once a program is linked, so they are looked up once here rather than
    // in each draw.
    uModel_ = solidProgram_.uniform("uModel");
    uViewProjection_ = solidProgram_.uniform("uViewProjection");
    uColor_ = solidProgram_.uniform("uColor");
    uEye_ = solidProgram_.uniform("uEye");
    uLightDir_ = solidProgram_.uniform("uLightDir");
    uLineViewProjection_ = lineProgram_.uniform("uViewProjection");

    cube_ = upload(render::unitCube());
    sphere_ = upload(render::unitSphere(24, 16));
    hemisphere_ = upload(render::unitHemisphere(24, 8));
    cylinder_ = upload(render::unitCylinder(24));

    glGenVertexArrays(1, &lineVao_);
    glGenBuffers(1, &lineVbo_);
    glBindVertexArray(lineVao_);
    // glVertexAttribPointer stores the buffer bound at that moment in the vertex array, so this
    // bind has to come first. drawLines later refills the same buffer, and the layout set here
    // stays valid.
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(render::LineVertex),
                          reinterpret_cast<const void*>(offsetof(render::LineVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(render::LineVertex),
                          reinterpret_cast<const void*>(offsetof(render::LineVertex, color)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // glGetError returns a recorded flag, so an error raised earlier and not yet read would also
    // surface here.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
        shutdown();
        return false;
    }
    ready_ = true;
    return true;
}

// Also cleans up after a half-finished init: names that are still 0 are skipped, and the reset to
// 0 keeps a second call from deleting them again.
void ColliderRenderer::shutdown() {
    for (auto& [key, cached] : meshes_) release(cached.mesh);
    meshes_.clear();
    for (Mesh* m : {&cube_, &sphere_, &hemisphere_, &cylinder_}) release(*m);
    if (lineVbo_) glDeleteBuffers(1, &lineVbo_);
    if (lineVao_) glDeleteVertexArrays(1, &lineVao_);
    lineVbo_ = lineVao_ = 0;
    solidProgram_.release();
    lineProgram_.release();
    ready_ = false;
}

// Expects a plain triangle list, three vertices per triangle without indices. The caller owns the
// returned names and must pass them to release, since Mesh frees nothing by itself.
ColliderRenderer::Mesh ColliderRenderer::upload(const std::vector<Vector3>& triangles) {
    Mesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(Vector3)), triangles.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vector3), nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m.count = static_cast<GLsizei>(triangles.size());
    return m;
}

// Resetting the struct sets count to 0 as well, which the drawing code reads as "nothing to draw".
void ColliderRenderer::release(Mesh& mesh) {
    if (mesh.vbo) glDeleteBuffers(1, &mesh.vbo);
    if (mesh.vao) glDeleteVertexArrays(1, &mesh.vao);
    mesh = {};
}

// Looks up or builds the triangles for one object and stamps the entry with the current pass. A
// mesh that cannot be converted is cached too, with count 0, so the conversion is not repeated
// each frame while its counts stay the same.
const ColliderRenderer::Mesh* ColliderRenderer::meshFor(std::uint64_t key, const std::vector<Vector3>& vertices,
                                                  const std::vector<int>& indices) {
    auto it = meshes_.find(key);
    // Like the collision world, a mesh is rebuilt when its vertex or index count changes.
    if (it == meshes_.end() || it->second.vertexCount != vertices.size() || it->second.indexCount != indices.size()) {
        // The assignment below overwrites the old GL names, so they must be deleted first or they
        // would leak.
        if (it != meshes_.end()) release(it->second.mesh);
        CachedMesh cached;
        cached.vertexCount = vertices.size();
        cached.indexCount = indices.size();
        std::vector<Vector3> triangles;
        if (render::meshTriangles(vertices, indices, triangles) && !triangles.empty()) cached.mesh = upload(triangles);
        it = meshes_.insert_or_assign(key, cached).first;
    }
    // Stamped even when the mesh is unusable; otherwise the sweep in draw would drop the entry and
    // the conversion would run again next pass.
    it->second.usedInPass = pass_;
    return it->second.mesh.count > 0 ? &it->second.mesh : nullptr;
}

// Walks the active scene and appends one entry per visible shape. Mesh data is uploaded here,
// before drawing starts, and drawShape finds it again through the key.
void ColliderRenderer::gather(const render::CameraPose& camera, const WorldDrawOptions& options,
                           std::vector<Drawable>& out) {
    auto add = [&](const render::WorldShape& shape, const engine::GameObject& go, bool trigger, std::uint64_t meshKey) {
        // Each kind of shape has its own switch: triggers ignore the collider switch, and solid
        // shapes ignore the trigger one.
        if (trigger ? !options.triggers : !options.colliders) return;
        // Without this, the shape around the eye would tint the whole view.
        if (render::contains(shape, camera.position, kInsideMargin)) return;
        Drawable d;
        d.shape = shape;
        d.meshKey = meshKey;
        // See-through over the models, so both the drawn world and what collides show.
        d.translucent = true;
        if (trigger) {
            d.color = render::tagColor(go.tag()).value_or(kTriggerColor);
            d.color.a = kTriggerAlpha;
        } else {
            d.color = render::shapeColor(go, shape.center.y);
            d.color.a = kColliderAlpha;
        }
        out.push_back(d);
    };
    for (engine::GameObject* go : engine::SceneManager::activeScene().allObjects()) {
        if (!go->activeInHierarchy()) continue;
        for (const auto& component : go->components()) {
            if (auto* collider = dynamic_cast<engine::Collider*>(component.get())) {
                if (!collider->enabled()) continue;
                if (auto shape = render::worldShape(*collider)) {
                    // Key 0 is a filler for shapes that are not meshes; only triangle parts look
                    // the key up.
                    std::uint64_t key = 0;
                    if (auto* mesh = dynamic_cast<engine::MeshCollider*>(collider)) {
                        key = keyOf(*collider);
                        // Runs before add tests the switches, so hiding colliders in the overlay
                        // still stamps their meshes and keeps them uploaded.
                        if (!meshFor(key, mesh->vertices, mesh->triangles)) continue;
                    }
                    add(*shape, *go, collider->isTrigger, key);
                }
            } else if (auto* source = dynamic_cast<engine::NavMeshSource*>(component.get())) {
                // Where a collider already shows the geometry, the source would only flicker.
                if (hasEnabledCollider(*go)) continue;
                std::uint64_t key = 0;
                // A source without vertices needs no cache entry and is drawn from the shape
                // worldShape returns.
                if (!source->vertices.empty()) {
                    key = keyOf(*source);
                    if (!meshFor(key, source->vertices, source->indices)) continue;
                }
                add(render::worldShape(*source), *go, false, key);
            }
        }
    }
}

// Expects the solid program in use with its per-frame uniforms set, as draw does. The colour is
// set once and shared by the shape's parts, each of which costs one draw call.
void ColliderRenderer::drawShape(const Drawable& d) {
    glUniform4f(uColor_, d.color.r, d.color.g, d.color.b, d.color.a);
    for (const render::ShapePart& part : render::shapeParts(d.shape)) {
        const Mesh* mesh = nullptr;
        switch (part.mesh) {
            case render::UnitMesh::Cube: mesh = &cube_; break;
            case render::UnitMesh::Sphere: mesh = &sphere_; break;
            case render::UnitMesh::Hemisphere: mesh = &hemisphere_; break;
            case render::UnitMesh::Cylinder: mesh = &cylinder_; break;
            case render::UnitMesh::Triangles: {
                auto it = meshes_.find(d.meshKey);
                // An entry that is absent or holds no triangles leaves mesh null, and the part is
                // skipped below.
                if (it != meshes_.end() && it->second.mesh.count > 0) mesh = &it->second.mesh;
                break;
            }
        }
        if (!mesh) continue;
        glUniformMatrix4fv(uModel_, 1, GL_FALSE, glm::value_ptr(part.model));
        glBindVertexArray(mesh->vao);
        glDrawArrays(GL_TRIANGLES, 0, mesh->count);
        ++lastDrawCount_;
    }
}

// The caller must have the line program active and its matrix set. Vertices are taken in pairs,
// one pair per segment. The vertex array stays bound on return, and draw unbinds it at the end.
void ColliderRenderer::drawLines(const std::vector<render::LineVertex>& lines) {
    if (lines.empty()) return;
    glBindVertexArray(lineVao_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lines.size() * sizeof(render::LineVertex)), lines.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.size()));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ColliderRenderer::draw(const glm::mat4& viewProjection, const render::CameraPose& camera,
                            const WorldDrawOptions& options) {
    // Reset before the early return, so a pass that draws nothing reports 0 rather than the
    // previous count.
    lastDrawCount_ = 0;
    if (!ready_ || !engine::Engine::exists()) return;
    // Must advance before gather, which stamps entries with this number. An entry last stamped 7
    // is then out of date in pass 8 unless it is met again.
    ++pass_;

    std::vector<Drawable> drawables;
    gather(camera, options, drawables);
    std::vector<render::LineVertex> lines;
    if (options.debugShapes) {
        // Has to run before shapes() is read, or anything these callbacks add would miss this
        // pass.
        engine::Gizmos::runDrawGizmos();
        for (const engine::DebugShape& s : engine::Gizmos::shapes()) {
            if (s.kind == engine::DebugShape::Kind::Sphere) {
                Drawable d;
                d.shape.kind = render::WorldShape::Kind::Sphere;
                d.shape.center = s.from;
                // A negative radius would mirror the sphere, so it is cut to 0.
                d.shape.radius = std::max(0.0f, s.radius);
                d.color = s.color;
                d.translucent = s.color.a < 1;
                drawables.push_back(d);
            } else {
                render::appendDebugLines(s, lines);
            }
        }
    }
    // Opaque shapes first; see-through ones after, far to near, without writing depth.
    std::stable_partition(drawables.begin(), drawables.end(), [](const Drawable& d) { return !d.translucent; });
    // After the partition, the first see-through entry is the border between the two groups; if
    // there is none, this equals end() and the blended part is skipped.
    auto firstTranslucent =
        std::find_if(drawables.begin(), drawables.end(), [](const Drawable& d) { return d.translucent; });
    // Distance is measured to the shape's centre. The stable sort keeps equally distant shapes in
    // gathering order, so they do not swap places from frame to frame.
    std::stable_sort(firstTranslucent, drawables.end(), [&](const Drawable& a, const Drawable& b) {
        return glm::distance(a.shape.center, camera.position) > glm::distance(b.shape.center, camera.position);
    });

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // A mirrored shape has its winding reversed, so culling would remove the wrong faces;
    // see-through shapes also show their far sides.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    solidProgram_.use();
    glUniformMatrix4fv(uViewProjection_, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform3f(uEye_, camera.position.x, camera.position.y, camera.position.z);
    // Points the way the light travels, downwards; the shader negates it and relies on unit
    // length.
    const Vector3 light = glm::normalize(Vector3(-0.4f, -1.0f, 0.3f));
    glUniform3f(uLightDir_, light.x, light.y, light.z);
    for (auto it = drawables.begin(); it != firstTranslucent; ++it) drawShape(*it);
    if (firstTranslucent != drawables.end()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // With depth writes on, a see-through shape could hide another that is drawn later and
        // lies behind it in places.
        glDepthMask(GL_FALSE);
        for (auto it = firstTranslucent; it != drawables.end(); ++it) drawShape(*it);
        // Must be restored, because the mask also blocks glClear from clearing the depth buffer.
        glDepthMask(GL_TRUE);
    }

    if (!lines.empty()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        lineProgram_.use();
        glUniformMatrix4fv(uLineViewProjection_, 1, GL_FALSE, glm::value_ptr(viewProjection));
        drawLines(lines);
    }

    // Frees meshes whose object was not met in this pass, for instance because it was destroyed or
    // deactivated. The GL names go first, as erasing the entry would lose them.
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.usedInPass == pass_) {
            ++it;
            continue;
        }
        release(it->second.mesh);
        it = meshes_.erase(it);
    }

    // Leave the state the overlay pass expects to start from.
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

}  // namespace app
