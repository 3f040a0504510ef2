/*
 * Loads the stored settings when the scene wakes, pushes them into the audio groups, the main
 * camera and the window, and keeps the panel's texts in step with them. values_ is the one copy
 * the rest reads from. A press on a row's arrow goes through step, which changes values_, applies
 * the result and then rewrites the shown texts. The camera's part is repeated on each frame as
 * well, while the window is asked only on load, on a change and on a reset.
 */
#include "frontend/game_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "frontend/sound_manager.h"
#include "platform/shooter_kit.h"

using namespace engine;
using settings::Id;

namespace {

struct WindowSize {
    int width, height;
};
// Ascending by width, since neighbour searches this list by width alone; a new size has to go in
// at its place and have a width of its own.
constexpr std::array<WindowSize, 5> kWindowSizes = {
    {{1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}}};
// Ascending as neighbour needs, with 0 first: a step down from 30 gives 0, which shownValue turns
// into "Off".
constexpr std::array<int, 6> kFrameCaps = {0, 30, 60, 120, 144, 240};

constexpr std::array<std::pair<Id, AudioGroup>, 4> kVolumes = {{
    {Id::MasterVolume, AudioGroup::Master},
    {Id::EffectsVolume, AudioGroup::Effects},
    {Id::VoiceVolume, AudioGroup::Voice},
    {Id::MusicVolume, AudioGroup::Music},
}};

// Rounds instead of truncating, so a fraction stored a hair under a whole percent does not read
// one lower.
std::string percent(float fraction) { return std::to_string(static_cast<int>(std::lround(fraction * 100))) + "%"; }

std::string oneDecimal(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

/// The index of the entry one step from `now` in an ascending list of `count` values: its
/// neighbour when `now` is one of them, else the nearest on the side asked; held to the ends.
template <class ValueAt>
std::size_t neighbour(std::size_t count, float now, int direction, ValueAt valueAt) {
    // After the loop `at` is the first entry not below `now`, or `count` when `now` is above them
    // all. With the widths, 1700 gives index 2 (1920): a step up lands there and a step down on
    // index 1 (1600). From 1920 itself the steps lead to 2560 and 1600.
    std::size_t at = 0;
    while (at < count && valueAt(at) < now) ++at;
    const bool onOne = at < count && valueAt(at) == now;
    // The test for 0 keeps the unsigned index from wrapping below the first entry.
    std::size_t next = direction > 0 ? (onOne ? at + 1 : at) : (at == 0 ? 0 : at - 1);
    // Holds a step up at the last entry; `count` must be at least 1, or the subtraction wraps.
    return std::min(next, count - 1);
}

}  // namespace

void GameSettings::awake() {
    values_ = settings::Values::load();
    applyAll();
    applyDisplay(false);
    refreshPanel();
}

// Leaves the window out, because its requests depend on which settings are set; callers follow up
// with applyDisplay.
void GameSettings::applyAll() {
    for (auto [id, group] : kVolumes) AudioVolumes::setVolume(group, values_.get(id));
    applyLook();
}

// Without a main camera nothing is applied, and the call that update makes on the next frame tries
// again.
void GameSettings::applyLook() {
    kit::CameraControl* camera = kit::CameraControl::main();
    if (!camera) return;
    camera->mouseSensitivity = values_.get(Id::MouseSensitivity);
    camera->touchSensitivity = values_.get(Id::TouchSensitivity);
    camera->controllerSensitivity = values_.get(Id::ControllerSensitivity);
    // The base the view narrows from while aiming; aiming itself never writes it.
    camera->fieldOfView = values_.get(Id::FieldOfView);
    camera->invertMouse = values_.on(Id::InvertMouse);
    camera->invertTouch = values_.on(Id::InvertTouch);
    camera->invertController = values_.on(Id::InvertController);
}

void GameSettings::applyDisplay(bool everything) {
    DisplayRequest request;
    // resetAll clears the set marks, so after a reset only `everything` still gets the defaults
    // sent to the window.
    auto wanted = [&](Id id) { return everything || values_.isSet(id); };
    if (wanted(Id::Fullscreen)) request.fullscreen = values_.on(Id::Fullscreen);
    // Width and height go out as a pair or not at all, so a lone stored width never reaches the
    // window.
    if (wanted(Id::WindowWidth) && wanted(Id::WindowHeight)) {
        request.windowWidth = static_cast<int>(values_.get(Id::WindowWidth));
        request.windowHeight = static_cast<int>(values_.get(Id::WindowHeight));
    }
    if (wanted(Id::FrameCap)) request.frameCap = static_cast<int>(values_.get(Id::FrameCap));
    if (wanted(Id::Vsync)) request.vsync = values_.on(Id::Vsync);
    if (wanted(Id::ResolutionScale)) request.resolutionScale = values_.get(Id::ResolutionScale);
    // Off is how every window starts, so the window hears it whether or not the player set it.
    request.mouseAsTouch = values_.on(Id::MouseAsTouch);
    Display::request(request);
}

void GameSettings::update() {
    // Opened over a pause, the panel goes with it when play resumes behind it (Escape, Start).
    if (panel && panel->activeSelf() && openedPaused_ && Time::timeScale() > 0) panel->setActive(false);
    applyLook();
    // With captions off the text counts as empty, which also hides the box below.
    std::string caption = values_.on(Id::Captions) ? VoiceCaptions::current() : std::string{};
    if (captionText && captionText->text != caption) captionText->text = caption;
    // True when the box's state disagrees with the caption: shown with nothing to say, or hidden
    // with a line to show.
    if (captionBox && captionBox->activeSelf() == caption.empty()) captionBox->setActive(!caption.empty());
}

bool GameSettings::showing() {
    // Every page fills the screen, so whatever takes a press at its centre tells.
    GameObject* hit = UI::raycast(UI::screenSize() * 0.5f);
    return hit && hit->getComponentInParent<GameSettings>();
}

void GameSettings::click() {
    if (SoundManager::instance) SoundManager::instance->playGenralButtonSound();
}

void GameSettings::open() {
    click();
    refreshPanel();
    // Remembered at opening, because a panel opened while time runs would otherwise be closed by
    // the next update.
    openedPaused_ = Time::timeScale() == 0;
    if (panel) panel->setActive(true);
}

void GameSettings::close() {
    click();
    if (panel) panel->setActive(false);
}

void GameSettings::decrease(GameObject* row) { step(row, -1); }
void GameSettings::increase(GameObject* row) { step(row, 1); }

void GameSettings::step(GameObject* row, int direction) {
    click();
    if (!row) return;
    const std::string& name = row->name();
    // Checked before idOf because this one row stands for two settings, which have to change
    // together.
    if (name == "windowSize") {
        // Only the width decides the step, so a stored size missing from the list moves to a
        // listed one and takes that entry's height too.
        std::size_t next = neighbour(kWindowSizes.size(), values_.get(Id::WindowWidth), direction,
                                     [](std::size_t i) { return static_cast<float>(kWindowSizes[i].width); });
        values_.change(Id::WindowWidth, static_cast<float>(kWindowSizes[next].width));
        values_.change(Id::WindowHeight, static_cast<float>(kWindowSizes[next].height));
    } else if (auto id = settings::idOf(name)) {
        const settings::Setting& setting = settings::setting(*id);
        const float now = values_.get(*id);
        if (setting.kind == settings::Kind::Toggle) {
            // The direction is ignored: both arrows flip the toggle.
            values_.change(*id, now >= 0.5f ? 0 : 1);
        } else if (*id == Id::FrameCap) {
            std::size_t next = neighbour(kFrameCaps.size(), now, direction,
                                         [](std::size_t i) { return static_cast<float>(kFrameCaps[i]); });
            values_.change(*id, static_cast<float>(kFrameCaps[next]));
        } else {
            // No range check is needed here, since change clamps the sum and snaps it to the
            // setting's step.
            values_.change(*id, now + setting.step * static_cast<float>(direction));
        }
    } else {
        Debug::logWarning("settings: the row " + row->path() + " names no setting");
        // Nothing has changed, so applying and refreshing are skipped.
        return;
    }
    applyAll();
    applyDisplay(false);
    refreshPanel();
}

void GameSettings::resetDefaults() {
    click();
    values_.resetAll();
    applyAll();
    // Passes true because the reset has just unmarked the settings; false would leave the window
    // at its former size and mode.
    applyDisplay(true);
    refreshPanel();
}

std::string GameSettings::shownValue(const std::string& row) const {
    if (row == "windowSize")
        return std::to_string(static_cast<int>(values_.get(Id::WindowWidth))) + "x" +
               std::to_string(static_cast<int>(values_.get(Id::WindowHeight)));
    auto id = settings::idOf(row);
    // An empty result tells refreshPanel to leave that row's text alone.
    if (!id) return {};
    const float value = values_.get(*id);
    // Settles the settings that need a unit or a percentage first; the others are formatted by
    // their kind below.
    switch (*id) {
        case Id::MasterVolume:
        case Id::EffectsVolume:
        case Id::VoiceVolume:
        case Id::MusicVolume:
        case Id::ResolutionScale: return percent(value);
        case Id::FrameCap: return value == 0 ? "Off" : std::to_string(static_cast<int>(value)) + " fps";
        case Id::FieldOfView: return std::to_string(static_cast<int>(value)) + "\u00b0";
        default: break;
    }
    if (settings::setting(*id).kind == settings::Kind::Toggle) return value >= 0.5f ? "On" : "Off";
    if (settings::setting(*id).kind == settings::Kind::Whole) return std::to_string(static_cast<int>(value));
    return oneDecimal(value);
}

void GameSettings::refreshPanel() {
    if (!panel) return;
    // A text is matched by its own name, "value", and by its parent's name, which must be a
    // setting's name or "windowSize". Renaming either in the scene stops the row from updating.
    for (Text* text : panel->getComponentsInChildren<Text>(true)) {
        Transform* row = text->transform().parent();
        if (text->gameObject().name() != "value" || !row) continue;
        if (std::string shown = shownValue(row->gameObject().name()); !shown.empty()) text->text = shown;
    }
}

// values_ and openedPaused_ are not registered: awake and open fill them in.
ENGINE_TYPE(GameSettings, engine::Behaviour) {
    t.field("panel", &GameSettings::panel)
        .field("captionBox", &GameSettings::captionBox)
        .field("captionText", &GameSettings::captionText);
    t.op("open", &GameSettings::open).op("close", &GameSettings::close);
    t.op("decrease", &GameSettings::decrease).op("increase", &GameSettings::increase);
    t.op("resetDefaults", &GameSettings::resetDefaults);
}
