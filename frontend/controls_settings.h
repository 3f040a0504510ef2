#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/engine.h"
#include "platform/shooter_kit.h"

/// The Controls page of the settings: one row per control (kit::Control, the row named after
/// it) with a button per binding slot (named after the slot, kit::slotName) and a "status" text.
/// Pressing a binding waits for the next key or mouse button (a key slot) or controller input
/// (a controller slot): Escape or Start leaves it as it was, Backspace or Back unbinds it. A key
/// or input that two controls share shows on both rows as "Conflict", the shared bindings
/// tinted; nothing is moved from one control to the other.
///
/// The bindings are kept in the progress store beside the other settings, one text key a slot
/// ("settings.key.jump", "settings.secondKey.jump", "settings.pad.jump", "settings.secondPad.
/// jump") holding the binding's word (kit::keyWord, kit::padWord), and read into the kit's
/// ControlBindings as the scene starts. A value that is not a text or names nothing bindable
/// reads as the default, is removed and is reported by one warning; every other key stays.
class ControlsSettings : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> page;           ///< Hidden until open().
    engine::Ref<engine::GameObject> settingsPanel;  ///< Hidden while the page shows.
    engine::Ref<engine::GameObject> prompt;         ///< Shown while a binding waits.
    engine::Ref<engine::Text> promptText;

    static constexpr engine::Color kBindingColor{0.18f, 0.42f, 0.78f, 1};
    static constexpr engine::Color kConflictColor{0.8f, 0.2f, 0.18f, 1};

    void awake() override;
    void update() override;

    void open();
    /// Back to the settings panel; a binding that waits is left as it was.
    void back();
    /// Waits for the binding of the slot button `binding` (in its control's row).
    void listen(engine::GameObject* binding);
    /// Every binding back to its default, each key removed from the store.
    void resetDefaults();
    /// A pointer went down on the prompt: the mouse's left button is what a key slot waits
    /// for; anything else (a finger, a controller slot) leaves the binding as it was.
    void promptPressed(int pointerId);

    /// The slot waiting for its key or input, if one is.
    std::optional<std::pair<kit::Control, kit::BindingSlot>> waitingFor() const { return waiting_; }
    /// What a binding button shows ("W", "Mouse 1", "A", "None").
    static std::string shownBinding(kit::Control control, kit::BindingSlot slot);

    /// "settings." + the slot's name + "." + the control's name.
    static std::string storeKey(kit::Control control, kit::BindingSlot slot);
    /// Every binding as the store keeps it (defaults where it keeps none or a bad value).
    static kit::ControlBindings loadBindings();

private:
    void take(int code);
    void cancel();
    void showPrompt(const std::string& note);
    void refreshPage();
    void click();

    std::optional<std::pair<kit::Control, kit::BindingSlot>> waiting_;
    int takenPadButton_ = -1;  ///< The controller button that bound the last slot, or -1.
    int takenFrame_ = -1, listenFrame_ = -1;
    std::array<bool, 2> triggersHeld_{};  ///< Left, right, as the last frame left them.
    bool openedPaused_ = false;
};
