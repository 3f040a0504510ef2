#pragma once
// The developer console: backtick opens a line at the top of the window that runs play-script
// commands against the running game (app::ScriptConsole), with what they print and refuse.

#include <array>
#include <deque>
#include <memory>
#include <sstream>
#include <string>

#include <SDL.h>

#include "app/play_script.h"

namespace app {

class DeveloperConsole {
public:
    /// The backtick itself, which opens and closes the console: true when `event` was it (the
    /// key and the character it types), so nobody else sees it.
    bool takeToggle(const SDL_Event& event);
    /// While the console is open it has the keyboard: true for a key or text event, which then
    /// goes no further than ImGui (the game does not walk while a command is typed).
    bool hasKeyboard(const SDL_Event& event) const;
    /// Draws the console inside the ImGui frame and runs a line when Enter is pressed.
    void draw(engine::Engine& engine);
    bool open() const { return open_; }

private:
    void run(engine::Engine& engine, const std::string& line);
    void add(const std::string& text);

    static constexpr std::size_t kKeptLines = 200;
    bool open_ = false, focus_ = false;
    std::array<char, 1024> input_{};  ///< The line being typed; a console line is short.
    std::deque<std::string> lines_;
    std::ostringstream out_, err_;
    std::unique_ptr<ScriptConsole> console_;
    engine::Engine* consoleEngine_ = nullptr;  ///< The engine `console_` was made for.
};

}  // namespace app
