#pragma once
// Screenshots as binary PPM (P6): the simplest image file every viewer and script can read.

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

}  // namespace app
