#pragma once
// What the navigation cache harnesses share: a fuzzed input is a whole cache file whose checksum
// is made to match (or nearly every input would stop at the first check), written where the
// engine looks for it and read back through the engine's own reader.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/navigation_system.h"
#include "tests/fuzz/fuzz_files.h"

namespace fuzz {

/// Reads `data` as a navigation cache file into `mesh`; false when the reader refuses it.
inline bool readFuzzedNavCache(const std::uint8_t* data, std::size_t size, engine::detail::NavMeshData& mesh) {
    // The cache header: magic (8), version (4), tile count (4), hash (8), checksum (8).
    constexpr std::size_t kHashAt = 16, kChecksumAt = 24, kHeaderBytes = 32;
    std::vector<std::uint8_t> file(data, data + size);
    std::uint64_t hash = 0;
    if (file.size() >= kHeaderBytes) {
        std::memcpy(&hash, file.data() + kHashAt, sizeof hash);
        std::uint64_t sum = 14695981039346656037ull;  // FNV-1a over everything after the header
        for (std::size_t i = kHeaderBytes; i < file.size(); ++i) {
            sum ^= file[i];
            sum *= 1099511628211ull;
        }
        std::memcpy(file.data() + kChecksumAt, &sum, sizeof sum);
    }
    const auto folder = scratch() / "navmesh";
    writeFile(engine::detail::navMeshCacheFile(folder, hash), file.data(), file.size());
    std::string why;
    return engine::detail::readNavMeshCache(folder, hash, mesh, why) == engine::detail::NavCacheRead::Loaded;
}

}  // namespace fuzz
