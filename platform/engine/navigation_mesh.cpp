/*
 * Gathers navigation geometry from a scene, builds a Detour mesh from it and answers queries on
 * that mesh. Loading a scene with sources turns them into world-space triangles, hashes these with
 * the settings, and takes the tiles from the cache or bakes them. The tiles then feed a dtNavMesh
 * and a dtNavMeshQuery, which the sampling and path functions share. The tile bytes stay with the
 * system and must outlive the mesh, which points into them; this fixes the order of building and
 * clearing. The static NavMesh functions forward to the running system and give an empty result
 * when there is none.
 */
#include <DetourCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/engine/navigation_system.h"
#include "platform/engine/runtime.h"

namespace engine {

namespace detail {

namespace {

// The most that dtNavMeshQuery::init accepts, since Detour numbers its search nodes with 16 bits.
constexpr int kQueryNodes = 65535;

// Empty until setCacheEnabled is called or cacheEnabled has looked at the environment.
std::optional<bool> gCacheEnabled;
// An empty path means that no folder was chosen, and cacheFolder then works one out.
std::filesystem::path gCacheFolder;

/// Appends a triangle whose front (walkable) side faces `outward`, in Recast's winding.
void addOriented(NavGeometry& geo, int base, int a, int b, int c, Vector3 outward, bool walkable) {
    // a, b and c count from `base`. The pointers hold throughout, because this function adds
    // triangles but no vertices.
    const float* va = &geo.vertices[static_cast<std::size_t>(base + a) * 3];
    const float* vb = &geo.vertices[static_cast<std::size_t>(base + b) * 3];
    const float* vc = &geo.vertices[static_cast<std::size_t>(base + c) * 3];
    const Vector3 n = glm::cross(fromDt(vb) - fromDt(va), fromDt(vc) - fromDt(va));
    // A negative product means that the triangle faces inwards, and swapping two corners turns it
    // round. Recast judges the slope by this normal, so a floor wound the wrong way would not
    // count as walkable.
    if (glm::dot(n, outward) < 0) std::swap(b, c);
    geo.triangles.insert(geo.triangles.end(), {base + a, base + b, base + c});
    // The bake looks this flag up by triangle number, so each triangle added needs exactly one.
    geo.walkable.push_back(walkable ? 1 : 0);
}

// Adds one source in world space: its own mesh if it has vertices, otherwise a box made from size
// and center. On false `geo` is as it was before the call, because the indices are checked before
// anything is added and vertices are taken back. Mesh triangles keep the winding they came with;
// only box faces are turned to face outwards.
bool addSource(NavGeometry& geo, const NavMeshSource& src, std::string& error) {
    const Transform& t = src.transform();
    // Vertices of earlier sources come first, so a source's own indices are shifted by this: with
    // 8 vertices present, index 2 is stored as 10.
    const int base = static_cast<int>(geo.vertices.size() / 3);
    auto push = [&](Vector3 local) {
        const Vector3 w = t.transformPoint(local);
        geo.vertices.insert(geo.vertices.end(), {w.x, w.y, w.z});
        // Tests the transformed point, which catches a broken transform as well as a broken input.
        // The point has already been added by then, so the caller has to take it back.
        return finite(w);
    };
    if (!src.vertices.empty()) {
        if (src.indices.size() % 3 != 0) {
            error = "indices must come in threes, one triple per triangle";
            return false;
        }
        for (int i : src.indices)
            if (i < 0 || static_cast<std::size_t>(i) >= src.vertices.size()) {
                error = "index " + std::to_string(i) + " is outside the " + std::to_string(src.vertices.size()) + " vertices";
                return false;
            }
        for (Vector3 v : src.vertices)
            if (!push(v)) {
                // Cutting the vertices back is enough, as triangles are added only after all the
                // vertices have passed.
                geo.vertices.resize(static_cast<std::size_t>(base) * 3);
                error = "a vertex is not a finite number";
                return false;
            }
        for (std::size_t i = 0; i < src.indices.size(); i += 3) {
            geo.triangles.insert(geo.triangles.end(),
                                 {base + src.indices[i], base + src.indices[i + 1], base + src.indices[i + 2]});
            geo.walkable.push_back(src.walkable ? 1 : 0);
        }
        return true;
    }
    // Zero sizes are allowed, so a box can be a flat floor. NaN would pass the comparisons with
    // zero, hence the finite tests.
    if (!finite(src.size) || !finite(src.center) || src.size.x < 0 || src.size.y < 0 || src.size.z < 0) {
        error = "box size must be finite and not negative";
        return false;
    }
    const Vector3 h = src.size * 0.5f;
    for (int i = 0; i < 8; ++i)
        if (!push(src.center + Vector3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z))) {
            geo.vertices.resize(static_cast<std::size_t>(base) * 3);
            error = "the box's transform is not finite";
            return false;
        }
    // Corner i has +x when bit 0 is set, +y for bit 1, +z for bit 2.
    static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    // The outward direction is measured between transformed points, so it also holds for a
    // transform that mirrors the box.
    const Vector3 middle = t.transformPoint(src.center);
    // Each row goes round the edge of one face, so corners 0, 1, 2 and 0, 2, 3 of a row split it
    // into two triangles. The rows do not share one winding, and addOriented settles it from
    // `outward`.
    for (const auto& f : kFaces) {
        Vector3 faceMiddle{0, 0, 0};
        for (int k : f) faceMiddle += fromDt(&geo.vertices[static_cast<std::size_t>(base + k) * 3]);
        Vector3 outward = faceMiddle * 0.25f - middle;
        // A flat box has both faces in one plane; the upper one is the one to walk on.
        if (glm::dot(outward, outward) < 1e-12f) outward = {0, 1, 0};
        addOriented(geo, base, f[0], f[1], f[2], outward, src.walkable);
        addOriented(geo, base, f[0], f[2], f[3], outward, src.walkable);
    }
    return true;
}

// A source with bad data is reported with its object's path and skipped, so one broken object does
// not cost the scene its mesh.
void collectGeometry(Scene& scene, NavGeometry& geo, Runtime& rt) {
    for (GameObject* go : scene.allObjects())
        for (NavMeshSource* src : go->getComponents<NavMeshSource>()) {
            std::string error;
            if (!addSource(geo, *src, error)) rt.error("navigation: " + go->path() + ": " + error + "; left out of the bake");
        }
}

// The first component in the order of allObjects wins and further ones are ignored. Without one,
// the defaults of NavMeshBakeSettings apply. The cast copies only the settings part of the
// component.
NavMeshBakeSettings settingsOf(Scene& scene) {
    for (GameObject* go : scene.allObjects())
        if (auto* s = go->getComponent<NavMeshSettings>()) return static_cast<const NavMeshBakeSettings&>(*s);
    return {};
}

bool hasSources(Scene& scene) {
    for (GameObject* go : scene.allObjects())
        if (go->getComponent<NavMeshSource>()) return true;
    return false;
}

// The constant exists for its initialiser, which registers the system during static
// initialisation.
[[maybe_unused]] const bool kNavigationRegistered = registerBuiltinSystem(
    {kNavigationSystemOrder, [](Runtime&) -> std::unique_ptr<System> { return std::make_unique<NavigationSystem>(); }});

}  // namespace

// Null without a runtime or when the runtime has no such system, so callers have to test the
// result.
NavigationSystem* navigationSystem() {
    Runtime* rt = runtime();
    return rt ? rt->findSystem<NavigationSystem>() : nullptr;
}

// Only polygons that carry kNavWalkFlag pass the filter. The bake sets that flag on walkable ones,
// so the two must stay in step.
NavigationSystem::NavigationSystem() {
    filter_.setIncludeFlags(kNavWalkFlag);
    filter_.setExcludeFlags(0);
    path_.resize(kCorridorPolys);
}

// Agents may outlive the system. Their indices are reset first, because they would otherwise still
// refer to a crowd that is gone.
NavigationSystem::~NavigationSystem() {
    for (auto& ref : agents_)
        if (NavMeshAgent* a = ref.get()) {
            a->slot_ = -1;
            a->crowdIndex_ = -1;
        }
    clear();
}

// A scene without sources clears the mesh, so that nothing of an earlier scene stays behind.
void NavigationSystem::sceneLoaded(Scene& scene) {
    if (hasSources(scene)) bake(scene, settingsOf(scene));
    else clear();
}

void NavigationSystem::sceneUnloading(Scene&) { clear(); }

// Mesh ----------------------------------------------------------------------------------------

bool NavigationSystem::bake(Scene& scene, const NavMeshBakeSettings& settings) {
    Runtime& rt = requireRuntime();
    // The old mesh goes first, so a failure further down leaves no mesh instead of one that no
    // longer fits the scene.
    clear();
    std::string error;
    if (!checkBakeSettings(settings, error)) {
        rt.error("navigation: " + error);
        return false;
    }
    NavGeometry geo;
    collectGeometry(scene, geo, rt);
    // Having nothing to bake is not reported here; sources that were turned away have already been
    // reported by collectGeometry.
    if (geo.triangleCount() == 0) return false;

    const std::uint64_t hash = navGeometryHash(geo, settings);
    // An empty folder stands for "no cache", whether caching is off or no folder could be found.
    // Both the read and the write below test for it.
    const std::filesystem::path folder = NavMesh::cacheEnabled() ? NavMesh::cacheFolder() : std::filesystem::path{};
    NavMeshData data;
    bool fromCache = false;
    if (!folder.empty()) {
        std::string why;
        NavCacheRead read = readNavMeshCache(folder, hash, data, why);
        // The move gives `data` away even if buildMesh fails. That does no harm, because
        // bakeNavMeshData starts by resetting it.
        if (read == NavCacheRead::Loaded && !buildMesh(std::move(data))) {
            read = NavCacheRead::Damaged;
            why = "Detour would not take its tiles";
        }
        fromCache = read == NavCacheRead::Loaded;
        // Rebaking overwrites the file, so each damaged one is reported once.
        if (read == NavCacheRead::Damaged)
            rt.error("navigation: the cached bake " + navMeshCacheFile(folder, hash).string() + " is damaged (" + why +
                   "); baking it again");
    }
    if (!fromCache) {
        if (!bakeNavMeshData(geo, settings, data, error)) {
            rt.error("navigation: the bake of " + scene.name() + " failed: " + error);
            return false;
        }
        // Has to come before buildMesh, which takes `data` over. The result is ignored: without
        // the file the mesh works all the same, and the next load bakes again.
        if (!folder.empty()) writeNavMeshCache(folder, hash, data);
        if (!buildMesh(std::move(data))) {
            rt.error("navigation: the baked mesh of " + scene.name() + " would not load");
            return false;
        }
    }
    // Set only now because buildMesh resets info_.
    info_.hash = hash;
    info_.fromCache = fromCache;
    placeAll();
    // A bake without walkable ground ends in false as well, although its empty mesh stays in
    // place.
    return info_.polygons > 0;
}

// Builds the mesh and query in locals and installs them only once both have succeeded. The old
// mesh must already be cleared, since the first line replaces the bytes it would point into. On
// failure the query goes before the mesh and the mesh before the bytes, the reverse of the order
// in which they depend on each other.
bool NavigationSystem::buildMesh(NavMeshData data) {
    data_ = std::move(data);
    std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh(dtAllocNavMesh());
    bool ok = mesh && dtStatusSucceed(mesh->init(&data_.params));
    for (auto& tile : data_.tiles) {
        if (!ok) break;
        // The tiles stay owned by data_: Detour only points into them.
        ok = dtStatusSucceed(mesh->addTile(tile.data(), static_cast<int>(tile.size()), 0, 0, nullptr));
    }
    std::unique_ptr<dtNavMeshQuery, NavMeshDeleter> query(ok ? dtAllocNavMeshQuery() : nullptr);
    ok = ok && query && dtStatusSucceed(query->init(mesh.get(), kQueryNodes));
    if (!ok) {
        query.reset();
        mesh.reset();
        data_ = {};
        return false;
    }
    mesh_ = std::move(mesh);
    query_ = std::move(query);
    info_ = {};
    const dtNavMesh& m = *mesh_;
    // Goes over all the slots of the mesh; one without a header holds no tile.
    for (int i = 0; i < m.getMaxTiles(); ++i)
        if (const dtMeshTile* tile = m.getTile(i); tile && tile->header) {
            ++info_.tiles;
            info_.polygons += tile->header->polyCount;
        }
    return true;
}

// The order runs from user to owner: the query uses the mesh, and the mesh points into data_, so
// the bytes are released after both.
void NavigationSystem::clear() {
    dropCrowd();
    query_.reset();
    mesh_.reset();
    data_ = {};
    info_ = {};
}

// The search covers a box around the point. Detour reports success even when the box holds no
// polygon and then gives a zero reference, so both are tested. `nearest` has a meaning only when
// the result is true.
bool NavigationSystem::nearestPoly(Vector3 point, Vector3 halfExtents, dtPolyRef& ref, float* nearest) const {
    ref = 0;
    if (!query_ || !finite(point)) return false;
    float center[3], ext[3];
    toDt(point, center);
    toDt(halfExtents, ext);
    return dtStatusSucceed(query_->findNearestPoly(center, ext, &filter_, &ref, nearest)) && ref != 0;
}

bool NavigationSystem::samplePosition(Vector3 point, float maxDistance, Vector3& out) const {
    // Written this way round so that NaN is refused along with negative distances.
    if (!(maxDistance >= 0)) return false;
    dtPolyRef ref;
    float nearest[3];
    if (!nearestPoly(point, {maxDistance, maxDistance, maxDistance}, ref, nearest)) return false;
    if (math::distance(point, fromDt(nearest)) > maxDistance) return false;
    out = fromDt(nearest);
    return true;
}

// True means that the path reaches the polygon nearest to `to`. False may still come with corners,
// which then lead as close as the search got. There are none when an end is not near the mesh or
// the search fails.
bool NavigationSystem::calculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners) const {
    corners.clear();
    dtPolyRef startRef, endRef;
    float start[3], end[3];
    if (!nearestPoly(from, kDestinationExtents, startRef, start) || !nearestPoly(to, kDestinationExtents, endRef, end))
        return false;
    std::vector<dtPolyRef> path(kSearchPolys);
    int n = 0;
    const dtStatus status = query_->findPath(startRef, endRef, start, end, &filter_, path.data(), &n, kSearchPolys);
    if (dtStatusFailed(status) || n == 0) return false;
    // Detour counts a partial path as a success, so the result has to be looked at more closely.
    // Comparing the last polygon also catches a path that was cut off because it filled the
    // buffer.
    const bool complete = path[static_cast<std::size_t>(n) - 1] == endRef && !dtStatusDetail(status, DT_PARTIAL_RESULT);
    float last[3];
    dtVcopy(last, end);
    // A partial path does not contain the goal, so it aims for the point of its last polygon that
    // is closest to the goal.
    if (!complete) query_->closestPointOnPoly(path[static_cast<std::size_t>(n) - 1], end, last, nullptr);
    std::vector<float> verts(static_cast<std::size_t>(kSearchPolys) * 3);
    int count = 0;
    query_->findStraightPath(start, last, path.data(), n, verts.data(), nullptr, nullptr, &count, kSearchPolys);
    for (int i = 0; i < count; ++i) corners.push_back(fromDt(&verts[static_cast<std::size_t>(i) * 3]));
    return complete;
}

// Walking distance between two points on the mesh, given with their polygons. It falls back to the
// straight line when the search fails, so it is an estimate and does not tell whether the goal can
// be reached. query_ must exist.
float NavigationSystem::pathLength(const float* from, dtPolyRef fromRef, const float* to, dtPolyRef toRef) const {
    std::vector<dtPolyRef> path(kSearchPolys);
    int n = 0;
    if (dtStatusFailed(query_->findPath(fromRef, toRef, from, to, &filter_, path.data(), &n, kSearchPolys)) || n == 0)
        return dtVdist(from, to);
    std::vector<float> verts(static_cast<std::size_t>(kSearchPolys) * 3);
    int count = 0;
    query_->findStraightPath(from, to, path.data(), n, verts.data(), nullptr, nullptr, &count, kSearchPolys);
    float length = 0;
    // Starting at `from` makes the sum right without corners too: it is then just the straight
    // distance to `to`.
    const float* prev = from;
    for (int i = 0; i < count; ++i) {
        length += dtVdist(prev, &verts[static_cast<std::size_t>(i) * 3]);
        prev = &verts[static_cast<std::size_t>(i) * 3];
    }
    // A path that stops short still has the rest of the way to go.
    return length + dtVdist(prev, to);
}

// Works from the detail triangles, which follow the height of the ground more closely than the
// polygons do. Vertices are not shared: each triangle adds three of its own, so the indices simply
// count up from 0.
void NavigationSystem::triangulate(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    vertices.clear();
    indices.clear();
    if (!mesh_) return;
    const dtNavMesh& m = *mesh_;
    for (int t = 0; t < m.getMaxTiles(); ++t) {
        const dtMeshTile* tile = m.getTile(t);
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() != DT_POLYTYPE_GROUND) continue;
            const dtPolyDetail& pd = tile->detailMeshes[p];
            for (int j = 0; j < pd.triCount; ++j) {
                const unsigned char* tri = &tile->detailTris[(pd.triBase + static_cast<unsigned>(j)) * 4];
                for (int k = 0; k < 3; ++k) {
                    // Corner numbers below vertCount pick one of the polygon's own vertices, and
                    // the rest pick detail vertices from vertBase on. With 4 corners, number 5 is
                    // the second detail vertex. The factor 3 is there because both arrays hold
                    // plain floats.
                    const float* v = tri[k] < poly.vertCount
                                         ? &tile->verts[poly.verts[tri[k]] * 3]
                                         : &tile->detailVerts[(pd.vertBase + tri[k] - poly.vertCount) * 3];
                    indices.push_back(static_cast<int>(vertices.size()));
                    vertices.push_back(fromDt(v));
                }
            }
        }
    }
}

}  // namespace detail

// Facade --------------------------------------------------------------------------------------

bool NavMesh::bake() {
    // Takes the settings from the scene itself. False also when there is no runtime, system or
    // scene.
    detail::Runtime* rt = detail::runtime();
    detail::NavigationSystem* sys = detail::navigationSystem();
    return rt && sys && rt->scene && sys->bake(*rt->scene, detail::settingsOf(*rt->scene));
}

bool NavMesh::bake(const NavMeshBakeSettings& settings) {
    detail::Runtime* rt = detail::runtime();
    detail::NavigationSystem* sys = detail::navigationSystem();
    return rt && sys && rt->scene && sys->bake(*rt->scene, settings);
}

void NavMesh::clear() {
    if (auto* sys = detail::navigationSystem()) sys->clear();
}

bool NavMesh::isBaked() {
    auto* sys = detail::navigationSystem();
    return sys && sys->baked();
}

NavMeshBakeInfo NavMesh::lastBake() {
    auto* sys = detail::navigationSystem();
    return sys ? sys->info() : NavMeshBakeInfo{};
}

bool NavMesh::samplePosition(Vector3 point, float maxDistance, Vector3& out) {
    auto* sys = detail::navigationSystem();
    return sys && sys->samplePosition(point, maxDistance, out);
}

bool NavMesh::calculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners) {
    // Cleared here as well, so that old corners do not remain when there is no system to ask.
    corners.clear();
    auto* sys = detail::navigationSystem();
    return sys && sys->calculatePath(from, to, corners);
}

void NavMesh::triangulate(std::vector<Vector3>& vertices, std::vector<int>& indices) {
    vertices.clear();
    indices.clear();
    if (auto* sys = detail::navigationSystem()) sys->triangulate(vertices, indices);
}

// Takes precedence over the environment variable, whether or not that has been read yet.
void NavMesh::setCacheEnabled(bool on) { detail::gCacheEnabled = on; }

// The environment is read at most once, and the answer is then kept. Only the exact value 0 turns
// the cache off; an unset or empty variable leaves it on.
bool NavMesh::cacheEnabled() {
    if (!detail::gCacheEnabled) {
        const char* env = std::getenv("GATEBREAK_NAVMESH_CACHE");
        detail::gCacheEnabled = !(env && std::string_view(env) == "0");
    }
    return *detail::gCacheEnabled;
}

void NavMesh::setCacheFolder(std::filesystem::path folder) { detail::gCacheFolder = std::move(folder); }

// Tries the folder that was set, then XDG_CACHE_HOME, then .cache under HOME. Relative paths from
// the environment are skipped, because they would depend on the working directory. An empty result
// makes the bake run without a cache.
std::filesystem::path NavMesh::cacheFolder() {
    if (!detail::gCacheFolder.empty()) return detail::gCacheFolder;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "gatebreak" / "navmesh";
    const char* home = std::getenv("HOME");
    if (home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / ".cache" / "gatebreak" / "navmesh";
    return {};
}

}  // namespace engine

using engine::NavMeshSettings;
using engine::NavMeshSource;

// Either vertices with indices or size with center takes effect: addSource ignores the box as soon
// as there are vertices. walkable applies to both forms.
ENGINE_TYPE(NavMeshSource, engine::Component) {
    t.field("size", &NavMeshSource::size);
    t.field("center", &NavMeshSource::center);
    t.field("vertices", &NavMeshSource::vertices);
    t.field("indices", &NavMeshSource::indices);
    t.field("walkable", &NavMeshSource::walkable);
}

// A value out of range is refused by checkBakeSettings when the scene bakes. Changing one of these
// also changes navGeometryHash, so the next bake looks for a different cache file.
ENGINE_TYPE(NavMeshSettings, engine::Component) {
    t.field<float>("cellSize", &NavMeshSettings::cellSize);
    t.field<float>("cellHeight", &NavMeshSettings::cellHeight);
    t.field<float>("agentRadius", &NavMeshSettings::agentRadius);
    t.field<float>("agentHeight", &NavMeshSettings::agentHeight);
    t.field<float>("agentMaxClimb", &NavMeshSettings::agentMaxClimb);
    t.field<float>("agentMaxSlope", &NavMeshSettings::agentMaxSlope);
    t.field<int>("tileSize", &NavMeshSettings::tileSize);
    t.field<float>("minRegionArea", &NavMeshSettings::minRegionArea);
}
