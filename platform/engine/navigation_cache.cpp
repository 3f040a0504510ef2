#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/engine/navigation_system.h"

namespace engine::detail {

namespace {

constexpr std::array<char, 8> kMagic = {'G', 'B', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr std::uint32_t kFileVersion = 1;
// Far above any real bake; a larger file is not ours.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 30;

struct FileHeader {
    std::array<char, 8> magic;
    std::uint32_t version;
    std::uint32_t tileCount;
    std::uint64_t hash;
    std::uint64_t checksum;  ///< Of everything after the header.
};

std::uint64_t checksumOf(const unsigned char* data, std::size_t size) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

template <class T>
void put(std::vector<unsigned char>& out, const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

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

bool parse(const std::vector<unsigned char>& file, std::uint64_t hash, NavMeshData& out) {
    FileHeader header{};
    if (file.size() < sizeof header) return false;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.magic != kMagic || header.version != kFileVersion || header.hash != hash) return false;
    const unsigned char* body = file.data() + sizeof header;
    const std::size_t bodySize = file.size() - sizeof header;
    if (checksumOf(body, bodySize) != header.checksum) return false;

    Reader in(body, bodySize);
    NavMeshData data;
    auto& p = data.params;
    if (!in.get(p.orig) || !in.get(p.tileWidth) || !in.get(p.tileHeight) || !in.get(p.maxTiles) || !in.get(p.maxPolys))
        return false;
    if (p.maxTiles <= 0 || header.tileCount > static_cast<std::uint32_t>(p.maxTiles)) return false;
    data.tiles.resize(header.tileCount);
    for (auto& tile : data.tiles) {
        std::uint32_t size = 0;
        if (!in.get(size) || size < sizeof(dtMeshHeader) || !in.bytes(tile, size)) return false;
    }
    if (!in.atEnd()) return false;
    out = std::move(data);
    return true;
}

}  // namespace

std::filesystem::path navMeshCacheFile(const std::filesystem::path& folder, std::uint64_t hash) {
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return folder / name;
}

bool readNavMeshCache(const std::filesystem::path& folder, std::uint64_t hash, NavMeshData& out) {
    out = {};
    const auto path = navMeshCacheFile(folder, hash);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes) return false;
    std::vector<unsigned char> file(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()))) return false;
    return parse(file, hash, out);
}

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
    FileHeader header{kMagic, kFileVersion, static_cast<std::uint32_t>(data.tiles.size()), hash,
                      checksumOf(body.data(), body.size())};

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    static std::atomic<unsigned> counter{0};
    const auto target = navMeshCacheFile(folder, hash);
    auto temp = target;
    temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace engine::detail
