// gatebreak: the game, in a desktop window or headless, driven by a play script.

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/bot/autoplay.h"
#include "app/desktop/desktop_app.h"
#include "app/play_script.h"

#ifndef GB_SOURCE_DIR
// Without a path from the build, the data folder falls back to the directory the game is started
// in.
#define GB_SOURCE_DIR "."
#endif

namespace {

// Also the exit code for a script that is a folder or cannot be opened.
constexpr int kUsageError = 2;

// Printed to standard output for --help and to standard error after a usage error. The limits and
// defaults are written out by hand, so a change in parseOptions or in the option structs needs one
// here too.
constexpr const char* kUsage =
    "usage: gatebreak [options]                          play in a window\n"
    "       gatebreak --headless --script FILE|- [options]  run a play script\n"
    "       gatebreak [--headless] --autoplay [--level N] [options]  the bot plays (every level, or level N)\n"
    "  --prefs FILE      progress store (default: the user's data folder)\n"
    "  --seed N          random seed (default 1)\n"
    "  --data DIR        folder holding scenes/ and assets/ (default: $GATEBREAK_DATA, else the source tree)\n"
    "  --trace sound     also trace \"sound: CLIP\" whenever a clip starts\n"
    "  --help            show this and exit\n"
    "window:\n"
    "  --window WxH      window size in screen units (default 1280x720)\n"
    "  --fullscreen      fill the screen\n"
    "  --scene N         build index of the first scene (default 3, the boot scene)\n"
    "  --quit-after S    close the window after S real seconds\n"
    "  --screenshot FILE with --quit-after: write the last frame there (PNG for a .png name, else PPM)\n"
    "  --stats           no vsync; at the end, print frames per second, draw calls and triangles a frame\n"
    "  --touch           show the on-screen touch controls from the start\n"
    "headless:\n"
    "  --script FILE|-   play script to run; - reads commands from standard input as they arrive\n"
    "  --fps N           real frames per second, 1..1000 (default 60)\n"
    "  --clock \"YYYY-MM-DD HH:MM:SS\"  local date and time at start (default 2026-01-01 12:00:00)\n";

// Nothing this large is a real window; it also keeps width × height × 4 far from overflow.
constexpr int kMaxWindowSide = 16384;
// A day: long enough for any unattended run, short enough to stay an exact double of seconds.
constexpr double kMaxQuitAfter = 86400;

// Filled by parseOptions and checked as a whole by main. The optional fields keep "not given"
// apart from a real value, which main needs to refuse bad combinations and to choose defaults.
struct Options {
    bool headless = false;
    bool help = false;
    bool autoplay = false;
    std::optional<int> level;  ///< With --autoplay: the one level the bot plays.
    std::optional<std::string> script;
    std::optional<std::filesystem::path> prefs;
    std::optional<std::filesystem::path> data;
    app::PlayOptions play;
    app::DesktopOptions desktop;
    std::optional<std::string> desktopOption;   ///< The first window option given, for messages.
    std::optional<std::string> headlessOption;  ///< The first headless-only option given.
};

// Accepts plain digits only and needs the whole text to be the number: "12x" and a value too large
// for T both fail. After a failure `out` may already be written (12 for "12x"), so callers use it
// only on true.
template <class T>
bool parseWhole(std::string_view text, T& out) {
    // Signs are refused here, so a signed T never comes out negative; --scene relies on that and
    // has no lower check of its own.
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// "1280x720": two whole numbers in 1..kMaxWindowSide.
bool parseWindowSize(std::string_view text, int& width, int& height) {
    // Splits at the first x only: "1280x720x2" leaves "720x2" as the height, which parseWhole
    // refuses, as it does the empty width of "x720".
    auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    return parseWhole(text.substr(0, x), width) && parseWhole(text.substr(x + 1), height) && width >= 1 &&
           height >= 1 && width <= kMaxWindowSide && height <= kMaxWindowSide;
}

// Takes fractions such as "2.5", and leaves `seconds` written even when it returns false.
bool parseSeconds(const std::string& text, double& seconds) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    seconds = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as "10s", and isfinite refuses the "inf" and "nan"
    // that strtod reads as numbers.
    return !text.empty() && errno == 0 && end == text.c_str() + text.size() && std::isfinite(seconds) &&
           seconds > 0 && seconds <= kMaxQuitAfter;
}

// Returns the exit code so that a caller can report and leave in one statement, both in main and
// in parseOptions, where the int becomes the optional's value.
int usageError(const std::string& message) {
    std::cerr << "gatebreak: " << message << '\n' << kUsage;
    return kUsageError;
}

// Returns the exit code when parsing ends the run early.
std::optional<int> parseOptions(int argc, char** argv, Options& o) {
    // Each option holds one value; a second one is a mistake (two scripts, two stores), not an override.
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        // "--seed=5" becomes the option "--seed" with the value "5". Only the first equals sign
        // splits, so "--prefs=a=b" names the file "a=b".
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // An option that takes a value has to be listed here as well as in the chain further down;
        // missing here, it would be refused as unknown.
        auto takesValue = arg == "--script" || arg == "--prefs" || arg == "--seed" || arg == "--fps" ||
                          arg == "--data" || arg == "--clock" || arg == "--trace" || arg == "--window" ||
                          arg == "--scene" || arg == "--screenshot" || arg == "--quit-after" || arg == "--level";
        bool windowOption = arg == "--window" || arg == "--fullscreen" || arg == "--scene" || arg == "--screenshot" ||
                            arg == "--quit-after" || arg == "--stats" || arg == "--touch";
        // Only noted at this point: whether a window option is allowed depends on --script,
        // --headless and --autoplay, which may come later on the command line. main decides once
        // all are read.
        if (windowOption && !o.desktopOption) o.desktopOption = arg;
        if ((arg == "--fps" || arg == "--clock") && !o.headlessOption) o.headlessOption = arg;
        // Plain switches are finished in this block and never reach the check for repeats, so
        // giving --stats twice does no harm.
        if (!takesValue) {
            if (inlineValue) return usageError(arg + " takes no value");
            if (arg == "--headless") o.headless = true;
            else if (arg == "--autoplay") o.autoplay = true;
            else if (arg == "--fullscreen") o.desktop.fullscreen = true;
            else if (arg == "--stats") o.desktop.stats = true;
            else if (arg == "--touch") o.desktop.touch = true;
            else if (arg == "--help" || arg == "-h") o.help = true;
            else if (arg.starts_with("-")) return usageError("unknown option " + arg);
            else return usageError("unexpected argument " + arg + " (a script is given with --script FILE)");
            continue;
        }
        // The name has already lost its "=value" part, so "--seed=1 --seed 2" counts as a repeat
        // too.
        if (!given.insert(arg).second) return usageError(arg + " is given twice");
        std::string value;
        if (inlineValue) {
            // May be empty, as in "--prefs=", which is why the file and folder options below test
            // for an empty value.
            value = *inlineValue;
        } else if (i + 1 < argc) {
            // The next argument is the value even if it begins with a dash, which is what lets
            // "--script -" work. Moving i on keeps it from being read again as an option.
            value = argv[++i];
        } else {
            return usageError(arg + " needs a value");
        }
        if (arg == "--script") {
            if (value.empty()) return usageError("--script needs a file name or -");
            o.script = value;
        } else if (arg == "--prefs") {
            if (value.empty()) return usageError("--prefs needs a file name");
            o.prefs = value;
        } else if (arg == "--data") {
            if (value.empty()) return usageError("--data needs a folder");
            o.data = value;
        } else if (arg == "--seed") {
            if (!parseWhole(value, o.play.seed)) return usageError("--seed needs a whole number 0 or more, got " + value);
        } else if (arg == "--fps") {
            // Parsed into a local first, so the play options only receive a rate that passed the
            // range check.
            int fps = 0;
            if (!parseWhole(value, fps) || fps < 1 || fps > 1000) return usageError("--fps needs 1..1000, got " + value);
            o.play.fps = fps;
        } else if (arg == "--trace") {
            if (value != "sound") return usageError("--trace knows only sound, got " + value);
            o.play.traceSound = true;
        } else if (arg == "--clock") {
            auto start = app::parseClock(value);
            if (!start) return usageError("--clock needs a valid \"YYYY-MM-DD HH:MM:SS\", got " + value);
            o.play.clockStart = *start;
        } else if (arg == "--level") {
            int level = 0;
            if (!parseWhole(value, level) || level < 1 || level > 10)
                return usageError("--level needs a level 1..10, got " + value);
            o.level = level;
        } else if (arg == "--window") {
            if (!parseWindowSize(value, o.desktop.width, o.desktop.height))
                return usageError("--window needs WxH, each 1.." + std::to_string(kMaxWindowSide) + ", got " + value);
        } else if (arg == "--scene") {
            if (!parseWhole(value, o.desktop.startScene))
                return usageError("--scene needs a build index 0 or more, got " + value);
        } else if (arg == "--screenshot") {
            if (value.empty()) return usageError("--screenshot needs a file name");
            o.desktop.screenshot = value;
        } else if (arg == "--quit-after") {
            if (!parseSeconds(value, o.desktop.quitAfter))
                return usageError("--quit-after needs seconds above 0, at most 86400, got " + value);
        }
    }
    return std::nullopt;
}

// Used only without --data. A GATEBREAK_DATA that is set but empty counts as not set.
std::filesystem::path defaultDataRoot() {
    const char* env = std::getenv("GATEBREAK_DATA");
    if (env && *env) return env;
    return GB_SOURCE_DIR;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Parsing runs through the whole command line before help is looked at, so "--help --bogus" is
    // a usage error.
    if (auto code = parseOptions(argc, argv, o)) return *code;
    // Comes before the checks on combinations, so --help answers whatever valid options stand
    // beside it.
    if (o.help) {
        std::cout << kUsage;
        return 0;
    }
    // From here to the data folder, options that are fine alone are checked against each other. A
    // script always means a headless run, the bot runs either way, and anything else opens the
    // window.
    if (o.level && !o.autoplay) return usageError("--level is for --autoplay");
    if (o.autoplay && o.script) return usageError("--autoplay plays by itself; it takes no --script");
    if (!o.script && o.headless && !o.autoplay) return usageError("--headless needs --script FILE|- or --autoplay");
    if (o.script && o.desktopOption)
        return usageError(*o.desktopOption + " is for the window; a play script runs headless");
    if (o.autoplay && o.headless && o.desktopOption)
        return usageError(*o.desktopOption + " is for the window; the bot plays headless here");
    if (!o.script && !(o.autoplay && o.headless) && o.headlessOption)
        return usageError(*o.headlessOption + " is for headless runs (--headless --script FILE|-)");
    // parseSeconds lets through only values above 0, so a negative quitAfter means the option was
    // not given.
    if (!o.script && !o.desktop.screenshot.empty() && o.desktop.quitAfter < 0)
        return usageError("--screenshot needs --quit-after SECONDS");
    if (o.script && !o.headless)
        std::cerr << "gatebreak: a play script has no window; running the script headless\n";

    o.play.dataRoot = o.data ? *o.data : defaultDataRoot();
    // With an error code the filesystem calls below report failure through their result and do not
    // throw, so an unreadable path ends in a message.
    std::error_code ec;
    if (!std::filesystem::is_directory(o.play.dataRoot, ec)) {
        if (std::filesystem::exists(o.play.dataRoot, ec))
            return usageError("--data " + o.play.dataRoot.string() + " names a file, not a folder");
        return usageError("data folder " + o.play.dataRoot.string() + " does not exist");
    }

    if (o.prefs) {
        // Opening a FIFO or a device would block start-up, and a folder is nobody's store file.
        const auto status = std::filesystem::status(*o.prefs, ec);
        // A path that does not exist yet is accepted, so --prefs can name a new store.
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            return usageError("--prefs " + o.prefs->string() + " is not a regular file");
        o.play.prefsFile = *o.prefs;
    } else if (o.autoplay) {
        // The bot plays on a store of its own unless given one: it never touches the player's.
        o.play.prefsFile.clear();
    } else {
        // Play scripts come this way as well as window play: without --prefs, a script runs on the
        // default store.
        o.play.prefsFile = engine::Prefs::defaultFile();
        if (o.play.prefsFile.empty())
            std::cerr << "gatebreak: no home folder is known, so progress is kept for this run only\n";
    }

    app::AutoplayOptions bot;
    bot.level = o.level;
    // The data folder and the store are settled by now. The order of the branches picks the mode:
    // headless bot, then window with or without the bot, and what remains must have a script.
    if (o.autoplay && o.headless) return app::runAutoplay(bot, o.play, std::cout, std::cerr);
    if (!o.script) {
        // Copied only now, because the data folder and store file were filled in after parsing; an
        // earlier copy would miss them.
        o.desktop.play = o.play;
        if (o.autoplay) o.desktop.autoplay = bot;
        return app::runDesktop(o.desktop);
    }

    // The flag is true for standard input, whose commands are read as they arrive, and false for a
    // script file.
    if (*o.script == "-") return app::runPlayScript(std::cin, true, o.play, std::cout, std::cerr);

    // On some platforms opening a folder as a stream succeeds and only reading fails, so it is
    // ruled out before the open.
    if (std::filesystem::is_directory(*o.script, ec)) {
        std::cerr << "gatebreak: the script " << *o.script << " is a folder\n";
        return kUsageError;
    }
    // Binary mode hands over the script's bytes as they are, with no line-ending translation on
    // Windows.
    std::ifstream file(*o.script, std::ios::binary);
    if (!file) {
        std::cerr << "gatebreak: cannot read the script " << *o.script << ": " << std::strerror(errno) << '\n';
        return kUsageError;
    }
    return app::runPlayScript(file, false, o.play, std::cout, std::cerr);
}
