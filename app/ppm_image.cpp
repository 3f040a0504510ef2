#include "app/ppm_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace app {

namespace {

std::string errnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

/// What sits at `file` when it is neither nothing, a regular file nor a link; empty otherwise.
std::string otherKind(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    return "not a regular file";
}

// As the progress store saves: a new temporary of our own beside `file` (created exclusively,
// so never through a link someone left at a name), flushed, then renamed into place, which
// replaces a file or a link but never follows one. What is neither is left alone.
}  // namespace

bool writeFileReplacing(const std::filesystem::path& file, const std::string& bytes, std::string& error) {
    if (std::string kind = otherKind(file); !kind.empty()) {
        error = "cannot write " + file.string() + ": it is " + kind + ", not a regular file";
        return false;
    }
    std::string temporary = file.string() + ".part-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write " + file.string() + ": no temporary file beside it (" + errnoText(errno) + ")";
        return false;
    }
    auto fail = [&](const std::string& what, int code) {
        error = "cannot write " + file.string() + ": " + what + " (" + errnoText(code) + ")";
        ::unlink(temporary.c_str());
        return false;
    };
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return fail("the temporary file could not be written", code);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return fail("the temporary file could not be flushed", code);
    }
    if (::close(fd) != 0) return fail("the temporary file could not be closed", errno);
    // Checked again at the last moment, for whatever took the path's place meanwhile.
    if (std::string kind = otherKind(file); !kind.empty()) {
        ::unlink(temporary.c_str());
        error = "cannot write " + file.string() + ": it is " + kind + ", not a regular file";
        return false;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) return fail("the file could not be replaced", errno);
    return true;
}

bool checkGlPixels(int width, int height, const std::vector<std::uint8_t>& rgbaBottomUp, std::string& error) {
    if (width > 0 && height > 0 &&
        rgbaBottomUp.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return true;
    error = "the screenshot is " + std::to_string(width) + "x" + std::to_string(height) + " but holds " +
            std::to_string(rgbaBottomUp.size()) + " bytes";
    return false;
}

bool writePpmFromGl(const std::filesystem::path& file, int width, int height,
                    const std::vector<std::uint8_t>& rgbaBottomUp, std::string& error) {
    if (!checkGlPixels(width, height, rgbaBottomUp, error)) return false;
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::size_t header = image.size();
    image.resize(header + w * h * 3);
    for (std::size_t row = 0; row < h; ++row) {
        const std::uint8_t* from = rgbaBottomUp.data() + (h - 1 - row) * w * 4;
        char* to = image.data() + header + row * w * 3;
        for (std::size_t x = 0; x < w; ++x) {
            to[x * 3 + 0] = static_cast<char>(from[x * 4 + 0]);
            to[x * 3 + 1] = static_cast<char>(from[x * 4 + 1]);
            to[x * 3 + 2] = static_cast<char>(from[x * 4 + 2]);
        }
    }

    return writeFileReplacing(file, image, error);
}

}  // namespace app
