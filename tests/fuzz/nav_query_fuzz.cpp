// A navigation cache that the reader takes, loaded into Detour and asked what the navigation
// system asks on a scene load and in play: the nearest polygon, whole paths, straight paths,
// heights and points on polygons, and a few crowd steps. Detour trusts its tiles, so a tile that
// passes every check of the reader yet trips one of these is the reader's fault. The input is a
// whole cache file, as for nav_cache (whose seeds it shares); its checksum is made to match.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "platform/engine/navigation_system.h"
#include "tests/fuzz/nav_cache_input.h"

namespace {

// Enough to reach every tile of a seed and keep a run fast on a large one.
constexpr std::size_t kMaxPoints = 48;
constexpr int kMaxPath = 256;

/// Where the game would ask: the middle of each polygon, a tile's corners and middle, and
/// points a little off the tile on every side and above it.
std::vector<std::array<float, 3>> queryPoints(const dtNavMesh& mesh) {
    std::vector<std::array<float, 3>> points;
    for (int t = 0; t < mesh.getMaxTiles() && points.size() < kMaxPoints; ++t) {
        const dtMeshTile* tile = mesh.getTile(t);
        if (!tile || !tile->header) continue;
        const dtMeshHeader& h = *tile->header;
        const float mid[3] = {(h.bmin[0] + h.bmax[0]) / 2, (h.bmin[1] + h.bmax[1]) / 2, (h.bmin[2] + h.bmax[2]) / 2};
        const float off = std::max(h.bmax[0] - h.bmin[0], 1.0f) / 4;
        points.push_back({mid[0], mid[1], mid[2]});
        points.push_back({h.bmin[0] - off, h.bmax[1] + off, h.bmin[2] - off});
        points.push_back({h.bmax[0] + off, h.bmin[1], h.bmax[2] + off});
        points.push_back({h.bmin[0], mid[1], h.bmax[2]});
        for (int p = 0; p < h.polyCount && p < 4; ++p) {
            const dtPoly& poly = tile->polys[p];
            std::array<float, 3> c{};
            for (int j = 0; j < poly.vertCount; ++j)
                for (int k = 0; k < 3; ++k) c[static_cast<std::size_t>(k)] += tile->verts[poly.verts[j] * 3 + k] / poly.vertCount;
            points.push_back(c);
        }
    }
    if (points.size() > kMaxPoints) points.resize(kMaxPoints);
    return points;
}

void query(dtNavMesh& mesh) {
    std::unique_ptr<dtNavMeshQuery, engine::detail::NavMeshDeleter> q(dtAllocNavMeshQuery());
    if (!q || dtStatusFailed(q->init(&mesh, 2048))) return;
    dtQueryFilter filter;
    filter.setIncludeFlags(engine::detail::kNavWalkFlag);
    const float extents[3] = {3, 4, 3};

    std::vector<dtPolyRef> refs;
    std::vector<std::array<float, 3>> nearest;
    for (const auto& p : queryPoints(mesh)) {
        dtPolyRef ref = 0;
        float at[3];
        if (dtStatusFailed(q->findNearestPoly(p.data(), extents, &filter, &ref, at)) || ref == 0) continue;
        float point[3], height = 0;
        bool over = false;
        q->closestPointOnPoly(ref, p.data(), point, &over);
        q->closestPointOnPolyBoundary(ref, p.data(), point);
        q->getPolyHeight(ref, at, &height);
        refs.push_back(ref);
        nearest.push_back({at[0], at[1], at[2]});
    }

    dtPolyRef path[kMaxPath];
    float corners[kMaxPath * 3];
    for (std::size_t i = 1; i < refs.size(); ++i) {
        const float* from = nearest[i - 1].data();
        const float* to = nearest[i].data();
        int n = 0;
        if (dtStatusFailed(q->findPath(refs[i - 1], refs[i], from, to, &filter, path, &n, kMaxPath)) || n == 0) continue;
        int count = 0;
        q->findStraightPath(from, to, path, n, corners, nullptr, nullptr, &count, kMaxPath);
        float end[3];
        int visited = 0;
        q->moveAlongSurface(refs[i - 1], from, to, &filter, end, path, &visited, kMaxPath);
        float t = 0, normal[3];
        q->raycast(refs[i - 1], from, to, &filter, &t, normal, path, &n, kMaxPath);
    }

    // The crowd walks the same polygons through its corridors and wall boundaries.
    if (refs.size() < 2) return;
    std::unique_ptr<dtCrowd, engine::detail::NavMeshDeleter> crowd(dtAllocCrowd());
    if (!crowd || !crowd->init(2, 0.5f, &mesh)) return;
    dtCrowdAgentParams params{};
    params.radius = 0.4f;
    params.height = 1.8f;
    params.maxAcceleration = 8;
    params.maxSpeed = 3.5f;
    params.collisionQueryRange = 4;
    params.pathOptimizationRange = 12;
    params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION |
                         DT_CROWD_OBSTACLE_AVOIDANCE;
    for (int a = 0; a < 2; ++a) {
        const int agent = crowd->addAgent(nearest[static_cast<std::size_t>(a)].data(), &params);
        if (agent >= 0) crowd->requestMoveTarget(agent, refs.back(), nearest.back().data());
    }
    for (int step = 0; step < 4; ++step) crowd->update(0.1f, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::detail::NavMeshData mesh;
    if (!fuzz::readFuzzedNavCache(data, size, mesh)) return 0;
    std::unique_ptr<dtNavMesh, engine::detail::NavMeshDeleter> navMesh(dtAllocNavMesh());
    if (!navMesh || dtStatusFailed(navMesh->init(&mesh.params))) return 0;
    for (auto& tile : mesh.tiles)
        if (dtStatusFailed(navMesh->addTile(tile.data(), static_cast<int>(tile.size()), 0, 0, nullptr))) return 0;
    query(*navMesh);
    return 0;
}
