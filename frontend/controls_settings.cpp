/*
 * Runs the rebinding of controls: bindings are loaded from Prefs into the shared
 * kit::ControlBindings table, shown on the page's rows, and changed one slot at a time. Pressing a
 * binding calls listen, which sets waiting_ and shows the prompt; update then polls the devices,
 * while promptPressed handles pointers, until take stores a code or cancel drops the wait. Both
 * end by clearing waiting_ and redrawing, so an empty waiting_ means that no binding is being
 * listened for. Rows, slots and labels are found by object name, so the page's hierarchy must use
 * the names that kit gives to controls and slots.
 */
#include "frontend/controls_settings.h"

#include <algorithm>

#include "frontend/sound_manager.h"

using namespace engine;
using kit::BindingSlot;
using kit::Control;

namespace {

bool contains(const std::vector<int>& codes, int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The slot decides which vocabulary names the code, so a code must always travel with its slot.
std::string wordOf(BindingSlot slot, int code) {
    return kit::isPadSlot(slot) ? kit::padWord(code) : kit::keyWord(code);
}

/// The name a row shows for its control ("Lean left"), from the row's label when it has one.
std::string labelOfRow(const GameObject* row, Control control) {
    if (row)
        if (auto* label = row->transform().find("label"))
            if (auto* text = label->gameObject().getComponent<Text>(); text && !text->text.empty()) return text->text;
    return std::string(kit::controlName(control));
}

}  // namespace

// Gives "settings.", the slot's name, a dot and the control's name. Loading, saving and resetting
// all build their keys here; a changed name leaves entries saved under the old one unread.
std::string ControlsSettings::storeKey(Control control, BindingSlot slot) {
    return "settings." + std::string(kit::slotName(slot)) + "." + std::string(kit::controlName(control));
}

// Starts from a freshly built table and lays each valid stored word over it. A slot with no entry
// keeps the value it was built with.
kit::ControlBindings ControlsSettings::loadBindings() {
    kit::ControlBindings bindings;
    for (std::size_t c = 0; c < kit::kControls; ++c)
        for (std::size_t s = 0; s < kit::kBindingSlots; ++s) {
            const auto control = static_cast<Control>(c);
            const auto slot = static_cast<BindingSlot>(s);
            const std::string key = storeKey(control, slot);
            std::string problem;
            switch (Prefs::kind(key)) {
                // Inside the switch, continue moves on to the next slot, while break falls through
                // to the warning below.
                case Prefs::Kind::None: continue;
                case Prefs::Kind::Int:
                case Prefs::Kind::Float: problem = "holds a number where a key's name belongs"; break;
                case Prefs::Kind::Text: {
                    const std::string word = Prefs::getString(key);
                    const int code = kit::isPadSlot(slot) ? kit::padFromWord(word) : kit::keyFromWord(word);
                    if (code != kit::kUnknownWord && bindings.set(control, slot, code)) continue;
                    problem = "holds \"" + word + "\", which names nothing that can be bound there";
                    break;
                }
            }
            const int fallback = bindings.get(control, slot);
            Debug::logWarning("settings: " + key + " " + problem + "; using the default " + wordOf(slot, fallback));
            // With the bad entry gone, the next load finds nothing stored for this slot and does
            // not warn again.
            Prefs::deleteKey(key);
        }
    return bindings;
}

std::string ControlsSettings::shownBinding(Control control, BindingSlot slot) {
    const int code = kit::ControlBindings::current().get(control, slot);
    return kit::isPadSlot(slot) ? kit::padLabel(code) : kit::keyLabel(code);
}

void ControlsSettings::awake() {
    // The shared table must be replaced before refreshPage, which reads its labels and conflicts
    // from it.
    kit::ControlBindings::current() = loadBindings();
    if (prompt) prompt->setActive(false);
    refreshPage();
}

void ControlsSettings::click() {
    if (SoundManager::instance) SoundManager::instance->playGenralButtonSound();
}

void ControlsSettings::open() {
    click();
    cancel();
    // Remembered so that update closes the page only if it was opened while time stood still;
    // opened at a running time scale, it stays up.
    openedPaused_ = Time::timeScale() == 0;
    if (settingsPanel) settingsPanel->setActive(false);
    if (page) page->setActive(true);
}

void ControlsSettings::back() {
    click();
    cancel();
    if (page) page->setActive(false);
    if (settingsPanel) settingsPanel->setActive(true);
}

void ControlsSettings::resetDefaults() {
    click();
    cancel();
    kit::ControlBindings::current() = kit::ControlBindings::defaults();
    // Removing the entries, rather than writing the defaults out, makes the next loadBindings take
    // its no-entry path for every slot.
    for (std::size_t c = 0; c < kit::kControls; ++c)
        for (std::size_t s = 0; s < kit::kBindingSlots; ++s)
            Prefs::deleteKey(storeKey(static_cast<Control>(c), static_cast<BindingSlot>(s)));
    refreshPage();
}

void ControlsSettings::listen(GameObject* binding) {
    // The controller's A that has just bound a slot must not also press the slot again.
    if (!binding || (takenFrame_ == Time::frameCount() && Input::getGamepadButtonDown(takenPadButton_))) return;
    click();
    // The pressed object's own name gives the slot and its parent's name gives the control.
    Transform* row = binding->transform().parent();
    Control control{};
    BindingSlot slot{};
    if (!row || !kit::controlFromName(row->gameObject().name(), control) || !kit::slotFromName(binding->name(), slot)) {
        Debug::logWarning("settings: " + binding->path() + " is no binding of a control's row");
        return;
    }
    // Overwrites a wait already running, so the latest binding pressed is the one that gets the
    // input.
    waiting_ = {control, slot};
    listenFrame_ = Time::frameCount();
    // A trigger already held now counts as held before, so it must be released and pulled again to
    // bind.
    triggersHeld_ = {Input::gamepadAxis(GamepadAxis::LeftTrigger) > kit::DesktopControls::kTriggerThreshold,
                     Input::gamepadAxis(GamepadAxis::RightTrigger) > kit::DesktopControls::kTriggerThreshold};
    showPrompt({});
    refreshPage();
}

// The mouse pointer binds the left button to a keyboard or mouse slot. Any other pointer, or any
// press while a controller slot waits, cancels.
void ControlsSettings::promptPressed(int pointerId) {
    if (!waiting_) return;
    constexpr int kMousePointer = 0;
    if (pointerId == kMousePointer && !kit::isPadSlot(waiting_->second)) take(KeyCode::Mouse0);
    else cancel();
}

void ControlsSettings::update() {
    // Opened over a pause, the page goes with it when play resumes behind it.
    if (page && page->activeSelf() && openedPaused_ && Time::timeScale() > 0) {
        cancel();
        page->setActive(false);
        return;
    }
    // What went down in the frame of the press that started the wait was meant for that press.
    if (!waiting_ || Time::frameCount() <= listenFrame_) return;
    const std::vector<int> keys = Input::keysDown();
    const std::vector<int> buttons = Input::gamepadButtonsDown();
    const std::array<bool, 2> triggers = {
        Input::gamepadAxis(GamepadAxis::LeftTrigger) > kit::DesktopControls::kTriggerThreshold,
        Input::gamepadAxis(GamepadAxis::RightTrigger) > kit::DesktopControls::kTriggerThreshold};
    // Stores this frame's trigger state and returns the last one, so a pull counts only in the
    // frame it crosses the threshold: false then true binds, true then true does not.
    const std::array<bool, 2> before = std::exchange(triggersHeld_, triggers);
    // Cancel and clear are tested before binding and on both devices, whatever the slot, so these
    // four inputs never reach the binding loops below.
    if (contains(keys, KeyCode::Escape) || contains(buttons, GamepadButton::Start)) return cancel();
    if (contains(keys, KeyCode::Backspace) || contains(buttons, GamepadButton::Back)) return take(kit::kUnbound);
    if (kit::isPadSlot(waiting_->second)) {
        for (int button : buttons)
            if (kit::bindablePadInput(button)) return take(button);
        if (triggers[0] && !before[0]) return take(kit::PadInput::LeftTrigger);
        if (triggers[1] && !before[1]) return take(kit::PadInput::RightTrigger);
        return;
    }
    for (int code : keys)
        if (kit::bindableKey(code)) return take(code);
    // Reached only when no key pressed this frame can be bound. The wait goes on with a note in
    // the prompt; codes without a word are passed over silently.
    for (int code : keys)
        if (!kit::keyWord(code).empty()) return showPrompt(kit::keyLabel(code) + " is kept for the game");
}

// Ends the wait with a code, or with kUnbound to clear the slot. The pair is copied out first
// because the reset empties waiting_.
void ControlsSettings::take(int code) {
    if (!waiting_) return;
    auto [control, slot] = *waiting_;
    waiting_.reset();
    takenFrame_ = Time::frameCount();
    // Lets listen recognise the same button press within this frame. Keyboard slots and codes from
    // Count upwards record -1 instead.
    takenPadButton_ = kit::isPadSlot(slot) && code < GamepadButton::Count ? code : -1;
    // Saved only when the table accepts the code, so a refused one leaves the stored entry alone.
    if (kit::ControlBindings::current().set(control, slot, code))
        Prefs::setString(storeKey(control, slot), wordOf(slot, code));
    if (prompt) prompt->setActive(false);
    refreshPage();
}

// Does nothing without a wait, so open, back and resetDefaults can call it unconditionally.
void ControlsSettings::cancel() {
    if (!waiting_) return;
    waiting_.reset();
    if (prompt) prompt->setActive(false);
    refreshPage();
}

// Rewrites the whole text each time, so a new note replaces the previous one. If the row isn't
// found, labelOfRow falls back to the control's own name.
void ControlsSettings::showPrompt(const std::string& note) {
    if (!waiting_) return;
    GameObject* row = nullptr;
    if (page)
        if (Transform* rows = page->transform().find("rows"))
            if (Transform* found = rows->find(std::string(kit::controlName(waiting_->first))))
                row = &found->gameObject();
    const bool pad = kit::isPadSlot(waiting_->second);
    std::string text =
        (pad ? "Press a controller button for " : "Press a key or mouse button for ") +
        labelOfRow(row, waiting_->first) + "\n" +
        (pad ? "Start leaves it as it was, Back clears it" : "Escape leaves it as it was, Backspace clears it");
    if (!note.empty()) text += "\n" + note;
    if (promptText) promptText->text = text;
    if (prompt) prompt->setActive(true);
}

// Redraws every row from the shared table and waiting_, so it has to run after either changes.
// Children not named after a control are skipped, as are missing parts of a row.
void ControlsSettings::refreshPage() {
    if (!page) return;
    Transform* rows = page->transform().find("rows");
    if (!rows) return;
    const kit::ControlBindings& bindings = kit::ControlBindings::current();
    for (Transform* rowTransform : rows->children()) {
        Control control{};
        if (!kit::controlFromName(rowTransform->gameObject().name(), control)) continue;
        bool conflict = false;
        for (std::size_t s = 0; s < kit::kBindingSlots; ++s) {
            const auto slot = static_cast<BindingSlot>(s);
            Transform* button = rowTransform->find(std::string(kit::slotName(slot)));
            if (!button) continue;
            // Colour is set per slot but the status per row: if one of a row's slots is shared,
            // only that button changes colour, yet the row reads "Conflict".
            const bool shared = bindings.inConflict(control, slot);
            conflict = conflict || shared;
            if (auto* image = button->gameObject().getComponent<Image>())
                image->color = shared ? kConflictColor : kBindingColor;
            if (Transform* label = button->find("Label"))
                if (auto* text = label->gameObject().getComponent<Text>())
                    text->text = waiting_ == std::pair{control, slot} ? "..." : shownBinding(control, slot);
        }
        if (Transform* status = rowTransform->find("status"))
            if (auto* text = status->gameObject().getComponent<Text>()) text->text = conflict ? "Conflict" : "";
    }
}

ENGINE_TYPE(ControlsSettings, engine::Behaviour) {
    t.field("page", &ControlsSettings::page)
        .field("settingsPanel", &ControlsSettings::settingsPanel)
        .field("prompt", &ControlsSettings::prompt)
        .field("promptText", &ControlsSettings::promptText);
    t.op("open", &ControlsSettings::open).op("back", &ControlsSettings::back);
    t.op("listen", &ControlsSettings::listen).op("resetDefaults", &ControlsSettings::resetDefaults);
}
