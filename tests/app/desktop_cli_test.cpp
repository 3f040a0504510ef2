/*
 * Runs the built executable as a child process and checks its exit code and output in cases where
 * no window can open. runGatebreak spawns it with an exact argument list and environment, sends
 * its output to files, waits for its end and returns the result as an Outcome. One test feeds it
 * bad options and expects code 2; the other gives it good options but no display and expects code
 * 1. Both want the message on standard error and nothing on standard output.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// What one run left behind. code stays -1 when the spawn failed or a signal ended the process, so
// neither can pass for the 1 or 2 the tests expect.
struct Outcome {
    int code = -1;
    std::string out, err;
};

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the real executable to its end with the given environment; its output goes through files.
Outcome runGatebreak(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // The test's name keeps the files of different tests apart. Runs within one test share them,
    // and O_TRUNC empties them before each run.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::path out = fs::path(testing::TempDir()) / ("desktop_cli_" + name + ".out");
    fs::path err = fs::path(testing::TempDir()) / ("desktop_cli_" + name + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as standard input, a child that reads gets end of file instead of waiting on
    // a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argvText{GB_GATEBREAK_EXE};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    // posix_spawn wants arrays of mutable char pointers, each closed by a null pointer. The
    // pointers are taken only once the string vector is complete, since growing it could move the
    // texts.
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = env;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    Outcome run;
    pid_t pid = -1;
    int rc = posix_spawn(&pid, GB_GATEBREAK_EXE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. No child exists then, so there is nothing to
    // wait for or read.
    if (rc != 0) return run;
    int status = 0;
    // The output files are complete only once the child has ended, so the wait comes before
    // reading them.
    waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readAll(out);
    run.err = readAll(err);
    return run;
}

// No display at all, so a case that wrongly got as far as opening a window fails at once.
const std::vector<std::string> kNoDisplay = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "HOME=/nonexistent"};

TEST(DesktopCli, BadWindowOptionsExitTwoBeforeAnyWindow) {
    // The rows use both spellings, value as the next argument and value after "=". nan needs its
    // own row because a check written as value <= 0 would let it through, and 1e9 is above 0 yet
    // must be refused, so there is an upper limit too.
    const struct {
        std::vector<std::string> args;
        const char* errHas;
    } cases[] = {
        {{"--window", "0x600"}, "--window needs WxH, each 1..16384, got 0x600"},
        {{"--window=800"}, "--window needs WxH"},
        {{"--window", "800x+600"}, "--window needs WxH"},
        {{"--window", "20000x600"}, "--window needs WxH"},
        {{"--scene", "-1"}, "--scene needs a build index 0 or more, got -1"},
        {{"--quit-after", "0"}, "--quit-after needs seconds above 0"},
        {{"--quit-after", "nan"}, "--quit-after needs seconds above 0"},
        {{"--quit-after", "1e9"}, "--quit-after needs seconds above 0"},
        {{"--screenshot", "shot.ppm"}, "--screenshot needs --quit-after SECONDS"},
        {{"--screenshot="}, "--screenshot needs a file name"},
        {{"--fullscreen=yes"}, "--fullscreen takes no value"},
        {{"--clock", "2026-05-01 08:00:00"}, "--clock is for headless runs"},
        {{"--fps", "30"}, "--fps is for headless runs"},
        {{"--headless", "--script", "x.play", "--scene", "4"}, "--scene is for the window; a play script runs headless"},
        {{"--data", "/nonexistent/data"}, "data folder /nonexistent/data does not exist"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        Outcome run = runGatebreak(c.args, kNoDisplay);
        // Code 2 also shows that no window was tried: without a display that attempt would end in
        // 1, as the next test expects.
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(DesktopCli, NoDisplayIsReportedNotAwaited) {
    fs::path prefs = fs::path(testing::TempDir()) / "desktop_cli_no_display.prefs.json";
    // An X11 that is not there, and the fallback SDL picks on its own then: an invisible window.
    const std::vector<std::string> environments[] = {
        kNoDisplay, {"SDL_VIDEODRIVER=x11,offscreen", "SDL_AUDIODRIVER=dummy", "HOME=/nonexistent"}};
    for (const auto& env : environments) {
        SCOPED_TRACE(env.front());
        // --quit-after only so that a run which wrongly opens a window still ends.
        Outcome run = runGatebreak({"--prefs", prefs.string(), "--quit-after", "1"}, env);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find("gatebreak: cannot open the window: "), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // A run that never got its window must not leave a preferences file behind.
        EXPECT_FALSE(fs::exists(prefs));
    }
}

}  // namespace
