/*
 * Keeps a table of four input codes per control, two for keys and two for the pad, and translates
 * controls, slots and codes to and from text. Going in, a name picks the row and column, a word
 * becomes a code, and ControlBindings::set checks that code before storing it; going out, get()
 * yields a code that becomes a word or a label for display. Key text is derived from usKey and pad
 * text from kPadInputs, so a code missing there can't be bound. Each engine has its own editable
 * table, while the defaults are one constant table shared by all.
 */
#include <algorithm>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

namespace {

// Walk directions take the first control values and the actions follow, in Action's order. The
// assertion below checks only the total, so a reordered enum would still compile and mix up names.
constexpr std::string_view kWalkNames[] = {"forward", "back", "left", "right"};
constexpr std::size_t kWalks = std::size(kWalkNames);
static_assert(kWalks + static_cast<std::size_t>(Action::Count) == kControls);

// Indexed by BindingSlot value, so the order here must match that enum.
constexpr std::string_view kSlotNames[] = {"key", "secondKey", "pad", "secondPad"};
static_assert(std::size(kSlotNames) == kBindingSlots);

// The word is what keyFromWord and padFromWord match exactly, case included; the label is only for
// display and can change without breaking a stored word.
struct Named {
    int code;
    std::string_view word, label;
};

// SDL's names for these keys, so a US keyboard reads the same in the window and headless.
constexpr Named kNamedKeys[] = {
    {KeyCode::Backspace, "backspace", "Backspace"},
    {KeyCode::Tab, "tab", "Tab"},
    {KeyCode::Return, "return", "Return"},
    {KeyCode::Escape, "escape", "Escape"},
    {KeyCode::Space, "space", "Space"},
    {KeyCode::Delete, "delete", "Delete"},
    {271, "keypadEnter", "Keypad Enter"},
    {KeyCode::UpArrow, "up", "Up"},
    {KeyCode::DownArrow, "down", "Down"},
    {KeyCode::RightArrow, "right", "Right"},
    {KeyCode::LeftArrow, "left", "Left"},
    {277, "insert", "Insert"},
    {278, "home", "Home"},
    {279, "end", "End"},
    {280, "pageUp", "Page Up"},
    {281, "pageDown", "Page Down"},
    {KeyCode::RightShift, "rightShift", "Right Shift"},
    {KeyCode::LeftShift, "leftShift", "Left Shift"},
    {KeyCode::RightControl, "rightCtrl", "Right Ctrl"},
    {KeyCode::LeftControl, "leftCtrl", "Left Ctrl"},
    {307, "rightAlt", "Right Alt"},
    {308, "leftAlt", "Left Alt"},
    {KeyCode::Menu, "menu", "Menu"},
    {KeyCode::Mouse0, "mouse1", "Mouse 1"},
    {KeyCode::Mouse1, "mouse2", "Mouse 2"},
    {KeyCode::Mouse2, "mouse3", "Mouse 3"},
};
// First codes of two unbroken runs: 256 to 265 are the keypad digits and 282 to 293 are F1 to F12.
constexpr int kKeypad0 = 256, kF1 = 282;
// The main block's keys that are not letters or digits, by their US character; the backtick
// opens the developer console and never reaches the game.
constexpr std::string_view kPunctuation = "-=[]\\;',./";

// padWord and padLabel use the code itself as the index, so the entry at position i must have code
// i. The assertion after the table catches a missing entry but not a swapped pair.
constexpr Named kPadInputs[] = {
    {GamepadButton::South, "south", "A"},
    {GamepadButton::East, "east", "B"},
    {GamepadButton::West, "west", "X"},
    {GamepadButton::North, "north", "Y"},
    {GamepadButton::LeftShoulder, "leftShoulder", "LB"},
    {GamepadButton::RightShoulder, "rightShoulder", "RB"},
    {GamepadButton::Back, "back", "Back"},
    {GamepadButton::Start, "start", "Start"},
    {GamepadButton::LeftStick, "leftStick", "Left Stick"},
    {GamepadButton::RightStick, "rightStick", "Right Stick"},
    {GamepadButton::DpadUp, "dpadUp", "D-pad Up"},
    {GamepadButton::DpadDown, "dpadDown", "D-pad Down"},
    {GamepadButton::DpadLeft, "dpadLeft", "D-pad Left"},
    {GamepadButton::DpadRight, "dpadRight", "D-pad Right"},
    {PadInput::LeftTrigger, "leftTrigger", "LT"},
    {PadInput::RightTrigger, "rightTrigger", "RT"},
};
static_assert(std::size(kPadInputs) == PadInput::Count);

constexpr std::string_view kNone = "none";

/// `prefix` then the number; appended rather than added, which gcc 12 misreads (-Wrestrict).
std::string numbered(std::string_view prefix, int number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

const Named* named(int code) {
    for (const Named& n : kNamedKeys)
        if (n.code == code) return &n;
    return nullptr;
}

bool printable(int code) {
    // Letters count in lower case only. The range test has to come before the cast: 301 narrowed
    // to a char would become 45, which is '-', and pass as punctuation.
    return (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9') ||
           (code > 0 && code < 128 && kPunctuation.find(static_cast<char>(code)) != std::string_view::npos);
}

/// The key's word and US name; false for a code no key of ours gives.
bool usKey(int code, std::string& word, std::string& label) {
    if (printable(code)) {
        // 'a' gives the word "a" and the label "A" (97 - 97 + 65 = 65); digits and punctuation are
        // their own label.
        word = std::string(1, static_cast<char>(code));
        label = std::string(1, static_cast<char>(code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code));
        return true;
    }
    if (code >= kKeypad0 && code < kKeypad0 + 10) {
        word = numbered("keypad", code - kKeypad0);
        label = numbered("Keypad ", code - kKeypad0);
        return true;
    }
    if (code >= kF1 && code < kF1 + 12) {
        // Numbering starts at one, so 293 gives 293 - 282 + 1 = 12, "f12". The digit keeps these
        // words apart from the letter "f".
        word = numbered("f", code - kF1 + 1);
        label = numbered("F", code - kF1 + 1);
        return true;
    }
    if (const Named* n = named(code)) {
        word = n->word;
        label = n->label;
        return true;
    }
    return false;
}

// Keys that have a word and a label but can't be bound: besides the named ones, F1, F12 (282 + 11)
// and the digits 1 to 5. The digits 0 and 6 to 9 stay free.
bool reservedKey(int code) {
    return code == KeyCode::Escape || code == KeyCode::Backspace || code == KeyCode::Menu || code == kF1 ||
           code == kF1 + 11 || (code >= '1' && code <= '5');
}

}  // namespace

// Shifts past the four walk directions, so action value 0 becomes control 4; controlName subtracts
// the same offset.
Control controlFor(Action action) { return static_cast<Control>(kWalks + static_cast<std::size_t>(action)); }

std::string_view controlName(Control control) {
    auto i = static_cast<std::size_t>(control);
    if (i < kWalks) return kWalkNames[i];
    return i < kControls ? actionName(static_cast<Action>(i - kWalks)) : std::string_view{};
}

// Leaves `out` untouched when no control has the name, so callers must check the result.
bool controlFromName(std::string_view name, Control& out) {
    for (std::size_t i = 0; i < kControls; ++i)
        if (controlName(static_cast<Control>(i)) == name) {
            out = static_cast<Control>(i);
            return true;
        }
    return false;
}

std::string_view slotName(BindingSlot slot) {
    auto i = static_cast<std::size_t>(slot);
    return i < kBindingSlots ? kSlotNames[i] : std::string_view{};
}

bool slotFromName(std::string_view name, BindingSlot& out) {
    for (std::size_t i = 0; i < kBindingSlots; ++i)
        if (kSlotNames[i] == name) {
            out = static_cast<BindingSlot>(i);
            return true;
        }
    return false;
}

ControlBindings::ControlBindings() {
    namespace B = GamepadButton;
    // Every slot starts unbound, so a control without a bind() line below has no input rather than
    // a stray code.
    for (auto& slots : codes_) slots.fill(kUnbound);
    // Replaces the whole row, in the order key, second key, pad, second pad. It skips the checks
    // in set(), so a reserved code entered here would be accepted silently.
    auto bind = [&](Control c, std::array<int, kBindingSlots> codes) { codes_[static_cast<std::size_t>(c)] = codes; };
    bind(Control::Forward, {'w', KeyCode::UpArrow, kUnbound, kUnbound});
    bind(Control::Back, {'s', KeyCode::DownArrow, kUnbound, kUnbound});
    bind(Control::Left, {'a', KeyCode::LeftArrow, kUnbound, kUnbound});
    bind(Control::Right, {'d', KeyCode::RightArrow, kUnbound, kUnbound});
    bind(Control::Fire, {KeyCode::Mouse0, kUnbound, PadInput::RightTrigger, kUnbound});
    bind(Control::Aim, {KeyCode::Mouse1, kUnbound, PadInput::LeftTrigger, kUnbound});
    bind(Control::Reload, {'r', kUnbound, B::West, kUnbound});
    bind(Control::Jump, {KeyCode::Space, kUnbound, B::South, kUnbound});
    bind(Control::Crouch, {'c', KeyCode::LeftControl, B::East, kUnbound});
    bind(Control::Sprint, {KeyCode::LeftShift, KeyCode::RightShift, B::LeftStick, kUnbound});
    bind(Control::LeanLeft, {'q', kUnbound, B::LeftShoulder, kUnbound});
    bind(Control::LeanRight, {'e', kUnbound, B::RightShoulder, kUnbound});
    bind(Control::NextWeapon, {KeyCode::Tab, kUnbound, B::North, B::DpadRight});
    bind(Control::PreviousWeapon, {kUnbound, kUnbound, B::DpadLeft, kUnbound});
    bind(Control::Use, {'f', kUnbound, B::RightStick, kUnbound});
}

ControlBindings& ControlBindings::current() { return perEngine<ControlBindings>(); }

const ControlBindings& ControlBindings::defaults() {
    // Built once, on first use, and never altered by changes to an engine's current bindings.
    static const ControlBindings kDefaults;
    return kDefaults;
}

int ControlBindings::get(Control control, BindingSlot slot) const {
    auto c = static_cast<std::size_t>(control), s = static_cast<std::size_t>(slot);
    // Out-of-range values read as unbound, which also makes inConflict answer false for them.
    return c < kControls && s < kBindingSlots ? codes_[c][s] : kUnbound;
}

bool ControlBindings::set(Control control, BindingSlot slot, int code) {
    auto c = static_cast<std::size_t>(control), s = static_cast<std::size_t>(slot);
    if (c >= kControls || s >= kBindingSlots) return false;
    // Key and pad codes are separate number spaces that both start at 0, so the slot decides which
    // check applies. Unbound is accepted in either kind. A refused code leaves the old binding in
    // place, and a code already used elsewhere is accepted, since only inConflict looks for
    // duplicates.
    if (code != kUnbound && !(isPadSlot(slot) ? bindablePadInput(code) : bindableKey(code))) return false;
    codes_[c][s] = code;
    return true;
}

bool ControlBindings::inConflict(Control control, BindingSlot slot) const {
    const int code = get(control, slot);
    if (code == kUnbound) return false;
    for (std::size_t c = 0; c < kControls; ++c) {
        // The same code in both slots of one control is harmless, so a control never conflicts
        // with itself.
        if (static_cast<Control>(c) == control) continue;
        // Only slots of the same kind are compared, as a key and a pad input may share a number.
        // With the defaults, moving Reload to 'f' makes both Reload and Use report a conflict.
        for (std::size_t s = 0; s < kBindingSlots; ++s)
            if (isPadSlot(static_cast<BindingSlot>(s)) == isPadSlot(slot) && codes_[c][s] == code) return true;
    }
    return false;
}

bool bindableKey(int code) {
    std::string word, label;
    return usKey(code, word, label) && !reservedKey(code);
}

bool bindablePadInput(int code) {
    // Start and Back have words and labels too, but are refused as bindings.
    return code >= 0 && code < PadInput::Count && code != GamepadButton::Start && code != GamepadButton::Back;
}

std::string keyWord(int code) {
    std::string word, label;
    if (code == kUnbound) return std::string(kNone);
    // Reserved keys still get their word here, though keyFromWord won't accept it back; an
    // unrecognised code gives an empty string.
    return usKey(code, word, label) ? word : std::string{};
}

int keyFromWord(std::string_view word) {
    if (word == kNone) return kUnbound;
    // Searches by generating each code's word, so both directions follow usKey and can't drift
    // apart. Testing bindableKey first makes "escape" come back as kUnknownWord, which callers
    // must tell apart from the kUnbound that "none" gives.
    for (int code = 0; code < KeyCode::MaxCode; ++code)
        if (bindableKey(code) && keyWord(code) == word) return code;
    return kUnknownWord;
}

std::string padWord(int code) {
    if (code == kUnbound) return std::string(kNone);
    return code >= 0 && code < PadInput::Count ? std::string(kPadInputs[code].word) : std::string{};
}

int padFromWord(std::string_view word) {
    if (word == kNone) return kUnbound;
    // "start" and "back" match an entry but fail the bindable test, so they end as kUnknownWord.
    for (const Named& n : kPadInputs)
        if (n.word == word && bindablePadInput(n.code)) return n.code;
    return kUnknownWord;
}

std::string keyLabel(int code) {
    if (code == kUnbound) return "None";
    std::string word, label;
    if (!usKey(code, word, label)) return numbered("Key ", code);
    // Only keys that a layout prints its own letter on have a name of the platform's.
    if (printable(code))
        if (std::string own = Input::keyLabel(code); !own.empty()) return own;
    // Reached by named, keypad and function keys, and by printable keys for which the platform
    // returns no name.
    return label;
}

std::string padLabel(int code) {
    if (code == kUnbound) return "None";
    return code >= 0 && code < PadInput::Count ? std::string(kPadInputs[code].label) : numbered("Button ", code);
}

}  // namespace kit
