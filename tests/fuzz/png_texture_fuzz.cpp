// A PNG file as a sprite texture: read from disk through the bounded reader, decoded by libpng
// to RGBA. A picture that loads must hold exactly its width x height pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::scratch() / "sprite.png";
    fuzz::writeFile(file, data, size);
    std::string error;
    std::unique_ptr<engine::Asset> asset = engine::Texture::loadFrom(file, error);
    if (!asset) return 0;
    const auto& texture = static_cast<const engine::Texture&>(*asset);
    if (texture.width() < 1 || texture.height() < 1 || texture.width() > engine::Texture::kMaxSide ||
        texture.height() > engine::Texture::kMaxSide ||
        texture.pixels().size() != static_cast<std::size_t>(texture.width()) * static_cast<std::size_t>(texture.height()) * 4)
        std::abort();
    return 0;
}
