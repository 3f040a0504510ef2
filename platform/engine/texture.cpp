// PNG pictures through libpng's simplified reader, which turns every colour type and bit depth
// into 8-bit RGBA for us.

#include "platform/engine/api/texture.h"

#include <png.h>

#include "platform/engine/data_files.h"

namespace engine {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Each byte is widened before the shift, because a promoted int shifted by 24 could run into its
// sign bit. Bytes 00 00 02 80 give 640.
std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

/// libpng refuses its own limits later, but only after its message names none of ours; the
/// header tells the size before anything is decoded.
bool sizeFromHeader(std::span<const std::uint8_t> bytes, std::uint32_t& width, std::uint32_t& height) {
    // 8 signature bytes, then the chunk's length, type, width and height at 4 bytes each make 24.
    if (bytes.size() < 24) return false;
    // Points at the chunk's length field, so the type sits at offset 4, the width at 8 and the
    // height at 12.
    const std::uint8_t* chunk = bytes.data() + 8;
    if (chunk[4] != 'I' || chunk[5] != 'H' || chunk[6] != 'D' || chunk[7] != 'R') return false;
    width = bigEndian(chunk + 8);
    height = bigEndian(chunk + 12);
    return true;
}

}  // namespace

// Negative sides become 0, and the pixel buffer is cut or padded with zero bytes to exactly width
// * height * 4. Readers can index by the size without checking the vector.
Texture::Texture(std::string name, int width, int height, std::vector<std::uint8_t> rgba)
    : name_(std::move(name)), width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(std::move(rgba)) {
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
}

std::unique_ptr<Texture> Texture::decodePng(std::span<const std::uint8_t> bytes, std::string name, std::string& error) {
    // The message is built from `name`, so `name` must not be moved from until the last failure
    // point has passed.
    auto fail = [&](const std::string& why) {
        error = name + ": " + why;
        return nullptr;
    };
    if (bytes.size() < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()))
        return fail("not a PNG file");
    std::uint32_t width = 0, height = 0;
    if (!sizeFromHeader(bytes, width, height)) return fail("the file is cut short or has no image header");
    if (width == 0 || height == 0) return fail("the picture has no pixels");
    // Checked before libpng is started and before the pixel buffer is allocated, so a tiny file
    // that claims a huge picture costs no memory.
    if (width > kMaxSide || height > kMaxSide)
        return fail(std::to_string(width) + "x" + std::to_string(height) + " pixels is larger than " + std::to_string(kMaxSide) +
                    "x" + std::to_string(kMaxSide));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string why = image.message;
        png_image_free(&image);
        return fail(why);
    }
    // Must be set before PNG_IMAGE_SIZE, which works out the bytes per pixel from the format.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which matches the layout the Texture
    // constructor expects. No background is needed because alpha is kept.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::string why = image.message;
        png_image_free(&image);
        // A cut-off stream shows up as a failed read of the compressed data.
        return fail(why.empty() ? "the file is cut short" : why);
    }
    return std::make_unique<Texture>(std::move(name), static_cast<int>(image.width), static_cast<int>(image.height),
                                     std::move(pixels));
}

std::unique_ptr<Asset> Texture::loadFrom(const std::filesystem::path& file, std::string& error) {
    std::string bytes, reason;
    if (!detail::readBoundedFile(file, kMaxFileBytes, bytes, reason)) {
        error = file.string() + ": " + reason;
        return nullptr;
    }
    // The span only views `bytes`, which lives until the decode has returned. The file path
    // doubles as the texture's name and as the prefix of error messages.
    return decodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, file.string(), error);
}

}  // namespace engine
