#pragma once
// Screenshots as binary PPM (P6), the simplest image file every script can read, and the safe
// write every saved image goes through (PNG encoding lives with the window: app/desktop/image_file.h).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace app {

/// Writes `width` × `height` pixels read back from OpenGL: RGBA bytes, rows from the bottom
/// up. The file holds them top row first, without alpha. The image is written to a new
/// temporary file of its own beside `file`, flushed and renamed over it, so a reader never sees
/// half an image and nothing is written through a link. False with `error` when the size does
/// not match the pixels, the file cannot be written, or `file` is a folder, FIFO, device or
/// socket (left as it is).
bool writePpmFromGl(const std::filesystem::path& file, int width, int height,
                    const std::vector<std::uint8_t>& rgbaBottomUp, std::string& error);

/// Puts `bytes` at `file` the way every image here is saved: a new temporary file of our own
/// beside it (created exclusively, never through a link), flushed, then renamed over it. False
/// with `error` when that fails or `file` is a folder, FIFO, device or socket (left as it is).
bool writeFileReplacing(const std::filesystem::path& file, const std::string& bytes, std::string& error);

/// True when the pixel count matches `width` × `height` RGBA pixels; otherwise false with `error`.
bool checkGlPixels(int width, int height, const std::vector<std::uint8_t>& rgbaBottomUp, std::string& error);

}  // namespace app
