// A navigation cache file, and what the engine then hands to Detour. The input is a whole cache
// file; its checksum is made to match, or nearly every input would stop at the first check.
// The game's scenes bake no mesh, so the seed is a cache the engine bakes and writes itself:
// GB_FUZZ_WRITE_SEEDS=<folder> writes it there and exits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "platform/engine/navigation_system.h"
#include "tests/fuzz/nav_cache_input.h"

namespace {

// Floor of 40 m with both windings (so either side may be walked on) under a 4 m block; small
// tiles, so the seed holds several.
void writeSeeds(const char* folder) {
    engine::detail::NavGeometry geometry;
    geometry.vertices = {-20, 0, -20, 20, 0, -20, 20, 0, 20, -20, 0, 20,
                         -2, 0, -2, 2, 0, -2, 2, 0, 2, -2, 0, 2, -2, 3, -2, 2, 3, -2, 2, 3, 2, -2, 3, 2};
    geometry.triangles = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2,
                          8, 9, 10, 8, 10, 11, 4, 5, 9, 4, 9, 8, 5, 6, 10, 5, 10, 9,
                          6, 7, 11, 6, 11, 10, 7, 4, 8, 7, 8, 11};
    geometry.walkable = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int tileSize : {32, 128}) {
        engine::NavMeshBakeSettings settings;
        settings.tileSize = tileSize;
        engine::detail::NavMeshData data;
        std::string error;
        if (!engine::detail::bakeNavMeshData(geometry, settings, data, error) ||
            !engine::detail::writeNavMeshCache(folder, engine::detail::navGeometryHash(geometry, settings), data)) {
            std::fprintf(stderr, "nav_cache_fuzz: no seed for tile size %d: %s\n", tileSize, error.c_str());
            std::exit(1);
        }
    }
    std::exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("GB_FUZZ_WRITE_SEEDS")) writeSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::detail::NavMeshData mesh;
    if (!fuzz::readFuzzedNavCache(data, size, mesh)) return 0;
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
