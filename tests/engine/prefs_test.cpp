/*
 * Exercises PrefsStore and the Prefs facade against real files, with real processes, links,
 * signals and resource limits where a case needs them. The fixture tests work in a folder of their
 * own and mostly follow one path: change a store, let a second store open the same file, and
 * compare what it reads. Trouble is judged from outside, by the bool a setter returns, the lines
 * written to stderr, the bytes left in the file and the names left in the folder. The current
 * store and the environment are shared by the whole process, so whatever changes them has to put
 * them back.
 */
#include "platform/engine/prefs_store.h"

#include "platform/engine.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/engine/fixtures/child_process.h"

namespace {

namespace fs = std::filesystem;
using engine::Prefs;
using engine::PrefsStore;
using Kind = engine::PrefsStore::Kind;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string, the same as an empty file.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces earlier content. The stream is a temporary, so it is flushed and closed before the
// function returns and a store can open the file straight away.
void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Lists files, links and folders directly inside dir, without descending. The iteration order of a
// directory is unspecified, so the names are sorted to let callers compare against a fixed list.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the action while GoogleTest redirects stderr, and returns what was written. GoogleTest
// permits one stderr capture at a time, so calls must not be nested. Expectations inside the
// action do not disturb the result, because their failures are printed to stdout.
template <typename F>
std::string stderrOf(F&& action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// Counts newline characters, so a last line without one is not counted. A result of 1 therefore
// means one finished warning line.
long lineCount(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

// Lets floats be compared by representation: -0.0f == 0.0f is true, yet their bits are 0x80000000
// and 0, so a lost sign shows only here.
std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Gives each test an empty folder and a path for a store file inside it. The file itself is not
// created, so a test starts as a first run would.
class PrefsStoreTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test processes running side by side apart, and the test name
        // separates tests within one process.
        dir = fs::temp_directory_path()
            / ("gatebreak-prefs-" + std::to_string(::getpid()) + "-" + info->name());
        // A process id can be reused, so a folder left by a killed run may already have this name.
        // It has to go first, or its files would be loaded as saved values.
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "prefs.json";
    }

    void TearDown() override {
        // The current store is global, so it is reset here to keep one test's choice from reaching
        // the next.
        PrefsStore::setCurrent(nullptr);
        fs::remove_all(dir);
    }

    fs::path dir;
    fs::path file;
};

TEST_F(PrefsStoreTest, EveryKindRoundTripsThroughTheFile) {
    // The empty string is a legal key, and both ends of the int range must survive.
    const std::vector<std::pair<std::string, int>> ints = {
        {"", -1},
        {"i.zero", 0},
        {"i.min", std::numeric_limits<int>::min()},
        {"i.max", std::numeric_limits<int>::max()},
    };
    // Values that a careless text form would lose: 2.0f could come back as an integer, 0.1f needs
    // enough digits, negative zero needs its sign, and JSON has no number for infinity or NaN.
    const std::vector<std::pair<std::string, float>> floats = {
        {"f.two", 2.0f},
        {"f.tenth", 0.1f},
        {"f.negativeZero", -0.0f},
        {"f.denormal", std::numeric_limits<float>::denorm_min()},
        {"f.max", std::numeric_limits<float>::max()},
        {"f.lowest", std::numeric_limits<float>::lowest()},
        {"f.inf", std::numeric_limits<float>::infinity()},
        {"f.-inf", -std::numeric_limits<float>::infinity()},
        {"f.nan", std::numeric_limits<float>::quiet_NaN()},
    };
    // Covers characters JSON must escape, in keys as well as values. The text with a NUL is built
    // with an explicit length of 3, since a plain C string would end after "a".
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"t.empty", ""},
        {"t.escapes", "say \"hi\"\n\ttab \\ back /slash"},
        {"t.utf8", "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x8e\xae"},
        {"t.nul", std::string("a\0b", 3)},
        {"t.key \"with\"\nnewline \xe2\x9c\x93", "x"},
    };
    {
        // The inner scope destroys the writer before the reader opens the file, so the values can
        // only come from disk.
        PrefsStore writer(file);
        for (const auto& [key, value] : ints) EXPECT_TRUE(writer.setInt(key, value));
        for (const auto& [key, value] : floats) EXPECT_TRUE(writer.setFloat(key, value));
        for (const auto& [key, value] : texts) EXPECT_TRUE(writer.setString(key, value));
    }
    std::string warnings;
    // An optional lets the store be constructed inside the lambda, while stderr is captured, and
    // still be used afterwards. The later tests that check start-up warnings do the same.
    std::optional<PrefsStore> reader;
    warnings = stderrOf([&] { reader.emplace(file); });
    EXPECT_EQ(warnings, "");
    for (const auto& [key, value] : ints) {
        EXPECT_EQ(reader->kind(key), Kind::Int) << key;
        // The default, 12345, is none of the stored values, so a key that was lost cannot pass by
        // reading as its default.
        EXPECT_EQ(reader->getInt(key, 12345), value) << key;
    }
    for (const auto& [key, value] : floats) {
        EXPECT_EQ(reader->kind(key), Kind::Float) << key;
        float read = reader->getFloat(key, 12345.0f);
        // NaN is unequal even to itself and its bits may differ between representations, so only
        // its being NaN is checked. Other floats must match bit for bit.
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(read)) << key;
        } else {
            EXPECT_EQ(bits(read), bits(value)) << key << " read back as " << read;
        }
    }
    for (const auto& [key, value] : texts) {
        EXPECT_EQ(reader->kind(key), Kind::Text) << key;
        EXPECT_EQ(reader->getString(key, "default"), value) << key;
    }
}

TEST_F(PrefsStoreTest, ValuesWrittenByAnotherProcessAreReadBack) {
    // The store is a temporary that is gone before the fork, so the child inherits only the path
    // and has to read "Ada" from the file.
    ASSERT_TRUE(PrefsStore(file).setString("name", "Ada"));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PrefsStore store(file);
        // Expectations that fail in the child would not reach the parent's results, so the outcome
        // travels as the exit status. Leaving through _exit also keeps the child from running the
        // rest of the tests or the parent's exit handlers.
        bool ok = store.getString("name") == "Ada" && store.setInt("level", 7) && store.setFloat("volume", 0.25f);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status means something only if the child ended normally, so death by a signal is
    // ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    PrefsStore reader(file);
    EXPECT_EQ(reader.getString("name"), "Ada");
    EXPECT_EQ(reader.getInt("level"), 7);
    EXPECT_EQ(reader.getFloat("volume"), 0.25f);
}

TEST_F(PrefsStoreTest, AbsentKeysAndOtherKindsReadTheDefault) {
    // An empty path gives a store that lives in memory only. Braces are used because parentheses
    // could be parsed as a function declaration.
    PrefsStore memoryOnly{fs::path()};
    EXPECT_TRUE(memoryOnly.file().empty());
    EXPECT_EQ(memoryOnly.kind("missing"), Kind::None);
    EXPECT_FALSE(memoryOnly.hasKey("missing"));
    EXPECT_EQ(memoryOnly.getInt("missing"), 0);
    EXPECT_EQ(memoryOnly.getInt("missing", 5), 5);
    EXPECT_EQ(memoryOnly.getFloat("missing"), 0.0f);
    EXPECT_EQ(memoryOnly.getString("missing"), "");
    EXPECT_EQ(memoryOnly.getString("missing", "fallback"), "fallback");

    {
        PrefsStore store(file);
        ASSERT_TRUE(store.setInt("n", 3));
        // Kinds are not converted into one another: the int 3 does not read as 3.0f, nor the text
        // "3" further down as the int 3. A read of another kind returns the caller's default.
        EXPECT_EQ(store.getFloat("n", 1.5f), 1.5f);
        EXPECT_EQ(store.getString("n", "d"), "d");
        ASSERT_TRUE(store.setFloat("f", 3.0f));
        EXPECT_EQ(store.getInt("f", -1), -1);
        // Setting a key under a new kind must drop the old entry. If "n" stayed among the ints as
        // well, the file would hold one key under two kinds, which counts as damage, and the
        // reopening below would warn.
        ASSERT_TRUE(store.setString("n", "3"));
        EXPECT_EQ(store.kind("n"), Kind::Text);
        EXPECT_EQ(store.getInt("n", -1), -1);
    }
    std::optional<PrefsStore> reopened;
    EXPECT_EQ(stderrOf([&] { reopened.emplace(file); }), "");
    EXPECT_EQ(reopened->kind("n"), Kind::Text);
    EXPECT_EQ(reopened->getInt("n", -1), -1);
    EXPECT_EQ(reopened->getString("n"), "3");
}

TEST_F(PrefsStoreTest, EraseAndClearLastAcrossRuns) {
    {
        PrefsStore store(file);
        ASSERT_TRUE(store.setInt("a", 1));
        ASSERT_TRUE(store.setInt("b", 2));
        ASSERT_TRUE(store.erase("a"));
        // Erasing a key that was never set counts as success, so callers need not check for it
        // first.
        EXPECT_TRUE(store.erase("never set"));
    }
    {
        PrefsStore store(file);
        EXPECT_FALSE(store.hasKey("a"));
        EXPECT_EQ(store.getInt("b"), 2);
        ASSERT_TRUE(store.clear());
    }
    EXPECT_FALSE(PrefsStore(file).hasKey("b"));
}

TEST_F(PrefsStoreTest, DamagedFilesAreMovedAsideOnceAndNeverOverwritten) {
    // Each content makes the store reject the whole file. Some hold a perfectly good "a", as the
    // one without a version does, and it must still read as absent. The numeric cases sit just
    // outside their type: 2147483648 is one more than the largest int, and 1e39 is above the
    // largest float, about 3.4e38. The last text alone fills maxFileBytes, so the JSON around it
    // pushes the file over the limit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"garbage", "not json at all \x01\x02"},
        {"truncated", R"({"version":1,"ints":{"a":)"},
        {"array", "[1,2,3]"},
        {"empty file", ""},
        {"no version", R"({"ints":{"a":1}})"},
        {"newer version", R"({"version":2,"ints":{"a":1}})"},
        {"text in ints", R"({"version":1,"ints":{"a":"1"}})"},
        {"float in ints", R"({"version":1,"ints":{"a":2.5}})"},
        {"int past 32 bits", R"({"version":1,"ints":{"a":2147483648}})"},
        {"float past 32 bits", R"({"version":1,"floats":{"a":1e39}})"},
        {"unknown float word", R"({"version":1,"floats":{"a":"big"}})"},
        {"number in texts", R"({"version":1,"texts":{"a":5}})"},
        {"section not an object", R"({"version":1,"ints":[1]})"},
        {"unknown section", R"({"version":1,"bools":{"a":true}})"},
        {"key under two kinds", R"({"version":1,"ints":{"a":1},"texts":{"a":"x"}})"},
        {"invalid UTF-8", "{\"version\":1,\"texts\":{\"a\":\"\xff\"}}"},
        {"over 1 MiB", R"({"version":1,"texts":{"a":")" + std::string(PrefsStore::maxFileBytes, 'x') + R"("}})"},
    };
    // Appending with += extends the file name itself, giving prefs.json.damaged-2, where / would
    // have started a new path component.
    auto aside = [&](std::size_t n) {
        fs::path path = file;
        path += ".damaged-" + std::to_string(n);
        return path;
    };
    // Number 1 is taken beforehand, so the store has to pick the next free one. Case 0 therefore
    // lands in .damaged-2 and case 16, the last, in .damaged-18.
    writeFile(aside(1), "left by an earlier run");

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [name, content] = cases[i];
        SCOPED_TRACE(name);
        writeFile(file, content);
        // Opening and the first save share one capture, so the single line expected below covers
        // both: the damage is reported at opening and the save adds nothing.
        std::string warnings = stderrOf([&] {
            PrefsStore store(file);
            EXPECT_FALSE(store.hasKey("a"));
            EXPECT_TRUE(store.setInt("after", 1));
        });
        EXPECT_EQ(lineCount(warnings), 1) << warnings;
        EXPECT_NE(warnings.find(file.string()), std::string::npos) << warnings;
        EXPECT_NE(warnings.find(aside(i + 2).string()), std::string::npos) << warnings;
        EXPECT_EQ(readFile(aside(i + 2)), content);

        std::optional<PrefsStore> reopened;
        // The save left a valid file behind, so the next run starts without a warning and without
        // moving anything.
        EXPECT_EQ(stderrOf([&] { reopened.emplace(file); }), "");
        EXPECT_EQ(reopened->getInt("after"), 1);
    }
    EXPECT_EQ(readFile(aside(1)), "left by an earlier run");
    // Checked again after the loop, because a later case could have overwritten a copy that was
    // right when it was made.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(readFile(aside(i + 2)), cases[i].second) << cases[i].first;
    }
}

TEST_F(PrefsStoreTest, WritesAreOnDiskWhenTheCallReturns) {
    fs::path nested = dir / "data" / "gatebreak" / "prefs.json";
    PrefsStore store(nested);
    // Opening a store creates nothing on disk. The missing folders, two levels here, appear with
    // the first save.
    EXPECT_FALSE(fs::exists(nested.parent_path()));
    // Parses the file afresh on each call while the store is still open, so a value kept back
    // until destruction would be missed. JSON that does not parse throws and fails the test.
    auto onDisk = [&] { return nlohmann::json::parse(readFile(nested)); };

    ASSERT_TRUE(store.setInt("score", 42));
    EXPECT_EQ(onDisk()["ints"]["score"], 42);
    ASSERT_TRUE(store.setFloat("volume", 0.5f));
    EXPECT_EQ(onDisk()["floats"]["volume"], 0.5);
    ASSERT_TRUE(store.setString("name", "Ada"));
    EXPECT_EQ(onDisk()["texts"]["name"], "Ada");
    ASSERT_TRUE(store.erase("score"));
    EXPECT_FALSE(onDisk()["ints"].contains("score"));
    ASSERT_TRUE(store.clear());
    // Holds whether an empty section is written as {} or left out, since a missing section reads
    // here as null, which is also empty.
    EXPECT_TRUE(onDisk()["floats"].empty());
    EXPECT_TRUE(onDisk()["texts"].empty());

    EXPECT_EQ(entries(nested.parent_path()), std::vector<std::string>{"prefs.json"});
}

TEST_F(PrefsStoreTest, FailedWriteIsReportedOnceAndKeepsTheChangeInMemory) {
    // A regular file stands where the parent folder should be, so neither the folder nor the store
    // file can be created. Unlike removed permissions, this stops root too.
    fs::path blocker = dir / "blocker";
    writeFile(blocker, "a file where the folder should be");
    PrefsStore store(blocker / "prefs.json");

    std::string warnings = stderrOf([&] {
        EXPECT_FALSE(store.setInt("level", 3));
        EXPECT_FALSE(store.setInt("level", 4));
    });
    EXPECT_EQ(lineCount(warnings), 1) << warnings;
    EXPECT_NE(warnings.find((blocker / "prefs.json").string()), std::string::npos) << warnings;
    // The first letter is left out so that the system's message matches with either a capital or a
    // small n.
    EXPECT_NE(warnings.find("ot a directory"), std::string::npos) << warnings;
    // Both saves failed, yet the later value wins in memory: false means "not on disk", not "not
    // changed".
    EXPECT_EQ(store.getInt("level"), 4);
    EXPECT_EQ(readFile(blocker), "a file where the folder should be");
}

// Stands in for a full disk by capping the size of files this process may write for as long as the
// object lives. The cap covers the whole process, including the file that captures stderr, so keep
// the scope short and the output small.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        // Only the soft limit is lowered. The hard limit stays, which is what lets an unprivileged
        // process raise the soft one again in the destructor.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error the store can handle.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // A copy would restore the saved limit and handler a second time, possibly in the middle of
    // another object's scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_ {};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(PrefsStoreTest, FullDiskLeavesTheOldFileIntactAndNothingIsLost) {
    PrefsStore store(file);
    ASSERT_TRUE(store.setInt("level", 3));
    const std::string before = readFile(file);
    // Twice the 4096-byte limit set below, so the save must fail, while the first small save and
    // the warning fit easily.
    const std::string journal(8192, 'j');

    std::string warnings;
    {
        FileSizeLimit limit(4096);
        warnings = stderrOf([&] { EXPECT_FALSE(store.setString("journal", journal)); });
    }
    EXPECT_EQ(lineCount(warnings), 1) << warnings;
    EXPECT_NE(warnings.find(file.string()), std::string::npos) << warnings;
    // The failed save must leave neither a shortened file nor a partial temporary beside it, so
    // both the bytes and the folder listing are compared.
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"prefs.json"});
    EXPECT_EQ(store.getString("journal"), journal);

    // Memory already holds this value, but the disk does not, so it must still be written.
    warnings = stderrOf([&] { EXPECT_TRUE(store.setString("journal", journal)); });
    // A save that works after a failed one is announced, so a log that shows the trouble also
    // shows its end.
    EXPECT_NE(warnings.find("again"), std::string::npos) << warnings;
    PrefsStore reopened(file);
    EXPECT_EQ(reopened.getInt("level"), 3);
    EXPECT_EQ(reopened.getString("journal"), journal);
}

TEST_F(PrefsStoreTest, RefusedChangesLeaveStoreAndFileUnchanged) {
    // Each row is a name, a key and a value. The oversized texts fill maxFileBytes before any JSON
    // is added. The byte strings are not valid UTF-8: c0 af spells "/" in two bytes instead of
    // one, ed a0 80 is U+D800, and f4 90 80 80 is U+110000, one past the last code point.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"replacing with an oversized text", "kept", std::string(PrefsStore::maxFileBytes, 'x')},
        {"adding an oversized text", "new", std::string(PrefsStore::maxFileBytes, 'x')},
        {"stray continuation byte", "kept", "\xff"},
        {"truncated sequence in key", "\xc3", "v"},
        {"overlong encoding", "kept", "\xc0\xaf"},
        {"surrogate half", "kept", "\xed\xa0\x80"},
        {"past U+10FFFF", "new", "\xf4\x90\x80\x80"},
    };
    PrefsStore store(file);
    ASSERT_TRUE(store.setString("kept", "old"));
    const std::string before = readFile(file);

    for (const auto& [name, key, value] : cases) {
        SCOPED_TRACE(name);
        // The init-captures give the lambda ordinary references, since not every compiler lets a
        // lambda capture structured bindings directly. Unlike a failed write, a refused change
        // must not show in memory either.
        std::string warnings = stderrOf([&, &key = key, &value = value] { EXPECT_FALSE(store.setString(key, value)); });
        EXPECT_EQ(lineCount(warnings), 1) << warnings;
        EXPECT_EQ(store.getString("kept"), "old");
        if (key != "kept") {
            EXPECT_FALSE(store.hasKey(key));
        }
        EXPECT_EQ(readFile(file), before);
    }
}

TEST_F(PrefsStoreTest, APathThatIsNotARegularFileIsRefusedOnceAndLeftAsItIs) {
    const fs::path folder = dir / "folder.json";
    fs::create_directories(folder);
    // Content inside the folder shows later that the store did not empty or replace it.
    writeFile(folder / "inside", "kept");
    const fs::path fifo = dir / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {folder, "is a folder"},
        {fifo, "is a FIFO"},
        {"/dev/null", "is a device"},
    };
    const std::vector<std::string> before = entries(dir);
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path.string());
        // Opening a FIFO for reading normally waits for a writer, so the open is first tried under
        // a five-second limit. The ASSERT ends the test if that fails, before the unguarded open
        // below could hang.
        ASSERT_TRUE(endsWithin(std::chrono::seconds(5), [&path = path] { PrefsStore store(path); }))
            << "opening the store blocked";
        std::optional<PrefsStore> store;
        std::string warnings = stderrOf([&store, &path = path] { store.emplace(path); });
        EXPECT_EQ(lineCount(warnings), 1) << warnings;
        EXPECT_NE(warnings.find(path.string() + " " + kind), std::string::npos) << warnings;
        // The path was already refused at opening, so failing saves stay silent here, while the
        // values still work from memory.
        warnings = stderrOf([&] {
            EXPECT_FALSE(store->setInt("levelno", 4));
            EXPECT_FALSE(store->setString("UserPref", "ZAN"));
        });
        EXPECT_EQ(warnings, "") << "told once, at start-up";
        EXPECT_EQ(store->getInt("levelno"), 4);
        EXPECT_EQ(store->getString("UserPref"), "ZAN");
    }
    EXPECT_EQ(entries(dir), before);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(readFile(folder / "inside"), "kept");
    EXPECT_TRUE(fs::is_fifo(fifo));
    // With enough rights, a save that renames a new file over its path would turn the device into
    // a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A store path that is a link (to progress kept in a synced folder, say) keeps being one: every
// save lands in the file it points to, and what the store keeps aside goes beside that file.
TEST_F(PrefsStoreTest, AStoreThatIsALinkSavesThroughItToItsTarget) {
    const fs::path elsewhere = dir / "synced";
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / "progress.json";
    // A relative link is resolved from the folder that holds the link, not from the working
    // directory, so "synced/progress.json" reaches the same target as the absolute path.
    const std::vector<std::pair<const char*, fs::path>> links = {
        {"absolute", target},
        {"relative", fs::path("synced") / "progress.json"},
    };
    for (const auto& [how, pointsAt] : links) {
        SCOPED_TRACE(how);
        // Removing a link leaves its target alone, so both are removed. The new link then dangles,
        // and the first save has to create the target.
        fs::remove(file);
        fs::remove(target);
        fs::create_symlink(pointsAt, file);
        {
            PrefsStore store(file);
            // The store goes on reporting the path it was given, though it writes to the target.
            EXPECT_EQ(store.file(), file);
            ASSERT_TRUE(store.setInt("levelno", 3)) << "a dangling link's target is created";
        }
        ASSERT_TRUE(fs::is_symlink(file));
        // Opened by the target's own path, which shows the save went there and not into a new file
        // in place of the link.
        EXPECT_EQ(PrefsStore(target).getInt("levelno"), 3);
        {
            PrefsStore store(file);
            EXPECT_EQ(store.getInt("levelno"), 3);
            ASSERT_TRUE(store.setString("UserPref", "ZAN"));
        }
        ASSERT_TRUE(fs::is_symlink(file)) << "still a link after a save";
        EXPECT_EQ(PrefsStore(target).getString("UserPref"), "ZAN");
        EXPECT_EQ(entries(elsewhere), (std::vector<std::string>{"progress.json"})) << "no temporary left";
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"prefs.json", "synced"}));
    }

    writeFile(target, "{ damaged");
    {
        std::optional<PrefsStore> store;
        const std::string warnings = stderrOf([&] { store.emplace(file); });
        // The copy takes the target's name and folder, so it is progress.json.damaged-1 and not
        // prefs.json.damaged-1.
        EXPECT_NE(warnings.find("moved it to " + (elsewhere / "progress.json.damaged-1").string()), std::string::npos)
            << warnings;
        EXPECT_TRUE(store->setInt("levelno", 5));
    }
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(entries(elsewhere), (std::vector<std::string>{"progress.json", "progress.json.damaged-1"}));
    EXPECT_EQ(readFile(elsewhere / "progress.json.damaged-1"), "{ damaged");
    EXPECT_EQ(PrefsStore(target).getInt("levelno"), 5);

    // Links that lead round to themselves name no file: refused as any other unusable path.
    fs::remove(file);
    // prefs.json points to loop.json, which points back, so following the links never reaches a
    // file.
    fs::create_symlink("loop.json", file);
    fs::create_symlink("prefs.json", dir / "loop.json");
    std::optional<PrefsStore> store;
    const std::string warnings = stderrOf([&] { store.emplace(file); });
    EXPECT_NE(warnings.find(file.string() + " is a loop of links"), std::string::npos) << warnings;
    EXPECT_FALSE(store->setInt("levelno", 6));
    EXPECT_EQ(store->getInt("levelno"), 6);
    EXPECT_TRUE(fs::is_symlink(file));
}

TEST_F(PrefsStoreTest, AStaleTemporaryStoreFileLeftByACrashIsRemovedOnOpen) {
    ASSERT_TRUE(PrefsStore(file).setInt("levelno", 1));
    // Real crashes: a child saving in a loop, killed at random points of its saves.
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PrefsStore store(file);
            // The loop has no end, so the child leaves it only through SIGKILL and never runs on
            // into the parent's test code.
            for (int i = 2;; ++i) store.setInt("levelno", i);
        }
        // The delay grows from 500 to 5250 microseconds over the 20 rounds, so the kills fall at
        // different stages of opening and saving. The waitpid that follows makes sure one child is
        // gone before the next touches the file.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 250 * kill));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // And one for certain, half written, beside names that are not this store's temporaries.
    const fs::path stale = dir / "prefs.json.tmp-Ab3x9Z";
    writeFile(stale, R"({"version":1,"ints":{"levelno":)");
    writeFile(dir / "prefs.json.tmp-mine", "not a name the store makes");
    writeFile(dir / "other.json.tmp-Ab3x9Z", "another store's");
    fs::create_directories(dir / "prefs.json.tmp-Dir123");

    std::optional<PrefsStore> store;
    EXPECT_EQ(stderrOf([&] { store.emplace(file); }), "");
    // The children count up from 2 and may die before their first save, so 1 is the lowest good
    // value. A lost or torn file would read as the default, 0.
    EXPECT_GE(store->getInt("levelno"), 1) << "the last completed save is intact";
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"other.json.tmp-Ab3x9Z", "prefs.json", "prefs.json.tmp-Dir123",
                                                      "prefs.json.tmp-mine"}));
}

TEST_F(PrefsStoreTest, IntegersOutsideThirtyTwoBitsAreRefused) {
    PrefsStore store(file);
    ASSERT_TRUE(store.setInt("levelno", 3));
    const std::string before = readFile(file);
    // The first two lie one step outside the range, 2147483648 and -2147483649. The third would
    // turn into -1 if it were cut to its low 32 bits.
    for (std::int64_t wide : {std::int64_t{1} << 31, -(std::int64_t{1} << 31) - 1, std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(wide);
        const std::string warnings = stderrOf([&] { EXPECT_FALSE(store.setInt("levelno", wide)); });
        EXPECT_EQ(lineCount(warnings), 1) << warnings;
        // The warning names the number as the caller passed it, so it must not have been narrowed
        // on the way in.
        EXPECT_NE(warnings.find(std::to_string(wide)), std::string::npos) << warnings;
        EXPECT_EQ(store.getInt("levelno"), 3);
        EXPECT_EQ(readFile(file), before);
    }
    EXPECT_TRUE(store.setInt("low", std::numeric_limits<int>::min()));
    EXPECT_TRUE(store.setInt("high", std::numeric_limits<int>::max()));

    // The game's face of the store refuses the same way.
    PrefsStore::setCurrent(&store);
    // Cut to 32 bits, 99999999999 would become 1215752191, a believable level number, so the read
    // of 3 below also rules out silent narrowing.
    EXPECT_EQ(lineCount(stderrOf([] { Prefs::setInt("levelno", std::int64_t{99999999999}); })), 1);
    EXPECT_EQ(Prefs::getInt("levelno"), 3);
}

TEST_F(PrefsStoreTest, ValuesOfTheWrongKindReadAsAbsentAndTheOtherValuesAreKept) {
    // Six values do not fit their section: four in ints, "loud" in floats and 7 in texts. "five"
    // counts because 5.0 is written as a float, whole or not. Unlike the damaged files above, the
    // rest is sound, so Gun, speed and UserPref must survive.
    const std::string damaged = R"({"version": 1,
        "ints": {"levelno": 99999999999999999999, "Gun": 2, "totallevels": 2147483648, "AAMDA": 1.5, "five": 5.0},
        "floats": {"volume": "loud", "speed": 0.5},
        "texts": {"UserPref": "ZAN", "name": 7}})";
    writeFile(file, damaged);
    std::optional<PrefsStore> store;
    const std::string warnings = stderrOf([&] { store.emplace(file); });
    EXPECT_EQ(lineCount(warnings), 1) << warnings;
    EXPECT_NE(warnings.find(file.string() + " holds 6 values that cannot be read"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("not a 32-bit integer"), std::string::npos) << warnings;
    const fs::path aside = file.string() + ".damaged-1";
    EXPECT_NE(warnings.find(aside.string()), std::string::npos) << warnings;
    // The copy holds the original bytes, including the six values dropped from the live file.
    EXPECT_EQ(readFile(aside), damaged);

    for (const char* key : {"levelno", "totallevels", "AAMDA", "five", "volume", "name"}) {
        EXPECT_FALSE(store->hasKey(key)) << key;
    }
    EXPECT_EQ(store->getInt("levelno"), 0);
    EXPECT_EQ(store->getInt("Gun"), 2);
    EXPECT_EQ(store->getFloat("speed"), 0.5f);
    EXPECT_EQ(store->getString("UserPref"), "ZAN");

    // Rewritten at once without them, so the next run is clean and keeps the good values.
    std::optional<PrefsStore> reopened;
    EXPECT_EQ(stderrOf([&] { reopened.emplace(file); }), "");
    EXPECT_EQ(reopened->getInt("Gun"), 2);
    EXPECT_EQ(reopened->getString("UserPref"), "ZAN");
    EXPECT_FALSE(reopened->hasKey("levelno"));
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"prefs.json", "prefs.json.damaged-1"}));
}

TEST_F(PrefsStoreTest, PrefsFacadeUsesTheCurrentStore) {
    {
        PrefsStore store(file);
        PrefsStore::setCurrent(&store);
        // The address is compared, so the facade is known to work on this very store and not on a
        // copy.
        EXPECT_EQ(&PrefsStore::current(), &store);

        Prefs::setInt("level", 5);
        Prefs::setFloat("volume", 0.75f);
        Prefs::setString("name", "Ada");
        EXPECT_TRUE(Prefs::hasKey("level"));
        EXPECT_EQ(Prefs::getInt("level"), 5);
        EXPECT_EQ(Prefs::getFloat("volume"), 0.75f);
        EXPECT_EQ(Prefs::getString("name"), "Ada");
        EXPECT_EQ(Prefs::getInt("name", 9), 9);
        // A second store reads the file while the first is still open, which shows that facade
        // calls save at once, as direct calls do.
        EXPECT_EQ(PrefsStore(file).getString("name"), "Ada");

        Prefs::deleteKey("level");
        EXPECT_FALSE(Prefs::hasKey("level"));
        EXPECT_EQ(Prefs::getInt("level", 9), 9);
        EXPECT_FALSE(PrefsStore(file).hasKey("level"));

        Prefs::deleteAll();
        EXPECT_FALSE(Prefs::hasKey("name"));
        EXPECT_FALSE(PrefsStore(file).hasKey("name"));
    }
    // The destroyed store unset itself, so the facade is back on the memory-only store.
    EXPECT_TRUE(PrefsStore::current().file().empty());
    // The facade still works without a current store, but nothing it sets reaches the file.
    Prefs::setInt("level", 1);
    EXPECT_EQ(Prefs::getInt("level"), 1);
    EXPECT_FALSE(PrefsStore(file).hasKey("level"));
    // The memory-only store outlives this test, so "level" is cleared to keep it out of later
    // ones.
    Prefs::deleteAll();
}

// Remembers an environment variable and puts it back on destruction, even when an assertion ends
// the test early. The name is kept as a bare pointer, so it must outlive the object, as a string
// literal does.
class EnvironmentVariable {
public:
    explicit EnvironmentVariable(const char* name) : name_(name) {
        // The value is copied because a later setenv may invalidate the pointer getenv returned.
        // An empty optional records that the variable was not set, which differs from being set to
        // "".
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~EnvironmentVariable() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // No value removes the variable, while an empty string sets it to nothing.
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(PrefsStoreDefaultPath, FollowsXdgDataHome) {
    // An unset, empty or relative XDG_DATA_HOME falls back to .local/share under HOME. Only an
    // absolute path is used.
    struct Case {
        std::optional<std::string> xdgDataHome;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"/srv/data", "/srv/data/gatebreak/prefs.json"},
        {std::nullopt, "/home/ada/.local/share/gatebreak/prefs.json"},
        {"", "/home/ada/.local/share/gatebreak/prefs.json"},
        {"relative/data", "/home/ada/.local/share/gatebreak/prefs.json"},
    };
    // Both guards are made before anything is changed, so they hold the real values. HOME is then
    // fixed to make the expected paths the same on any machine.
    EnvironmentVariable xdg("XDG_DATA_HOME");
    EnvironmentVariable home("HOME");
    home.set("/home/ada");
    for (const auto& [xdgDataHome, expected] : cases) {
        xdg.set(xdgDataHome);
        EXPECT_EQ(PrefsStore::defaultPath(), expected) << xdgDataHome.value_or("(unset)");
    }
}

}
