#pragma once
// Screenshots as image files: PNG through stb_image_write, PPM for any other name (the window
// tests read PPMs byte by byte), and the player's screenshot key saving into their own folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace app {

/// The PNG bytes of `width` × `height` RGBA pixels read back from OpenGL (rows from the bottom
/// up): top row first, without alpha, so a viewer shows what the window showed. Empty on a size
/// that does not match the pixels, and in a build without a PNG writer (the web page's).
std::string encodePngFromGl(int width, int height, const std::vector<std::uint8_t>& rgbaBottomUp);

/// Writes the pixels to `file` as PNG when its name ends in ".png" (any case), else as binary
/// PPM, through the same safe replacing write (app/ppm_image.h). False with `error` otherwise.
bool writeScreenshotFromGl(const std::filesystem::path& file, int width, int height,
                           const std::vector<std::uint8_t>& rgbaBottomUp, std::string& error);

/// Where the screenshot key saves: $XDG_PICTURES_DIR when it names an absolute folder that
/// exists, else $XDG_DATA_HOME/gatebreak/screenshots (~/.local/share/... without it; made when
/// missing). Empty with `error` when neither can be had.
std::filesystem::path screenshotFolder(std::string& error);

/// A new file name in `folder` for a shot taken at local time `stamp` ("20270102-011500"):
/// gatebreak-STAMP.png, or gatebreak-STAMP-2.png and on when that name is taken (by anything,
/// a link too).
std::filesystem::path screenshotName(const std::filesystem::path& folder, const std::string& stamp);

/// The local time now as "YYYYMMDD-HHMMSS".
std::string screenshotStamp();

}  // namespace app
