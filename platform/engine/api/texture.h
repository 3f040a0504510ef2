#pragma once
// Pictures: textures decoded from PNG files for UI images.
//
// A texture holds its pixels in memory as 8-bit RGBA, rows from the top, so its size and
// colours are known headless; the desktop renderer uploads them to the GPU on first use.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/api/object.h"

namespace engine {

class Texture : public Asset {
public:
    /// Wider or taller pictures are refused before any pixel memory is taken.
    static constexpr int kMaxSide = 8192;
    /// Larger files are refused unread (32 MiB). Drawn art at the side limit compresses to a few
    /// MiB; the rest is room for noisy pictures, and nothing near a gigabyte is read whole.
    static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{32} << 20;

    /// A picture made in code; `rgba` holds width × height × 4 bytes (missing bytes read as 0).
    Texture(std::string name, int width, int height, std::vector<std::uint8_t> rgba);
    /// Reads a PNG file; nullptr with `error` naming the file and what is wrong.
    static std::unique_ptr<Asset> loadFrom(const std::filesystem::path& file, std::string& error);
    /// Decodes PNG bytes of any colour type and bit depth to RGBA; nullptr with `error`
    /// ("not a PNG file", "the file is cut short", "4000000x1 pixels is larger than ...").
    static std::unique_ptr<Texture> decodePng(std::span<const std::uint8_t> bytes, std::string name, std::string& error);

    /// The asset path when loaded through Assets, else the name given in code.
    const std::string& name() const { return path().empty() ? name_ : path(); }
    int width() const { return width_; }
    int height() const { return height_; }
    /// width × height × 4 bytes, RGBA, rows from the top.
    std::span<const std::uint8_t> pixels() const { return pixels_; }

private:
    std::string name_;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace engine
