#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/play_script.h"

namespace {

/// The line of `output` that starts with `prefix`, or empty.
std::string lineStarting(const std::string& output, const std::string& prefix) {
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) return line;
    return {};
}

struct Case {
    const char* line;
    int code;  ///< What a script ends with on it.
};

// Each after "load 0", the menu as shipped, so every one is line 2 of a script.
const Case kCases[] = {
    {"jump 3", app::kPlayBadScript},
    {"run", app::kPlayBadScript},
    {"run -1", app::kPlayBadScript},
    {"timescale 500", app::kPlayBadScript},
    {"print \"unterminated", app::kPlayBadScript},
    {"click /Canvas/mainMenuPanel/title", app::kPlayBadScript},
    {"click /Canvas/noSuchPanel", app::kPlayBadScript},
    {"set MainMenuManager.noSuchField 1", app::kPlayBadScript},
    {"call MainMenuManager.noSuchOperation", app::kPlayBadScript},
    {"expect MainMenuManager.exitPanel active", app::kPlayFailed},
    {"prefs set levelno \"x\" extra", app::kPlayBadScript},
};

app::PlayOptions sourceOptions() {
    app::PlayOptions o;
    o.dataRoot = GB_SOURCE_DIR;
    return o;
}

TEST(ScriptConsole, RefusesWhatAPlayScriptRefusesWithTheSameMessage) {
    // The scripts first: one engine at a time, and each script brings its own.
    std::vector<std::string> scriptMessages;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        std::istringstream in(std::string("load 0\n") + c.line + "\n");
        std::ostringstream out, err;
        EXPECT_EQ(app::runPlayScript(in, false, sourceOptions(), out, err), c.code);
        scriptMessages.push_back(lineStarting(out.str(), "line 2: "));
        EXPECT_FALSE(scriptMessages.back().empty()) << out.str();
    }

    engine::EngineConfig config;
    config.dataRoot = GB_SOURCE_DIR;
    config.trace.log = [](std::string_view) {};
    engine::Engine running(config);
    std::ostringstream out, err;
    app::ScriptConsole console(running, out, err);
    ASSERT_EQ(console.run("load 0"), app::kPlayPassed) << out.str();
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.line);
        out.str("");
        EXPECT_EQ(console.run(c.line), c.code);
        // The console counts its own lines: this is its line i + 2.
        const std::string expected = "line " + std::to_string(i + 2) + ": " + scriptMessages[i].substr(8);
        EXPECT_EQ(lineStarting(out.str(), "line "), expected);
    }
    // A refusal ends nothing: the console goes on, and what a script may do it does.
    out.str("");
    EXPECT_EQ(console.run("print MainMenuManager.exitPanel"), app::kPlayPassed);
    EXPECT_EQ(out.str(), "MainMenuManager.exitPanel = exitPanel inactive\n");
    EXPECT_EQ(console.run("click /Canvas/mainMenuPanel/quit"), app::kPlayPassed);
    EXPECT_EQ(console.run("active /Canvas/exitPanel"), app::kPlayPassed);
    EXPECT_NE(out.str().find("/Canvas/exitPanel active"), std::string::npos) << out.str();
}

}  // namespace
