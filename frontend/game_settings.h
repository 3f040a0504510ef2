#pragma once

#include <string>

#include "frontend/settings_store.h"
#include "platform/engine.h"

/// The player's settings: read from the progress store when the scene starts, applied at once
/// and again whenever the panel changes one, and the spoken line's caption while captions are on.
/// Applied where each acts: the engine's audio groups, the main camera's look fields and field of
/// view, the window's requests (only those the player has set, and the mouse standing in for a
/// finger), the caption. The touch layout has an editor of its own (TouchLayoutEditor).
///
/// The panel holds one row per setting, named after it (or "windowSize" for the width and height
/// together), each with a "value" text and two arrow buttons that pass the row to decrease or
/// increase. Each source's invert goes to the main camera's invert for that source, which the
/// kit applies to that source's look alone; the scene's own invertY is left as it is.
/// Opened from the pause panel, the panel closes by itself when play resumes behind it.
class GameSettings : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> panel;       ///< Hidden until open().
    engine::Ref<engine::GameObject> captionBox;  ///< Shown while a caption shows.
    engine::Ref<engine::Text> captionText;

    void awake() override;
    void update() override;

    void open();
    void close();
    /// One step down or up of the row's setting; a toggle flips either way.
    void decrease(engine::GameObject* row);
    void increase(engine::GameObject* row);
    /// Every setting back to its default, the window's too.
    void resetDefaults();
    /// Whether a settings page (the panel, the Controls page, the touch layout editor) covers the
    /// screen now: the menu's Back key leaves its quit dialog shut behind them.
    static bool showing();

    const settings::Values& values() const { return values_; }
    /// What the panel shows for a row ("80%", "On", "1280x720", "Off", "60 fps", "1.5").
    std::string shownValue(const std::string& row) const;

private:
    void step(engine::GameObject* row, int direction);
    void applyAll();
    void applyLook();
    /// Sends the window settings the player has set (all of them with `everything`).
    void applyDisplay(bool everything);
    void refreshPanel();
    void click();

    settings::Values values_;
    bool openedPaused_ = false;  ///< The panel was opened while play was paused.
};
