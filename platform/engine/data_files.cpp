/*
 * Turns a file on disk into a JSON document under fixed bounds, or into a one-line reason for
 * refusing it. `readJsonFile` chains the two halves: `readBoundedFile` checks the file's kind and
 * size and loads its bytes, then `parseJson` feeds them to `BoundedDocument`, which builds the
 * tree from parser events. Handlers return false to stop the parser, and the first reason recorded
 * is the one reported. Output arguments for content are written only on success.
 */
#include "platform/engine/data_files.h"

#include <cerrno>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::detail {

namespace fs = std::filesystem;

namespace {

std::string errnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

// An empty result means a regular file; the other results are worded to fit inside a message.
std::string kindOf(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

/// A key as written, cut short so a message stays one readable line.
std::string quotedKey(std::string_view key) {
    // A 41-byte key shows its first 37 bytes and "...", which is 40 again, not counting the
    // quotes.
    constexpr std::size_t kShown = 40;
    std::string out(1, '"');
    if (key.size() <= kShown) out.append(key);
    else out.append(key.substr(0, kShown - 3)).append("...");
    return out.append(1, '"');
}

/// Builds the document through the SAX interface and stops at the first bound it crosses, so
/// hostile input can neither run the stack down nor grow without limit. (The parse callback of
/// nlohmann's DOM parser rescans a whole container after each member object, which makes a long
/// list of objects quadratic.)
class BoundedDocument {
public:
    using number_integer_t = DataJson::number_integer_t;
    using number_unsigned_t = DataJson::number_unsigned_t;
    using number_float_t = DataJson::number_float_t;
    using string_t = DataJson::string_t;
    using binary_t = DataJson::binary_t;

    explicit BoundedDocument(bool quoteContent) : quoteContent_(quoteContent) {}

    bool null() { return put(DataJson()); }
    bool boolean(bool b) { return put(DataJson(b)); }
    bool number_integer(number_integer_t i) { return put(DataJson(i)); }
    bool number_unsigned(number_unsigned_t u) { return put(DataJson(u)); }
    bool number_float(number_float_t d, const string_t&) { return put(DataJson(d)); }
    bool string(string_t& s) { return checkText(s) && put(DataJson(std::move(s))); }
    bool binary(binary_t&) { return refuse("binary values are not JSON text"); }

    bool start_object(std::size_t) { return open(DataJson::object()); }
    bool key(string_t& k) {
        if (!checkText(k)) return false;
        // The set belongs to the innermost open object, so the same key may appear again in a
        // nested or sibling object. It stores a copy, which leaves `k` free to be moved below.
        if (!frames_.back().keys.insert(k).second)
            return refuse(quoteContent_ ? "key " + quotedKey(k) + " appears twice in one object"
                                        : std::string("a key appears twice in one object"));
        // Held until the value arrives: the next `insert` into this object, whether of a scalar or
        // a container, uses it up.
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(DataJson::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& ex) {
        std::string_view what = ex.what();
        // The library starts its messages with a bracketed exception id; this drops everything
        // through "] ".
        if (auto bracket = what.find("] "); bracket != std::string_view::npos) what.remove_prefix(bracket + 2);
        // "parse error at line 1, column 14: syntax error ... last read: '<text>'": keep only
        // the position where the text may not be shown.
        if (!quoteContent_) what = what.substr(0, what.find(':'));
        return refuse("not valid JSON: " + std::string(what));
    }

    const std::string& error() const { return error_; }
    // Moves the tree out, so it is meant to be called once, after a successful parse.
    DataJson take() { return std::move(root_); }

private:
    // One open list or object. `node` points into the parent's storage, which stays put while this
    // frame is open because new elements go to the innermost frame alone; the parent cannot grow,
    // and so cannot reallocate, until this frame is popped.
    struct Frame {
        DataJson* node;
        std::size_t size = 0;
        std::unordered_set<std::string> keys;
    };

    // Places a value at the root or in the innermost container and returns its address, which
    // `open` needs for the new frame. Null means the element limit was hit and the reason is
    // already recorded.
    DataJson* insert(DataJson value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& frame = frames_.back();
        // Counted before insertion, so element 100000 is accepted and 100001 is refused.
        if (++frame.size > kMaxJsonElements) {
            refuse("a list or object has more than " + std::to_string(kMaxJsonElements) + " elements");
            return nullptr;
        }
        if (frame.node->is_array()) {
            auto& items = frame.node->get_ref<DataJson::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        // The key is known to be new, so skip ordered_map's own search.
        auto& members = frame.node->get_ref<DataJson::object_t&>();
        members.emplace_back(std::move(key_), std::move(value));
        return &members.back().second;
    }
    bool put(DataJson value) { return insert(std::move(value)) != nullptr; }
    bool open(DataJson container) {
        // The frames are the containers already open: with 64 open, a 65th is refused, while
        // scalars inside the 64th still pass.
        if (frames_.size() >= kMaxJsonDepth)
            return refuse("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        DataJson* node = insert(std::move(container));
        if (!node) return false;
        frames_.push_back(Frame{node, 0, {}});
        return true;
    }
    // The container already sits in its parent, so closing needs no more than dropping the frame.
    bool close() {
        frames_.pop_back();
        return true;
    }
    bool checkText(const string_t& s) {
        return s.size() <= kMaxJsonTextBytes || refuse("a text is longer than " + sizeText(kMaxJsonTextBytes));
    }
    // Returns false so that handlers can record a reason and stop the parser in one statement. A
    // later call does not replace the first reason.
    bool refuse(std::string reason) {
        if (error_.empty()) error_ = std::move(reason);
        return false;
    }

    bool quoteContent_;
    DataJson root_;
    std::vector<Frame> frames_;
    std::string key_;
    std::string error_;
};

}  // namespace

std::string sizeText(std::uintmax_t bytes) {
    // Larger units are used for exact multiples only, so no rounding hides a limit: 65536 gives
    // "64 KiB", but 1536 gives "1536 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::string displayName(const fs::path& file, const fs::path& dataRoot) {
    fs::path root = dataRoot.lexically_normal();
    // A root written as "data/" keeps its trailing slash through normalising; the parent path is
    // then "data".
    if (!root.has_filename()) root = root.parent_path();
    if (!root.empty()) {
        // The comparison is on path text alone and follows no links. Under root "/game/data",
        // "/game/data/scenes/x.json" becomes "scenes/x.json", while "/game/save.json" would become
        // "../save.json" and is therefore shown as given.
        fs::path rel = file.lexically_normal().lexically_relative(root);
        if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
    }
    return file.generic_string();
}

std::string nonRegularKind(const fs::path& file) {
    struct stat info {};
    // A failed `stat` of any sort also gives an empty result, so empty does not prove that the
    // file can be read.
    if (::stat(file.c_str(), &info) != 0) return {};
    return kindOf(info.st_mode);
}

// Checked by path first, so a FIFO is never opened at all; opened without blocking and checked
// again on the descriptor, for whatever took the path's place in between. Read in chunks against
// the bound, so a file that grows while it is read cannot exhaust memory.
bool readBoundedFile(const fs::path& file, std::uintmax_t maxBytes, std::string& text, std::string& reason,
                     FileProblem* problem) {
    // Sets the optional problem code and the reason together, and returns false so each failure is
    // a single return.
    auto failWith = [&](FileProblem kind, std::string why) {
        if (problem) *problem = kind;
        reason = std::move(why);
        return false;
    };
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return failWith(FileProblem::Missing, "file not found");
        return failWith(FileProblem::Unreadable, "the file cannot be opened (" + errnoText(errno) + ")");
    }
    if (!S_ISREG(info.st_mode)) return failWith(FileProblem::NotRegular, "not a regular file (" + kindOf(info.st_mode) + ")");
    // `O_NONBLOCK` keeps the open from waiting on a FIFO, `O_NOCTTY` keeps a terminal from
    // becoming the controlling one, and `O_CLOEXEC` keeps the descriptor out of programs started
    // later.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return failWith(FileProblem::Missing, "file not found");
        return failWith(FileProblem::Unreadable, "the file cannot be opened (" + errnoText(errno) + ")");
    }
    // Closes the descriptor on every return below, failures included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &info) != 0) return failWith(FileProblem::Unreadable, "the file cannot be read (" + errnoText(errno) + ")");
    if (!S_ISREG(info.st_mode)) return failWith(FileProblem::NotRegular, "not a regular file (" + kindOf(info.st_mode) + ")");
    // Refuses early on the reported size; the loop below still enforces the bound on the bytes
    // really read.
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return failWith(FileProblem::TooLarge, "the file is larger than " + sizeText(maxBytes));

    std::string content;
    char chunk[1 << 16];
    while (true) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before any data came, so it is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failWith(FileProblem::Unreadable, "the file cannot be read (" + errnoText(errno) + ")");
        if (got == 0) break;
        content.append(chunk, static_cast<std::size_t>(got));
        // Checked after each chunk, so the content exceeds the bound by at most one 64 KiB chunk
        // before it is refused.
        if (content.size() > maxBytes) return failWith(FileProblem::TooLarge, "the file is larger than " + sizeText(maxBytes));
    }
    text = std::move(content);
    if (problem) *problem = FileProblem::None;
    return true;
}

bool parseJson(std::string_view text, const JsonReadRules& rules, DataJson& out, std::string& reason) {
    // Repeated here because callers can pass text that never went through `readBoundedFile`.
    if (text.size() > rules.maxBytes) {
        reason = "the file is larger than " + sizeText(rules.maxBytes);
        return false;
    }
    BoundedDocument document(rules.quoteContent);
    bool ok = false;
    try {
        ok = DataJson::sax_parse(text.begin(), text.end(), &document, DataJson::input_format_t::json,
                                 /*strict=*/true, rules.allowComments);
    } catch (const nlohmann::json::exception& e) {
        // Syntax errors normally arrive through `parse_error`; a library exception that escapes
        // instead has its text withheld under the same `quoteContent` rule.
        reason = rules.quoteContent ? std::string("not valid JSON: ") + e.what() : "not valid JSON";
        return false;
    }
    if (!ok) {
        reason = document.error().empty() ? "not valid JSON" : document.error();
        return false;
    }
    out = document.take();
    return true;
}

bool readJsonFile(const fs::path& file, const JsonReadRules& rules, DataJson& out, std::string& reason,
                  FileProblem* problem) {
    std::string text;
    // A successful read sets `problem` to `None`, and it stays so if parsing then fails; the
    // return value and `reason` tell the two apart.
    if (!readBoundedFile(file, rules.maxBytes, text, reason, problem)) return false;
    return parseJson(text, rules, out, reason);
}

}  // namespace engine::detail
