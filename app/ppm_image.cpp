/*
 * Turns an OpenGL read-back into a complete PPM file in memory, then puts it on disk in two steps.
 * The pixel count is checked first, the rows are flipped while alpha is dropped, and the bytes go
 * to a ".part" neighbour that is renamed at the end.
 */
#include "app/ppm_image.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace app {

bool writePpmFromGl(const std::filesystem::path& file, int width, int height,
                    const std::vector<std::uint8_t>& rgbaBottomUp, std::string& error) {
    // Both sides are widened to size_t before multiplying, so large dimensions do not overflow
    // int.
    if (width <= 0 || height <= 0 ||
        rgbaBottomUp.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        error = "the screenshot is " + std::to_string(width) + "x" + std::to_string(height) + " but holds " +
                std::to_string(rgbaBottomUp.size()) + " bytes";
        return false;
    }
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::size_t header = image.size();
    image.resize(header + w * h * 3);
    for (std::size_t row = 0; row < h; ++row) {
        // Output row 0 reads input row h - 1. For a 2x2 image that starts at byte 8 of the 16.
        const std::uint8_t* from = rgbaBottomUp.data() + (h - 1 - row) * w * 4;
        char* to = image.data() + header + row * w * 3;
        for (std::size_t x = 0; x < w; ++x) {
            to[x * 3 + 0] = static_cast<char>(from[x * 4 + 0]);
            to[x * 3 + 1] = static_cast<char>(from[x * 4 + 1]);
            to[x * 3 + 2] = static_cast<char>(from[x * 4 + 2]);
        }
    }

    std::filesystem::path temporary = file;
    temporary += ".part";
    {
        // The inner scope closes the stream before the rename below.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(image.data(), static_cast<std::streamsize>(image.size())) || !out.flush()) {
            // The message is built before close() and remove(), which could change errno.
            error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        error = "cannot write " + file.string() + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace app
