#pragma once
// Reading the project's data files (scenes, prefabs, clips, configuration, the progress store)
// through one bounded JSON reader, so hostile input meets the same limits whichever file it is in.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::detail {

/// Ordered, so readers see entries (and report the first of several mistakes) as the file has them.
using DataJson = nlohmann::ordered_json;

/// Deepest nesting of lists and objects in any data file. [Limit: counts the outermost level]
inline constexpr std::size_t kMaxJsonDepth = 64;
/// Most elements of one list, or members of one object, in any data file.
inline constexpr std::size_t kMaxJsonElements = 100000;
/// Longest text or key in any data file, in bytes (1 MiB).
inline constexpr std::size_t kMaxJsonTextBytes = 1u << 20;
/// Largest scene, prefab or build-list file, in bytes (8 MiB).
inline constexpr std::uintmax_t kMaxSceneFileBytes = 8u << 20;
/// Largest animation clip file, in bytes (8 MiB).
inline constexpr std::uintmax_t kMaxClipFileBytes = 8u << 20;

/// What one kind of data file may hold beyond the shared limits above.
struct JsonReadRules {
    std::uintmax_t maxBytes = kMaxSceneFileBytes;  ///< Largest file (or text) accepted, in bytes.
    bool allowComments = true;  ///< `//` and `/* */` comments, for files people edit by hand.
    /// False for files that may hold secrets or a player's data: messages then give positions and
    /// limits only, never a key, a value or the text around a fault.
    bool quoteContent = true;
};

/// Scenes, prefabs and the build list: hand-edited, comments allowed.
inline constexpr JsonReadRules kSceneFileRules{kMaxSceneFileBytes, true, true};
/// Animation clips: hand-edited, comments allowed.
inline constexpr JsonReadRules kClipFileRules{kMaxClipFileBytes, true, true};

/// Why readBoundedFile failed, for readers that treat the cases differently.
enum class FileProblem {
    None,
    Missing,     ///< Nothing at the path (or a path component is not a folder).
    NotRegular,  ///< A folder, FIFO, device or socket: never opened, never read.
    TooLarge,
    Unreadable,
};

/// `file` relative to `dataRoot` when it lies inside it, so messages read "scenes/x.json".
std::string displayName(const std::filesystem::path& file, const std::filesystem::path& dataRoot);

/// "a folder", "a FIFO", "a device", "a socket" or "not a regular file" for what sits at `file`
/// (following links); empty when it is a regular file or nothing is there.
std::string nonRegularKind(const std::filesystem::path& file);

/// Reads a whole regular file of at most `maxBytes` into `text`; false with a reason ("file not
/// found", "the file is larger than 8 MiB", ...) that never quotes the file's contents. Anything
/// but a regular file is refused before it is opened, and the open itself never blocks.
bool readBoundedFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& text,
                     std::string& reason, FileProblem* problem = nullptr);

/// Parses `text` as one JSON document within the shared limits and `rules`, rejecting a key that
/// appears twice in one object. False with a one-line reason ("JSON nested deeper than 64
/// levels", "not valid JSON: parse error at line 3, column 7: ...") and `out` left alone.
bool parseJson(std::string_view text, const JsonReadRules& rules, DataJson& out, std::string& reason);

/// readBoundedFile, then parseJson.
bool readJsonFile(const std::filesystem::path& file, const JsonReadRules& rules, DataJson& out, std::string& reason,
                  FileProblem* problem = nullptr);

/// A human-readable size: "8 MiB", "64 KiB" or "1000 bytes".
std::string sizeText(std::uintmax_t bytes);

}  // namespace engine::detail
