#pragma once
// What the harnesses share: a private scratch folder per process for the inputs that the code
// under test reads from disk, as it does in the game.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzz {

inline const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        auto dir = std::filesystem::temp_directory_path() / ("gatebreak-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return folder;
}

inline void writeFile(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// A data root whose assets/ and prefabs are the project's, so references in a fuzzed scene or
/// prefab reach real files.
inline const std::filesystem::path& dataRoot() {
    static const std::filesystem::path root = [] {
        const std::filesystem::path project = GB_SOURCE_DIR;
        auto dir = scratch() / "data";
        std::filesystem::create_directories(dir / "scenes" / "prefabs");
        std::filesystem::create_directory_symlink(project / "assets", dir / "assets");
        std::filesystem::create_directory_symlink(project / "config", dir / "config");
        for (const auto& entry : std::filesystem::directory_iterator(project / "scenes" / "prefabs"))
            std::filesystem::copy_file(entry.path(), dir / "scenes" / "prefabs" / entry.path().filename());
        return dir;
    }();
    return root;
}

}  // namespace fuzz
