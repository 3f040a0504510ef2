// A navigation cache file, and what the engine then hands to Detour. The input is a whole cache
// file; its checksum is made to match, or nearly every input would stop at the first check.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "platform/engine/navigation_system.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

// The cache header: magic (8), version (4), tile count (4), hash (8), checksum (8).
constexpr std::size_t kHashAt = 16, kChecksumAt = 24, kHeaderBytes = 32;

std::uint64_t checksumOf(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(data, data + size);
    std::uint64_t hash = 0;
    if (file.size() >= kHeaderBytes) {
        std::memcpy(&hash, file.data() + kHashAt, sizeof hash);
        std::uint64_t sum = checksumOf(file.data() + kHeaderBytes, file.size() - kHeaderBytes);
        std::memcpy(file.data() + kChecksumAt, &sum, sizeof sum);
    }
    const auto folder = fuzz::scratch() / "navmesh";
    fuzz::writeFile(engine::detail::navMeshCacheFile(folder, hash), file.data(), file.size());

    engine::detail::NavMeshData mesh;
    if (!engine::detail::readNavMeshCache(folder, hash, mesh)) return 0;
    // As the navigation system loads a cache: the tiles stay owned by `mesh`.
    std::unique_ptr<dtNavMesh, engine::detail::NavMeshDeleter> navMesh(dtAllocNavMesh());
    bool ok = navMesh && dtStatusSucceed(navMesh->init(&mesh.params));
    for (auto& tile : mesh.tiles) {
        if (!ok) break;
        ok = dtStatusSucceed(navMesh->addTile(tile.data(), static_cast<int>(tile.size()), 0, 0, nullptr));
    }
    if (ok) {
        std::unique_ptr<dtNavMeshQuery, engine::detail::NavMeshDeleter> query(dtAllocNavMeshQuery());
        if (query) query->init(navMesh.get(), 2048);
    }
    return 0;
}
