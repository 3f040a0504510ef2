/*
 * Turns a triangle soup into Detour tile data by way of Recast, and derives a 64-bit key from the
 * same input for the cache. The bake checks the settings, lays a square grid of tiles over the
 * bounds of the geometry, lists for each tile the triangles that can affect it, and then runs the
 * tiles one at a time through the Recast steps. Tiles without walkable ground are left out of the
 * result. The first tile that fails empties the output and ends the bake, so a caller gets a whole
 * mesh or none.
 */
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/navigation_system.h"

namespace engine::detail {

namespace {

// Bumped whenever the bake below changes what it makes, so old cache files stop matching.
constexpr std::uint32_t kBakeVersion = 1;
// Equal to Detour's DT_VERTS_PER_POLYGON; dtCreateNavMeshData refuses a larger value.
constexpr int kVertsPerPoly = 6;
// At the full 14 tile bits, 8 bits are left, which allows 256 polygons in a tile.
constexpr int kMaxTileBits = 14;  // Detour's 32-bit polygon references keep 22 bits for tiles and polygons.

// Recast objects come from Recast's own allocator, so they have to go back through the matching
// rcFree call and not through delete.
struct RecastDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RecastPtr = std::unique_ptr<T, RecastDeleter>;

/// Keeps Recast's first error so a failed tile can say why.
class BakeContext final : public rcContext {
public:
    // The argument turns logging on. With logging off, Recast would not reach doLog and firstError
    // would stay empty.
    BakeContext() : rcContext(true) {}
    std::string firstError;

protected:
    // The text is copied by its length. Once an error is held, later ones are dropped, since they
    // tend to follow from the first.
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_ERROR && firstError.empty()) firstError.assign(msg, static_cast<std::size_t>(len));
    }
};

// FNV-1a over the bytes it is given. The order of the calls is part of the result, and so is the
// byte order of the machine.
class Hasher {
public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            value_ ^= p[i];
            value_ *= 1099511628211ull;
        }
    }
    // Hashes the value as it lies in memory, so T must have no padding: padding bytes are
    // unspecified and could give equal values different hashes. For floats it also means that 0.0
    // and -0.0 hash differently.
    template <class T>
    void add(const T& v) { bytes(&v, sizeof v); }
    // The element count goes in first so that elements cannot move between neighbouring arrays
    // unnoticed. Without it, {1, 2} followed by {3} would hash the same as {1} followed by {2, 3}.
    template <class T>
    void addAll(const std::vector<T>& v) {
        add(static_cast<std::uint64_t>(v.size()));
        if (!v.empty()) bytes(v.data(), v.size() * sizeof(T));
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 14695981039346656037ull;
};

// Rounds up to a power of two: 5 gives 8, 8 stays 8, and anything below 1 gives 1. The shift would
// overflow for values above 2^30; the caller has already limited v to 2^14.
int nextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Exponent of a power of two, so 8 gives 3 and 1 gives 0.
int log2Of(int pow2) {
    int bits = 0;
    while ((1 << bits) < pow2) ++bits;
    return bits;
}

// Layout shared by the tiles of one bake. Tile (x, z) starts at bmin plus x and z times tileWorld,
// the side of a tile in world units; in height each tile covers the full range from bmin to bmax.
struct TileGrid {
    float bmin[3], bmax[3];
    int tilesX = 0, tilesZ = 0;
    float tileWorld = 0;
};

// Converts the settings from world units into Recast's cell counts for one tile. The settings must
// have passed checkBakeSettings, because both cell sizes are used as divisors.
rcConfig tileConfig(const NavMeshBakeSettings& s, const TileGrid& grid, int tx, int tz) {
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Height and radius round up while climb rounds down, so the error goes against the agent.
    // With cellHeight 0.2, a height of 1.9 becomes 10 cells and a climb of 0.5 becomes 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
    // An edge limit of 12 world units, in cells: cellSize 0.25 gives 48.
    cfg.maxEdgeLen = static_cast<int>(12.0f / s.cellSize);
    cfg.maxSimplificationError = 1.3f;
    // Areas are divided by the cell size twice because regions are measured in cells. With
    // cellSize 0.5, the merge area of 20 becomes 80 cells.
    cfg.minRegionArea = static_cast<int>(s.minRegionArea / (s.cellSize * s.cellSize));
    cfg.mergeRegionArea = static_cast<int>(20.0f / (s.cellSize * s.cellSize));
    cfg.maxVertsPerPoly = kVertsPerPoly;
    cfg.tileSize = s.tileSize;
    // Each tile is built with a margin of its neighbours' geometry, so that erosion and region
    // borders agree on both sides of a seam. With a radius of 2 cells and tileSize 64, the border
    // is 5 and the field is 74 cells wide.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    // The two detail sampling values stay in world units, unlike the cell counts above.
    cfg.detailSampleDist = s.cellSize * 6.0f;
    cfg.detailSampleMaxError = s.cellHeight;
    // The bounds have to grow by the same border as width and height, or the field and its bounds
    // would no longer cover the same ground.
    const float border = static_cast<float>(cfg.borderSize) * s.cellSize;
    cfg.bmin[0] = grid.bmin[0] + static_cast<float>(tx) * grid.tileWorld - border;
    cfg.bmin[1] = grid.bmin[1];
    cfg.bmin[2] = grid.bmin[2] + static_cast<float>(tz) * grid.tileWorld - border;
    cfg.bmax[0] = grid.bmin[0] + static_cast<float>(tx + 1) * grid.tileWorld + border;
    cfg.bmax[1] = grid.bmax[1];
    cfg.bmax[2] = grid.bmin[2] + static_cast<float>(tz + 1) * grid.tileWorld + border;
    return cfg;
}

/// One tile through the Recast pipeline. False only on a failure; an empty tile leaves
/// `out` empty.
bool bakeTile(BakeContext& ctx, const NavGeometry& geo, const std::vector<int>& tris, const NavMeshBakeSettings& s,
              const TileGrid& grid, int tx, int tz, std::vector<unsigned char>& out, std::string& error) {
    // The buffer is reused from tile to tile and may have been moved from, so it must be emptied
    // before the early returns that stand for an empty tile.
    out.clear();
    rcConfig cfg = tileConfig(s, grid, tx, tz);
    const int nverts = static_cast<int>(geo.vertices.size() / 3);

    RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        error = "out of memory for a heightfield";
        return false;
    }
    std::vector<int> indices;
    indices.reserve(tris.size() * 3);
    // rcMarkWalkableTriangles sets the triangles within the slope limit and leaves the others
    // alone, so the array has to start out as RC_NULL_AREA.
    std::vector<unsigned char> areas(tris.size(), RC_NULL_AREA);
    for (int t : tris) indices.insert(indices.end(), &geo.triangles[static_cast<std::size_t>(t) * 3],
                                      &geo.triangles[static_cast<std::size_t>(t) * 3] + 3);
    const int ntris = static_cast<int>(tris.size());
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geo.vertices.data(), nverts, indices.data(), ntris,
                            areas.data());
    // Geometry that is not to be walked on stays in as solid matter, but offers no walking surface
    // of its own. This must come after the slope marking, which looks at the slope alone and would
    // undo it.
    for (std::size_t i = 0; i < tris.size(); ++i)
        if (!geo.walkable[static_cast<std::size_t>(tris[i])]) areas[i] = RC_NULL_AREA;
    if (!rcRasterizeTriangles(&ctx, geo.vertices.data(), nverts, indices.data(), areas.data(), ntris, *solid,
                              cfg.walkableClimb)) {
        error = "could not rasterise the geometry";
        return false;
    }
    // The order matters. The first filter makes low obstacles beside walkable ground walkable; the
    // next two then clear spans at ledges and spans without headroom. Run last, the first could
    // bring back spans the others had removed.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
        error = "could not build the compact heightfield";
        return false;
    }
    solid.reset();
    // No walkable span is a valid outcome, so this is a success with nothing in `out`.
    if (chf->spanCount == 0) return true;
    // Erosion pulls the walkable area back by the agent radius, so that the mesh describes where
    // the agent's centre may be. It has to come first, because the distance field and the regions
    // are computed from what it leaves.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
        error = "could not partition the walkable area";
        return false;
    }
    RecastPtr<rcContourSet> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
        error = "could not trace the contours";
        return false;
    }
    if (cset->nconts == 0) return true;
    RecastPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) {
        error = "could not build the polygons";
        return false;
    }
    RecastPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
        error = "could not build the detail mesh";
        return false;
    }
    // dtCreateNavMeshData refuses a mesh without polygons, so without this return an empty tile
    // would be taken for a failure.
    if (pmesh->npolys == 0) return true;
    // Detour's vertex indices have 16 bits, and it would refuse this many with a bare false.
    // Testing here gives a message that says what to change.
    if (pmesh->nverts >= 0xffff) {
        error = "a tile has too many vertices; lower tileSize";
        return false;
    }
    // rcBuildPolyMesh leaves the flags at zero, and a query filter passes over polygons that share
    // no flag with it. kNavWalkFlag is the one NavigationSystem's filter asks for.
    for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kNavWalkFlag : 0;

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    params.tileX = tx;
    // Detour names the second grid axis y; here it runs along world z.
    params.tileY = tz;
    params.tileLayer = 0;
    // Taken from the polygon mesh and not from cfg, whose bounds still contain the border.
    // Neighbouring tiles can only be linked along their true edges.
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) {
        error = "could not build the tile data";
        return false;
    }
    // The block belongs to Detour's allocator, so it is copied into the vector and given back with
    // dtFree.
    out.assign(data, data + size);
    dtFree(data);
    return true;
}

}  // namespace

// Stops at the first bad setting and names it in `error`. Each float is tested with isfinite as
// well, because NaN makes every comparison false and would slip through a plain range test.
bool checkBakeSettings(const NavMeshBakeSettings& s, std::string& error) {
    auto bad = [&](const char* what) {
        error = std::string("bake setting ") + what;
        return false;
    };
    auto finite = [](float v) { return std::isfinite(v); };
    if (!finite(s.cellSize) || s.cellSize < 0.01f || s.cellSize > 10) return bad("cellSize must be 0.01..10");
    if (!finite(s.cellHeight) || s.cellHeight < 0.01f || s.cellHeight > 10) return bad("cellHeight must be 0.01..10");
    if (!finite(s.agentRadius) || s.agentRadius < 0) return bad("agentRadius must be >= 0");
    if (!finite(s.agentHeight) || s.agentHeight <= 0) return bad("agentHeight must be > 0");
    if (!finite(s.agentMaxClimb) || s.agentMaxClimb < 0) return bad("agentMaxClimb must be >= 0");
    if (!finite(s.agentMaxSlope) || s.agentMaxSlope < 0 || s.agentMaxSlope > 90) return bad("agentMaxSlope must be 0..90");
    if (s.tileSize < 16 || s.tileSize > 1024) return bad("tileSize must be 16..1024");
    if (!finite(s.minRegionArea) || s.minRegionArea < 0) return bad("minRegionArea must be >= 0");
    return true;
}

// Each setting that shapes the bake has to be added here; with one left out, changing it would
// still find the old cache file. The fields go in singly, which keeps struct padding out of the
// hash.
std::uint64_t navGeometryHash(const NavGeometry& geo, const NavMeshBakeSettings& s) {
    Hasher h;
    h.add(kBakeVersion);
    h.add(s.cellSize);
    h.add(s.cellHeight);
    h.add(s.agentRadius);
    h.add(s.agentHeight);
    h.add(s.agentMaxClimb);
    h.add(s.agentMaxSlope);
    h.add(s.tileSize);
    h.add(s.minRegionArea);
    h.addAll(geo.vertices);
    h.addAll(geo.triangles);
    h.addAll(geo.walkable);
    return h.value();
}

// On false `out` is empty and `error` says why. True with no tiles is possible, when nothing in
// the geometry can be walked on, so a caller has to look at the polygon count too.
bool bakeNavMeshData(const NavGeometry& geo, const NavMeshBakeSettings& s, NavMeshData& out, std::string& error) {
    out = {};
    if (!checkBakeSettings(s, error)) return false;
    if (geo.triangleCount() == 0) {
        error = "no geometry is marked for navigation";
        return false;
    }
    TileGrid grid;
    rcCalcBounds(geo.vertices.data(), static_cast<int>(geo.vertices.size() / 3), grid.bmin, grid.bmax);
    // Headroom above the highest surface, so agents standing on it still fit in the heightfield.
    grid.bmax[1] += s.agentHeight;
    // Rounds up to whole tiles: 130 cells with tileSize 64 make 3 tiles. The minimum of 1 keeps a
    // grid for geometry with no extent along an axis.
    int gw = 0, gh = 0;
    rcCalcGridSize(grid.bmin, grid.bmax, s.cellSize, &gw, &gh);
    grid.tilesX = std::max(1, (gw + s.tileSize - 1) / s.tileSize);
    grid.tilesZ = std::max(1, (gh + s.tileSize - 1) / s.tileSize);
    grid.tileWorld = static_cast<float>(s.tileSize) * s.cellSize;
    // Multiplied in 64 bits, since the product of the two counts may not fit in an int.
    const long long tileCount = static_cast<long long>(grid.tilesX) * grid.tilesZ;
    if (tileCount > (1 << kMaxTileBits)) {
        error = "the marked geometry spans " + std::to_string(tileCount) + " tiles, more than " +
                std::to_string(1 << kMaxTileBits) + "; raise tileSize or cellSize";
        return false;
    }
    // Tiles and polygons share 22 bits. Five tiles round up to 8, which takes 3 bits and leaves
    // 19, or 524288 polygons per tile. The cache reader insists on the same split.
    const int tileBits = log2Of(nextPow2(static_cast<int>(tileCount)));
    rcVcopy(out.params.orig, grid.bmin);
    out.params.tileWidth = grid.tileWorld;
    out.params.tileHeight = grid.tileWorld;
    out.params.maxTiles = 1 << tileBits;
    out.params.maxPolys = 1 << (22 - tileBits);

    // Each triangle goes to every tile whose padded bounds it touches.
    const float border = (std::ceil(s.agentRadius / s.cellSize) + 3.0f) * s.cellSize;
    std::vector<std::vector<int>> tileTris(static_cast<std::size_t>(tileCount));
    // Tile number along one axis, clamped because the padding can reach past the grid. With 4
    // tiles of 10 units, an offset of -0.5 gives -1 and becomes 0, and 43 gives 4 and becomes 3.
    auto tileOf = [&](float v, float origin, int count) {
        return std::clamp(static_cast<int>(std::floor((v - origin) / grid.tileWorld)), 0, count - 1);
    };
    for (int t = 0; t < geo.triangleCount(); ++t) {
        // Slot 0 holds x and slot 1 holds z. Height plays no part, because a tile is a full
        // column.
        float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        for (int k = 0; k < 3; ++k) {
            const auto corner = static_cast<std::size_t>(geo.triangles[static_cast<std::size_t>(t) * 3 + k]);
            const float* v = &geo.vertices[corner * 3];
            lo[0] = std::min(lo[0], v[0]);
            hi[0] = std::max(hi[0], v[0]);
            lo[1] = std::min(lo[1], v[2]);
            hi[1] = std::max(hi[1], v[2]);
        }
        // The padding is as wide as the border in tileConfig. Were it narrower, a tile's margin
        // would miss triangles and its seams might not match its neighbours.
        const int x0 = tileOf(lo[0] - border, grid.bmin[0], grid.tilesX);
        const int x1 = tileOf(hi[0] + border, grid.bmin[0], grid.tilesX);
        const int z0 = tileOf(lo[1] - border, grid.bmin[2], grid.tilesZ);
        const int z1 = tileOf(hi[1] + border, grid.bmin[2], grid.tilesZ);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) tileTris[static_cast<std::size_t>(z * grid.tilesX + x)].push_back(t);
    }

    BakeContext ctx;
    std::vector<unsigned char> tile;
    for (int z = 0; z < grid.tilesZ; ++z)
        for (int x = 0; x < grid.tilesX; ++x) {
            const auto& tris = tileTris[static_cast<std::size_t>(z * grid.tilesX + x)];
            if (tris.empty()) continue;
            if (!bakeTile(ctx, geo, tris, s, grid, x, z, tile, error)) {
                if (!ctx.firstError.empty()) error += " (" + ctx.firstError + ")";
                // Drops the tiles already finished, so that a partly baked mesh cannot be loaded.
                out = {};
                return false;
            }
            if (!tile.empty()) out.tiles.push_back(std::move(tile));
        }
    return true;
}

}  // namespace engine::detail
