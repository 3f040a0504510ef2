#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <span>
#include <system_error>

#include "platform/engine/data_files.h"
#include "platform/engine/navigation_system.h"

namespace engine::detail {

namespace {

constexpr std::array<char, 8> kMagic = {'G', 'B', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr std::uint32_t kFileVersion = 1;
// The cache is read whole at every scene load. The Gameplay city's bake is 94 KiB (144 tiles
// over 600 m x 600 m), so 16 MiB holds a world some 170 times its size at the same detail, about
// 8 km x 8 km, and is still read in a few milliseconds; the writer keeps to it too.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{16} << 20;
constexpr int kMaxTileBits = 14;
// Tile widths a bake can make: tileSize 16..1024 cells of 0.01..10 m (checkBakeSettings).
constexpr float kMinTileWidth = 16 * 0.01f * 0.99f, kMaxTileWidth = 1024 * 10.0f * 1.01f;
// No coordinate lies further out, m. Floats there are 8 m apart, coarser than any cell a bake
// allows, so no usable bake reaches it; inside it Detour's squared distances stay finite and
// (with the smallest tile width) its tile coordinates stay ints.
constexpr float kMaxCoordinate = 1e8f;
// Detour quantises a query box against the tile's bounds to 16 bits for its bounding-volume tree.
constexpr float kMaxQuantised = 65534;

// Written and read as raw memory, so the order and types of the fields are the file format. The
// fields take 8 + 4 + 4 + 8 + 8 = 32 bytes, and the 64-bit ones fall on multiples of eight, so no
// padding is needed.
struct FileHeader {
    std::array<char, 8> magic;
    std::uint32_t version;
    std::uint32_t tileCount;
    std::uint64_t hash;
    std::uint64_t checksum;  ///< Of everything after the header.
};

// FNV-1a, the same scheme as the bake's Hasher. It is there to notice chance damage such as a
// changed byte.
std::uint64_t checksumOf(const unsigned char* data, std::size_t size) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Appends the value as it lies in memory. An array argument such as p.orig keeps its array type,
// so all of its elements are written.
template <class T>
void put(std::vector<unsigned char>& out, const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

// Cursor over bytes it does not own, which must outlive it. at_ never passes size_, so size_ - at_
// cannot wrap around, whereas at_ + n could for a huge n. A read that does not fit changes neither
// the cursor nor the target.
class Reader {
public:
    Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    template <class T>
    bool get(T& v) {
        if (size_ - at_ < sizeof v) return false;
        std::memcpy(&v, data_ + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    bool bytes(std::vector<unsigned char>& out, std::size_t n) {
        if (size_ - at_ < n) return false;
        out.assign(data_ + at_, data_ + at_ + n);
        at_ += n;
        return true;
    }
    bool atEnd() const { return at_ == size_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

/// Finite and within kMaxCoordinate of the origin.
bool inWorld(const float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::fabs(v[i]) <= kMaxCoordinate)) return false;
    return true;
}

/// The portal sides the bake marks on a polygon edge: the four tile neighbours along x and z.
/// Detour reads a corner side's portal bounds uninitialised.
bool bakedPortal(unsigned short nei) {
    const unsigned short side = nei & static_cast<unsigned short>(~DT_EXT_LINK);
    return side == 0 || side == 2 || side == 4 || side == 6;
}

/// Detour finds a point's height in a polygon's detail triangles, and when none holds the point
/// it takes the closest detail edge (a boundary edge when the point lies outside) and
/// dereferences it unchecked: each polygon needs a triangle with a boundary edge. The bake never
/// writes a triangle that repeats a corner.
bool checkDetailTriangles(const unsigned char* tris, int count, int corners) {
    constexpr unsigned char kAnyBoundary =
        DT_DETAIL_EDGE_BOUNDARY | (DT_DETAIL_EDGE_BOUNDARY << 2) | (DT_DETAIL_EDGE_BOUNDARY << 4);
    bool boundary = false;
    for (int t = 0; t < count; ++t, tris += 4) {
        if (tris[0] >= corners || tris[1] >= corners || tris[2] >= corners) return false;
        if (tris[0] == tris[1] || tris[1] == tris[2] || tris[0] == tris[2]) return false;
        boundary = boundary || (tris[3] & kAnyBoundary) != 0;
    }
    return boundary;
}

// Rounds up to a multiple of four, as Detour pads its sections: 13 becomes 16, and 16 stays.
std::int64_t align4(std::int64_t n) { return (n + 3) & ~std::int64_t{3}; }

/// How far a coordinate the bake derives from the tile grid may stray from it, m: float rounding
/// of `orig + x * tileWidth`, and of cells added up to a tile.
double slack(double tileWidth, double at) { return 1e-3 * tileWidth + 1e-6 * std::fabs(at); }

/// Detour walks a ray from polygon to polygon across their shared edges until it leaves the mesh
/// (the crowd straightens every agent's path that way), with no limit on the steps: a polygon
/// folded back over its neighbour, or neighbours that do not share their edge, send it round for
/// ever. So, as the bake makes them: each polygon convex with the bake's winding (clockwise seen
/// from above) and no corner twice, each inner edge shared both ways, each polygon inside its
/// tile's grid cell, and each portal on the side of the cell it names.
bool checkPolygonShapes(const std::vector<dtPoly>& polys, const float* verts, const dtMeshHeader& h,
                        const dtNavMeshParams& params) {
    const double width = params.tileWidth;
    const double cellMin[2] = {params.orig[0] + h.x * width, params.orig[2] + h.y * width};
    const double boundMin[2] = {h.bmin[0], h.bmin[2]}, boundMax[2] = {h.bmax[0], h.bmax[2]};
    for (int k = 0; k < 2; ++k)
        if (std::fabs(boundMin[k] - cellMin[k]) > slack(width, cellMin[k]) ||
            std::fabs(boundMax[k] - (cellMin[k] + width)) > slack(width, cellMin[k] + width))
            return false;
    // x and z of a polygon's j-th corner; Detour's raycast and portals are flat.
    auto corner = [&](const dtPoly& poly, int j) {
        const float* v = verts + 3 * poly.verts[j % poly.vertCount];
        return std::array<double, 2>{v[0], v[2]};
    };
    auto turn = [](std::array<double, 2> a, std::array<double, 2> b, std::array<double, 2> c) {
        const double cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        const double scale = std::hypot(b[0] - a[0], b[1] - a[1]) * std::hypot(c[0] - a[0], c[1] - a[1]);
        return cross <= 1e-4 * scale ? (cross < 0 ? -1 : 0) : 1;
    };
    for (std::size_t i = 0; i < polys.size(); ++i) {
        const dtPoly& poly = polys[i];
        const int n = poly.vertCount;
        for (int j = 0; j < n; ++j)
            for (int k = j + 1; k < n; ++k)
                if (poly.verts[j] == poly.verts[k]) return false;
        bool turns = false;
        for (int j = 0; j < n; ++j) {
            // Each corner turns the same way, and so does the fan from the first, so the polygon
            // winds round once.
            if (turn(corner(poly, j), corner(poly, j + 1), corner(poly, j + 2)) > 0 ||
                (j >= 1 && j + 1 < n && turn(corner(poly, 0), corner(poly, j), corner(poly, j + 1)) > 0))
                return false;
            turns = turns || turn(corner(poly, 0), corner(poly, j), corner(poly, j + 1)) < 0;
            const auto at = corner(poly, j);
            for (int k = 0; k < 2; ++k)
                if (at[static_cast<std::size_t>(k)] < boundMin[k] - slack(width, boundMin[k]) ||
                    at[static_cast<std::size_t>(k)] > boundMax[k] + slack(width, boundMax[k]))
                    return false;
            const unsigned short nei = poly.neis[j];
            if (nei & DT_EXT_LINK) {
                // Side 0 is +x, 2 is +z, 4 is -x, 6 is -z.
                const int side = nei & 0xff, axis = side == 0 || side == 4 ? 0 : 1;
                const double bound = side <= 2 ? boundMax[axis] : boundMin[axis];
                for (int e = j; e <= j + 1; ++e)
                    if (std::fabs(corner(poly, e)[static_cast<std::size_t>(axis)] - bound) > slack(width, bound))
                        return false;
            } else if (nei != 0) {
                const dtPoly& other = polys[nei - 1u];
                bool shared = false;
                for (int k = 0; k < other.vertCount && !shared; ++k)
                    shared = other.neis[k] == i + 1 && other.verts[k] == poly.verts[(j + 1) % n] &&
                             other.verts[(k + 1) % other.vertCount] == poly.verts[j];
                if (!shared) return false;
            }
        }
        if (!turns) return false;
    }
    return true;
}

// Views the bytes in place without a copy. The caller must already know that the offset and the
// length it will read lie inside the tile.
template <class T>
const T* at(const std::vector<unsigned char>& tile, std::int64_t offset) {
    return reinterpret_cast<const T*>(tile.data() + offset);
}

/// What the bake writes for a tile of these params: the sections Detour will point into, every
/// count and index inside them. Detour trusts all of it, so nothing else may reach it.
bool checkTile(const std::vector<unsigned char>& tile, const dtNavMeshParams& params, std::string& why) {
    dtMeshHeader h;
    std::memcpy(&h, tile.data(), sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return why = "a tile is not Detour data", false;
    if (h.layer != 0 || h.x < 0 || h.y < 0 || h.x >= (1 << 16) || h.y >= (1 << 16)) return why = "a tile lies off the grid", false;
    if (h.polyCount < 1 || h.polyCount > params.maxPolys || h.vertCount < 3 || h.vertCount > 0xffff ||
        h.maxLinkCount < 1 || h.detailMeshCount != h.polyCount || h.detailVertCount < 0 || h.detailTriCount < 0 ||
        h.bvNodeCount < 0 || h.bvNodeCount > 2 * h.polyCount || h.offMeshConCount != 0 || h.offMeshBase != h.polyCount)
        return why = "a tile's counts are out of range", false;
    if (!inWorld(h.bmin, 3) || !inWorld(h.bmax, 3) || h.bmin[0] > h.bmax[0] || h.bmin[1] > h.bmax[1] ||
        h.bmin[2] > h.bmax[2] || !std::isfinite(h.walkableHeight) || !std::isfinite(h.walkableRadius) ||
        !std::isfinite(h.walkableClimb) || h.walkableClimb < 0 || !std::isfinite(h.bvQuantFactor))
        return why = "a tile's bounds or agent sizes are out of range", false;
    if (h.bvNodeCount > 0) {
        bool fits = h.bvQuantFactor > 0;
        for (int k = 0; k < 3 && fits; ++k) fits = h.bvQuantFactor * (h.bmax[k] - h.bmin[k]) <= kMaxQuantised;
        if (!fits) return why = "a tile's bounding-volume tree cannot cover its bounds", false;
    }
    // The sections in Detour's order, each padded to four bytes; together they are the tile.
    const std::int64_t header = align4(sizeof(dtMeshHeader));
    const std::int64_t verts = header, polys = verts + align4(std::int64_t{12} * h.vertCount);
    const std::int64_t links = polys + align4(std::int64_t{sizeof(dtPoly)} * h.polyCount);
    const std::int64_t detailMeshes = links + align4(std::int64_t{sizeof(dtLink)} * h.maxLinkCount);
    const std::int64_t detailVerts = detailMeshes + align4(std::int64_t{sizeof(dtPolyDetail)} * h.detailMeshCount);
    const std::int64_t detailTris = detailVerts + align4(std::int64_t{12} * h.detailVertCount);
    const std::int64_t bvNodes = detailTris + align4(std::int64_t{4} * h.detailTriCount);
    const std::int64_t end = bvNodes + align4(std::int64_t{sizeof(dtBVNode)} * h.bvNodeCount);
    if (end != static_cast<std::int64_t>(tile.size())) return why = "a tile's counts do not match its size", false;
    if (!inWorld(at<float>(tile, verts), static_cast<std::size_t>(h.vertCount) * 3) ||
        !inWorld(at<float>(tile, detailVerts), static_cast<std::size_t>(h.detailVertCount) * 3))
        return why = "a tile's vertices are not finite or lie beyond any world", false;
    std::vector<dtPoly> shapes(static_cast<std::size_t>(h.polyCount));
    for (int i = 0; i < h.polyCount; ++i) {
        dtPoly& poly = shapes[static_cast<std::size_t>(i)];
        std::memcpy(&poly, tile.data() + polys + std::int64_t{sizeof(dtPoly)} * i, sizeof poly);
        if (poly.getType() != DT_POLYTYPE_GROUND || poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
            return why = "a polygon has a bad shape", false;
        for (int j = 0; j < poly.vertCount; ++j) {
            const unsigned short nei = poly.neis[j];
            if (poly.verts[j] >= h.vertCount || (nei & DT_EXT_LINK ? !bakedPortal(nei) : nei > h.polyCount))
                return why = "a polygon points outside its tile", false;
        }
        dtPolyDetail detail;
        std::memcpy(&detail, tile.data() + detailMeshes + std::int64_t{sizeof(dtPolyDetail)} * i, sizeof detail);
        if (std::int64_t{detail.vertBase} + detail.vertCount > h.detailVertCount ||
            std::int64_t{detail.triBase} + detail.triCount > h.detailTriCount)
            return why = "a detail mesh points outside its tile", false;
        if (!checkDetailTriangles(tile.data() + detailTris + std::int64_t{4} * detail.triBase, detail.triCount,
                                  poly.vertCount + detail.vertCount))
            return why = "a polygon's detail triangles are degenerate, outside its mesh or without a boundary", false;
    }
    if (!checkPolygonShapes(shapes, at<float>(tile, verts), h, params))
        return why = "a polygon is not convex, overlaps its neighbour or lies outside its tile", false;
    for (int i = 0; i < h.bvNodeCount; ++i) {
        dtBVNode node;
        std::memcpy(&node, tile.data() + bvNodes + std::int64_t{sizeof(dtBVNode)} * i, sizeof node);
        if (node.i >= h.polyCount || (node.i < 0 && i - std::int64_t{node.i} > h.bvNodeCount))
            return why = "a bounding-volume node points outside its tile", false;
    }
    return true;
}

/// The mesh settings a bake makes: tiles a power of two up to 2^14, polygons the rest of 22 bits,
/// square tiles of a width the bake settings allow, an origin inside the world.
bool checkParams(const dtNavMeshParams& p) {
    int tileBits = 0;
    while (tileBits < kMaxTileBits && (1 << tileBits) < p.maxTiles) ++tileBits;
    return inWorld(p.orig, 3) && p.tileWidth >= kMinTileWidth && p.tileWidth <= kMaxTileWidth &&
           p.tileHeight == p.tileWidth && p.maxTiles == (1 << tileBits) && p.maxPolys == (1 << (22 - tileBits));
}

NavCacheRead parse(std::span<const unsigned char> file, std::uint64_t hash, NavMeshData& out, std::string& why) {
    FileHeader header{};
    if (file.size() < sizeof header) return why = "it is shorter than its header", NavCacheRead::Damaged;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.magic != kMagic || header.version != kFileVersion) return why = "it is not a bake of this version", NavCacheRead::Damaged;
    if (header.hash != hash) return why = "it holds another bake", NavCacheRead::Damaged;
    const unsigned char* body = file.data() + sizeof header;
    const std::size_t bodySize = file.size() - sizeof header;
    if (checksumOf(body, bodySize) != header.checksum) return why = "its checksum does not match", NavCacheRead::Damaged;

    Reader in(body, bodySize);
    NavMeshData data;
    auto& p = data.params;
    if (!in.get(p.orig) || !in.get(p.tileWidth) || !in.get(p.tileHeight) || !in.get(p.maxTiles) || !in.get(p.maxPolys))
        return why = "its mesh settings are cut short", NavCacheRead::Damaged;
    if (!checkParams(p) || header.tileCount > static_cast<std::uint32_t>(p.maxTiles))
        return why = "its mesh settings are out of range", NavCacheRead::Damaged;
    data.tiles.resize(header.tileCount);
    std::set<std::pair<int, int>> places;
    for (auto& tile : data.tiles) {
        std::uint32_t size = 0;
        if (!in.get(size) || size < sizeof(dtMeshHeader) || !in.bytes(tile, size))
            return why = "a tile is cut short", NavCacheRead::Damaged;
        if (!checkTile(tile, p, why)) return NavCacheRead::Damaged;
        const auto* h = reinterpret_cast<const dtMeshHeader*>(tile.data());
        if (!places.emplace(h->x, h->y).second) return why = "two tiles share a place", NavCacheRead::Damaged;
    }
    if (!in.atEnd()) return why = "it runs on past its last tile", NavCacheRead::Damaged;
    out = std::move(data);
    return NavCacheRead::Loaded;
}

}  // namespace

// The name is the hash as 16 hex digits, padded with zeros and without an extension; the 17th
// character is the terminator.
std::filesystem::path navMeshCacheFile(const std::filesystem::path& folder, std::uint64_t hash) {
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return folder / name;
}

NavCacheRead readNavMeshCache(const std::filesystem::path& folder, std::uint64_t hash, NavMeshData& out,
                              std::string& why) {
    out = {};
    std::string file, reason;
    FileProblem problem = FileProblem::None;
    if (!readBoundedFile(navMeshCacheFile(folder, hash), kMaxFileBytes, file, reason, &problem)) {
        if (problem == FileProblem::Missing) return NavCacheRead::Missing;
        why = problem == FileProblem::TooLarge ? "it is larger than " + sizeText(kMaxFileBytes) + ", more than any bake"
                                               : reason;
        return NavCacheRead::Damaged;
    }
    return parse({reinterpret_cast<const unsigned char*>(file.data()), file.size()}, hash, out, why);
}

bool writeNavMeshCache(const std::filesystem::path& folder, std::uint64_t hash, const NavMeshData& data) {
    std::vector<unsigned char> file(sizeof(FileHeader));
    const auto& p = data.params;
    put(file, p.orig);
    put(file, p.tileWidth);
    put(file, p.tileHeight);
    put(file, p.maxTiles);
    put(file, p.maxPolys);
    for (const auto& tile : data.tiles) {
        put(file, static_cast<std::uint32_t>(tile.size()));
        file.insert(file.end(), tile.begin(), tile.end());
    }
    const FileHeader header{kMagic, kFileVersion, static_cast<std::uint32_t>(data.tiles.size()), hash,
                            checksumOf(file.data() + sizeof header, file.size() - sizeof header)};
    std::memcpy(file.data(), &header, sizeof header);
    // A bake the reader would refuse (too large, or past what Detour can be trusted with) is not
    // kept: it would be reported as damaged at every load, when baking again is all it costs.
    NavMeshData check;
    std::string why;
    if (file.size() > kMaxFileBytes || parse(file, hash, check, why) != NavCacheRead::Loaded) return false;

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    const auto target = navMeshCacheFile(folder, hash);
    // A new file of our own, never one that a link or another process put at a guessable name.
    std::string temp = target.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t written = 0; ok && written < file.size();) {
        const ssize_t n = ::write(fd, file.data() + written, file.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace engine::detail
