// Assets loaded by path under the engine's data root, cached in the engine's own tables.

#include "platform/engine/runtime.h"

namespace engine {

namespace {
std::vector<std::pair<std::string, std::unique_ptr<Asset>>>& assetCache() { return detail::tables().assets; }
}  // namespace

std::filesystem::path Assets::dataRoot() { return detail::runtime() ? detail::runtime()->config.dataRoot : std::filesystem::path{}; }

Asset* Assets::find(const std::string& path) {
    for (auto& [p, a] : assetCache())
        if (p == path) return a.get();
    return nullptr;
}

Asset* Assets::store(const std::string& path, std::unique_ptr<Asset> asset) {
    asset->path_ = path;
    assetCache().emplace_back(path, std::move(asset));
    return assetCache().back().second.get();
}

}  // namespace engine
