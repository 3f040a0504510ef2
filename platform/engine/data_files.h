#pragma once
// Reading the project's data files (scenes, clips, configuration) the same guarded way.

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine::detail {

/// `file` relative to `dataRoot` when it lies inside it, so messages read "scenes/x.json".
std::string displayName(const std::filesystem::path& file, const std::filesystem::path& dataRoot);

/// Reads a whole regular file of at most `maxBytes` into `text`; false with a reason ("file not
/// found", "the file is larger than 8 MiB", ...) that never quotes the file's contents.
bool readBoundedFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& text,
                     std::string& reason);

}  // namespace engine::detail
