#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <variant>

namespace engine {

/// Persistent typed key/value store behind engine::Prefs.
///
/// Keys are any valid UTF-8 text, the empty text included; each key holds one value of one kind,
/// and setting a key with another kind replaces the old value. Texts are any valid UTF-8 (quotes,
/// newlines and NUL bytes included). Typed reads of a key that holds another kind return the default.
///
/// The file is read once, at construction, through the engine's bounded data reader (no comments,
/// no key twice in one object); every write rewrites it atomically and durably before returning.
/// A damaged file is reported once on stderr, moved aside next to itself as `<name>.damaged-N`
/// (never overwritten) and the store starts empty. A file whose only fault is values of the wrong
/// kind or range (a float or a 33-bit number under "ints") keeps its other values: those values
/// read as absent, the file as it was is copied aside the same way and rewritten without them.
/// Temporary files a killed save left next to the store file are removed at construction.
/// A path that holds something other than a regular file (a folder, FIFO or device) is never
/// opened, moved or replaced: it is reported once and the store keeps its values in memory.
/// A path that is a link is followed once, at construction, and stays a link: the file it points
/// to is read and saved (its temporaries and damaged copies beside it), as if named directly.
/// A failed write is reported on stderr, leaves the old file untouched and keeps the change in
/// memory, so the next successful write saves it. All members are safe to call from several
/// threads; two stores on one file in two processes at once are not supported.
class PrefsStore {
public:
    enum class Kind { None, Int, Float, Text };

    /// Larger files are treated as damaged, and writes that would grow the file past it are refused.
    static constexpr std::size_t maxFileBytes = 1024 * 1024;

    /// An empty path gives a memory-only store. A missing file is an empty store; its folder is
    /// created by the first write.
    explicit PrefsStore(std::filesystem::path file);
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    /// Absolute path of the store file, empty for a memory-only store.
    const std::filesystem::path& file() const { return file_; }

    Kind kind(const std::string& key) const;
    bool hasKey(const std::string& key) const;
    int getInt(const std::string& key, int defaultValue = 0) const;
    float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;

    /// False when the change could not be saved (reported on stderr, kept in memory), or was
    /// refused (invalid UTF-8, an integer outside 32 bits, or the store would outgrow maxFileBytes
    /// or the reader's key limit; reported, store unchanged).
    bool setInt(const std::string& key, std::int64_t value);
    bool setFloat(const std::string& key, float value);
    bool setString(const std::string& key, const std::string& value);
    bool erase(const std::string& key);
    bool clear();

    /// `$XDG_DATA_HOME/gatebreak/prefs.json`, else `$HOME/.local/share/gatebreak/prefs.json`
    /// (relative values are ignored, as the XDG rules require). Empty if no home folder is known.
    static std::filesystem::path defaultPath();

    /// The store engine::Prefs forwards to. The caller keeps ownership; a store that is destroyed
    /// while current unsets itself. Null (and the initial state) selects a memory-only store.
    static void setCurrent(PrefsStore* store);
    static PrefsStore& current();

private:
    using Value = std::variant<int, float, std::string>;

    bool put(const std::string& key, Value value);
    bool save(const std::string& text);
    bool writeFile(const std::string& text, std::string& reason);
    bool moveDamagedAside(std::filesystem::path& destination, std::string& reason);
    bool copyDamagedAside(const std::string& text, std::filesystem::path& destination, std::string& reason);
    std::filesystem::path asideName(int n) const;
    void keepDroppedValuesAside(const std::string& text, std::size_t dropped, const std::string& why);
    void refusePath(const std::string& kind);
    void removeStaleTemporaries();
    static bool isStoreTemporaryName(const std::string& name, const std::string& prefix);
    void load();

    std::filesystem::path file_;
    std::filesystem::path real_;  ///< file_ with its links followed: where reads and saves go.
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
    bool diskMatches_ = true;
    bool damagedStillInPlace_ = false;
    std::string refusedPath_;  ///< Why the path is never written; empty for a usable path.
    std::string lastFailure_;
};

}
