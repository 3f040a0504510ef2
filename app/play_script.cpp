/*
 * Runs a line-based test script against a game engine and reports the outcome as an exit code.
 * Each line is split into tokens, looked up in a command table and handed to a handler, which
 * returns either "go on" or the code that ends the run. Handlers that let time pass do so through
 * one frame-stepping method, so simulated time depends on the frame rate and not on the machine.
 * Output goes through escaping writers that keep one message on one line. The runner either owns
 * its engine, wiring up trace, clocks and stored preferences, or borrows one that is already
 * running for a console.
 */
#include "app/play_script.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <streambuf>
#include <vector>

#include "app/script_resolve.h"
#include "app/script_state_hash.h"
#include "app/script_syntax.h"
#include "app/script_text.h"
#include "app/script_values.h"
#include "platform/ads.h"
#include "platform/shooter_kit.h"

namespace app {

using engine::Object;
using engine::Value;
using engine::Vector2;

namespace {

namespace chr = std::chrono;

// Takes exactly `width` digits, so signs and spaces are refused. On failure `out` may already hold
// the digits read so far; callers have to drop it.
bool readFixed(std::string_view text, std::size_t pos, std::size_t width, int& out) {
    if (pos + width > text.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// Builds the date without checking it: 30 February comes out as a value whose ok() is false, which
// parseClock uses to refuse such dates.
chr::year_month_day dateOf(const engine::DateTime& t) {
    return {chr::year{t.year}, chr::month{static_cast<unsigned>(t.month)}, chr::day{static_cast<unsigned>(t.day)}};
}

// Reads the fields as if they were UTC, with no time zone or daylight saving, so a day here is
// always 24 hours long.
chr::sys_time<chr::milliseconds> timePointOf(const engine::DateTime& t) {
    return chr::sys_days{dateOf(t)} + chr::hours{t.hour} + chr::minutes{t.minute} + chr::seconds{t.second} +
           chr::milliseconds{t.millisecond};
}

// Frame times are sums of 1/fps, so a whole millisecond may land a hair below itself.
chr::milliseconds wholeMilliseconds(double seconds) {
    // The 1e-6 is in milliseconds: a sum of 0.99999999999 s gives 999.99999999, which the addition
    // lifts past 1000 before the floor. A real fraction is still cut: 0.9995 s stays 999 ms.
    return chr::milliseconds{static_cast<std::int64_t>(std::floor(seconds * 1000 + 1e-6))};
}

}  // namespace

// Accepts only the 19-character form such as `2024-02-29 08:30:00`, with a space or a `T` between
// date and time. Anything else gives nullopt, never a partly filled time.
std::optional<engine::DateTime> parseClock(std::string_view text) {
    engine::DateTime t;
    // The length is tested first, so the fixed positions that follow are inside the text.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    if (!readFixed(text, 0, 4, t.year) || !readFixed(text, 5, 2, t.month) || !readFixed(text, 8, 2, t.day) ||
        !readFixed(text, 11, 2, t.hour) || !readFixed(text, 14, 2, t.minute) || !readFixed(text, 17, 2, t.second))
        return std::nullopt;
    // The calendar check knows month lengths and leap years: 2023-02-29 is refused, 2024-02-29
    // passes. A leap second written as 60 is refused too.
    if (t.year < 1970 || !dateOf(t).ok() || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    t.millisecond = 0;
    return t;
}

// Counts from 1970-01-01 00:00:00, so a clock from parseClock never gives a negative result.
std::int64_t toUnixMilliseconds(const engine::DateTime& t) { return timePointOf(t).time_since_epoch().count(); }

engine::DateTime addSeconds(const engine::DateTime& start, double seconds) {
    chr::sys_time<chr::milliseconds> when = timePointOf(start) + wholeMilliseconds(seconds);
    // Rounds down to midnight, so the remainder passed to hh_mm_ss is never negative, even for a
    // moment before 1970.
    chr::sys_days day = chr::floor<chr::days>(when);
    chr::year_month_day date{day};
    chr::hh_mm_ss<chr::milliseconds> inDay{when - day};
    engine::DateTime t;
    t.year = static_cast<int>(date.year());
    t.month = static_cast<int>(static_cast<unsigned>(date.month()));
    t.day = static_cast<int>(static_cast<unsigned>(date.day()));
    t.hour = static_cast<int>(inDay.hours().count());
    t.minute = static_cast<int>(inDay.minutes().count());
    t.second = static_cast<int>(inDay.seconds().count());
    t.millisecond = static_cast<int>(inDay.subseconds().count());
    return t;
}

namespace {

// A day of real time per command keeps a typo such as `run 1e9` from hanging a test run;
// longer plays split their waits over several commands.
constexpr double kMaxSecondsPerCommand = 86400;
// Fast enough to skip any wait in the game, slow enough that a fixed step stays a step.
constexpr double kMaxTimeScale = 100;

// `list of list of int` gives `list of int`, then `int`. A type that is no list gives an empty
// view, which fitsIn treats as a type without limits of its own. The result points into the
// argument's characters, so it must not outlive them.
std::string_view elementType(std::string_view typeName) {
    constexpr std::string_view prefix = "list of ";
    return typeName.starts_with(prefix) ? typeName.substr(prefix.size()) : std::string_view{};
}

// Shown by toValue when a literal is a bare word that has no value form.
const char* const kValueForms = "a number, \"text\", true/false, (x, y, z), [a, b], @OBJECT or none";

/// The whole of `text` is a decimal integer that fits `Int`.
template <class Int>
bool wholeNumber(std::string_view text, Int& out) {
    // from_chars takes a leading minus but no plus and no spaces, and reports overflow through
    // `ec`. The end check refuses `12abc`, although `out` then already holds 12.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Each handler returns kGoOn, or the result of bad() or failed(), which have already printed the
// message. Callbacks and references tie a runner to its address, so it has to be built in place
// and not moved.
class PlayRunner {
public:
    // Members are set up in declaration order: makeConfig reads options_, so that comes before
    // ownEngine_, and engine_ binds to the engine that ownEngine_ holds.
    PlayRunner(const PlayOptions& options, bool interactive, std::ostream& out, std::ostream& err)
        : options_(options),
          interactive_(interactive),
          out_(out),
          err_(err),
          ownEngine_(std::in_place, makeConfig()),
          engine_(*ownEngine_) {
        // Preferences and the ad service are reached through process-wide access, so only the
        // runner that owns its engine attaches to them, and its destructor detaches them.
        engine::Prefs::openFile(options.prefsFile);
        // The ad service's lines join the trace in order.
        ads::AdService::instance().setTrace([this](std::string_view line) { trace("", line); });
    }

    /// Commands against an engine that runs already (the window's console): its store, trace
    /// and clock stay the window's; frames are stepped at `options.fps`.
    PlayRunner(engine::Engine& running, const PlayOptions& options, std::ostream& out, std::ostream& err)
        : options_(options), interactive_(true), out_(out), err_(err), engine_(running) {}

    ~PlayRunner() {
        // With a borrowed engine nothing was attached, so nothing may be detached here. Otherwise
        // the ad callback has to go because it captures this runner; the engine itself is
        // destroyed after this body.
        if (!ownEngine_) return;
        ads::AdService::instance().setTrace({});
        engine::Prefs::closeFile();
    }

    /// Runs one line as the next of a script; kGoOn when the script would go on, else its exit code.
    int runOne(std::string_view line) {
        // Counted before the length check, so a refused line has its own number in the message as
        // well.
        ++lineNumber_;
        line_ = std::string(line.substr(0, kMaxLineBytes));
        // Tokens are offsets into line_. Left over from the previous line, they would make
        // trimmedLine() cut the new text at the wrong places.
        tokens_.clear();
        if (line.size() > kMaxLineBytes)
            return bad("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
        int code = runLine();
        out_.flush();
        return code;
    }
    // Negative, so that run() can tell it from an exit code by its sign.
    static constexpr int kGoOn = -1;

    // Stops at the first line that returns an exit code, or once the game has quit. An empty
    // script passes.
    int run(std::istream& in) {
        std::string line;
        for (LineRead read; (read = readLine(in, line)) != LineRead::End;) {
            ++lineNumber_;
            line_ = line;
            tokens_.clear();
            // line_ holds the first kMaxLineBytes bytes at this point, enough for bad() to quote
            // the start of the line.
            if (read == LineRead::TooLong)
                return bad("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
            // Lines that end in CRLF arrive with the carriage return still attached, because
            // readLine only removes the newline.
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            // A UTF-8 byte order mark can only open the first line; left there, it would become
            // part of the first command's name.
            if (lineNumber_ == 1 && line_.starts_with("\xEF\xBB\xBF")) line_.erase(0, 3);
            int code = runLine();
            out_.flush();
            // The code is looked at before the quit flag: a line that fails while the game quits
            // still counts as a failure.
            if (code >= 0) return code;
            // Lines after the quit are not read, and the run counts as passed.
            if (quit_) return kPlayPassed;
        }
        return kPlayPassed;
    }

private:
    /// A script line is a command, never data: this is far above any real one, and keeps a
    /// stream without newlines (`--script /dev/zero`) from growing without end.
    static constexpr std::size_t kMaxLineBytes = 65536;
    /// What one message shows at most, the problem's own quotes of the line included.
    static constexpr std::size_t kMessageLimit = 4096;
    /// Trace and printed lines are escaped whole, never cut.
    static constexpr std::size_t kWholeLine = std::string_view::npos;

    // End means that no byte was left. A last line without a newline still comes back as Line, and
    // so does an empty line in the middle.
    enum class LineRead { Line, End, TooLong };

    /// The next line without its newline; reads no further than kMaxLineBytes into it, so a
    /// line that is too long is reported without waiting for its end.
    static LineRead readLine(std::istream& in, std::string& line) {
        line.clear();
        // Reads from the stream's buffer directly, so `in` must have one, and the stream's own
        // state flags are not updated.
        std::streambuf* buffer = in.rdbuf();
        for (bool any = false;; any = true) {
            int c = buffer->sbumpc();
            if (c == std::char_traits<char>::eof()) return any ? LineRead::Line : LineRead::End;
            if (c == '\n') return LineRead::Line;
            // Tested before the byte is added: a line of exactly 65536 bytes passes when its
            // newline follows, and one more byte makes it TooLong.
            if (line.size() == kMaxLineBytes) return LineRead::TooLong;
            line.push_back(static_cast<char>(c));
        }
    }

    // Runs while the runner is still being constructed. The trace callbacks capture `this`, so the
    // engine must not outlive the runner.
    engine::EngineConfig makeConfig() {
        engine::EngineConfig config;
        config.dataRoot = options_.dataRoot;
        config.seed = options_.seed;
        config.trace.log = [this](std::string_view text) { trace("log: ", text); };
        // A link is the game's data, maybe a player's: one bounded trace line whatever it holds.
        config.trace.url = [this](std::string_view text) { trace("url: ", escapedExcerpt(text)); };
        config.trace.urlRefused = [this](std::string_view text) { trace("url refused: ", escapedExcerpt(text)); };
        config.trace.sceneLoaded = [this](int index, std::string_view name) {
            trace("scene: ", std::to_string(index) + " " + std::string(name));
        };
        // Without the option the callback stays unset and sounds leave no trace lines.
        if (options_.traceSound) config.trace.sound = [this](std::string_view clip) { trace("sound: ", clip); };
        config.trace.quit = [this] {
            // Set before the trace call, so that trace() prints this line and then treats it as
            // the last one.
            quit_ = true;
            trace("quit", "");
        };
        config.trace.error = [this](std::string_view text) {
            // Flushing the trace first keeps the error behind the lines that led to it when both
            // streams end up in the same place.
            out_.flush();
            err_ << escapedExcerpt("error: " + std::string(text), kWholeLine) << '\n';
            err_.flush();
        };
        // The clocks copy the start, so they do not depend on the options after this.
        engine::DateTime start = options_.clockStart;
        // Both clocks add the same running time to the same start, so local time and UTC name the
        // same moment, with no zone offset between them.
        config.localClock = [start] { return addSeconds(start, engine::Time::realtimeAsDouble()); };
        config.utcClock = [start] {
            return toUnixMilliseconds(start) + wholeMilliseconds(engine::Time::realtimeAsDouble()).count();
        };
        return config;
    }

    void trace(std::string_view prefix, std::string_view text) {
        // The quit line ends the trace; a scene that finishes loading around it is not news.
        if (quitTraced_) return;
        // The first line written after quit_ is set still gets through; every later one stops at
        // the test above.
        quitTraced_ = quit_;
        writeLine(std::string(prefix) + std::string(text));
        // Someone typing commands should see each line at once; in a batch run the flush after
        // each command is enough.
        if (interactive_) out_.flush();
    }

    // Names in a line come from data (the build list, scenes): escaped, none can start a line of
    // its own. Printable text prints as it is.
    void writeLine(std::string_view line) { out_ << escapedExcerpt(line, kWholeLine) << '\n'; }

    // Messages quote the script, so they are escaped and bounded like anything else from outside.
    void report(const std::string& message) {
        // The same text goes to both streams, so either one alone shows why the script stopped.
        std::string shown = escapedExcerpt(message, kMessageLimit);
        out_ << shown << '\n';
        out_.flush();
        err_ << shown << '\n';
        err_.flush();
    }

    /// A malformed line or a name that is not there.
    int bad(const std::string& problem) {
        // Quotes the line next to the problem and returns the exit code, so that handlers can end
        // with `return bad(...)`.
        report("line " + std::to_string(lineNumber_) + ": " + escapedExcerpt(trimmedLine()) + ": " + problem);
        return kPlayBadScript;
    }

    /// An expectation the game did not meet.
    int failed(const std::string& message) {
        // Leaves out the script line, because the messages passed in already name what was looked
        // at and what was found.
        report("line " + std::to_string(lineNumber_) + ": " + message);
        return kPlayFailed;
    }

    // For things worth knowing that do not end the script: it writes only to the error stream and
    // returns no code.
    void note(const std::string& message) {
        out_.flush();
        err_ << "line " << lineNumber_ << ": " << escapedExcerpt(message, kMessageLimit) << '\n';
        err_.flush();
    }

    // With tokens, the quote runs from the first to the last of them, so text around them that the
    // split left out is not shown. Without tokens only the outer blanks are cut, and a blank line
    // gives an empty view.
    std::string_view trimmedLine() const {
        std::string_view text = line_;
        if (!tokens_.empty()) return text.substr(tokens_.front().begin, tokens_.back().end - tokens_.front().begin);
        auto first = text.find_first_not_of(" \t\r\v\f");
        if (first == std::string_view::npos) return {};
        return text.substr(first, text.find_last_not_of(" \t\r\v\f") - first + 1);
    }

    /// The text from token `first` to the last one, as written.
    std::string_view rest(std::size_t first, std::size_t last) const {
        // Gives a value that spans several tokens back with its original spacing, as in `(1, 2,
        // 3)`. Both indexes must exist; the command table's minimum counts see to that for the
        // handlers.
        return std::string_view(line_).substr(tokens_[first].begin, tokens_[last].end - tokens_[first].begin);
    }

    int runLine() {
        std::string error;
        if (!splitLine(line_, tokens_, error)) {
            // A failed split may leave some tokens behind; clearing them makes the message quote
            // the whole line and not just that part.
            tokens_.clear();
            return bad(error);
        }
        // A line without tokens counts as done and still has a line number.
        if (tokens_.empty()) return kGoOn;
        try {
            return runCommand();
        } catch (const std::exception& e) {
            // An exception during a command ends as a failed game, not as a bad script, and the
            // message carries the number of the line that caused it.
            return failed("the game stopped with an exception: " + std::string(e.what()));
        }
    }

    /// One command of the language: the words it takes after its name, the usage shown when they
    /// do not fit, and what it does.
    struct Command {
        std::string_view name;
        std::size_t minArgs = 0;
        std::size_t maxArgs = 0;  ///< kAnyCount: as many as the line has.
        std::string_view usage;
        int (PlayRunner::*run)() = nullptr;
    };
    // The largest size_t, so the upper-limit test in runCommand can never be true for such a
    // command.
    static constexpr std::size_t kAnyCount = std::numeric_limits<std::size_t>::max();
    static std::span<const Command> commands();

    // Finds the command by exact name and checks the number of words, so a handler may index its
    // required tokens without testing again.
    int runCommand() {
        const std::string& name = tokens_[0].text;
        std::size_t args = tokens_.size() - 1;
        for (const Command& c : commands()) {
            if (c.name != name) continue;
            // Has to be set before the count is checked, because badUsage() reads the usage text
            // through it.
            command_ = &c;
            if (args < c.minArgs || args > c.maxArgs) return badUsage();
            return (this->*c.run)();
        }
        return bad("unknown command " + name);
    }

    /// The line does not have the shape its command takes.
    int badUsage() { return bad("usage: " + std::string(command_->usage)); }

    /// One real frame; false once the game has quit.
    bool step() {
        // Advances by a fixed slice of time, 1/60 s at 60 fps, however long the frame takes to
        // compute.
        engine_.frame(1.0 / options_.fps);
        // Released after the frame, so a tapped key was down for all of it and is up when the next
        // one starts. The lists are then emptied, so each tap is released once.
        for (int code : tapReleases_) engine::Input::releaseKey(code);
        tapReleases_.clear();
        for (kit::Action action : actionTapReleases_) kit::PlayerInput::current().setHeld(kit::InputSource::Script, action, false);
        actionTapReleases_.clear();
        return !quitting();
    }

    // An engine of our own reports the quit through the callback that sets quit_. A borrowed one
    // has no such callback here, so it is asked directly.
    bool quitting() const { return quit_ || (!ownEngine_ && engine_.quitRequested()); }

    // On failure `error` holds the complete message for bad(). The finite test also refuses NaN,
    // which `seconds < 0` would let through.
    bool parseSeconds(const std::string& text, double& seconds, std::string& error) const {
        if (!parseNumber(text, seconds) || !std::isfinite(seconds) || seconds < 0) {
            error = "expected seconds (0 or more), got " + text;
            return false;
        }
        if (seconds > kMaxSecondsPerCommand) {
            error = "at most " + engine::formatDouble(kMaxSecondsPerCommand) + " seconds per command";
            return false;
        }
        return true;
    }

    // Rounds to the nearest frame: at 60 fps 0.5 s is 30 frames, 0.01 s is 0.6 and becomes 1, and
    // 0.008 s is 0.48 and becomes none.
    std::int64_t framesFor(double seconds) const { return std::llround(seconds * options_.fps); }

    // A quit ends the wait early without an error; the caller notices the quit itself. `run 0`
    // steps no frame.
    int cmdRun() {
        double seconds = 0;
        std::string error;
        if (!parseSeconds(tokens_[1].text, seconds, error)) return bad(error);
        for (std::int64_t i = framesFor(seconds); i > 0; --i)
            if (!step()) break;
        return kGoOn;
    }

    int cmdFrames() {
        const std::string& text = tokens_[1].text;
        std::int64_t n = 0;
        if (!wholeNumber(text, n) || n < 0) return bad("expected a frame count, got " + text);
        // The same limit as for seconds, turned into frames: 86400 s at 60 fps allows 5184000.
        // Comparing as double avoids any overflow for a huge N.
        if (static_cast<double>(n) > kMaxSecondsPerCommand * options_.fps) return bad("too many frames for one command");
        for (; n > 0; --n)
            if (!step()) break;
        return kGoOn;
    }

    // A plain whole number is a build index and everything else a scene name. Quotes make a name
    // of digits possible: `"12"` is looked up as a name.
    int cmdLoad() {
        const std::string& text = tokens_[1].text;
        std::string error, name;
        bool loaded = false;
        std::int64_t index = 0;
        if (wholeNumber(text, index)) {
            // Checked before the cast to int, where 4294967296 would otherwise turn into 0 and
            // load another scene.
            if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max())
                return bad("no scene with build index " + text);
            loaded = engine_.loadSceneNow(static_cast<int>(index), error);
        } else {
            if (text.front() == '"') {
                if (!unquote(text, name, error)) return bad(error);
            } else {
                name = text;
            }
            loaded = engine_.loadSceneNow(name, error);
        }
        if (!loaded) return bad(error);
        // One frame runs after a load, so the next command sees a scene that has been stepped
        // once. It is skipped when the load itself made the game quit.
        if (!quitting()) step();
        return kGoOn;
    }

    // Without an argument it prints the current scale and changes nothing.
    int cmdTimescale() {
        if (tokens_.size() == 1) {
            writeLine("timescale = " + engine::formatFloat(engine::Time::timeScale()));
            return kGoOn;
        }
        double scale = 0;
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well.
        if (!parseNumber(tokens_[1].text, scale) || !(scale >= 0 && scale <= kMaxTimeScale))
            return bad("expected a time scale 0.." + engine::formatDouble(kMaxTimeScale) + ", got " + tokens_[1].text);
        engine::Time::setTimeScale(static_cast<float>(scale));
        return kGoOn;
    }

    // Prints a fingerprint of the scene's state text; runs that reach the same text print the same
    // line, so two traces can be compared.
    int cmdHash() {
        // Sixteen hexadecimal digits, zero-padded, plus the terminating null.
        char text[17];
        std::snprintf(text, sizeof text, "%016llx",
                      static_cast<unsigned long long>(stateHash(sceneStateText(engine_.scene()))));
        writeLine("hash = " + std::string(text));
        return kGoOn;
    }

    int cmdScene() {
        engine::Scene& scene = engine_.scene();
        writeLine("scene = " + std::to_string(scene.buildIndex()) + " " + scene.name());
        return kGoOn;
    }

    int cmdKey() {
        const std::string& text = tokens_[1].text;
        int code = 0;
        // Reading into an int already refuses text beyond its range; the other two tests keep the
        // code below MaxCode.
        if (!wholeNumber(text, code) || code < 0 || code >= engine::KeyCode::MaxCode)
            return bad("expected a key code 0.." + std::to_string(engine::KeyCode::MaxCode - 1) + ", got " + text);
        const std::string& action = tokens_[2].text;
        if (action == "down") {
            engine::Input::pressKey(code);
        } else if (action == "up") {
            engine::Input::releaseKey(code);
        } else if (action == "tap") {
            // Down for the next frame, up for the one after, as a real press spans frames.
            engine::Input::pressKey(code);
            // step() releases it after the next frame. Until then the key counts as down.
            tapReleases_.push_back(code);
        } else {
            return bad("expected down, up or tap, got " + action);
        }
        return kGoOn;
    }

    // `token` counts from the command's name at 0. The range test must come before the cast: 1e39
    // is finite as a double, but has no float counterpart.
    bool finiteNumber(std::size_t token, float& out, std::string& error) const {
        double d = 0;
        if (!parseNumber(tokens_[token].text, d) || !std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
            error = "expected a number, got " + tokens_[token].text;
            return false;
        }
        out = static_cast<float>(d);
        return true;
    }

    /// `move X Y`: the walk direction held from the next frame until the next `move`.
    int cmdMove() {
        Vector2 direction;
        std::string error;
        if (!finiteNumber(1, direction.x, error) || !finiteNumber(2, direction.y, error)) return bad(error);
        // Each axis is tested by itself, so `move 1 1` passes although that vector is longer than
        // 1.
        if (std::fabs(direction.x) > 1 || std::fabs(direction.y) > 1)
            return bad("expected a walk direction with X and Y in -1..1, got " + std::string(rest(1, 2)));
        kit::PlayerInput::current().setMove(kit::InputSource::Script, direction);
        return kGoOn;
    }

    /// `look DX DY`: turns the view once, in degrees (yaw right, pitch up), in the next frame.
    int cmdLook() {
        Vector2 degrees;
        std::string error;
        // Both numbers are read before anything is passed on, so a bad DY does not leave half a
        // turn behind.
        if (!finiteNumber(1, degrees.x, error) || !finiteNumber(2, degrees.y, error)) return bad(error);
        kit::PlayerInput::current().addLook(kit::InputSource::Script, degrees);
        return kGoOn;
    }

    int cmdInput() {
        kit::Action action;
        if (!kit::actionFromName(tokens_[1].text, action)) {
            std::string known;
            // Lists the names for the message by counting up from 0, which needs the Action values
            // to run without gaps up to Count.
            for (int a = 0; a < static_cast<int>(kit::Action::Count); ++a)
                known += std::string(a ? ", " : "") + std::string(kit::actionName(static_cast<kit::Action>(a)));
            return bad("unknown action " + tokens_[1].text + " (one of " + known + ")");
        }
        kit::PlayerInput& input = kit::PlayerInput::current();
        const std::string& how = tokens_[2].text;
        if (how == "down") {
            input.setHeld(kit::InputSource::Script, action, true);
        } else if (how == "up") {
            input.setHeld(kit::InputSource::Script, action, false);
        } else if (how == "tap") {
            // Held for the next frame and let go after it, like `key CODE tap`.
            input.setHeld(kit::InputSource::Script, action, true);
            // step() lets go of it after the next frame, together with the tapped keys.
            actionTapReleases_.push_back(action);
        } else {
            return bad("expected down, up or tap, got " + how);
        }
        return kGoOn;
    }

    // `why` is set on every path, since cmdUntil decides by it whether waiting can still help. The
    // scene is fetched anew on each call, because a load may have replaced it.
    bool resolveField(const std::string& text, FieldPlace& place, std::string& error, ResolveFailure& why) {
        Reference ref;
        if (!parseReference(text, ref, error)) {
            // Text that does not parse can never start to resolve, so it counts as Unknown and not
            // as Missing.
            why = ResolveFailure::Unknown;
            return false;
        }
        Resolver resolver(engine_.scene());
        bool ok = resolver.resolveField(ref, place, error);
        why = resolver.failure();
        return ok;
    }

    // The same lookup for a whole object, for callers that need no reason beyond the message.
    bool resolveObject(const std::string& text, Object*& object, std::string& error) {
        Reference ref;
        if (!parseReference(text, ref, error)) return false;
        Resolver resolver(engine_.scene());
        return resolver.resolveObject(ref, object, error);
    }

    // The context points at the scene that is current now, so it is built for each call and not
    // kept across frames.
    engine::DecodeContext decodeContext() {
        engine::DecodeContext ctx;
        ctx.scene = &engine_.scene();
        ctx.resolve = [scene = ctx.scene](std::string_view path, std::string& error) {
            return engine::resolvePath(*scene, nullptr, path, error);
        };
        return ctx;
    }

    /// A script sets only what a scene file could hold: finite numbers, and none that the field's
    /// own type cannot take (a float's range, an integer's 64 bits) before the engine converts it.
    static bool fitsIn(const Literal& number, std::string_view typeName, std::string& error) {
        if (!std::isfinite(number.number)) {
            error = "expected a finite number, got " + number.text;
            return false;
        }
        float rounded = 0;
        // A double above the float maximum may still be a valid float as text: 3.4028235e38 lies
        // slightly above it, yet its nearest float is the maximum itself. So parseFloatText has
        // the last word.
        if (typeName == "float" && std::fabs(number.number) > std::numeric_limits<float>::max() &&
            !parseFloatText(number.text, rounded)) {
            error = "expected a number within float range, got " + number.text;
            return false;
        }
        // Applies to numbers not already held as a 64-bit integer. The limit is 2 to the power 63
        // and excluded; the negated form would also catch NaN.
        if (typeName == "int" && !number.integral && !(std::fabs(number.number) < 0x1p63)) {
            error = "expected a whole number within 64 bits, got " + number.text;
            return false;
        }
        return true;
    }

    // Rounds once, from the text. Going through double would round twice and can end one float
    // step away. The cast is the fallback when the text does not parse as a float.
    static float toFloat(const Literal& number) {
        float f = 0;
        return parseFloatText(number.text, f) ? f : static_cast<float>(number.number);
    }

    /// Turns what the script wrote into a value for a field or argument of type `typeName`.
    bool toValue(const Literal& lit, std::string_view typeName, Value& out, std::string& error) {
        // Cases that succeed return from inside the switch; only a bare word falls out of it to
        // the error at the end.
        switch (lit.kind) {
            case Literal::Kind::Number:
                if (!fitsIn(lit, typeName, error)) return false;
                if (typeName == "float") {
                    out = Value::ofFloat(toFloat(lit));
                    return true;
                }
                // For every type but float the number keeps the form it was written in, integer or
                // double.
                out = lit.integral ? Value::ofInt(lit.integer) : Value::ofDouble(lit.number);
                return true;
            case Literal::Kind::Text: out = Value::ofText(lit.text); return true;
            case Literal::Kind::Bool: out = Value::ofBool(lit.boolean); return true;
            case Literal::Kind::None: out = Value::none(); return true;
            case Literal::Kind::Tuple: {
                std::vector<Value> items;
                for (const Literal& item : lit.items) {
                    // Components of a tuple are always floats, whatever the field's type says, so
                    // nothing else may be nested in one.
                    if (item.kind != Literal::Kind::Number) {
                        error = "a tuple holds numbers, got " + (item.text.empty() ? std::string("a value") : item.text);
                        return false;
                    }
                    if (!fitsIn(item, "float", error)) return false;
                    items.push_back(Value::ofFloat(toFloat(item)));
                }
                out = Value::ofList(std::move(items));
                return true;
            }
            case Literal::Kind::List: {
                std::vector<Value> items(lit.items.size());
                // Each item is converted with the element type: for `[1, 2]` and `list of int`
                // both are checked as `int`. The items collect in a local list, so a bad one
                // leaves `out` as it was.
                for (std::size_t i = 0; i < lit.items.size(); ++i)
                    if (!toValue(lit.items[i], elementType(typeName), items[i], error)) return false;
                out = Value::ofList(std::move(items));
                return true;
            }
            case Literal::Kind::Object: {
                Object* o = nullptr;
                // The reference is looked up now, in the current scene; one that does not resolve
                // is an error and does not become none.
                if (!resolveObject(lit.text, o, error)) return false;
                out = Value::ofObject(o);
                return true;
            }
            case Literal::Kind::Word: break;
        }
        error = "expected " + std::string(kValueForms) + ", got " + lit.text;
        return false;
    }

    int cmdPrint() {
        FieldPlace place;
        std::string error;
        ResolveFailure why;
        // A missing object and a misspelt name are treated alike here, so `why` is not looked at.
        if (!resolveField(tokens_[1].text, place, error, why)) return bad(error);
        writeLine(tokens_[1].text + " = " + printValue(place.value));
        return kGoOn;
    }

    // A value that differs is a failed game, while a target that does not resolve is a bad script.
    // No frame is stepped, so only the present moment counts.
    int cmdExpect() {
        Literal wanted;
        std::string error;
        std::string_view wantedText = rest(2, tokens_.size() - 1);
        if (!parseLiteral(wantedText, wanted, error)) return bad(error);
        FieldPlace place;
        ResolveFailure why;
        if (!resolveField(tokens_[1].text, place, error, why)) return bad(error);
        if (sameValue(place.value, wanted)) return kGoOn;
        return failed("expect failed: " + tokens_[1].text + " = " + printValue(place.value) + ", wanted " +
                      std::string(wantedText));
    }

    // The last token is the time limit and everything between target and limit is the value, so a
    // value may contain spaces: `until T.F (1, 2, 3) 5`.
    int cmdUntil() {
        const std::size_t last = tokens_.size() - 1;
        double seconds = 0;
        std::string error;
        if (!parseSeconds(tokens_[last].text, seconds, error)) return bad(error);
        std::string_view wantedText = rest(2, last - 1);
        Literal wanted;
        if (!parseLiteral(wantedText, wanted, error)) return bad(error);
        const std::string& target = tokens_[1].text;
        // What the last look found, either the value or the reason it was missing, for the message
        // at the end.
        std::string state;
        // Looks before each step and once more after the last: 2 s at 60 fps means 120 frames and
        // up to 121 looks. With 0 seconds it looks once.
        for (std::int64_t budget = framesFor(seconds);; --budget) {
            FieldPlace place;
            ResolveFailure why;
            // Resolved again on every pass, because a frame can load a scene or remove the object
            // and leave an earlier result pointing at nothing.
            if (resolveField(target, place, error, why)) {
                if (sameValue(place.value, wanted)) return kGoOn;
                state = target + " = " + printValue(place.value);
            } else if (why == ResolveFailure::Missing) {
                // Something missing may appear in a later frame, so the wait goes on. Other
                // failures end it at once, as no amount of time would mend them.
                state = error;
            } else {
                return bad(error);
            }
            if (budget <= 0) break;
            // The game quit while waiting: this is not reported as a failure, and the script ends
            // as it does after any quit.
            if (!step()) return kGoOn;
        }
        return failed("until failed after " + tokens_[last].text + " s: " + state + ", wanted " + std::string(wantedText));
    }

    // Everything is checked and converted before the field is written, so a refused line leaves it
    // as it was.
    int cmdSet() {
        FieldPlace place;
        std::string error;
        ResolveFailure why;
        if (!resolveField(tokens_[1].text, place, error, why)) return bad(error);
        if (place.field->readOnly) return bad(tokens_[1].text + " is read-only");
        if (place.inMap) return bad("cannot set an entry of " + place.field->name + "; set the whole field");
        Literal lit;
        if (!parseLiteral(rest(2, tokens_.size() - 1), lit, error)) return bad(error);

        std::string typeName = place.field->typeName;
        // Fields are written as a whole. For a single element the current value is read first, so
        // that its neighbours survive the write.
        Value whole = place.elements.empty() ? Value{} : place.field->get(place.owner);
        Value* slot = &whole;
        // Walks down one nesting level per index and peels the type along with it: for an element
        // of a `list of int`, the slot is that item and the type becomes `int`.
        for (std::size_t index : place.elements) {
            slot = &slot->list[index];
            typeName = std::string(elementType(typeName));
        }
        Value value;
        if (!toValue(lit, typeName, value, error)) return bad(error);
        *slot = std::move(value);
        // Writes the whole value back, including when only one element in it changed.
        if (!place.field->set(place.owner, whole, decodeContext(), error)) return bad(error);
        return kGoOn;
    }

    // The last step of the reference names the operation and the steps before it name the object,
    // so the last one is taken off before resolving.
    int cmdCall() {
        Reference ref;
        std::string error;
        if (!parseReference(tokens_[1].text, ref, error)) return bad(error);
        if (ref.steps.empty() || ref.steps.back().kind != RefStep::Kind::Field)
            return bad("expected TARGET.OPERATION, got " + tokens_[1].text);
        std::string opName = ref.steps.back().name;
        ref.steps.pop_back();
        Object* target = nullptr;
        Resolver resolver(engine_.scene());
        if (!resolver.resolveObject(ref, target, error)) return bad(error);

        // Leaves out the command and the target. The command table allows at most one argument.
        std::size_t argCount = tokens_.size() - 2;
        Object* receiver = nullptr;
        const engine::OperationInfo* op = nullptr;
        // Remembers an operation of that name with another argument count, only to give a more
        // precise message when nothing fits.
        const engine::OperationInfo* anyArity = nullptr;
        auto consider = [&](Object& o, const engine::TypeInfo& type) {
            // The first match wins, so the order of the calls below decides who answers.
            if (op) return;
            if ((op = type.operation(opName, argCount))) receiver = &o;
            else if (!anyArity) anyArity = type.operation(opName);
        };
        // A component named directly answers alone; its siblings on the same object are not asked.
        if (auto* c = dynamic_cast<engine::Component*>(target)) {
            consider(*c, c->type());
        } else if (auto* go = dynamic_cast<engine::GameObject*>(target)) {
            // An object answers through the first of its components that has the operation.
            for (auto& c : go->components()) consider(*c, c->type());
            // The object's own operations come last, so a component's operation with the same name
            // and argument count takes precedence.
            if (const engine::TypeInfo* goType = engine::Registry::instance().find(typeid(engine::GameObject)))
                consider(*go, *goType);
        }
        if (!op) {
            if (anyArity)
                return bad(opName + " takes " + std::to_string(anyArity->args.size()) + " argument(s), got " +
                           std::to_string(argCount));
            return bad("no operation " + opName + " on " + tokens_[1].text.substr(0, tokens_[1].text.rfind('.')));
        }

        std::vector<Value> args;
        if (argCount == 1) {
            Literal lit;
            if (!parseLiteral(tokens_[2].text, lit, error)) return bad(error);
            Value arg;
            // Only float and int arguments get a type name, and with it the range checks of
            // fitsIn. Indexing is fine here: the operation was chosen for having exactly one
            // argument.
            std::string_view hint = op->args[0] == engine::ArgKind::Float ? "float"
                                    : op->args[0] == engine::ArgKind::Int ? "int"
                                                                          : "";
            if (!toValue(lit, hint, arg, error)) return bad(error);
            args.push_back(std::move(arg));
        }
        engine::DecodeContext ctx = decodeContext();
        // `receiver` is set together with `op`, so it is not null once the check above has passed.
        if (!engine::Registry::call(*receiver, *op, args, &ctx, error)) return bad(error);
        return kGoOn;
    }

    // Takes either a Button itself or any object or component whose game object has one.
    int cmdClick() {
        Object* target = nullptr;
        std::string error;
        if (!resolveObject(tokens_[1].text, target, error)) return bad(error);
        auto* button = dynamic_cast<engine::Button*>(target);
        if (!button) button = Resolver::gameObjectOf(target)->getComponent<engine::Button>();
        if (!button) return bad(tokens_[1].text + " has no Button");
        // Asked first: a click that goes through may change what the reason would have been.
        std::string blocker = button->pressBlocker();
        // A refused click does not stop the script; it leaves a note with the reason and goes on
        // to the next line.
        if (!button->press())
            note("click " + tokens_[1].text + ": " + (blocker.empty() ? "the button took no click" : blocker) +
                 ", nothing happens");
        return kGoOn;
    }

    int cmdActive() {
        Object* target = nullptr;
        std::string error;
        if (!resolveObject(tokens_[1].text, target, error)) return bad(error);
        // A component is answered for by its game object, whose own activeSelf flag is what gets
        // printed.
        bool on = Resolver::gameObjectOf(target)->activeSelf();
        writeLine(tokens_[1].text + (on ? " active" : " inactive"));
        return kGoOn;
    }

    // Goes to the first component that has a one-argument ApplyDamage; any others on the object
    // are not called. Zero and negative amounts are passed on too.
    int cmdDamage() {
        Object* target = nullptr;
        std::string error;
        if (!resolveObject(tokens_[1].text, target, error)) return bad(error);
        double amount = 0;
        if (!parseNumber(tokens_[2].text, amount) || !std::isfinite(amount))
            return bad("expected a damage amount, got " + tokens_[2].text);
        engine::GameObject* go = Resolver::gameObjectOf(target);
        for (auto& c : go->components()) {
            const engine::OperationInfo* op = c->type().operation("ApplyDamage", 1);
            if (!op) continue;
            // Passed as a double without asking for the argument's kind, unlike in cmdCall.
            Value arg = Value::ofDouble(amount);
            engine::DecodeContext ctx = decodeContext();
            if (!engine::Registry::call(*c, *op, std::span<const Value>(&arg, 1), &ctx, error)) return bad(error);
            return kGoOn;
        }
        return bad("object " + go->path() + " has no component that takes ApplyDamage");
    }

    // Quotes are needed only for a key that would not survive as a single token, such as one with
    // spaces.
    bool prefsKey(const std::string& text, std::string& key, std::string& error) {
        if (!text.empty() && text.front() == '"') return unquote(text, key, error);
        key = text;
        return true;
    }

    // The command table allows one to three words for all forms, so each form checks its own count
    // here; `prefs clear now` ends up at the usage message.
    int cmdPrefs() {
        std::size_t args = tokens_.size() - 1;
        const std::string& sub = tokens_[1].text;
        std::string key, error;
        if (sub == "get" && args == 2) {
            if (!prefsKey(tokens_[2].text, key, error)) return bad(error);
            std::string value;
            // The stored kind picks the getter, so the value prints in the form it was stored. A
            // key that is not there prints `none` and is no error.
            switch (engine::Prefs::kind(key)) {
                case engine::Prefs::Kind::Int: value = std::to_string(engine::Prefs::getInt(key)); break;
                case engine::Prefs::Kind::Float: value = engine::formatFloat(engine::Prefs::getFloat(key)); break;
                case engine::Prefs::Kind::Text: value = engine::formatValue(Value::ofText(engine::Prefs::getString(key))); break;
                case engine::Prefs::Kind::None: value = "none"; break;
            }
            writeLine("prefs " + tokens_[2].text + " = " + value);
            return kGoOn;
        }
        if (sub == "set" && args == 3) {
            if (!prefsKey(tokens_[2].text, key, error)) return bad(error);
            Literal lit;
            // The value is a single token here, unlike in `set`, where it may span several.
            if (!parseLiteral(tokens_[3].text, lit, error)) return bad(error);
            if (lit.kind == Literal::Kind::Text) {
                engine::Prefs::setString(key, lit.text);
            } else if (lit.kind == Literal::Kind::Number && lit.wholeForm) {
                // A whole number stays an integer, as the game reads one, or is refused.
                if (!lit.integral || lit.integer < std::numeric_limits<int>::min() ||
                    lit.integer > std::numeric_limits<int>::max())
                    return bad("integer out of range: " + lit.text + " (stored integers have 32 bits)");
                // The range test above makes this cast exact: 2147483648 has been refused, where a
                // plain cast would have stored another number.
                engine::Prefs::setInt(key, static_cast<int>(lit.integer));
            } else if (lit.kind == Literal::Kind::Number) {
                float f = 0;
                // Read straight to float, the form in which it is stored.
                if (!parseFloatText(lit.text, f) || !std::isfinite(f)) return bad("expected a finite number, got " + lit.text);
                engine::Prefs::setFloat(key, f);
            } else {
                // Booleans, tuples, lists, objects and none have no stored form here.
                return bad("expected an integer, a number or \"text\", got " + lit.text);
            }
            return kGoOn;
        }
        if (sub == "clear" && args == 1) {
            engine::Prefs::deleteAll();
            return kGoOn;
        }
        return badUsage();
    }

    // A reference, so the caller's options must live as long as the runner.
    const PlayOptions& options_;
    bool interactive_;
    std::ostream& out_;
    std::ostream& err_;
    // Must stay declared before engine_, which is bound to its content during construction.
    std::optional<engine::Engine> ownEngine_;  ///< Empty when the runner borrows a running engine.
    engine::Engine& engine_;

    std::string line_;
    // Positions in here refer to line_, so the two change together.
    std::vector<Token> tokens_;
    const Command* command_ = nullptr;  ///< The command of the line that runs.
    std::size_t lineNumber_ = 0;
    // Set only by the callback of an owned engine; quitting() covers the borrowed case.
    bool quit_ = false;
    bool quitTraced_ = false;
    // Keys that a tap has pressed and step() still has to release.
    std::vector<int> tapReleases_;
    std::vector<kit::Action> actionTapReleases_;
};

std::span<const PlayRunner::Command> PlayRunner::commands() {
    // The counts leave out the command's own name. Static storage keeps the returned span valid. A
    // new command needs an entry here besides its handler, or it is reported as unknown.
    static constexpr Command kCommands[] = {
        {"load", 1, 1, "load INDEX|NAME", &PlayRunner::cmdLoad},
        {"run", 1, 1, "run SECONDS", &PlayRunner::cmdRun},
        {"frames", 1, 1, "frames N", &PlayRunner::cmdFrames},
        {"until", 3, kAnyCount, "until TARGET.FIELD VALUE MAXSECONDS", &PlayRunner::cmdUntil},
        {"call", 1, 2, "call TARGET.OPERATION [ARG]", &PlayRunner::cmdCall},
        {"click", 1, 1, "click OBJECT", &PlayRunner::cmdClick},
        {"print", 1, 1, "print TARGET.FIELD", &PlayRunner::cmdPrint},
        {"set", 2, kAnyCount, "set TARGET.FIELD VALUE", &PlayRunner::cmdSet},
        {"expect", 2, kAnyCount, "expect TARGET.FIELD VALUE", &PlayRunner::cmdExpect},
        {"active", 1, 1, "active OBJECT", &PlayRunner::cmdActive},
        {"prefs", 1, 3, "prefs get KEY | prefs set KEY VALUE | prefs clear", &PlayRunner::cmdPrefs},
        {"timescale", 0, 1, "timescale [V]", &PlayRunner::cmdTimescale},
        {"scene", 0, 0, "scene", &PlayRunner::cmdScene},
        {"hash", 0, 0, "hash", &PlayRunner::cmdHash},
        {"key", 2, 2, "key CODE down|up|tap", &PlayRunner::cmdKey},
        {"damage", 2, 2, "damage OBJECT AMOUNT", &PlayRunner::cmdDamage},
        {"move", 2, 2, "move X Y", &PlayRunner::cmdMove},
        {"look", 2, 2, "look DX DY", &PlayRunner::cmdLook},
        {"input", 2, 2, "input ACTION down|up|tap", &PlayRunner::cmdInput},
    };
    return kCommands;
}

}  // namespace

// Wraps PlayRunner, which is local to these definitions, so that ScriptConsole can hold it through
// a pointer without naming its type.
struct ScriptConsole::Runner {
    Runner(engine::Engine& running, const PlayOptions& options, std::ostream& out, std::ostream& err)
        : runner(running, options, out, err) {}
    PlayRunner runner;
};

// The runner keeps a reference to this console's options_, so the two have to live and stay
// together.
ScriptConsole::ScriptConsole(engine::Engine& running, std::ostream& out, std::ostream& err)
    : runner_(std::make_unique<Runner>(running, options_, out, err)) {}

// Defaulted here, where Runner is a complete type, as unique_ptr needs that to delete it.
ScriptConsole::~ScriptConsole() = default;

// One call is one line. A bad or failed line returns its code but does not close the console; the
// next call simply carries on with the next line number.
int ScriptConsole::run(std::string_view line) {
    int code = runner_->runner.runOne(line);
    return code == PlayRunner::kGoOn ? kPlayPassed : code;
}

int runPlayScript(std::istream& in, bool interactive, const PlayOptions& options, std::ostream& out,
                  std::ostream& err) {
    // Checked before an engine is built, because step() divides by the frame rate.
    if (options.fps < 1 || options.fps > 1000) {
        err << "play: fps must be 1..1000, got " << options.fps << '\n';
        return kPlayBadScript;
    }
    // A game whose type names clash does not start (the engine names both types of each clash):
    // the run ends there, as a script the game cannot run does.
    std::optional<PlayRunner> runner;
    // Covers only the construction; exceptions thrown by a command are caught per line in runLine.
    // The optional lets the runner be built in place inside the try and used after it.
    try {
        runner.emplace(options, interactive, out, err);
    } catch (const std::exception& e) {
        err << "play: " << e.what() << '\n';
        return kPlayBadScript;
    }
    return runner->run(in);
}

}  // namespace app
