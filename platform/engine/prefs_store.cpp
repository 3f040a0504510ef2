/*
 * Keeps typed key/value pairs in memory and mirrors them to one JSON file that is rewritten whole
 * after each change. The constructor settles the path and calls load(), which reads, parses and,
 * where needed, sets a damaged file aside. After that the setters go through put(), serialize(),
 * save() and writeFile(), while the getters only look in the map. One mutex guards the map and the
 * flags that say whether disk and memory agree; load() runs without it because no other thread can
 * have the object yet. The static Prefs functions forward to whichever store an atomic pointer
 * names, or to a memory-only one.
 */
#include "platform/engine/prefs_store.h"

#include "platform/engine.h"
#include "platform/engine/data_files.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace engine {

namespace fs = std::filesystem;
using nlohmann::json;
using detail::DataJson;

static_assert(sizeof(int) == 4 && sizeof(float) == 4, "the store file holds 32-bit ints and floats");

namespace {

// parse() treats a file with another version as damaged, so raising this without teaching parse()
// the old number gets existing files moved aside.
constexpr int formatVersion = 1;

// The same types PrefsStore keeps privately, spelled out for the file helpers.
using StoredValue = std::variant<int, float, std::string>;
using ValueMap = std::map<std::string, StoredValue>;

// Does not own the store. Null makes PrefsStore::current() fall back to its memory-only store.
std::atomic<PrefsStore*> currentStore{nullptr};

std::string errnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// One fprintf per line so that messages from several threads never interleave mid-line.
void report(const std::string& line) {
    std::fprintf(stderr, "prefs: %s\n", line.c_str());
}

// Mirrors the strictness of the JSON writer (no overlongs, surrogates or code points past
// U+10FFFF), so that anything accepted here can always be saved.
bool isValidUtf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The bounds for the second byte only; the later ones span 80 to BF. Some lead bytes
        // narrow them: E0 9F BF would be an overlong U+07FF, ED A0 80 the surrogate U+D800, and F4
        // 90 80 80 would be U+110000, past the end of Unicode.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            // Stray continuation bytes (80 to BF), C0 and C1, which could only start overlong
            // forms, and F5 upwards end here.
            return false;
        }
        // Must come before the reads at i + 1 and beyond. A text that ends in a lone E2 stops
        // here, with 1 byte left and 3 needed.
        if (size - i < length) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

// Sorts the values into one section per kind, because a bare JSON number would not tell parse()
// which getter the key belongs to. Keys and texts must already be valid UTF-8, since dump() throws
// on anything else; put() checks that before a value enters the map.
std::string serialize(const ValueMap& values) {
    json ints = json::object();
    json floats = json::object();
    json texts = json::object();
    for (const auto& [key, value] : values) {
        if (const int* i = std::get_if<int>(&value)) {
            ints[key] = *i;
        } else if (const float* f = std::get_if<float>(&value)) {
            // JSON numbers cannot carry these, and a game may well store an infinite best time.
            if (std::isnan(*f)) {
                floats[key] = "nan";
            } else if (std::isinf(*f)) {
                floats[key] = *f > 0 ? "inf" : "-inf";
            } else {
                // Every float widens to a double exactly, so narrowing in storedValue() can give
                // back the same number.
                floats[key] = static_cast<double>(*f);
            }
        } else {
            texts[key] = std::get<std::string>(value);
        }
    }
    json root = json::object();
    root["version"] = formatVersion;
    root["ints"] = std::move(ints);
    root["floats"] = std::move(floats);
    root["texts"] = std::move(texts);
    return root.dump(2) + "\n";
}

/// What load() found: why the file is not a store file at all, or which values it had to drop.
struct ParseResult {
    std::string damage;       ///< Empty when the file is a store file.
    std::size_t dropped = 0;  ///< Values of the wrong kind or range, read as absent.
    std::string firstDropped;  ///< Why the first of them was dropped.
};

/// A whole-number JSON value that fits the 32-bit integers the game reads; a float (even 5.0),
/// a wider integer or anything else is not one.
std::optional<int> storedInt(const DataJson& item) {
    // Large unsigned numbers have to be caught before the signed read below: 18446744073709551615
    // taken as std::int64_t would wrap to -1 and pass the range test. Here 2147483647 is accepted
    // and 2147483648 is not.
    if (item.is_number_unsigned()) {
        const auto u = item.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(u);
    }
    if (!item.is_number_integer()) return std::nullopt;
    const auto i = item.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(i);
}

/// The value of one entry of `section`, or why it cannot be one.
std::variant<StoredValue, std::string> storedValue(const std::string& section, const DataJson& item) {
    if (section == "ints") {
        if (auto i = storedInt(item)) return StoredValue(*i);
        return std::string("a value in \"ints\" that is not a 32-bit integer");
    }
    if (section == "floats") {
        // Only the three words serialize() writes are accepted; any other text falls through to
        // the "not a number" reason.
        if (item.is_string()) {
            const std::string& word = item.get_ref<const std::string&>();
            if (word == "nan") return StoredValue(std::numeric_limits<float>::quiet_NaN());
            if (word == "inf" || word == "-inf")
                return StoredValue((word == "inf" ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity());
        } else if (item.is_number()) {
            const double number = item.get<double>();
            // Tested before the cast, because converting a double outside the float range is
            // undefined; 1e39 is refused here. Written as a negated <= so that a NaN would be
            // refused too. Whole numbers are fine in this section: 5 reads as 5.0f.
            if (!(std::fabs(number) <= std::numeric_limits<float>::max()))
                return std::string("a value in \"floats\" that does not fit a 32-bit float");
            return StoredValue(static_cast<float>(number));
        }
        return std::string("a value in \"floats\" that is not a number");
    }
    if (!item.is_string()) return std::string("a value in \"texts\" that is not a text");
    // The StoredValue wrapper matters: a bare std::string would select the other alternative of
    // the result, and parse() would take the text for a reason to drop the entry.
    return StoredValue(item.get<std::string>());
}

// Comments are refused: only the store writes this file, so one is a sign of damage.
constexpr detail::JsonReadRules kStoreFileRules{PrefsStore::maxFileBytes, /*allowComments=*/false,
                                                /*quoteContent=*/false};

// Starts from a fresh result, so a count of dropped values gathered before the damage was found is
// forgotten.
ParseResult damaged(std::string why) {
    ParseResult result;
    result.damage = std::move(why);
    return result;
}

// Fills `values`, which must be empty on entry, while it walks the file. When it returns damage,
// the entries read so far are still in there, and load() clears them.
ParseResult parse(const std::string& text, ValueMap& values) {
    ParseResult result;
    DataJson root;
    if (!detail::parseJson(text, kStoreFileRules, root, result.damage)) return result;
    if (!root.is_object()) return damaged("does not hold a JSON object");
    auto version = root.find("version");
    if (version == root.end() || !version->is_number_integer()) return damaged("has no version number");
    if (*version != formatVersion) return damaged("has unsupported version " + version->dump());

    // A section that is absent simply contributes nothing, while an unknown one condemns the file.
    for (const auto& [name, section] : root.items()) {
        if (name == "version") continue;
        if (name != "ints" && name != "floats" && name != "texts") {
            return damaged("has an unknown entry " + json(name).dump());
        }
        if (!section.is_object()) return damaged("has a \"" + name + "\" entry that is not an object");
        for (const auto& [key, item] : section.items()) {
            // The map holds one value per key, so a second kind for a kept key leaves no way to
            // tell which one is right.
            if (values.contains(key)) return damaged("holds a key under two kinds");
            auto value = storedValue(name, item);
            // One unusable value costs only itself: it is counted and skipped, and the reading
            // goes on.
            if (const std::string* why = std::get_if<std::string>(&value)) {
                if (result.dropped++ == 0) result.firstDropped = *why;
                continue;
            }
            values.emplace(key, std::move(std::get<StoredValue>(value)));
        }
    }
    return result;
}

// A new or renamed file survives a power cut only once the folder that holds its name is flushed
// too. Returns 0 or the errno value, which is read before close() can change it.
int syncDirectory(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Floats are compared by their bits. With ==, a stored NaN would never equal itself and would be
// rewritten on each set, and changing 0.0 to -0.0 would be taken for no change.
bool sameValue(const StoredValue& a, const StoredValue& b) {
    if (a.index() != b.index()) return false;
    if (const float* f = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

/// `file` with its links followed (a relative one from the folder it lies in), so that saves
/// land in the file a link points to instead of replacing the link. A dangling link names the
/// file the first save creates. Empty when the links go round in a loop.
fs::path followLinks(fs::path file) {
    // As many as the kernel follows before it gives up.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        // Tests the path itself, not its target, so a missing file is returned as it is; that is
        // how a dangling link ends at the name to create.
        if (!fs::is_symlink(fs::symlink_status(file, error))) return file;
        const fs::path target = fs::read_symlink(file, error);
        if (error) return file;
        // With /a/b/prefs.json linking to ../c.json the next step is /a/b/../c.json; the ".." is
        // left for the kernel to resolve.
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return {};
}

// Null, empty and relative values all give an empty path, which defaultPath() reads as "try the
// next source".
fs::path absoluteHome(const char* value) {
    if (value == nullptr || value[0] == '\0') return {};
    fs::path path(value);
    return path.is_absolute() ? path : fs::path();
}

}

PrefsStore::PrefsStore(fs::path file) {
    if (!file.empty()) {
        // Made absolute once, so that a later change of the working directory does not send saves
        // elsewhere. If that fails, the path is used as given.
        std::error_code error;
        fs::path absolute = fs::absolute(file, error);
        file_ = error ? std::move(file) : std::move(absolute);
        real_ = followLinks(file_);
    }
    load();
}

PrefsStore::~PrefsStore() {
    // Clears the pointer only if it still names this store. When openFile() has already put a new
    // store in place, destroying the old one leaves the new one current.
    PrefsStore* self = this;
    currentStore.compare_exchange_strong(self, nullptr);
}

void PrefsStore::refusePath(const std::string& kind) {
    // Set for the life of the store, and save() then fails with this text each time. Giving
    // lastFailure_ the same text keeps the first failed save from reporting it again, and clearing
    // diskMatches_ makes a repeated set return false instead of passing as already saved.
    refusedPath_ = "it is " + kind + ", not a regular file";
    lastFailure_ = refusedPath_;
    diskMatches_ = false;
    report(file_.string() + " is " + kind + ", not a store file: progress is kept in memory for this run "
           "and nothing at that path is read, moved or written");
}

void PrefsStore::load() {
    if (file_.empty()) return;
    if (real_.empty()) {
        refusePath("a loop of links");
        return;
    }
    // Never open what is not a regular file: a FIFO would block start-up, and a folder is no
    // damaged store to be moved aside.
    if (std::string kind = detail::nonRegularKind(real_); !kind.empty()) {
        refusePath(kind);
        return;
    }
    // Runs before the read, and so also when the store file is missing: the very first save may
    // have been the one that was killed.
    removeStaleTemporaries();

    std::string text;
    std::string reason;
    detail::FileProblem problem = detail::FileProblem::None;
    ParseResult parsed;
    if (!detail::readBoundedFile(real_, maxFileBytes, text, reason, &problem)) {
        // diskMatches_ stays true here, since no file and an empty map count as the same state;
        // clear() or erase() on the fresh store then creates no file.
        if (problem == detail::FileProblem::Missing) return;
        // The path can change between the check above and the read, so the kind is asked for
        // again; it may come back empty if the path changed once more.
        if (problem == detail::FileProblem::NotRegular) {
            std::string kind = detail::nonRegularKind(real_);
            refusePath(kind.empty() ? "not a regular file" : kind);
            return;
        }
        parsed.damage = reason;
    } else {
        parsed = parse(text, values_);
    }
    if (!parsed.damage.empty()) {
        // parse() may have stored entries before it met the damage.
        values_.clear();
        fs::path destination;
        std::string moveFailure;
        if (moveDamagedAside(destination, moveFailure)) {
            report(file_.string() + " is damaged (" + parsed.damage + "); moved it to " + destination.string()
                   + " and starting with empty progress");
        } else {
            // Makes the next save() try the move again before it writes. With diskMatches_ false,
            // even clear() on the empty store goes through to save().
            damagedStillInPlace_ = true;
            diskMatches_ = false;
            report(file_.string() + " is damaged (" + parsed.damage + ") and could not be moved aside (" + moveFailure
                   + "); starting with empty progress and leaving the file as it is");
        }
        return;
    }
    if (parsed.dropped > 0) keepDroppedValuesAside(text, parsed.dropped, parsed.firstDropped);
}

// The other values are good, so they stay in use and in place; the file as it was is kept aside
// before it is rewritten without the values that were dropped.
void PrefsStore::keepDroppedValuesAside(const std::string& text, std::size_t dropped, const std::string& why) {
    const std::string what = file_.string() + " holds " + std::to_string(dropped)
        + (dropped == 1 ? " value" : " values") + " that cannot be read (" + why + "), read as absent";
    fs::path destination;
    std::string copyFailure;
    if (!copyDamagedAside(text, destination, copyFailure)) {
        // Reuses the path for damaged files: the next save() moves the original aside before
        // writing, so the dropped values still end up in a .damaged-N file.
        damagedStillInPlace_ = true;
        diskMatches_ = false;
        report(what + "; could not keep a copy (" + copyFailure + "), so the file is left as it is until the next save");
        return;
    }
    report(what + "; kept the file as it was in " + destination.string());
    // Reached only once the copy exists, because this replaces the sole other place that holds the
    // dropped values. A failure is reported by save() itself and leaves diskMatches_ false, so a
    // later write tries again.
    save(serialize(values_));
}

void PrefsStore::removeStaleTemporaries() {
    // A save killed between creating its temporary file and renaming it leaves the temporary
    // behind; only names writeFile makes for this store file are touched.
    const std::string prefix = real_.filename().string() + ".tmp-";
    std::error_code error;
    // A folder that is missing or cannot be listed sets `error` and ends the loop; nothing here
    // stops the store from opening.
    for (fs::directory_iterator it(real_.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isStoreTemporaryName(name, prefix)) continue;
        struct stat info {};
        // lstat() looks at the entry itself, so a link or folder that happens to have a matching
        // name is left alone.
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(it->path().c_str());
    }
}

// The length is compared first, which keeps the suffix range below within the name. For the prefix
// "prefs.json.tmp-" (15 characters) a name must have 21: "prefs.json.tmp-aB3xY9" matches,
// "prefs.json.tmp-old" does not.
bool PrefsStore::isStoreTemporaryName(const std::string& name, const std::string& prefix) {
    // mkostemp replaces XXXXXX with six letters and digits.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

fs::path PrefsStore::asideName(int n) const {
    fs::path candidate = real_;
    // += extends the file name, giving prefs.json.damaged-1, where / would add a path component.
    candidate += ".damaged-" + std::to_string(n);
    return candidate;
}

bool PrefsStore::copyDamagedAside(const std::string& text, fs::path& destination, std::string& reason) {
    constexpr int maxAttempts = 10000;
    for (int n = 1; n <= maxAttempts; ++n) {
        const fs::path candidate = asideName(n);
        // O_EXCL makes the test for a free name and the creation one step, so an earlier copy is
        // never overwritten; a taken name moves on to the next number.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            reason = errnoText(errno);
            return false;
        }
        std::size_t written = 0;
        int error = 0;
        while (written < text.size() && error == 0) {
            ssize_t put = ::write(fd, text.data() + written, text.size() - written);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) error = errno;
            else written += static_cast<std::size_t>(put);
        }
        // The copy has to be on disk before success is returned, because the caller then rewrites
        // the original.
        if (error == 0 && ::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && error == 0) error = errno;
        // A partial copy is removed, so that it cannot be mistaken for the whole file or use up a
        // number.
        if (error != 0) {
            ::unlink(candidate.c_str());
            reason = errnoText(error);
            return false;
        }
        syncDirectory(real_.parent_path());
        destination = candidate;
        return true;
    }
    reason = "every name up to .damaged-" + std::to_string(maxAttempts) + " is taken";
    return false;
}

// Renames instead of copying, so it also works for a file that is too large or could not be read.
bool PrefsStore::moveDamagedAside(fs::path& destination, std::string& reason) {
    // Only a damaged file is moved: whatever else took its place (a folder, say) stays put.
    if (std::string kind = detail::nonRegularKind(real_); !kind.empty()) {
        reason = "it is " + kind;
        return false;
    }
    constexpr int maxAttempts = 10000;
    for (int n = 1; n <= maxAttempts; ++n) {
        const fs::path candidate = asideName(n);
        // The flag makes the kernel refuse a taken name with EEXIST instead of replacing it.
        // EINVAL and ENOSYS are the answers of a filesystem or kernel without that feature, and
        // lead to the plain rename() below.
        if (::renameat2(AT_FDCWD, real_.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            destination = candidate;
            syncDirectory(real_.parent_path());
            return true;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) {
            reason = errnoText(errno);
            return false;
        }
        // The filesystem cannot refuse to overwrite, so check first; the window is harmless
        // because only this game writes into its data folder.
        std::error_code error;
        // Only a definite "not found" counts as free. A dangling link or a status that cannot be
        // read makes the loop try the next number.
        if (fs::symlink_status(candidate, error).type() != fs::file_type::not_found) continue;
        if (::rename(real_.c_str(), candidate.c_str()) == 0) {
            destination = candidate;
            syncDirectory(real_.parent_path());
            return true;
        }
        reason = errnoText(errno);
        return false;
    }
    reason = "every name up to .damaged-" + std::to_string(maxAttempts) + " is taken";
    return false;
}

PrefsStore::Kind PrefsStore::kind(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return Kind::None;
    // The numbers follow the order of the alternatives in Value: int, float, std::string.
    // Reordering that variant means changing these cases.
    switch (it->second.index()) {
    case 0: return Kind::Int;
    case 1: return Kind::Float;
    default: return Kind::Text;
    }
}

bool PrefsStore::hasKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

int PrefsStore::getInt(const std::string& key, int defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // get_if gives null for another kind, so nothing is converted: a key set as the integer 5
    // makes getFloat() return its default.
    const int* value = it == values_.end() ? nullptr : std::get_if<int>(&it->second);
    return value ? *value : defaultValue;
}

float PrefsStore::getFloat(const std::string& key, float defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    const float* value = it == values_.end() ? nullptr : std::get_if<float>(&it->second);
    return value ? *value : defaultValue;
}

std::string PrefsStore::getString(const std::string& key, const std::string& defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    const std::string* value = it == values_.end() ? nullptr : std::get_if<std::string>(&it->second);
    // Returns a copy made under the lock, since another thread may change the map as soon as the
    // lock is released.
    return value ? *value : defaultValue;
}

bool PrefsStore::setInt(const std::string& key, std::int64_t value) {
    // The 64-bit parameter lets a value such as 2147483648 arrive whole and be refused here,
    // instead of wrapping to a negative number on the way in.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        report("refused " + std::to_string(value) + " for an integer key: the game reads 32-bit integers ("
               + std::to_string(std::numeric_limits<int>::min()) + " to " + std::to_string(std::numeric_limits<int>::max())
               + "); nothing was changed");
        return false;
    }
    return put(key, static_cast<int>(value));
}

bool PrefsStore::setFloat(const std::string& key, float value) {
    return put(key, value);
}

bool PrefsStore::setString(const std::string& key, const std::string& value) {
    return put(key, value);
}

bool PrefsStore::put(const std::string& key, Value value) {
    const std::string* text = std::get_if<std::string>(&value);
    // Checked before the map is touched, because an invalid text inside it would make serialize()
    // throw on this and every later save.
    if (!isValidUtf8(key) || (text != nullptr && !isValidUtf8(*text))) {
        report(std::string("refused a ") + (isValidUtf8(key) ? "text" : "key")
               + " that is not valid UTF-8; nothing was changed");
        return false;
    }
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // Skips the disk only if the last save worked. After a failed one, setting the same value
    // again is a way to retry.
    if (it != values_.end() && diskMatches_ && sameValue(it->second, value)) return true;

    // Holds the old value for the rollback below; it stays empty when the key is new, in which
    // case the rollback erases the entry.
    std::optional<Value> previous;
    if (it != values_.end()) {
        previous = std::move(it->second);
        it->second = std::move(value);
    } else {
        it = values_.emplace(key, std::move(value)).first;
    }
    std::string serialized = serialize(values_);
    // Keeps the store within the limits that apply when it is read back; a file saved past
    // maxFileBytes would be treated as damaged at the next start.
    if (serialized.size() > maxFileBytes || values_.size() > detail::kMaxJsonElements) {
        if (previous) {
            it->second = std::move(*previous);
        } else {
            values_.erase(it);
        }
        report("refused a change to " + (file_.empty() ? std::string("the memory-only store") : file_.string())
               + ": the store would grow past 1 MiB or " + std::to_string(detail::kMaxJsonElements)
               + " keys; nothing was changed");
        return false;
    }
    // False from here means the change is in memory but not on disk, unlike the refusals above,
    // which undo it.
    return save(serialized);
}

bool PrefsStore::erase(const std::string& key) {
    std::lock_guard lock(mutex_);
    // The erase runs first in either case. A missing key still leads to a save while earlier
    // changes are waiting to reach the disk.
    if (values_.erase(key) == 0 && diskMatches_) return true;
    return save(serialize(values_));
}

bool PrefsStore::clear() {
    std::lock_guard lock(mutex_);
    if (values_.empty() && diskMatches_) return true;
    values_.clear();
    return save(serialize(values_));
}

// Callers hold mutex_, apart from load() during construction. The text must be the serialized form
// of values_ as it stands, because success marks disk and memory as equal.
bool PrefsStore::save(const std::string& text) {
    if (file_.empty()) return true;
    std::string reason;
    bool saved = false;
    if (!refusedPath_.empty()) {
        reason = refusedPath_;
    } else if (damagedStillInPlace_) {
        fs::path destination;
        std::string moveFailure;
        // Tried again on each save until it works; until then nothing is written, so the damaged
        // file is not overwritten.
        if (moveDamagedAside(destination, moveFailure)) {
            damagedStillInPlace_ = false;
            report("moved the damaged " + file_.string() + " to " + destination.string());
        } else {
            reason = "the damaged file in its place could not be moved aside (" + moveFailure + ")";
        }
    }
    if (refusedPath_.empty() && !damagedStillInPlace_) saved = writeFile(text, reason);

    if (!saved) {
        diskMatches_ = false;
        // A game may save every frame; one line per distinct failure keeps the log readable.
        if (reason != lastFailure_) {
            report("could not save " + file_.string() + ": " + reason + "; keeping the change in memory");
            lastFailure_ = reason;
        }
        return false;
    }
    diskMatches_ = true;
    // Only a save that follows a reported failure gets this line, and clearing the text lets the
    // same failure be reported anew later.
    if (!lastFailure_.empty()) {
        report("saved " + file_.string() + " again");
        lastFailure_.clear();
    }
    return true;
}

// Writes a temporary file, flushes it, renames it over the store file, then flushes the folder. A
// crash before the rename leaves the old file whole, at worst with a temporary beside it for
// removeStaleTemporaries().
bool PrefsStore::writeFile(const std::string& text, std::string& reason) {
    fs::path dir = real_.parent_path();
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        // Finds the deepest folder that already exists, so that the loop below flushes just the
        // parents of new ones. If only /home/u exists and /home/u/.local/share/gatebreak is
        // needed, it flushes share, .local and then /home/u.
        fs::path existing = dir;
        while (existing.has_relative_path() && !fs::exists(existing, error)) existing = existing.parent_path();
        fs::create_directories(dir, error);
        if (error) {
            reason = "could not create the folder " + dir.string() + " (" + error.message() + ")";
            return false;
        }
        for (fs::path created = dir; created != existing; created = created.parent_path()) {
            syncDirectory(created.parent_path());
        }
    }

    // rename() would put the new file in place of a FIFO or device that appeared since start-up.
    if (std::string kind = detail::nonRegularKind(real_); !kind.empty()) {
        reason = "it is " + kind + ", not a regular file";
        return false;
    }

    // Placed beside the target because rename() cannot cross filesystems. The suffix must agree
    // with isStoreTemporaryName().
    std::string tempName = real_.string() + ".tmp-XXXXXX";
    // Writes the chosen name back into tempName and creates the file readable and writable by its
    // owner only; the store file takes on that mode through the rename.
    int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = "could not create a temporary file (" + errnoText(errno) + ")";
        return false;
    }
    // Reads errno before close() and unlink() can change it, so it must be called straight after
    // the call that failed.
    auto fail = [&](const std::string& what) {
        reason = what + " (" + errnoText(errno) + ")";
        if (fd >= 0) ::close(fd);
        ::unlink(tempName.c_str());
        return false;
    };
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return fail("could not write a temporary file");
        written += static_cast<std::size_t>(put);
    }
    // Without this flush before the rename, a crash could leave the new name pointing at
    // incomplete contents.
    if (::fsync(fd) != 0) return fail("could not flush a temporary file");
    int closed = ::close(fd);
    // Stops fail() from closing the number a second time, when another thread may already have
    // been given it for a new file.
    fd = -1;
    if (closed != 0) return fail("could not close a temporary file");
    if (::rename(tempName.c_str(), real_.c_str()) != 0) return fail("could not replace the file");
    // The new file is already in place by now. False only says that the rename may not survive a
    // crash, and it makes save() clear diskMatches_ so that the next set writes again.
    if (int syncError = syncDirectory(dir); syncError != 0) {
        reason = "could not flush the folder " + dir.string() + " (" + errnoText(syncError) + ")";
        return false;
    }
    return true;
}

fs::path PrefsStore::defaultPath() {
    fs::path base = absoluteHome(std::getenv("XDG_DATA_HOME"));
    if (base.empty()) {
        fs::path home = absoluteHome(std::getenv("HOME"));
        if (home.empty()) {
            std::vector<char> buffer(16384);
            passwd entry {};
            passwd* found = nullptr;
            // A user without an entry gives 0 with `found` left null, hence both tests. pw_dir
            // points into `buffer`, and absoluteHome() copies it into a path before the buffer
            // goes away.
            if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
                home = absoluteHome(found->pw_dir);
            }
        }
        if (home.empty()) return {};
        base = home / ".local" / "share";
    }
    return base / "gatebreak" / "prefs.json";
}

void PrefsStore::setCurrent(PrefsStore* store) {
    // Pairs with the acquire load in current(), so a thread that sees the pointer also sees the
    // fully built store.
    currentStore.store(store, std::memory_order_release);
}

PrefsStore& PrefsStore::current() {
    // Values set while no store is current go into the memory-only one below and are not carried
    // over when a file is opened later.
    if (PrefsStore* store = currentStore.load(std::memory_order_acquire)) return *store;
    // Never destroyed, so code running during static destruction can still use Prefs.
    static PrefsStore* const memoryOnly = new PrefsStore(fs::path());
    return *memoryOnly;
}

int Prefs::getInt(const std::string& key, int defaultValue) {
    return PrefsStore::current().getInt(key, defaultValue);
}

float Prefs::getFloat(const std::string& key, float defaultValue) {
    return PrefsStore::current().getFloat(key, defaultValue);
}

std::string Prefs::getString(const std::string& key, const std::string& defaultValue) {
    return PrefsStore::current().getString(key, defaultValue);
}

void Prefs::setInt(const std::string& key, std::int64_t value) {
    // The result is dropped, as in the other static setters, so a refusal or failed save shows
    // only on stderr.
    PrefsStore::current().setInt(key, value);
}

void Prefs::setFloat(const std::string& key, float value) {
    PrefsStore::current().setFloat(key, value);
}

void Prefs::setString(const std::string& key, const std::string& value) {
    PrefsStore::current().setString(key, value);
}

bool Prefs::hasKey(const std::string& key) {
    return PrefsStore::current().hasKey(key);
}

void Prefs::deleteKey(const std::string& key) {
    PrefsStore::current().erase(key);
}

void Prefs::deleteAll() {
    PrefsStore::current().clear();
}

Prefs::Kind Prefs::kind(const std::string& key) {
    switch (PrefsStore::current().kind(key)) {
        case PrefsStore::Kind::Int: return Kind::Int;
        case PrefsStore::Kind::Float: return Kind::Float;
        case PrefsStore::Kind::Text: return Kind::Text;
        case PrefsStore::Kind::None: break;
    }
    return Kind::None;
}

namespace {
// Owns the store that openFile() made. Its destruction at exit runs ~PrefsStore(), which unsets
// the current pointer, and later calls reach the memory-only store.
std::unique_ptr<PrefsStore>& openedStore() {
    static std::unique_ptr<PrefsStore> store;
    return store;
}
}

void Prefs::openFile(const std::filesystem::path& file) {
    // The new store is loaded and made current before the assignment destroys the old one, so the
    // pointer never names a destroyed store. The owner has no lock and a reference from current()
    // does not keep its store alive, so openFile() and closeFile() must not overlap other Prefs
    // calls.
    auto next = std::make_unique<PrefsStore>(file);
    PrefsStore::setCurrent(next.get());
    openedStore() = std::move(next);
}

void Prefs::closeFile() {
    // Unset first, so that the pointer does not name the store while it is being destroyed.
    PrefsStore::setCurrent(nullptr);
    openedStore().reset();
}

std::filesystem::path Prefs::defaultFile() {
    return PrefsStore::defaultPath();
}

}
