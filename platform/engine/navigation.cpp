/*
 * Bakes a walkable mesh from the sources in a scene, or loads it from a disk cache, answers
 * queries on it and steers agents over it with a Detour crowd. A bake gathers world-space
 * triangles, hashes them with the settings, builds the mesh and its query, then puts the
 * registered agents back on it. Agents live in two places: a slot in agents_ while registered, and
 * an index into the crowd while they stand on the mesh. Each lateStep first picks up objects moved
 * from outside, then sets speeds, runs the crowd and writes positions back. The crowd and query
 * point into the mesh, and the mesh into data_, so they are torn down in that order. The public
 * classes at the end forward to the running system and fall back to plain defaults without one.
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

// The crowd keeps corridors of at most 256 polygons; longer paths are continued on the way.
constexpr int kCorridorPolys = 128;
constexpr int kSearchPolys = 4096;
// The largest node pool dtNavMeshQuery::init accepts.
constexpr int kQueryNodes = 65535;
// Lower bound on how near the goal counts as arrived, for steps so short that the distance covered
// is smaller.
constexpr float kArriveDistance = 0.02f;
// Lets a braking agent creep the last centimetres instead of stalling short of its goal.
constexpr float kCreepSpeed = 0.1f;
// Half extents: a destination may lie up to 3 units sideways and 4 up or down from the mesh and
// still be snapped to it.
const Vector3 kDestinationExtents{3, 4, 3};

// Empty until the setting is first read or set; after that the environment is not asked again.
std::optional<bool> gCacheEnabled;
std::filesystem::path gCacheFolder;

void toDt(Vector3 v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
Vector3 fromDt(const float* v) { return {v[0], v[1], v[2]}; }

// Half extents of the box searched for ground under an agent. Radius 0.5 and height 1.8 give {1,
// 2, 1}; a radius of 2 widens it to 4.
Vector3 placementExtents(const NavMeshAgent& a) {
    const float across = std::max(1.0f, 2 * a.radius);
    return {across, std::max(2.0f, a.height), across};
}

bool finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// Appends a triangle whose front (walkable) side faces `outward`, in Recast's winding.
void addOriented(NavGeometry& geo, int base, int a, int b, int c, Vector3 outward, bool walkable) {
    const float* va = &geo.vertices[static_cast<std::size_t>(base + a) * 3];
    const float* vb = &geo.vertices[static_cast<std::size_t>(base + b) * 3];
    const float* vc = &geo.vertices[static_cast<std::size_t>(base + c) * 3];
    // The cross product gives the normal for the order a, b, c; if it points away from `outward`,
    // swapping two corners turns the triangle over.
    const Vector3 n = glm::cross(fromDt(vb) - fromDt(va), fromDt(vc) - fromDt(va));
    if (glm::dot(n, outward) < 0) std::swap(b, c);
    geo.triangles.insert(geo.triangles.end(), {base + a, base + b, base + c});
    geo.walkable.push_back(walkable ? 1 : 0);
}

// Adds one source to `geo` in world space, as a mesh if it has vertices and as a box otherwise. On
// failure `geo` is left as it was, because triangles are added only once all vertices have passed
// and rejected vertices are cut off again.
bool addSource(NavGeometry& geo, const NavMeshSource& src, std::string& error) {
    const Transform& t = src.transform();
    const int base = static_cast<int>(geo.vertices.size() / 3);
    auto push = [&](Vector3 local) {
        const Vector3 w = t.transformPoint(local);
        geo.vertices.insert(geo.vertices.end(), {w.x, w.y, w.z});
        return finite(w);
    };
    if (!src.vertices.empty()) {
        if (src.indices.size() % 3 != 0) {
            error = "indices must come in threes, one triple per triangle";
            return false;
        }
        // Checked before anything is pushed, since a bad index would later read outside the vertex
        // array.
        for (int i : src.indices)
            if (i < 0 || static_cast<std::size_t>(i) >= src.vertices.size()) {
                error = "index " + std::to_string(i) + " is outside the " + std::to_string(src.vertices.size()) + " vertices";
                return false;
            }
        for (Vector3 v : src.vertices)
            if (!push(v)) {
                geo.vertices.resize(static_cast<std::size_t>(base) * 3);
                error = "a vertex is not a finite number";
                return false;
            }
        // Indices are local to the source, so they are shifted by the vertices already there:
        // after one box, index 0 becomes 8. The winding is taken as given here, whereas box faces
        // are turned outward.
        for (std::size_t i = 0; i < src.indices.size(); i += 3) {
            geo.triangles.insert(geo.triangles.end(),
                                 {base + src.indices[i], base + src.indices[i + 1], base + src.indices[i + 2]});
            geo.walkable.push_back(src.walkable ? 1 : 0);
        }
        return true;
    }
    // The finite tests are needed beside the sign tests because NaN < 0 is false.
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
    const Vector3 middle = t.transformPoint(src.center);
    // Each row walks round the rim of one face, so the corners split along f[0]-f[2] into two
    // triangles. Row {2, 3, 7, 6} has bit 1 set throughout, which makes it the +y face.
    for (const auto& f : kFaces) {
        Vector3 faceMiddle{0, 0, 0};
        for (int k : f) faceMiddle += fromDt(&geo.vertices[static_cast<std::size_t>(base + k) * 3]);
        // The direction is measured on the transformed corners, so a mirroring scale, which
        // reverses the winding, is still put right by addOriented.
        Vector3 outward = faceMiddle * 0.25f - middle;
        // A flat box has both faces in one plane; the upper one is the one to walk on.
        if (glm::dot(outward, outward) < 1e-12f) outward = {0, 1, 0};
        addOriented(geo, base, f[0], f[1], f[2], outward, src.walkable);
        addOriented(geo, base, f[0], f[2], f[3], outward, src.walkable);
    }
    return true;
}

// A source that fails is reported with its object's path and skipped; the others still go into the
// bake.
void collectGeometry(Scene& scene, NavGeometry& geo, Runtime& rt) {
    for (GameObject* go : scene.allObjects())
        for (NavMeshSource* src : go->getComponents<NavMeshSource>()) {
            std::string error;
            if (!addSource(geo, *src, error)) rt.error("navigation: " + go->path() + ": " + error + "; left out of the bake");
        }
}

// The first object with a settings component wins, in the order of allObjects; without one the
// defaults apply.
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

// Initialising this constant registers the factory, so the variable itself needs no reader.
[[maybe_unused]] const bool kNavigationRegistered = registerBuiltinSystem(
    {kNavigationSystemOrder, [](Runtime&) -> std::unique_ptr<System> { return std::make_unique<NavigationSystem>(); }});

}  // namespace

// Null without a runtime, which is why the public functions below test the result before using it.
NavigationSystem* navigationSystem() {
    Runtime* rt = runtime();
    return rt ? rt->findSystem<NavigationSystem>() : nullptr;
}

NavigationSystem::NavigationSystem() {
    filter_.setIncludeFlags(kNavWalkFlag);
    filter_.setExcludeFlags(0);
    // Sized once here, so findCorridor can write up to kCorridorPolys references without
    // allocating.
    path_.resize(kCorridorPolys);
}

// Agents can outlive the system. Resetting slot_ lets addAgent accept them again, and resetting
// crowdIndex_ keeps them from indexing a crowd that is gone.
NavigationSystem::~NavigationSystem() {
    for (auto& ref : agents_)
        if (NavMeshAgent* a = ref.get()) {
            a->slot_ = -1;
            a->crowdIndex_ = -1;
        }
    clear();
}

// A scene without sources still clears, so no mesh is left over from an earlier one.
void NavigationSystem::sceneLoaded(Scene& scene) {
    if (hasSources(scene)) bake(scene, settingsOf(scene));
    else clear();
}

void NavigationSystem::sceneUnloading(Scene&) { clear(); }

// Mesh ----------------------------------------------------------------------------------------

bool NavigationSystem::bake(Scene& scene, const NavMeshBakeSettings& settings) {
    Runtime& rt = requireRuntime();
    // Dropped before any check, so a bake that fails leaves no mesh at all rather than the old
    // one.
    clear();
    std::string error;
    if (!checkBakeSettings(settings, error)) {
        rt.error("navigation: " + error);
        return false;
    }
    NavGeometry geo;
    collectGeometry(scene, geo, rt);
    // Nothing to walk on is not reported as an error; the caller only gets false.
    if (geo.triangleCount() == 0) return false;

    // The hash covers geometry and settings, so a change to either looks for a different cache
    // entry.
    const std::uint64_t hash = navGeometryHash(geo, settings);
    const std::filesystem::path folder = NavMesh::cacheEnabled() ? NavMesh::cacheFolder() : std::filesystem::path{};
    NavMeshData data;
    // The chain stops at the first failure: a cache entry that reads but will not load as a mesh
    // falls through to a full bake.
    bool fromCache = !folder.empty() && readNavMeshCache(folder, hash, data) && buildMesh(std::move(data));
    if (!fromCache) {
        if (!bakeNavMeshData(geo, settings, data, error)) {
            rt.error("navigation: the bake of " + scene.name() + " failed: " + error);
            return false;
        }
        // Must come before buildMesh, which takes `data` by move and leaves nothing to write.
        if (!folder.empty()) writeNavMeshCache(folder, hash, data);
        if (!buildMesh(std::move(data))) {
            rt.error("navigation: the baked mesh of " + scene.name() + " would not load");
            return false;
        }
    }
    // Set only now because buildMesh resets info_ when it succeeds.
    info_.hash = hash;
    info_.fromCache = fromCache;
    placeAll();
    return info_.polygons > 0;
}

// Puts the registered agents on a fresh mesh. Their destination_ and hasPath_ survive clear(), so
// an agent that was under way plans again from where it now stands and loses its path only if that
// fails. The transform sits baseOffset above the ground, hence the subtraction.
void NavigationSystem::placeAll() {
    for (auto& ref : agents_)
        if (NavMeshAgent* a = ref.get()) {
            a->placedAt_ = a->transform().position();
            if (place(*a, a->placedAt_ - Vector3(0, a->baseOffset, 0)) && a->hasPath_ && !a->stopped_ && !headFor(*a))
                a->hasPath_ = false;
        }
}

bool NavigationSystem::buildMesh(NavMeshData data) {
    // Stored first, because the mesh keeps pointers into these tile bytes. data_ must not change
    // again while mesh_ exists.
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
        // The query refers to the mesh and the mesh to data_, so they go in this order.
        query.reset();
        mesh.reset();
        data_ = {};
        return false;
    }
    mesh_ = std::move(mesh);
    query_ = std::move(query);
    info_ = {};
    const dtNavMesh& m = *mesh_;
    // getMaxTiles counts slots, not loaded tiles; an empty slot has no header.
    for (int i = 0; i < m.getMaxTiles(); ++i)
        if (const dtMeshTile* tile = m.getTile(i); tile && tile->header) {
            ++info_.tiles;
            info_.polygons += tile->header->polyCount;
        }
    return true;
}

// The crowd goes first and the tile bytes after the mesh that points into them. Agents stay
// registered in agents_ and are placed again by the next bake.
void NavigationSystem::clear() {
    dropCrowd();
    query_.reset();
    mesh_.reset();
    data_ = {};
    info_ = {};
}

void NavigationSystem::dropCrowd() {
    // The indices refer to the crowd about to be freed, so every live agent is marked as off the
    // mesh before that.
    for (auto& ref : agents_)
        if (NavMeshAgent* a = ref.get()) a->crowdIndex_ = -1;
    crowd_.reset();
    crowdCapacity_ = 0;
    crowdMaxRadius_ = 0;
    placedCount_ = 0;
}

// Finds the polygon nearest to `point` within a box of the given half extents. `nearest` is
// meaningful only when this returns true.
bool NavigationSystem::nearestPoly(Vector3 point, Vector3 halfExtents, dtPolyRef& ref, float* nearest) const {
    ref = 0;
    if (!query_ || !finite(point)) return false;
    float center[3], ext[3];
    toDt(point, center);
    toDt(halfExtents, ext);
    // Detour reports success even when the box holds no polygon, so the reference has to be tested
    // as well.
    return dtStatusSucceed(query_->findNearestPoly(center, ext, &filter_, &ref, nearest)) && ref != 0;
}

bool NavigationSystem::samplePosition(Vector3 point, float maxDistance, Vector3& out) const {
    // Written as a negated comparison so that NaN is refused along with negative distances.
    if (!(maxDistance >= 0)) return false;
    dtPolyRef ref;
    float nearest[3];
    if (!nearestPoly(point, {maxDistance, maxDistance, maxDistance}, ref, nearest)) return false;
    // The search covers a box, not a sphere: with maxDistance 1 it can find a point at (1, 0, 1),
    // about 1.41 away, which is refused here.
    if (math::distance(point, fromDt(nearest)) > maxDistance) return false;
    out = fromDt(nearest);
    return true;
}

// True only if the path reaches the end polygon. On false, `corners` may still hold a path to the
// nearest point that could be reached, or be empty if no search was possible.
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
    const bool complete = path[static_cast<std::size_t>(n) - 1] == endRef && !dtStatusDetail(status, DT_PARTIAL_RESULT);
    float last[3];
    dtVcopy(last, end);
    // The true end lies outside a partial path, so the line is drawn to the closest point on the
    // last polygon reached.
    if (!complete) query_->closestPointOnPoly(path[static_cast<std::size_t>(n) - 1], end, last, nullptr);
    std::vector<float> verts(static_cast<std::size_t>(kSearchPolys) * 3);
    int count = 0;
    query_->findStraightPath(start, last, path.data(), n, verts.data(), nullptr, nullptr, &count, kSearchPolys);
    for (int i = 0; i < count; ++i) corners.push_back(fromDt(&verts[static_cast<std::size_t>(i) * 3]));
    return complete;
}

// Length of the walk between two points already on the mesh. If the search fails it settles for
// the straight distance.
float NavigationSystem::pathLength(const float* from, dtPolyRef fromRef, const float* to, dtPolyRef toRef) const {
    std::vector<dtPolyRef> path(kSearchPolys);
    int n = 0;
    if (dtStatusFailed(query_->findPath(fromRef, toRef, from, to, &filter_, path.data(), &n, kSearchPolys)) || n == 0)
        return dtVdist(from, to);
    std::vector<float> verts(static_cast<std::size_t>(kSearchPolys) * 3);
    int count = 0;
    query_->findStraightPath(from, to, path.data(), n, verts.data(), nullptr, nullptr, &count, kSearchPolys);
    float length = 0;
    const float* prev = from;
    for (int i = 0; i < count; ++i) {
        length += dtVdist(prev, &verts[static_cast<std::size_t>(i) * 3]);
        prev = &verts[static_cast<std::size_t>(i) * 3];
    }
    // A path that stops short still has the rest of the way to go.
    return length + dtVdist(prev, to);
}

// Emits three vertices of its own for each triangle, so none are shared and the indices simply
// count 0, 1, 2 and so on.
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
            // Off-mesh connections are links with no surface to draw.
            if (poly.getType() != DT_POLYTYPE_GROUND) continue;
            const dtPolyDetail& pd = tile->detailMeshes[p];
            for (int j = 0; j < pd.triCount; ++j) {
                // A detail triangle takes four bytes: three corner indices and a byte of edge
                // flags.
                const unsigned char* tri = &tile->detailTris[(pd.triBase + static_cast<unsigned>(j)) * 4];
                for (int k = 0; k < 3; ++k) {
                    // Indices below vertCount name the polygon's own corners, higher ones its
                    // extra detail vertices. With vertCount 4 and vertBase 10, index 6 is detail
                    // vertex 12.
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

// Agents --------------------------------------------------------------------------------------

dtCrowdAgentParams NavigationSystem::paramsOf(const NavMeshAgent& a, float maxSpeed) const {
    // Value initialisation zeroes the fields not set below, the separation weight among them. The
    // lower bounds keep radius and height above zero whatever the component holds.
    dtCrowdAgentParams p{};
    p.radius = std::max(0.05f, a.radius);
    p.height = std::max(0.1f, a.height);
    p.maxAcceleration = std::max(0.0f, a.acceleration);
    p.maxSpeed = std::max(0.0f, maxSpeed);
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    // Velocity sampling bends the course of an agent even with nobody about, so it only runs
    // while another agent is near (as found by the last step); the path itself keeps clear of walls.
    if (a.crowdIndex_ >= 0 && crowd_ && crowd_->getAgent(a.crowdIndex_)->nneis > 0)
        p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    // Slots 0 of the avoidance settings and query filters are the ones ensureCrowdFits sets up.
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    return p;
}

// Makes sure the crowd has room for `agentCount` agents of `agentRadius`. Detour fixes both limits
// at init, so growing means building a new crowd and moving everyone over. Callers have to check
// crowd_ afterwards, as it is null if that fails.
void NavigationSystem::ensureCrowdFits(int agentCount, float agentRadius) {
    if (crowd_ && agentCount <= crowdCapacity_ && agentRadius <= crowdMaxRadius_) return;
    struct Saved {
        NavMeshAgent* agent;
        float pos[3], vel[3];
    };
    std::vector<Saved> saved;
    for (auto& ref : agents_)
        if (NavMeshAgent* a = ref.get(); a && a->crowdIndex_ >= 0) {
            // Position and velocity are copied out because dropCrowd frees the memory `ag` points
            // to.
            const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex_);
            Saved s{a, {}, {}};
            dtVcopy(s.pos, ag->npos);
            dtVcopy(s.vel, ag->vel);
            saved.push_back(s);
        }
    // Starts at 64 and doubles: a 65th agent gives max(64, 128, 65) = 128. Both limits are worked
    // out before dropCrowd sets them to zero.
    const int capacity = std::max({64, crowdCapacity_ * 2, agentCount});
    const float maxRadius = std::max({1.0f, crowdMaxRadius_, agentRadius});
    dropCrowd();
    crowd_.reset(dtAllocCrowd());
    if (!crowd_ || !crowd_->init(capacity, maxRadius, mesh_.get())) {
        crowd_.reset();
        return;
    }
    crowdCapacity_ = capacity;
    crowdMaxRadius_ = maxRadius;
    // Has to match filter_, or the crowd and the path searches would disagree about which polygons
    // can be walked.
    crowd_->getEditableFilter(0)->setIncludeFlags(kNavWalkFlag);
    dtObstacleAvoidanceParams avoid = *crowd_->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 7;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 3;
    crowd_->setObstacleAvoidanceParams(0, &avoid);
    for (const Saved& s : saved) {
        const dtCrowdAgentParams params = paramsOf(*s.agent, s.agent->speed);
        s.agent->crowdIndex_ = crowd_->addAgent(s.pos, &params);
        // An agent the new crowd refuses stays registered but off the mesh; placedCount_ counts
        // only those that got in.
        if (s.agent->crowdIndex_ < 0) continue;
        ++placedCount_;
        // addAgent starts from rest, so the old velocity is put back to keep growth from halting
        // moving agents.
        dtVcopy(crowd_->getEditableAgent(s.agent->crowdIndex_)->vel, s.vel);
        // The new crowd knows no targets; headFor plans again from the stored destination.
        if (s.agent->hasPath_ && !s.agent->stopped_ && !headFor(*s.agent)) s.agent->hasPath_ = false;
    }
}

// Puts the agent on the mesh point nearest to `at`, a ground position without baseOffset, and
// moves its transform there. On failure the agent is off the mesh and its transform stays put.
// hasPath_ is not touched, and the new crowd agent has no target, so callers that want the path to
// continue call headFor next.
bool NavigationSystem::place(NavMeshAgent& a, Vector3 at) {
    // Frees the old crowd entry first, so the agent is neither in the crowd twice nor counted
    // twice.
    unplace(a);
    dtPolyRef ref;
    float nearest[3];
    if (!mesh_ || !nearestPoly(at, placementExtents(a), ref, nearest)) return false;
    ensureCrowdFits(placedCount_ + 1, a.radius);
    if (!crowd_) return false;
    const dtCrowdAgentParams params = paramsOf(a, a.speed);
    a.crowdIndex_ = crowd_->addAgent(nearest, &params);
    if (a.crowdIndex_ < 0) return false;
    ++placedCount_;
    a.transform().setPosition(fromDt(nearest) + Vector3(0, a.baseOffset, 0));
    // Read back from the transform, since lateStep compares the two and would take any difference
    // for a move from outside.
    a.placedAt_ = a.transform().position();
    return true;
}

// May be called on an agent that is not placed. Its slot in agents_ and its path state are kept.
void NavigationSystem::unplace(NavMeshAgent& a) {
    if (a.crowdIndex_ >= 0 && crowd_) {
        crowd_->removeAgent(a.crowdIndex_);
        --placedCount_;
    }
    a.crowdIndex_ = -1;
}

void NavigationSystem::addAgent(NavMeshAgent& a) {
    // A second call would list the agent twice, so a registered one is left alone.
    if (a.slot_ >= 0) return;
    a.slot_ = static_cast<int>(agents_.size());
    // It stays registered even if the placement below fails, which gives placeAll another chance
    // at the next bake.
    agents_.emplace_back(&a);
    a.placedAt_ = a.transform().position();
    if (place(a, a.placedAt_ - Vector3(0, a.baseOffset, 0)) && a.hasPath_ && !a.stopped_ && !headFor(a))
        a.hasPath_ = false;
}

void NavigationSystem::removeAgent(NavMeshAgent& a) {
    unplace(a);
    if (a.slot_ < 0) return;
    const auto slot = static_cast<std::size_t>(a.slot_);
    if (slot < agents_.size()) {
        // The last entry fills the gap, so removal needs no shifting. Removing slot 0 of three
        // moves agent 2 into slot 0, and its slot_ has to follow.
        agents_[slot] = agents_.back();
        agents_.pop_back();
        if (slot < agents_.size())
            if (NavMeshAgent* moved = agents_[slot].get()) moved->slot_ = a.slot_;
    }
    a.slot_ = -1;
}

// Searches from the agent's current polygon and leaves the result in path_, returning its length
// or 0 for no path. path_ is shared by all agents, so applyCorridor has to use it before the next
// search.
int NavigationSystem::findCorridor(const dtCrowdAgent& ag, const float* target, dtPolyRef targetRef) {
    const dtPolyRef start = ag.corridor.getFirstPoly();
    int n = 0;
    if (!start || dtStatusFailed(query_->findPath(start, targetRef, ag.npos, target, &filter_, path_.data(), &n,
                                                  kCorridorPolys)))
        return 0;
    return n;
}

// Hands the first `count` entries of path_ to the crowd as the agent's route. `count` must be at
// least 1, as the last entry is read at once. A route that stops short ends at the point of its
// last polygon closest to the target, while the crowd still remembers the full target.
void NavigationSystem::applyCorridor(NavMeshAgent& a, const float* target, dtPolyRef targetRef, int count) {
    const dtPolyRef last = path_[static_cast<std::size_t>(count) - 1];
    float end[3];
    dtVcopy(end, target);
    if (last != targetRef) query_->closestPointOnPoly(last, target, end, nullptr);
    // The crowd would plan over the next frames; planning here lets callers see the path at once.
    crowd_->requestMoveTarget(a.crowdIndex_, targetRef, target);
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    ag->corridor.setCorridor(end, path_.data(), count);
    ag->boundary.reset();
    ag->partial = last != targetRef;
    // requestMoveTarget has just marked the target as requested; overwriting that makes the crowd
    // follow this corridor instead of planning its own. These lines must therefore come after the
    // request.
    ag->targetState = DT_CROWDAGENT_TARGET_VALID;
    ag->targetReplanTime = 0;
    ag->ncorners = 0;  // the old corners belong to the old path
}

// Plans towards the stored destination_. On false hasPath_ is left as it is, and clearing it is up
// to the caller.
bool NavigationSystem::headFor(NavMeshAgent& a) {
    if (a.crowdIndex_ < 0) return false;
    dtPolyRef ref;
    float target[3];
    if (!nearestPoly(a.destination_, kDestinationExtents, ref, target)) return false;
    const int n = findCorridor(*crowd_->getAgent(a.crowdIndex_), target, ref);
    if (n == 0) return false;
    applyCorridor(a, target, ref, n);
    return true;
}

bool NavigationSystem::extendPath(NavMeshAgent& a) {
    dtPolyRef ref;
    float target[3];
    if (!nearestPoly(a.destination_, kDestinationExtents, ref, target)) return false;
    const int n = findCorridor(*crowd_->getAgent(a.crowdIndex_), target, ref);
    // A path of one polygon that is not the target's means the agent already stands where the
    // search ends, so planning again would gain nothing.
    if (n == 0 || (n == 1 && path_[0] != ref)) return false;
    applyCorridor(a, target, ref, n);
    return true;
}

// On failure the previous destination and path stay in force. For a stopped agent the target is
// only snapped and stored; the route is searched on resuming, so true does not promise that it can
// be reached.
bool NavigationSystem::setDestination(NavMeshAgent& a, Vector3 target) {
    if (a.crowdIndex_ < 0) return false;
    dtPolyRef ref;
    float end[3];
    if (!nearestPoly(target, kDestinationExtents, ref, end)) return false;
    if (!a.stopped_) {
        const int n = findCorridor(*crowd_->getAgent(a.crowdIndex_), end, ref);
        if (n == 0) return false;
        applyCorridor(a, end, ref, n);
    }
    // Keeps the snapped point on the mesh, not the one that was asked for.
    a.destination_ = fromDt(end);
    a.hasPath_ = true;
    a.arrivedRemaining_ = 0;
    return true;
}

void NavigationSystem::setStopped(NavMeshAgent& a, bool on) {
    if (a.stopped_ == on) return;
    a.stopped_ = on;
    if (a.crowdIndex_ < 0) return;
    // Stopping takes the target from the crowd but keeps hasPath_ and destination_, from which
    // resuming plans a new route.
    if (on) crowd_->resetMoveTarget(a.crowdIndex_);
    else if (a.hasPath_ && !headFor(a)) a.hasPath_ = false;
}

// `position` is a ground point, so baseOffset is not subtracted here and place adds it to the
// transform. The path is dropped first, so the agent does not walk back to its old goal.
bool NavigationSystem::warp(NavMeshAgent& a, Vector3 position) {
    if (a.slot_ < 0) return false;
    resetPath(a);
    return place(a, position);
}

void NavigationSystem::resetPath(NavMeshAgent& a) {
    a.hasPath_ = false;
    a.arrivedRemaining_ = 0;
    if (a.crowdIndex_ >= 0) crowd_->resetMoveTarget(a.crowdIndex_);
}

void NavigationSystem::arrive(NavMeshAgent& a, float remaining) {
    crowd_->resetMoveTarget(a.crowdIndex_);
    // At creeping speed a dead stop looks the same as braking and leaves nothing to overshoot.
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->dvel, 0, 0, 0);
    a.hasPath_ = false;
    // With the path gone there is nothing left to measure, so remainingDistance returns this value
    // until a new destination or a reset.
    a.arrivedRemaining_ = remaining;
}

// Walking distance to the destination, from whichever source fits: the stored value after arrival,
// a fresh search for agents that are off the mesh, stopped or on a partial corridor, and otherwise
// the crowd's own corridor, which saves a search.
float NavigationSystem::remainingDistance(const NavMeshAgent& a) const {
    if (!a.hasPath_) return a.arrivedRemaining_;
    if (!query_) return 0;
    dtPolyRef toRef;
    float to[3];
    if (!nearestPoly(a.destination_, kDestinationExtents, toRef, to)) return 0;
    if (a.crowdIndex_ < 0) {
        dtPolyRef fromRef;
        float from[3];
        // An agent off the mesh is measured from the ground nearest to its last known position.
        if (!nearestPoly(a.placedAt_ - Vector3(0, a.baseOffset, 0), placementExtents(a), fromRef, from)) return 0;
        return pathLength(from, fromRef, to, toRef);
    }
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    // A corridor that stops short of the destination says little about the rest of the way.
    if (a.stopped_ || ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->corridor.getPathCount() == 0 ||
        ag->corridor.getLastPoly() != toRef)
        return pathLength(ag->npos, ag->corridor.getFirstPoly(), to, toRef);
    std::vector<float> verts(static_cast<std::size_t>(kCorridorPolys) * 3);
    int count = 0;
    query_->findStraightPath(ag->npos, ag->corridor.getTarget(), ag->corridor.getPath(), ag->corridor.getPathCount(),
                             verts.data(), nullptr, nullptr, &count, kCorridorPolys);
    float length = 0;
    const float* prev = ag->npos;
    for (int i = 0; i < count; ++i) {
        length += dtVdist(prev, &verts[static_cast<std::size_t>(i) * 3]);
        prev = &verts[static_cast<std::size_t>(i) * 3];
    }
    return length + dtVdist(prev, to);
}

Vector3 NavigationSystem::velocity(const NavMeshAgent& a) const {
    if (a.crowdIndex_ < 0) return {0, 0, 0};
    return fromDt(crowd_->getAgent(a.crowdIndex_)->vel);
}

// Distance along the known corners to the end of the corridor, or -1 if that end is not in sight
// yet. The crowd looks only a few corners ahead, and the END flag on the last one tells that it
// closes the corridor.
float NavigationSystem::cornerDistance(const dtCrowdAgent& ag) {
    // Fresh corridors have no corners until the next step; only a one-polygon path is known to be straight.
    if (ag.ncorners == 0) return ag.corridor.getPathCount() <= 1 ? dtVdist(ag.npos, ag.corridor.getTarget()) : -1.0f;
    float length = 0;
    const float* prev = ag.npos;
    for (int i = 0; i < ag.ncorners; ++i) {
        length += dtVdist(prev, &ag.cornerVerts[i * 3]);
        prev = &ag.cornerVerts[i * 3];
    }
    return (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) ? length : -1.0f;
}

float NavigationSystem::desiredSpeed(const NavMeshAgent& a, float toEnd) const {
    const float v = std::max(0.0f, a.speed);
    if (toEnd < 0 || a.acceleration <= 0) return v;
    // Highest speed from which the agent can still brake in the distance left, from v * v = 2 * a
    // * s. With acceleration 8, 1.5 to go and a stopping distance of 0.5 that is 4, plus the creep
    // speed.
    return std::min(v, std::sqrt(2 * a.acceleration * std::max(0.0f, toEnd - a.stoppingDistance)) + kCreepSpeed);
}

float NavigationSystem::crowdSpeedFor(const NavMeshAgent& a, const dtCrowdAgent& ag, float desired) {
    // The crowd slows agents over their last two radii on its own; undo that, within reason, so
    // that the braking of desiredSpeed is what decides.
    const float slowRadius = 2 * std::max(0.05f, a.radius);
    if (ag.ncorners == 0 || !(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)) return desired;
    const float toGoal = dtVdist2D(ag.npos, &ag.cornerVerts[(ag.ncorners - 1) * 3]);
    // With radius 0.5, 0.25 from the goal and a desired speed of 2 this asks for 8, which the
    // crowd scales by 0.25 back to 2. The lower clamp limits the boost to tenfold.
    const float boosted = desired / std::clamp(toGoal / slowRadius, 0.1f, 1.0f);
    // Avoidance samples velocities up to this speed, so near others it must stay a true top speed.
    return ag.nneis > 0 ? std::min(boosted, std::max(desired, a.speed)) : boosted;
}

// Puts an agent back on the mesh after something other than the crowd has moved its object, and
// plans its path again from there.
void NavigationSystem::followMovedObject(NavMeshAgent& a, Vector3 position) {
    const bool resumePath = a.hasPath_ && !a.stopped_;
    if (place(a, position - Vector3(0, a.baseOffset, 0))) {
        if (resumePath && !headFor(a)) a.hasPath_ = false;
    } else {
        // Remembering the spot keeps lateStep from trying again every step; the next attempt comes
        // when the object moves again.
        a.placedAt_ = position;
    }
}

void NavigationSystem::writeBack(NavMeshAgent& a, const dtCrowdAgent& ag, double dt) {
    Transform& t = a.transform();
    t.setPosition(fromDt(ag.npos) + Vector3(0, a.baseOffset, 0));
    a.placedAt_ = t.position();
    if (!a.updateRotation) return;
    // Height is left out, so the agent turns to its heading without tipping on slopes.
    const Vector3 flat(ag.vel[0], 0, ag.vel[2]);
    // Below a speed of 0.01 the direction is mostly noise, so the agent keeps facing as it does.
    if (glm::dot(flat, flat) < 1e-4f) return;
    // At 120 degrees per second a step of 0.02 allows 2.4 degrees.
    const float maxTurn = static_cast<float>(std::max(0.0f, a.angularSpeed) * dt);
    t.setRotation(math::rotateTowards(t.rotation(), math::lookRotation(flat), maxTurn));
}

void NavigationSystem::lateStep(double dt) {
    if (agents_.empty()) return;
    // Agents may leave or join while this runs (a script reacting to a move), so walk a copy.
    const std::vector<Ref<NavMeshAgent>> agents = agents_;
    // The copy can hold agents that have been removed since it was made; slot_ tells them apart.
    for (const auto& ref : agents)
        if (NavMeshAgent* a = ref.get(); a && a->slot_ >= 0) {
            const Vector3 at = a->transform().position();
            const Vector3 moved = at - a->placedAt_;
            // The threshold is squared: moves of up to 0.0001 units are ignored.
            if (glm::dot(moved, moved) > 1e-8f) followMovedObject(*a, at);
        }
    // Moved objects are followed even when no time passes; only the simulation needs a positive
    // step.
    if (!crowd_ || dt <= 0) return;
    const float step = static_cast<float>(dt);
    for (const auto& ref : agents) {
        NavMeshAgent* a = ref.get();
        if (!a || a->crowdIndex_ < 0) continue;
        const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex_);
        float maxSpeed = std::max(0.0f, a->speed);
        if (a->hasPath_ && !a->stopped_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
            const float toEnd = cornerDistance(*ag);
            const float desired = desiredSpeed(*a, toEnd);
            maxSpeed = crowdSpeedFor(*a, *ag, desired);
            // At least the distance covered in this step, so the goal is not stepped over: a speed
            // of 3 and a step of 0.02 give 0.06.
            const float reach = std::max(kArriveDistance, desired * step);
            // The end of the corridor is the goal only if it lies in the target polygon. Otherwise
            // extendPath plans the next stretch, and the agent counts as arrived only when that
            // fails.
            if (toEnd >= 0 && toEnd <= a->stoppingDistance + reach &&
                (ag->corridor.getLastPoly() == ag->targetRef || !extendPath(*a)))
                arrive(*a, toEnd);
        }
        const dtCrowdAgentParams params = paramsOf(*a, maxSpeed);
        crowd_->updateAgentParameters(a->crowdIndex_, &params);
    }
    crowd_->update(step, nullptr);
    // Positions are written back after the whole crowd has moved, as agents steer around each
    // other within one update.
    for (const auto& ref : agents) {
        NavMeshAgent* a = ref.get();
        if (a && a->crowdIndex_ >= 0) writeBack(*a, *crowd_->getAgent(a->crowdIndex_), dt);
    }
}

}  // namespace detail

// Facade --------------------------------------------------------------------------------------

bool NavMesh::bake() {
    detail::Runtime* rt = detail::runtime();
    detail::NavigationSystem* sys = detail::navigationSystem();
    return rt && sys && rt->scene && sys->bake(*rt->scene, detail::settingsOf(*rt->scene));
}

// Uses the settings passed in, even if the scene has a settings component of its own.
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
    // Cleared here too, so old corners do not survive when there is no system to do it.
    corners.clear();
    auto* sys = detail::navigationSystem();
    return sys && sys->calculatePath(from, to, corners);
}

void NavMesh::triangulate(std::vector<Vector3>& vertices, std::vector<int>& indices) {
    vertices.clear();
    indices.clear();
    if (auto* sys = detail::navigationSystem()) sys->triangulate(vertices, indices);
}

// Filling the value also keeps cacheEnabled from ever consulting the environment variable.
void NavMesh::setCacheEnabled(bool on) { detail::gCacheEnabled = on; }

bool NavMesh::cacheEnabled() {
    if (!detail::gCacheEnabled) {
        const char* env = std::getenv("GATEBREAK_NAVMESH_CACHE");
        // Only the exact text "0" turns the cache off; an unset variable or any other text leaves
        // it on.
        detail::gCacheEnabled = !(env && std::string_view(env) == "0");
    }
    return *detail::gCacheEnabled;
}

void NavMesh::setCacheFolder(std::filesystem::path folder) { detail::gCacheFolder = std::move(folder); }

// A folder set in code comes first, then XDG_CACHE_HOME, then HOME. Relative paths in either
// variable are passed over, and an empty result makes bake work without the cache.
std::filesystem::path NavMesh::cacheFolder() {
    if (!detail::gCacheFolder.empty()) return detail::gCacheFolder;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "gatebreak" / "navmesh";
    const char* home = std::getenv("HOME");
    if (home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / ".cache" / "gatebreak" / "navmesh";
    return {};
}

// Agent ---------------------------------------------------------------------------------------

bool NavMeshAgent::isOnNavMesh() const { return crowdIndex_ >= 0; }

bool NavMeshAgent::setDestination(Vector3 target) {
    auto* sys = detail::navigationSystem();
    return sys && sys->setDestination(*this, target);
}

void NavMeshAgent::setStopped(bool on) {
    if (auto* sys = detail::navigationSystem()) sys->setStopped(*this, on);
    else stopped_ = on;
}

float NavMeshAgent::remainingDistance() const {
    auto* sys = detail::navigationSystem();
    return sys ? sys->remainingDistance(*this) : 0.0f;
}

Vector3 NavMeshAgent::velocity() const {
    auto* sys = detail::navigationSystem();
    return sys ? sys->velocity(*this) : Vector3{0, 0, 0};
}

bool NavMeshAgent::warp(Vector3 position) {
    auto* sys = detail::navigationSystem();
    return sys && sys->warp(*this, position);
}

void NavMeshAgent::resetPath() {
    if (auto* sys = detail::navigationSystem()) sys->resetPath(*this);
    else hasPath_ = false;
}

void NavMeshAgent::onEnable() {
    if (auto* sys = detail::navigationSystem()) sys->addAgent(*this);
}

// The path state stays with the agent, so enabling it again resumes the way to the same
// destination if one can be found.
void NavMeshAgent::onDisable() {
    if (auto* sys = detail::navigationSystem()) sys->removeAgent(*this);
}

}  // namespace engine

using engine::NavMeshAgent;
using engine::NavMeshSettings;
using engine::NavMeshSource;

ENGINE_TYPE(NavMeshSource, engine::Component) {
    t.field("size", &NavMeshSource::size);
    t.field("center", &NavMeshSource::center);
    t.field("vertices", &NavMeshSource::vertices);
    t.field("indices", &NavMeshSource::indices);
    t.field("walkable", &NavMeshSource::walkable);
}

// Holds the same values NavMesh::bake takes as an argument; settingsOf copies them out of the
// component.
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

ENGINE_TYPE(NavMeshAgent, engine::Behaviour) {
    // lateStep reads speed, acceleration, angularSpeed and stoppingDistance afresh each time, so
    // changes take effect without placing the agent again.
    t.field("speed", &NavMeshAgent::speed);
    t.field("acceleration", &NavMeshAgent::acceleration);
    t.field("angularSpeed", &NavMeshAgent::angularSpeed);
    t.field("stoppingDistance", &NavMeshAgent::stoppingDistance);
    t.field("radius", &NavMeshAgent::radius);
    t.field("height", &NavMeshAgent::height);
    t.field("baseOffset", &NavMeshAgent::baseOffset);
    t.field("updateRotation", &NavMeshAgent::updateRotation);
    // Writing goes through setStopped, so the crowd's target is dropped or planned again along
    // with the flag.
    t.property("isStopped", &NavMeshAgent::isStopped, &NavMeshAgent::setStopped);
    t.property("isOnNavMesh", &NavMeshAgent::isOnNavMesh);
    t.property("hasPath", &NavMeshAgent::hasPath);
    t.property("destination", &NavMeshAgent::destination);
    t.property("remainingDistance", &NavMeshAgent::remainingDistance);
    t.property("velocity", &NavMeshAgent::velocity);
    t.op("setDestination", &NavMeshAgent::setDestination);
    t.op("stop", &NavMeshAgent::stop);
    t.op("resume", &NavMeshAgent::resume);
    t.op("resetPath", &NavMeshAgent::resetPath);
    t.op("warp", &NavMeshAgent::warp);
}
