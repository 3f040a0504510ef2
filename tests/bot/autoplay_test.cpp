/*
 * Runs the autoplay bot through whole levels and checks the exit code it returns and the level
 * lines it prints. The in-process tests build options, capture the run's output as a list of
 * lines, and parse a line back into numbers to hold against the countdown table. One test spoils a
 * level on purpose, boxing in an enemy through the hook that runs once the level is live, so that
 * the clock decides. The last test starts the built executable through a shell instead, because it
 * checks the command line's exit code and error text.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/autoplay.h"
#include "npc/civilion_ai.h"
#include "platform/engine.h"
#include "platform/shooter_kit.h"

namespace {

namespace fs = std::filesystem;

// Sanitized builds run many times slower: there one seed a level shows the bot still wins, and
// the release build plays every seed and the whole run of ten.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

/// Seconds of each level's countdown, as its HUD starts it.
constexpr int kCountdown[] = {0, 122, 122, 122, 122, 90, 140, 210, 150, 121, 255};

struct Played {
    int code = -1;
    std::vector<std::string> lines;
};

app::PlayOptions playOptions(std::uint64_t seed, const fs::path& prefs = {}) {
    app::PlayOptions play;
    play.dataRoot = GB_SOURCE_DIR;
    play.prefsFile = prefs;
    play.seed = seed;
    return play;
}

// Splits the run's output at newlines. A closing newline adds no empty entry, so callers can
// compare the number of lines exactly. What goes to `err` is collected but not handed back.
Played autoplay(const app::AutoplayOptions& options, const app::PlayOptions& play) {
    std::ostringstream out, err;
    Played p;
    p.code = app::runAutoplay(options, play, out, err);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) p.lines.push_back(line);
    return p;
}

// The defaults double as the answer for a line that could not be parsed: level 0 is no playable
// level, so a caller that compares the level fails too.
struct LevelLine {
    int level = 0;
    bool complete = false;
    int seconds = 0, kills = 0, hp = 0;
    std::string why;
};

/// Reads a line `level N complete|failed in T s, K kills, hp H` with an optional " (why)"; the
/// line must read back exactly as printed from what was read.
LevelLine parse(const std::string& line) {
    LevelLine l;
    char state[16] = {};
    int used = 0;
    // The width 15 leaves room for the terminator in the 16 bytes of `state`. %n stores how many
    // characters were consumed but does not count as a conversion, so a full match returns 5
    // although six pointers are passed.
    bool read = std::sscanf(line.c_str(), "level %d %15[a-z] in %d s, %d kills, hp %d%n", &l.level, state, &l.seconds,
                            &l.kills, &l.hp, &used) == 5;
    std::string rest = read ? line.substr(static_cast<std::size_t>(used)) : "";
    // Strips the two leading characters and the closing parenthesis: " (shot a bystander)" has 19
    // characters and leaves 16. An empty reason " ()" leaves nothing, and the rebuilt line below
    // then differs.
    if (rest.size() >= 3 && rest.starts_with(" (") && rest.back() == ')') l.why = rest.substr(2, rest.size() - 3);
    l.complete = std::string_view(state) == "complete";
    // sscanf is lenient about blanks, signs and leading zeros, and it ignores trailing text.
    // Printing the values again catches that: "hp 05" reads as 5 but comes back as "hp 5".
    std::string again = "level " + std::to_string(l.level) + " " + state + " in " + std::to_string(l.seconds) + " s, " +
                        std::to_string(l.kills) + " kills, hp " + std::to_string(l.hp) +
                        (l.why.empty() ? "" : " (" + l.why + ")");
    bool known = l.complete || std::string_view(state) == "failed";
    if (!read || !known || again != line) {
        ADD_FAILURE() << "not a level line: " << line;
        return {};
    }
    return l;
}

class BotWinsLevel : public testing::TestWithParam<int> {};

TEST_P(BotWinsLevel, InsideItsCountdownOnEverySeed) {
    const int level = GetParam();
    std::vector<std::uint64_t> seeds{1, 2, 3};
    if (kSanitized) seeds.resize(1);
    for (std::uint64_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        app::AutoplayOptions options;
        options.level = level;
        Played p = autoplay(options, playOptions(seed));
        EXPECT_EQ(p.code, 0);
        ASSERT_EQ(p.lines.size(), 1u);
        LevelLine l = parse(p.lines[0]);
        EXPECT_EQ(l.level, level);
        EXPECT_TRUE(l.complete) << p.lines[0];
        // The table is indexed by the level number itself, so its entry 0 is a filler. Level 1,
        // for example, must end in fewer than 122 seconds.
        EXPECT_LT(l.seconds, kCountdown[level]);
        EXPECT_GT(l.hp, 0);
        EXPECT_GE(l.kills, 1);
    }
}

// Range leaves out its end, so this yields levels 1 to 10.
INSTANTIATE_TEST_SUITE_P(Levels, BotWinsLevel, testing::Range(1, 11),
                         [](const testing::TestParamInfo<int>& info) { return "level" + std::to_string(info.param); });

// The process id keeps test processes that run side by side apart, and `name` keeps files within
// one process apart. The path comes back with no file behind it.
fs::path freshStore(const std::string& name) {
    fs::path file = fs::temp_directory_path() / ("gb_bot_" + std::to_string(::getpid()) + "_" + name + ".json");
    fs::remove(file);
    return file;
}

TEST(Autoplay, PlaysAllTenLevelsThroughTheMenusFromAnEmptyStore) {
    if (kSanitized) GTEST_SKIP() << "the whole run plays in the release build";
    fs::path prefs = freshStore("all");
    // Whatever the store held before, the run starts from a first boot.
    engine::Prefs::openFile(prefs);
    engine::Prefs::setInt("totallevels", 10);
    engine::Prefs::setInt("levelno", 7);
    engine::Prefs::setInt("PolicyAgreed", 1);
    engine::Prefs::closeFile();
    Played p = autoplay({}, playOptions(1, prefs));
    EXPECT_EQ(p.code, 0);
    ASSERT_EQ(p.lines.size(), 10u);
    for (int level = 1; level <= 10; ++level) {
        // The lines start at index 0 while levels start at 1. The size assertion above keeps this
        // index in bounds.
        LevelLine l = parse(p.lines[level - 1]);
        EXPECT_EQ(l.level, level);
        EXPECT_TRUE(l.complete) << p.lines[level - 1];
        EXPECT_LT(l.seconds, kCountdown[level]);
    }
    // Unlocked as it went: the store says all ten were done.
    engine::Prefs::openFile(prefs);
    // Ten wins leave 11, one more than the 10 planted before the run, so the planted value cannot
    // pass for the result.
    EXPECT_EQ(engine::Prefs::getInt("totallevels"), 11);
    EXPECT_EQ(engine::Prefs::getInt("PolicyAgreed"), 1);
    engine::Prefs::closeFile();
    fs::remove(prefs);
}

TEST(Autoplay, ABotThatShootsACivilianFailsTheLevel) {
    app::AutoplayOptions options;
    options.level = 1;
    options.shootCivilians = true;
    Played p = autoplay(options, playOptions(1));
    EXPECT_EQ(p.code, 1);
    ASSERT_EQ(p.lines.size(), 1u);
    LevelLine l = parse(p.lines[0]);
    EXPECT_FALSE(l.complete);
    EXPECT_EQ(l.why, "shot a bystander");
}

// Boxes on every side of the character, thick enough that no shot or look gets through.
void wallIn(const std::string& path) {
    engine::Engine& engine = engine::Engine::current();
    engine::GameObject* enemy = engine.scene().findByPath(path);
    // A failed ASSERT returns from this helper alone; the run that called the hook carries on with
    // the enemy free.
    ASSERT_NE(enemy, nullptr);
    // It stays where it stands, so the walls keep it in.
    if (auto* agent = enemy->getComponent<engine::NavMeshAgent>()) agent->setEnabled(false);
    if (auto* brain = enemy->getComponent<CivilionAI>()) brain->setEnabled(false);
    const engine::Vector3 at = enemy->transform().position();
    // Offsets are added to the enemy's position without regard to its rotation. The side boxes
    // stand 2 out but are 6 wide, so neighbours overlap at the corners and leave no gap.
    const struct {
        engine::Vector3 offset, size;
    } sides[] = {{{2, 0, 0}, {1, 8, 6}},  {{-2, 0, 0}, {1, 8, 6}}, {{0, 0, 2}, {6, 8, 1}},
                 {{0, 0, -2}, {6, 8, 1}}, {{0, 3, 0}, {6, 1, 6}},  {{0, -1.6f, 0}, {6, 1, 6}}};
    for (const auto& side : sides) {
        engine::GameObject* wall = engine.scene().createObject("wall");
        wall->transform().setPosition(at + side.offset);
        auto* box = wall->addComponent<engine::BoxCollider>();
        box->size = side.size;
        // Awakened last, so that the collider already has its size when it goes live.
        engine.awaken(*wall);
    }
}

TEST(Autoplay, ALevelWithAnEnemyWalledInFailsOnItsCountdown) {
    app::AutoplayOptions options;
    options.level = 2;
    // The walls have to wait for this hook, because the enemy is looked up by path in the current
    // scene.
    options.onLevelLive = [] { wallIn("/Levels/level2/enemy3"); };
    Played p = autoplay(options, playOptions(1));
    EXPECT_EQ(p.code, 1);
    ASSERT_EQ(p.lines.size(), 1u);
    LevelLine l = parse(p.lines[0]);
    EXPECT_FALSE(l.complete);
    EXPECT_NEAR(l.seconds, kCountdown[2], 1);
    // The bot still makes two kills with enemy3 out of reach, and it stays alive, so the level is
    // lost to the clock and not to damage.
    EXPECT_EQ(l.kills, 2);
    EXPECT_GT(l.hp, 0);
}

struct ExeRun {
    int code = -1;
    std::string err;
};

ExeRun gatebreak(const std::string& args) {
    fs::path err = freshStore("stderr");
    std::string command = std::string(GB_GATEBREAK_EXE) + " " + args + " >/dev/null 2>" + err.string();
    int status = std::system(command.c_str());
    ExeRun r;
    // std::system returns a wait status that must be unpacked. Anything but a normal exit becomes
    // -1, which cannot match the expected code 2.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    std::ostringstream text;
    text << in.rdbuf();
    r.err = text.str();
    fs::remove(err);
    return r;
}

TEST(Autoplay, BadOptionsExitWithTheUsageCode) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--headless --autoplay --level 0", "--level needs a level 1..10, got 0"},
        {"--headless --autoplay --level 11", "--level needs a level 1..10, got 11"},
        {"--headless --autoplay --level two", "--level needs a level 1..10, got two"},
        {"--headless --autoplay --seed -1", "--seed needs a whole number 0 or more, got -1"},
        {"--headless --autoplay --seed x", "--seed needs a whole number 0 or more, got x"},
        {"--headless --level 3 --script -", "--level is for --autoplay"},
        {"--headless --autoplay --script -", "--autoplay plays by itself"},
        {"--headless --autoplay --window 640x480", "--window is for the window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ExeRun r = gatebreak(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
