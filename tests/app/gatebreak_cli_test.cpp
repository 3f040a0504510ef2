/*
 * Runs the built executable as a child process and checks what a whole process shows: its exit
 * code, the text on its two output streams and how it answers piped input. A test starts a
 * Gatebreak with its arguments, may exchange lines with it, then calls wait, which drains both
 * streams into out and err; the two strings are complete only after that call. A bad option or an
 * overlong line gives code 2, a failed expectation 1 and a finished script 0.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(GB_SOURCE_DIR) / "tests/app/fixtures/play";

// The real executable with pipes on its standard streams, so a test can talk to it line by line.
class Gatebreak {
public:
    explicit Gatebreak(const std::vector<std::string>& args) {
        int in[2], out[2], err[2];
        // The close-on-exec flag keeps the raw pipe ends out of the child. If it held the write
        // end of its own input, it would never see end of file there. The copies made by adddup2
        // lose the flag, so descriptors 0, 1 and 2 stay open.
        if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> argvText{GB_GATEBREAK_EXE};
        argvText.insert(argvText.end(), args.begin(), args.end());
        // argvText is complete before addresses into it are taken; adding a string later could
        // move the others and leave these pointers dangling.
        std::vector<char*> argv;
        for (auto& a : argvText) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, GB_GATEBREAK_EXE, &actions, nullptr, argv.data(), environ);
        // The child has its own copies by now. The three closes that follow are needed, since a
        // write end left open here would keep the reads from ever reaching the end of a stream.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (rc != 0) throw std::runtime_error("spawn");
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Gatebreak() {
        // Closing the input first lets a child that still reads its script finish. One that was
        // not waited for is then reaped, so a test that stops early leaves no process behind.
        closeInput();
        if (pid_ > 0) wait();
        ::close(out_);
        ::close(err_);
    }

    void write(const std::string& text) { ASSERT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

    void closeInput() {
        if (in_ >= 0) ::close(in_);
        // The -1 makes a second call harmless: the destructor calls this again, and the old number
        // may belong to another file by then.
        in_ = -1;
    }

    /// The next line of standard output, waiting at most a few seconds for it.
    std::string readLine() {
        // One deadline covers the whole call. pump also returns when just standard error had data,
        // so a fresh timeout each round could stretch the wait without end.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (true) {
            if (auto nl = out.find('\n'); nl != std::string::npos) {
                std::string line = out.substr(0, nl);
                out.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !pump(static_cast<int>(left.count()))) return "<no line>";
        }
    }

    /// Reads both streams to their end and returns the exit code; standard input stays as it is,
    /// so a run that should end by itself has to. One that hangs is stopped after a while.
    int wait() {
        // The 20 seconds hold for each pump, not for the run as a whole. Both streams are drained
        // before waitpid because a child blocked on a full pipe would never exit.
        while (pump(20000)) {
        }
        if (!(outDone_ && errDone_)) kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        // Marks the child as reaped, so the destructor does not wait again. A child ended by a
        // signal gives -1, which no test expects.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out, err;

private:
    // One read from whichever stream has data; false once both are at their end or on timeout.
    bool pump(int timeoutMs) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (outDone_ && errDone_) return false;
        // poll skips a negative descriptor and leaves its revents at 0, so a finished stream
        // neither wakes it at once nor is read again.
        if (outDone_) fds[0].fd = -1;
        if (errDone_) fds[1].fd = -1;
        if (poll(fds, 2, timeoutMs) <= 0) return false;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            // A pipe whose writer is gone may report POLLHUP without POLLIN; the read then returns
            // 0 and marks the stream as done.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) (i == 0 ? outDone_ : errDone_) = true;
            else (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    bool outDone_ = false, errDone_ = false;
};

fs::path writeScript(const std::string& name, const std::string& text) {
    fs::path file = fs::path(testing::TempDir()) / name;
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // a child opens it.
    std::ofstream(file) << text;
    return file;
}

// One store per test, as ctest may run the tests of this file side by side.
std::string tempPrefs() {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    return (fs::path(testing::TempDir()) / ("gatebreak_cli_" + name + ".prefs.json")).string();
}

struct OptionCase {
    std::vector<std::string> args;
    int code;
    std::string errHas;
};

TEST(GatebreakCli, BadOptionsExitTwoWithAMessage) {
    const std::string script = writeScript("cli_options.play", "load Plain\n").string();
    const std::string folder = testing::TempDir();
    const std::string fifo = (fs::path(testing::TempDir()) / "gatebreak_cli_prefs.fifo").string();
    // mkfifo fails on a name that exists, and an earlier run may have left one.
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const OptionCase cases[] = {
        {{"--headless", "--script", script, "--prefs", folder}, 2, "--prefs " + folder + " is not a regular file"},
        {{"--headless", "--script", script, "--prefs", fifo}, 2, "--prefs " + fifo + " is not a regular file"},
        {{"--window", "0x0"}, 2, "--window needs WxH"},
        {{"--headless"}, 2, "--headless needs --script FILE|-"},
        {{"--headless", "--script"}, 2, "--script needs a value"},
        {{"--headless", "--script", script, "--fps", "0"}, 2, "--fps needs 1..1000, got 0"},
        {{"--headless", "--script", script, "--fps=1001"}, 2, "--fps needs 1..1000, got 1001"},
        {{"--headless", "--script", script, "--seed", "-3"}, 2, "--seed needs a whole number"},
        {{"--headless", "--script", script, "--clock", "2026-13-01 00:00:00"}, 2, "--clock needs a valid"},
        {{"--headless", "--script", script, "--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"--headless=yes", "--script", script}, 2, "--headless takes no value"},
        {{"--headless", "--script", "/nonexistent/x.play", "--data", kFixture.string()}, 2, "cannot read the script"},
        {{"--headless", "--script", script, "--data", "/nonexistent/data"}, 2, "data folder /nonexistent/data does not exist"},
        {{"--headless", "--script", script, "--data", script}, 2, "--data " + script + " names a file, not a folder"},
        {{"--headless", "--script", script, "--script", script}, 2, "--script is given twice"},
        {{"--headless", "--script=" + script, "--data", kFixture.string(), "--script", "-"}, 2, "--script is given twice"},
        {{"--headless", "--script", script, "--seed", "1", "--seed=2"}, 2, "--seed is given twice"},
        {{"--headless", "--script", script, "--prefs", "a.json", "--prefs", "b.json"}, 2, "--prefs is given twice"},
    };
    for (const OptionCase& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        Gatebreak g(c.args);
        g.closeInput();
        EXPECT_EQ(g.wait(), c.code);
        EXPECT_NE(g.err.find(c.errHas), std::string::npos) << g.err;
        EXPECT_EQ(g.out, "");
    }
}

TEST(GatebreakCli, RunsAScriptFileAndReportsItsExitCode) {
    const std::string script =
        writeScript("cli_fail.play", "load Plain\nprint Sign:Text.text\nexpect Text.text \"bye\"\nscene\n").string();
    Gatebreak g({"--headless", "--script", script, "--data", kFixture.string(), "--prefs", tempPrefs(), "--seed=7",
                 "--fps", "30", "--clock", "2026-05-01 08:00:00"});
    EXPECT_EQ(g.wait(), 1);
    EXPECT_EQ(g.out, "scene: 3 Plain\nSign:Text.text = \"hello\"\nline 3: expect failed: Text.text = \"hello\", wanted \"bye\"\n");
    EXPECT_EQ(g.err, "line 3: expect failed: Text.text = \"hello\", wanted \"bye\"\n");
}

// The input has no end, so the run can finish only by giving up at the cap. The bound of 300 shows
// that the echoed line is cut and not printed at its full 65536 bytes.
TEST(GatebreakCli, AScriptWithoutLineEndsStopsAtTheLineCap) {
    Gatebreak g({"--headless", "--script", "/dev/zero", "--data", kFixture.string(), "--prefs", tempPrefs()});
    EXPECT_EQ(g.wait(), 2);
    EXPECT_TRUE(g.out.starts_with("line 1: \\x00\\x00")) << g.out.substr(0, 100);
    EXPECT_TRUE(g.out.ends_with("...: the line is longer than 65536 bytes\n")) << g.out.substr(0, 100);
    EXPECT_LT(g.out.size(), 300u);
}

TEST(GatebreakCli, WithoutHeadlessAScriptStillRunsHeadless) {
    const std::string script = writeScript("cli_plain.play", "load 3\nscene\n").string();
    Gatebreak g({"--script", script, "--data", kFixture.string(), "--prefs", tempPrefs()});
    EXPECT_EQ(g.wait(), 0);
    EXPECT_EQ(g.out, "scene: 3 Plain\nscene = 3 Plain\n");
    EXPECT_NE(g.err.find("running the script headless"), std::string::npos) << g.err;
}

// Each answer is read before the next line is sent. A process that waited for the end of its
// input, or held back its output, would leave readLine with "<no line>".
TEST(GatebreakCli, StandardInputRunsEachLineAsItArrives) {
    Gatebreak g({"--headless", "--script", "-", "--data", kFixture.string(), "--prefs", tempPrefs()});
    g.write("load Plain\n");
    EXPECT_EQ(g.readLine(), "scene: 3 Plain");
    g.write("print Text.text  # asked while the process waits for more\n");
    EXPECT_EQ(g.readLine(), "Text.text = \"hello\"");
    g.write("expect Text.text \"bye\"\n");
    EXPECT_EQ(g.readLine(), "line 3: expect failed: Text.text = \"hello\", wanted \"bye\"");
    // The failure ends the run even though standard input is still open.
    EXPECT_EQ(g.wait(), 1);
}

}  // namespace
