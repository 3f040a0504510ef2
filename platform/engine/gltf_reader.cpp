// glTF 2.0 binary model files.

#include "platform/engine/api/model.h"

namespace engine {

std::unique_ptr<ModelAsset> ModelAsset::parseGlb(std::span<const std::uint8_t>, std::string_view where, std::string& error) {
    error = std::string(where) + ": model files cannot be read yet";
    return nullptr;
}

std::unique_ptr<Asset> ModelAsset::loadFrom(const std::filesystem::path& file, std::string& error) {
    return parseGlb({}, file.string(), error);
}

}  // namespace engine
