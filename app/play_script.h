#pragma once
// The headless runner: plays a script of console commands against the engine and writes the
// trace. `gatebreak --headless --script FILE|-` is a thin shell around runPlayScript.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace app {

/// Exit codes of a play: the script ran to its end (or the game quit), an `expect` or `until`
/// failed, or the script is malformed or names something that is not there.
inline constexpr int kPlayPassed = 0;
inline constexpr int kPlayFailed = 1;
inline constexpr int kPlayBadScript = 2;

struct PlayOptions {
    std::filesystem::path dataRoot;   ///< Holds scenes/ and assets/.
    std::filesystem::path prefsFile;  ///< The progress store; empty keeps it in memory only.
    std::uint64_t seed = 1;
    int fps = 60;                     ///< Real frames per second. [Limit: 1..1000]
    bool traceSound = false;          ///< Also trace "sound: CLIP" when a clip starts.
    /// Local date and time when the run starts; the headless clock then follows real time
    /// (frames), never the wall clock. The device is taken to be on UTC.
    engine::DateTime clockStart{2026, 1, 1, 12, 0, 0, 0};
};

/// Runs a play script line by line; each command runs as soon as its line is read, so an
/// interactive stream (a console) sees its trace at once. Trace and printed lines go to `out`,
/// engine errors and failure messages to `err` (failures also end `out`). Returns the exit code.
int runPlayScript(std::istream& in, bool interactive, const PlayOptions& options, std::ostream& out,
                  std::ostream& err);

/// Play-script commands typed one line at a time against a running engine: the window's
/// developer console. Each line is what the next line of a script would be, refused where a
/// script would refuse it, with the same message ("line N: ..."), and a failure or a refusal
/// ends nothing: the next line runs. Messages and printed lines go to `out` (and refusals to
/// `err` too, as a script's do); the engine's own trace stays where its engine sends it.
class ScriptConsole {
public:
    ScriptConsole(engine::Engine& running, std::ostream& out, std::ostream& err);
    ~ScriptConsole();
    ScriptConsole(const ScriptConsole&) = delete;
    ScriptConsole& operator=(const ScriptConsole&) = delete;
    /// kPlayPassed, or the exit code a script would have ended with on this line.
    int run(std::string_view line);

private:
    struct Runner;
    PlayOptions options_;  ///< The defaults: frames stepped at 60 per second.
    std::unique_ptr<Runner> runner_;
};

/// Reads "YYYY-MM-DD HH:MM:SS" (or with a T between date and time) into a valid date and time.
std::optional<engine::DateTime> parseClock(std::string_view text);

/// The local date and time `seconds` after `start`.
engine::DateTime addSeconds(const engine::DateTime& start, double seconds);

/// Milliseconds since 1970-01-01 of a date and time read as UTC.
std::int64_t toUnixMilliseconds(const engine::DateTime& t);

}  // namespace app
