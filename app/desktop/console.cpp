#include "app/desktop/console.h"

#include <imgui.h>

#include "app/script_text.h"

namespace app {

namespace {

bool isBacktick(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) return event.key.keysym.scancode == SDL_SCANCODE_GRAVE;
    return event.type == SDL_TEXTINPUT && std::string_view(event.text.text) == "`";
}

}  // namespace

bool DeveloperConsole::takeToggle(const SDL_Event& event) {
    if (!isBacktick(event)) return false;
    if (event.type == SDL_KEYDOWN && !event.key.repeat) {
        open_ = !open_;
        focus_ = open_;
    }
    return true;
}

bool DeveloperConsole::hasKeyboard(const SDL_Event& event) const {
    // Releases still reach the game, so a key held when the console opened does not stay down.
    return open_ && (event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT || event.type == SDL_TEXTEDITING);
}

void DeveloperConsole::add(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // What a command prints comes from the game's data: escaped, it cannot pass for a command.
        lines_.push_back(escapedExcerpt(line, std::string_view::npos));
        if (lines_.size() > kKeptLines) lines_.pop_front();
    }
}

void DeveloperConsole::run(engine::Engine& engine, const std::string& line) {
    if (!console_ || consoleEngine_ != &engine) {
        console_ = std::make_unique<ScriptConsole>(engine, out_, err_);
        consoleEngine_ = &engine;
    }
    add("> " + line);
    console_->run(line);
    // Refusals go to both streams, as a script's do; the console shows them once.
    add(out_.str());
    out_.str("");
    err_.str("");
}

void DeveloperConsole::draw(engine::Engine& engine) {
    if (!open_) return;
    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(view->WorkPos);
    ImGui::SetNextWindowSize(ImVec2(view->WorkSize.x, view->WorkSize.y * 0.4f));
    ImGui::SetNextWindowBgAlpha(0.85f);
    ImGui::Begin("Console", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    const float inputHeight = ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("lines", ImVec2(0, -inputHeight));
    for (const std::string& line : lines_) ImGui::TextUnformatted(line.c_str());
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    ImGui::SetNextItemWidth(-1);
    if (focus_) {
        ImGui::SetKeyboardFocusHere();
        focus_ = false;
    }
    if (ImGui::InputText("##command", input_.data(), input_.size(), ImGuiInputTextFlags_EnterReturnsTrue)) {
        std::string line = input_.data();
        input_.fill('\0');
        if (!line.empty()) run(engine, line);
        focus_ = true;  // Enter lets go of the line; the next frame takes it again
    }
    ImGui::End();
}

}  // namespace app
