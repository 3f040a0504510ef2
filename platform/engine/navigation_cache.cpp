/*
 * Keeps finished bakes on disk, one file per bake hash, and reads them back. A file is a fixed
 * header, the mesh parameters, and then each tile as a length followed by its bytes, all in the
 * machine's own byte order. Reading works from the outside in: header, checksum, parameters, then
 * the counts and indices inside each tile. A file that fails a step is reported as damaged with a
 * reason, and its contents are not handed on. Writing fills a temporary file and renames it into
 * place.
 */
#include <unistd.h>

#include <array>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

#include "platform/engine/navigation_system.h"

namespace engine::detail {

namespace {

constexpr std::array<char, 8> kMagic = {'G', 'B', 'N', 'A', 'V', 'M', 'S', 'H'};
// Raise this when the layout changes; parse then turns old files away and the caller bakes again.
constexpr std::uint32_t kFileVersion = 1;
// Far above any real bake; a larger file is not ours.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 30;
// Has to equal the limit in the bake, or parse would refuse grids that the bake can make.
constexpr int kMaxTileBits = 14;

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

bool finite(const float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Rounds up to a multiple of four, as Detour pads its sections: 13 becomes 16, and 16 stays.
std::int64_t align4(std::int64_t n) { return (n + 3) & ~std::int64_t{3}; }

// Views the bytes in place without a copy. The caller must already know that the offset and the
// length it will read lie inside the tile.
template <class T>
const T* at(const std::vector<unsigned char>& tile, std::int64_t offset) {
    return reinterpret_cast<const T*>(tile.data() + offset);
}

/// What the bake writes for a tile of these params: the sections Detour will point into, every
/// count and index inside them. Detour trusts all of it, so nothing else may reach it.
bool checkTile(const std::vector<unsigned char>& tile, const dtNavMeshParams& params, std::string& why) {
    // parse has already made sure that the tile is at least as long as this header.
    dtMeshHeader h;
    std::memcpy(&h, tile.data(), sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return why = "a tile is not Detour data", false;
    if (h.layer != 0 || h.x < 0 || h.y < 0 || h.x >= (1 << 16) || h.y >= (1 << 16)) return why = "a tile lies off the grid", false;
    // A baked polygon has exactly one detail mesh, and the bake makes no off-mesh connections, so
    // those counts follow from polyCount. Detour reserves two tree nodes per polygon, which gives
    // the upper limit for bvNodeCount.
    if (h.polyCount < 1 || h.polyCount > params.maxPolys || h.vertCount < 3 || h.vertCount > 0xffff ||
        h.maxLinkCount < 1 || h.detailMeshCount != h.polyCount || h.detailVertCount < 0 || h.detailTriCount < 0 ||
        h.bvNodeCount < 0 || h.bvNodeCount > 2 * h.polyCount || h.offMeshConCount != 0 || h.offMeshBase != h.polyCount)
        return why = "a tile's counts are out of range", false;
    // bvQuantFactor scales positions into the tree's integer grid, so it must be above zero when
    // there is a tree. The form !(x > 0) also catches NaN.
    if (!finite(h.bmin, 3) || !finite(h.bmax, 3) || h.bmin[0] > h.bmax[0] || h.bmin[1] > h.bmax[1] ||
        h.bmin[2] > h.bmax[2] || !std::isfinite(h.walkableHeight) || !std::isfinite(h.walkableRadius) ||
        !std::isfinite(h.walkableClimb) || h.walkableClimb < 0 || !std::isfinite(h.bvQuantFactor) ||
        (h.bvNodeCount > 0 && !(h.bvQuantFactor > 0)))
        return why = "a tile's bounds or agent sizes are not finite", false;
    // The sections in Detour's order, each padded to four bytes; together they are the tile.
    const std::int64_t header = align4(sizeof(dtMeshHeader));
    // Each section begins where the padded one before it ends: 5 vertices take 60 bytes, so the
    // polygons start at header + 60. The sums use 64 bits because counts read from a file could
    // overflow an int once multiplied.
    const std::int64_t verts = header, polys = verts + align4(std::int64_t{12} * h.vertCount);
    const std::int64_t links = polys + align4(std::int64_t{sizeof(dtPoly)} * h.polyCount);
    const std::int64_t detailMeshes = links + align4(std::int64_t{sizeof(dtLink)} * h.maxLinkCount);
    const std::int64_t detailVerts = detailMeshes + align4(std::int64_t{sizeof(dtPolyDetail)} * h.detailMeshCount);
    const std::int64_t detailTris = detailVerts + align4(std::int64_t{12} * h.detailVertCount);
    const std::int64_t bvNodes = detailTris + align4(std::int64_t{4} * h.detailTriCount);
    const std::int64_t end = bvNodes + align4(std::int64_t{sizeof(dtBVNode)} * h.bvNodeCount);
    // Once the sizes match exactly, each section is known to lie inside the tile. The reads below
    // depend on that.
    if (end != static_cast<std::int64_t>(tile.size())) return why = "a tile's counts do not match its size", false;
    if (!finite(at<float>(tile, verts), static_cast<std::size_t>(h.vertCount) * 3) ||
        !finite(at<float>(tile, detailVerts), static_cast<std::size_t>(h.detailVertCount) * 3))
        return why = "a tile's vertices are not finite", false;
    for (int i = 0; i < h.polyCount; ++i) {
        dtPoly poly;
        std::memcpy(&poly, tile.data() + polys + std::int64_t{sizeof(dtPoly)} * i, sizeof poly);
        if (poly.getType() != DT_POLYTYPE_GROUND || poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
            return why = "a polygon has a bad shape", false;
        for (int j = 0; j < poly.vertCount; ++j) {
            // Zero means no neighbour, and otherwise the value is a polygon index plus one, which
            // is why polyCount itself is allowed. With DT_EXT_LINK set it describes a side of the
            // tile instead, so the range does not apply.
            const unsigned short nei = poly.neis[j];
            if (poly.verts[j] >= h.vertCount || (!(nei & DT_EXT_LINK) && nei > h.polyCount))
                return why = "a polygon points outside its tile", false;
        }
        dtPolyDetail detail;
        std::memcpy(&detail, tile.data() + detailMeshes + std::int64_t{sizeof(dtPolyDetail)} * i, sizeof detail);
        // Added in 64 bits, so that a large base cannot wrap round to a small sum and pass.
        if (std::int64_t{detail.vertBase} + detail.vertCount > h.detailVertCount ||
            std::int64_t{detail.triBase} + detail.triCount > h.detailTriCount)
            return why = "a detail mesh points outside its tile", false;
        // A detail triangle is three corner numbers and a flag byte, and the flag byte is skipped.
        // Numbers below poly.vertCount mean the polygon's own corners and higher ones the extra
        // detail vertices: with 4 and 2 of them, 0 to 5 are valid.
        const unsigned char* tris = tile.data() + detailTris + std::int64_t{4} * detail.triBase;
        for (int t = 0; t < detail.triCount * 4; ++t)
            if (t % 4 != 3 && tris[t] >= poly.vertCount + detail.vertCount)
                return why = "a detail triangle points outside its mesh", false;
    }
    // A node with i of zero or more is a leaf that names a polygon. A negative i is the distance
    // to jump when the node's box is missed: -4 at node 3 leads to 7, which may equal the node
    // count but not exceed it.
    for (int i = 0; i < h.bvNodeCount; ++i) {
        dtBVNode node;
        std::memcpy(&node, tile.data() + bvNodes + std::int64_t{sizeof(dtBVNode)} * i, sizeof node);
        if (node.i >= h.polyCount || (node.i < 0 && i - std::int64_t{node.i} > h.bvNodeCount))
            return why = "a bounding-volume node points outside its tile", false;
    }
    return true;
}

// Collects everything in a local and moves it to `out` only after the last check, so a refused
// file leaves `out` untouched. Each refusal sets `why`.
NavCacheRead parse(const std::vector<unsigned char>& file, std::uint64_t hash, NavMeshData& out, std::string& why) {
    FileHeader header{};
    if (file.size() < sizeof header) return why = "it is shorter than its header", NavCacheRead::Damaged;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.magic != kMagic || header.version != kFileVersion) return why = "it is not a bake of this version", NavCacheRead::Damaged;
    // The file name carries the hash too, but a copied or renamed file would otherwise load as the
    // mesh of another scene.
    if (header.hash != hash) return why = "it holds another bake", NavCacheRead::Damaged;
    const unsigned char* body = file.data() + sizeof header;
    const std::size_t bodySize = file.size() - sizeof header;
    if (checksumOf(body, bodySize) != header.checksum) return why = "its checksum does not match", NavCacheRead::Damaged;

    Reader in(body, bodySize);
    NavMeshData data;
    auto& p = data.params;
    // The order and types must mirror what writeNavMeshCache puts into the body.
    if (!in.get(p.orig) || !in.get(p.tileWidth) || !in.get(p.tileHeight) || !in.get(p.maxTiles) || !in.get(p.maxPolys))
        return why = "its mesh settings are cut short", NavCacheRead::Damaged;
    // The bake's own rule: tiles a power of two up to 2^14, polygons the rest of 22 bits.
    int tileBits = 0;
    while (tileBits < kMaxTileBits && (1 << tileBits) < p.maxTiles) ++tileBits;
    // The loop above rounds up, so a maxTiles that is no power of two shows here: 6 gives 3 bits,
    // and 8 is not 6. tileCount comes from the header, which the checksum does not cover, so it is
    // limited before it sizes the vector.
    if (!finite(p.orig, 3) || !std::isfinite(p.tileWidth) || !(p.tileWidth > 0) || p.tileHeight != p.tileWidth ||
        p.maxTiles != (1 << tileBits) || p.maxPolys != (1 << (22 - tileBits)) ||
        header.tileCount > static_cast<std::uint32_t>(p.maxTiles))
        return why = "its mesh settings are out of range", NavCacheRead::Damaged;
    data.tiles.resize(header.tileCount);
    std::set<std::pair<int, int>> places;
    for (auto& tile : data.tiles) {
        std::uint32_t size = 0;
        // The lower limit is what lets checkTile copy the header without testing the length.
        if (!in.get(size) || size < sizeof(dtMeshHeader) || !in.bytes(tile, size))
            return why = "a tile is cut short", NavCacheRead::Damaged;
        if (!checkTile(tile, p, why)) return NavCacheRead::Damaged;
        const auto* h = reinterpret_cast<const dtMeshHeader*>(tile.data());
        // Detour holds one tile per grid place and layer and would refuse the second, with a less
        // telling error.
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

// Missing is the normal result of a first run and leaves `why` alone, while Damaged sets it. `out`
// is emptied at the start, so no old mesh survives a failed read.
NavCacheRead readNavMeshCache(const std::filesystem::path& folder, std::uint64_t hash, NavMeshData& out,
                              std::string& why) {
    out = {};
    const auto path = navMeshCacheFile(folder, hash);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return NavCacheRead::Missing;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return why = "it cannot be sized", NavCacheRead::Damaged;
    // Tested before the size is used to allocate the buffer.
    if (size > kMaxFileBytes) return why = "it is larger than any bake", NavCacheRead::Damaged;
    std::vector<unsigned char> file(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size())))
        return why = "it cannot be read", NavCacheRead::Damaged;
    return parse(file, hash, out, why);
}

// False means that nothing new was stored. An earlier file of the same name stays as it was,
// because it is only replaced by the final rename.
bool writeNavMeshCache(const std::filesystem::path& folder, std::uint64_t hash, const NavMeshData& data) {
    std::vector<unsigned char> body;
    const auto& p = data.params;
    put(body, p.orig);
    put(body, p.tileWidth);
    put(body, p.tileHeight);
    put(body, p.maxTiles);
    put(body, p.maxPolys);
    for (const auto& tile : data.tiles) {
        put(body, static_cast<std::uint32_t>(tile.size()));
        body.insert(body.end(), tile.begin(), tile.end());
    }
    // The body is put together in memory first, because its checksum stands in the header in front
    // of it.
    FileHeader header{kMagic, kFileVersion, static_cast<std::uint32_t>(data.tiles.size()), hash,
                      checksumOf(body.data(), body.size())};

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    // The process id and the counter keep two writers of the same hash, in other processes or
    // threads, out of each other's temporary file. It lies beside the target because a rename does
    // not work across file systems.
    static std::atomic<unsigned> counter{0};
    const auto target = navMeshCacheFile(folder, hash);
    auto temp = target;
    temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
        // Flushing before the test brings out errors such as a full disk. Left to the destructor,
        // they would go unnoticed and a short file would be renamed into place.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    // On POSIX systems this replaces an existing target in one step, so a reader finds the old
    // file or the new one and not a mixture.
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace engine::detail
