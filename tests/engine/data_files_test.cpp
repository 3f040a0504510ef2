/*
 * Feeds damaged, oversized and oddly shaped files to the engine's JSON readers and checks that
 * each refusal is a short message naming the file and the fault. A table of reader kinds wraps the
 * different loading calls behind one signature, so a table of bad texts can run against each kind
 * in the same loop. The fixture supplies a scratch data root with an engine on it; tests write a
 * file there, call the reader and look at the message. The last test turns to paths that are not
 * regular files and reads them in a child process, as opening them could block for good.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine.h"
#include "platform/engine/data_files.h"
#include "platform/engine/prefs_store.h"
#include "platform/engine/scene_loader.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

/// A scratch data root and an engine on it, so every reader finds its files where the game does.
class DataFilesTest : public ::testing::Test {
protected:
    // The process id and test name keep parallel runs apart, and a '/' in a test name would
    // otherwise become a subfolder. The folder is emptied of leftovers and exists before the
    // engine is given it.
    DataFilesTest() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        root_ = fs::temp_directory_path() / ("gb_data_files_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(root_);
        fs::create_directories(root_);
        EngineConfig config;
        config.dataRoot = root_;
        engine_ = std::make_unique<Engine>(config);
    }
    // The engine goes before the files it was reading. Removal reports through `ec` instead of
    // throwing, since an exception leaving a destructor would end the process.
    ~DataFilesTest() override {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Replaces the whole file, so a test can reuse one path for case after case. Binary mode keeps
    // the bytes as given, which matters where columns or sizes are counted.
    fs::path write(const std::string& relative, const std::string& text) const {
        const fs::path file = root_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }

    fs::path root_;
    std::unique_ptr<Engine> engine_;
};

/// One kind of data file: where it lives, the largest file it takes, a small valid file, whether
/// its messages may quote the file, and its reader, which gives back the message ("" = accepted).
struct ReaderKind {
    const char* name;
    std::string file;  ///< Relative to the data root; messages name it.
    std::uintmax_t maxBytes;
    std::string valid;
    bool quotesContent;
    bool allowsComments;
    std::function<std::string(const fs::path& root, const fs::path& file)> read;
};

// 4 << 20 is 4194304 bytes. The configuration reader is handed its limit by the caller, so the
// same constant goes to the call and to the table.
constexpr std::uintmax_t kConfigTestBytes = 4u << 20;

std::vector<ReaderKind> readerKinds() {
    return {
        {"scene", "scenes/bad.json", detail::kMaxSceneFileBytes, R"({"objects": []})", true, true,
         [](const fs::path& root, const fs::path& file) {
             std::string error;
             detail::loadSceneFile(file, root, Engine::current().newScene("Test"), error);
             return error;
         }},
        {"prefab", "scenes/prefabs/bad.json", detail::kMaxSceneFileBytes, R"({"name": "Bad"})", true, true,
         [](const fs::path& root, const fs::path&) {
             std::string error;
             detail::buildPrefab("bad", root, Engine::current().newScene("Test"), nullptr, error);
             return error;
         }},
        {"build list", "scenes/build.json", detail::kMaxSceneFileBytes,
         R"({"scenes": [{"index": 0, "name": "Self", "file": "scenes/build.json"}]})", true, true,
         [](const fs::path& root, const fs::path&) {
             // The valid list names itself as its one scene, so the entry points at a file that
             // exists without a second one being written.
             std::vector<detail::BuildEntry> entries;
             std::string error;
             detail::readBuildList(root, entries, error);
             return error;
         }},
        {"animation clip", "assets/animations/bad.json", detail::kMaxClipFileBytes, R"({"curves": []})", true, true,
         [](const fs::path&, const fs::path& file) {
             std::string error;
             return AnimationClip::loadFrom(file, error) ? std::string() : error;
         }},
        // Its callers name the file (they know what it is for), so the message is the reason alone.
        {"configuration", "config/bad.json", kConfigTestBytes, R"({"showAds": true})", false, true,
         [](const fs::path&, const fs::path&) {
             Value out;
             std::string error;
             return Config::read("bad.json", out, error, kConfigTestBytes) ? std::string() : "config/bad.json: " + error;
         }},
        {"progress store", "prefs.json", PrefsStore::maxFileBytes, R"({"version": 1, "ints": {"levelno": 3}})", false,
         false,
         [](const fs::path&, const fs::path& file) {
             // What the store has to say is read from standard error, so the capture must start
             // before the store is built.
             testing::internal::CaptureStderr();
             PrefsStore store(file);
             // "levelno" is in the valid file, so its absence shows that the store started empty.
             const bool empty = !store.hasKey("levelno");
             std::string err = testing::internal::GetCapturedStderr();
             if (err.empty() && !empty) return std::string();
             // A refused store file goes aside whole and the store starts empty.
             EXPECT_TRUE(empty) << err;
             EXPECT_TRUE(fs::exists(file.string() + ".damaged-1")) << err;
             // Taken away so the next refusal gets the suffix 1 again and the check above cannot
             // pass on a leftover.
             fs::remove(file.string() + ".damaged-1");
             return err;
         }},
    };
}

TEST_F(DataFilesTest, EveryReaderRefusesHostileFilesWithAMessageNamingFileAndFault) {
    struct Case {
        const char* what;
        std::function<std::string(const ReaderKind&)> text;
        std::function<std::string(const ReaderKind&)> message;
    };
    // The bad syntax case depends on this length: `{"a": "` takes 7 columns and this text 11, so
    // the control character after it stands in column 19. A longer or shorter text would need
    // another expected column.
    const std::string secret = "s3cr3t-0000";
    const std::string longText = std::string(detail::kMaxJsonTextBytes + 1, 'x');
    const std::vector<Case> cases = {
        {"too deep", [](const ReaderKind&) { return std::string(100000, '['); },
         [](const ReaderKind&) { return std::string("JSON nested deeper than 64 levels"); }},
        {"too deep in objects",
         [](const ReaderKind&) {
             std::string text;
             // The 65th opening brace is the first one past the limit; the braces are closed again
             // so that depth is the sole fault.
             for (int i = 0; i < 65; ++i) text += "{\"a\": ";
             return text + "1" + std::string(65, '}');
         },
         [](const ReaderKind&) { return std::string("JSON nested deeper than 64 levels"); }},
        {"too big", [](const ReaderKind& k) { return k.valid + std::string(k.maxBytes, ' '); },
         [](const ReaderKind& k) { return "larger than " + detail::sizeText(k.maxBytes); }},
        {"too many elements",
         [](const ReaderKind&) {
             std::string text = "[0";
             // The leading 0 plus kMaxJsonElements more makes one element too many: 100001 against
             // the 100000 named in the message.
             for (std::size_t i = 0; i < detail::kMaxJsonElements; ++i) text += ",0";
             return text + "]";
         },
         [](const ReaderKind&) { return std::string("a list or object has more than 100000 elements"); }},
        {"too long a text", [&](const ReaderKind&) { return "{\"a\": \"" + longText + "\"}"; },
         [](const ReaderKind& k) {
             // Where the file itself may not be that large, its size bound speaks first.
             return k.maxBytes > detail::kMaxJsonTextBytes + 16 ? std::string("a text is longer than 1 MiB")
                                                                : "larger than " + detail::sizeText(k.maxBytes);
         }},
        {"too long a key", [&](const ReaderKind&) { return "{\"" + longText + "\": 1}"; },
         [](const ReaderKind& k) {
             // The key is one character over the limit and the text around it adds 7, so the file
             // is kMaxJsonTextBytes + 8 bytes. A bound more than 16 above the limit lets it
             // through to the key check; a smaller one may refuse the file by size first.
             return k.maxBytes > detail::kMaxJsonTextBytes + 16 ? std::string("a text is longer than 1 MiB")
                                                                : "larger than " + detail::sizeText(k.maxBytes);
         }},
        {"duplicate key", [&](const ReaderKind&) { return "{\"" + secret + "\": 1, \"" + secret + "\": 2}"; },
         [&](const ReaderKind& k) {
             return k.quotesContent ? "key \"" + secret + "\" appears twice in one object"
                                    : std::string("a key appears twice in one object");
         }},
        {"bad syntax", [&](const ReaderKind&) { return "{\"a\": \"" + secret + "\x01\"}"; },
         [](const ReaderKind&) { return std::string("not valid JSON: parse error at line 1, column 19"); }},
        {"cut short", [](const ReaderKind& k) { return k.valid.substr(0, k.valid.size() - 1); },
         [](const ReaderKind&) { return std::string("not valid JSON: parse error at line 1"); }},
        {"empty", [](const ReaderKind&) { return std::string(); },
         [](const ReaderKind&) { return std::string("not valid JSON: parse error at line 1, column 1"); }},
    };

    for (const ReaderKind& kind : readerKinds()) {
        SCOPED_TRACE(kind.name);
        // The unchanged file has to pass first; otherwise a refusal below could come from the path
        // or the setup instead of the bad text.
        const fs::path file = write(kind.file, kind.valid);
        EXPECT_EQ(kind.read(root_, file), "") << "its valid file";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            write(kind.file, c.text(kind));
            const std::string message = kind.read(root_, file);
            const std::string expected = c.message(kind);
            EXPECT_NE(message.find(expected), std::string::npos) << message;
            EXPECT_NE(message.find(kind.file), std::string::npos) << message;
            EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), message.back() == '\n' ? 1 : 0) << message;
            EXPECT_LT(message.size(), 400u) << "one readable line";
            if (!kind.quotesContent) {
                EXPECT_EQ(message.find(secret), std::string::npos) << message;
            }
        }
    }
}

// The added text holds a line comment and a block comment over two lines. A reader without
// comments stops at the first slash, which is why the expected position is column 1.
TEST_F(DataFilesTest, CommentsAreReadWhereFilesAreWrittenByHandOnly) {
    for (const ReaderKind& kind : readerKinds()) {
        SCOPED_TRACE(kind.name);
        const fs::path file = write(kind.file, "// kept by hand\n/* two\n lines */" + kind.valid);
        const std::string message = kind.read(root_, file);
        if (kind.allowsComments) EXPECT_EQ(message, "");
        else EXPECT_NE(message.find("not valid JSON: parse error at line 1, column 1"), std::string::npos) << message;
    }
}

/// Runs `action` in a child process and tells whether it ended within `limit`, so a reader that
/// blocks shows as a failure instead of a hung test.
bool endsWithin(std::chrono::milliseconds limit, const std::function<void()>& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The child must leave through _exit: returning would carry on with the test in a second
        // process, and its fixture would remove the scratch folder under the parent.
        action();
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // An end by a signal or with a nonzero status gives false too, so a crash is not mistaken
        // for a timely end.
        if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

// Opening a FIFO for reading waits until a writer appears, and /dev/zero has no end, so the kind
// of file must be known before it is opened.
TEST_F(DataFilesTest, WhatIsNotARegularFileIsRefusedWithoutBeingOpened) {
    const fs::path fifo = root_ / "scenes/fifo.json";
    const fs::path folder = root_ / "scenes/folder.json";
    // Also makes the scenes folder that mkfifo below needs.
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {fifo, "not a regular file (a FIFO)"},
        {folder, "not a regular file (a folder)"},
        {"/dev/zero", "not a regular file (a device)"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path.string());
        // Clang 14 cannot capture structured bindings.
        EXPECT_TRUE(endsWithin(std::chrono::seconds(5), [&path = path, &expected = expected] {
            detail::DataJson json;
            std::string reason;
            detail::FileProblem problem{};
            const bool read = detail::readJsonFile(path, detail::kSceneFileRules, json, reason, &problem);
            // A failed expectation in the child would not reach the parent's test result, so a
            // mismatch is passed on as exit status 1.
            if (read || problem != detail::FileProblem::NotRegular || reason != expected) ::_exit(1);
        }));
    }
    std::string error;
    EXPECT_FALSE(detail::loadSceneFile(fifo, root_, engine_->newScene("Test"), error));
    EXPECT_EQ(error, "scenes/fifo.json: -: not a regular file (a FIFO)");
}

}  // namespace
