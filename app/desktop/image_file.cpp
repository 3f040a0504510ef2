/*
 * Turns pixels read back from OpenGL into an image file and picks where a player's screenshot
 * goes. The file name decides the format: a .png name goes through the encoder and the replacing
 * write, while another name is handed to the PPM writer. For the screenshot key, the folder, the
 * time stamp and a free name are worked out by separate functions whose results feed one another.
 * Failures come back as an empty value or false, and most fill an error text too.
 */
#include "app/desktop/image_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "app/ppm_image.h"

// The web build's library prefix holds no stb (a page saves no files): there, no PNG is made.
#if __has_include(<stb/stb_image_write.h>)
#define GB_HAVE_PNG_WRITER 1
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#endif

namespace app {

namespace {

#ifdef GB_HAVE_PNG_WRITER
// The encoder may call this several times for one picture; context is the std::string that
// collects the pieces in order.
void appendBytes(void* context, void* data, int size) {
    // A negative size would turn into a huge count in the cast to size_t.
    if (size > 0)
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}
#endif

bool hasPngName(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // std::tolower is undefined for negative values, and plain char may be signed, hence the
    // detour through unsigned char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".png";
}

/// An absolute folder named by the environment variable, or empty.
std::filesystem::path folderFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    if (!value || !*value) return {};
    std::filesystem::path folder(value);
    return folder.is_absolute() ? folder : std::filesystem::path{};
}

}  // namespace

std::string encodePngFromGl(int width, int height, const std::vector<std::uint8_t>& rgbaBottomUp) {
    std::string error;
#ifndef GB_HAVE_PNG_WRITER
    return {};
#endif
    if (!checkGlPixels(width, height, rgbaBottomUp, error)) return {};
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgb(w * h * 3);
    for (std::size_t row = 0; row < h; ++row) {
        // OpenGL's first row is the bottom one, so rows are copied in reverse: with h = 3, output
        // row 0 reads source row 2.
        const std::uint8_t* from = rgbaBottomUp.data() + (h - 1 - row) * w * 4;
        std::uint8_t* to = rgb.data() + row * w * 3;
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t c = 0; c < 3; ++c) to[x * 3 + c] = from[x * 4 + c];
    }
    std::string png;
#ifdef GB_HAVE_PNG_WRITER
    if (!stbi_write_png_to_func(appendBytes, &png, width, height, 3, rgb.data(), width * 3)) return {};
#endif
    return png;
}

bool writeScreenshotFromGl(const std::filesystem::path& file, int width, int height,
                           const std::vector<std::uint8_t>& rgbaBottomUp, std::string& error) {
    if (!hasPngName(file)) return writePpmFromGl(file, width, height, rgbaBottomUp, error);
    // Checked here as well because encodePngFromGl drops its own error text; past this point an
    // empty result means the encoding itself gave nothing.
    if (!checkGlPixels(width, height, rgbaBottomUp, error)) return false;
    std::string png = encodePngFromGl(width, height, rgbaBottomUp);
    if (png.empty()) {
        error = "cannot write " + file.string() + ": the picture could not be encoded as PNG";
        return false;
    }
    return writeFileReplacing(file, png, error);
}

std::filesystem::path screenshotFolder(std::string& error) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing.
    if (auto pictures = folderFromEnvironment("XDG_PICTURES_DIR");
        !pictures.empty() && std::filesystem::is_directory(pictures, ec))
        return pictures;
    std::filesystem::path data = folderFromEnvironment("XDG_DATA_HOME");
    if (data.empty()) {
        auto home = folderFromEnvironment("HOME");
        if (home.empty()) {
            error = "no folder for screenshots: neither XDG_PICTURES_DIR, XDG_DATA_HOME nor HOME names one";
            return {};
        }
        data = home / ".local" / "share";
    }
    std::filesystem::path folder = data / "gatebreak" / "screenshots";
    std::filesystem::create_directories(folder, ec);
    // This test decides, not the result of create_directories, so a folder that already existed
    // passes too.
    if (!std::filesystem::is_directory(folder, ec)) {
        error = "no folder for screenshots: " + folder.string() + " cannot be made";
        return {};
    }
    return folder;
}

std::filesystem::path screenshotName(const std::filesystem::path& folder, const std::string& stamp) {
    for (int n = 1;; ++n) {
        std::string name = "gatebreak-" + stamp;
        if (n > 1) name.append(1, '-').append(std::to_string(n));
        name += ".png";
        std::filesystem::path file = folder / name;
        struct stat info {};
        // lstat looks at a link itself, so even a dangling link counts as taken and the next
        // number is tried.
        if (::lstat(file.c_str(), &info) != 0) return file;
    }
}

std::string screenshotStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // The text takes 15 characters and a terminator, well within the buffer.
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace app
