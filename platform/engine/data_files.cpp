#include "platform/engine/data_files.h"

#include <fstream>

namespace engine::detail {

namespace fs = std::filesystem;

namespace {

std::string sizeText(std::uintmax_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string displayName(const fs::path& file, const fs::path& dataRoot) {
    fs::path root = dataRoot.lexically_normal();
    if (!root.has_filename()) root = root.parent_path();
    if (!root.empty()) {
        fs::path rel = file.lexically_normal().lexically_relative(root);
        if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
    }
    return file.generic_string();
}

// Read in chunks against the bound, so a file that grows while it is read cannot exhaust memory.
bool readBoundedFile(const fs::path& file, std::uintmax_t maxBytes, std::string& text, std::string& reason) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) {
        reason = "file not found";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        reason = "not a regular file";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        reason = "the file cannot be opened";
        return false;
    }
    text.clear();
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > maxBytes) {
            reason = "the file is larger than " + sizeText(maxBytes);
            return false;
        }
    }
    if (in.bad()) {
        reason = "the file cannot be read";
        return false;
    }
    return true;
}

}  // namespace engine::detail
