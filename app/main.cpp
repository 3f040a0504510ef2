// gatebreak: the game. Until the desktop window exists it runs headless, driven by a play script.

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/play_script.h"
#include "platform/engine/prefs_store.h"

#ifndef GB_SOURCE_DIR
#define GB_SOURCE_DIR "."
#endif

namespace {

constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "usage: gatebreak --headless --script FILE|- [options]\n"
    "  --script FILE|-   play script to run; - reads commands from standard input as they arrive\n"
    "  --prefs FILE      progress store (default: the user's data folder)\n"
    "  --seed N          random seed (default 1)\n"
    "  --fps N           real frames per second, 1..1000 (default 60)\n"
    "  --data DIR        folder holding scenes/ and assets/ (default: $GATEBREAK_DATA, else the source tree)\n"
    "  --clock \"YYYY-MM-DD HH:MM:SS\"  local date and time at start (default 2026-01-01 12:00:00)\n"
    "  --trace sound     also trace \"sound: CLIP\" whenever a clip starts\n"
    "  --help            show this and exit\n";

struct Options {
    bool headless = false;
    bool help = false;
    std::optional<std::string> script;
    std::optional<std::filesystem::path> prefs;
    std::optional<std::filesystem::path> data;
    app::PlayOptions play;
};

template <class T>
bool parseWhole(std::string_view text, T& out) {
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

int usageError(const std::string& message) {
    std::cerr << "gatebreak: " << message << '\n' << kUsage;
    return kUsageError;
}

// Returns the exit code when parsing ends the run early.
std::optional<int> parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        auto takesValue = arg == "--script" || arg == "--prefs" || arg == "--seed" || arg == "--fps" ||
                          arg == "--data" || arg == "--clock" || arg == "--trace";
        if (!takesValue) {
            if (inlineValue) return usageError(arg + " takes no value");
            if (arg == "--headless") o.headless = true;
            else if (arg == "--help" || arg == "-h") o.help = true;
            else if (arg.starts_with("-")) return usageError("unknown option " + arg);
            else return usageError("unexpected argument " + arg + " (a script is given with --script FILE)");
            continue;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < argc) {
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
        }
    }
    return std::nullopt;
}

std::filesystem::path defaultDataRoot() {
    const char* env = std::getenv("GATEBREAK_DATA");
    if (env && *env) return env;
    return GB_SOURCE_DIR;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (auto code = parseOptions(argc, argv, o)) return *code;
    if (o.help) {
        std::cout << kUsage;
        return 0;
    }
    if (!o.script) {
        if (o.headless) return usageError("--headless needs --script FILE|-");
        std::cerr << "gatebreak: the desktop window is not built yet; run a play script with --headless --script FILE|-\n";
        return kUsageError;
    }
    if (!o.headless)
        std::cerr << "gatebreak: the desktop window is not built yet; running the script headless\n";

    o.play.dataRoot = o.data ? *o.data : defaultDataRoot();
    std::error_code ec;
    if (!std::filesystem::is_directory(o.play.dataRoot, ec))
        return usageError("data folder " + o.play.dataRoot.string() + " does not exist");

    if (o.prefs) {
        o.play.prefsFile = *o.prefs;
    } else {
        o.play.prefsFile = engine::PrefsStore::defaultPath();
        if (o.play.prefsFile.empty())
            std::cerr << "gatebreak: no home folder is known, so progress is kept for this run only\n";
    }

    if (*o.script == "-") return app::runPlayScript(std::cin, true, o.play, std::cout, std::cerr);

    if (std::filesystem::is_directory(*o.script, ec)) {
        std::cerr << "gatebreak: the script " << *o.script << " is a folder\n";
        return kUsageError;
    }
    std::ifstream file(*o.script, std::ios::binary);
    if (!file) {
        std::cerr << "gatebreak: cannot read the script " << *o.script << ": " << std::strerror(errno) << '\n';
        return kUsageError;
    }
    return app::runPlayScript(file, false, o.play, std::cout, std::cerr);
}
