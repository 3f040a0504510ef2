#pragma once
// The player's settings in the progress store: one key each, all under "settings." so that none
// can meet a key of the game's progress. A value read back that is of the wrong kind, not a
// number or out of its range is dropped (the setting reads its default) with one warning naming
// the key; every other key, the game's own above all, stays as it was.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

/// How a setting is kept: Float values in the store's floats, Whole and Toggle in its integers.
enum class Kind { Float, Whole, Toggle };

enum class Id {
    MasterVolume,
    EffectsVolume,
    VoiceVolume,
    MusicVolume,
    MouseSensitivity,
    TouchSensitivity,
    ControllerSensitivity,
    InvertMouse,
    InvertTouch,
    InvertController,
    FieldOfView,
    Fullscreen,
    WindowWidth,
    WindowHeight,
    FrameCap,
    Vsync,
    ResolutionScale,
    Captions,
    MouseAsTouch,
    Count
};

struct Setting {
    Id id;
    std::string_view name;  ///< The setting's name; its key is "settings." + name.
    Kind kind;
    float defaultValue, min, max;
    float step;  ///< What one press of the panel's arrows moves (Float and Whole).
    /// Window settings apply only once the player has set them, so the window stays as it was
    /// opened (--window, --fullscreen, --stats) until then.
    bool onlyOnceSet = false;
};

inline constexpr std::size_t kCount = static_cast<std::size_t>(Id::Count);

inline constexpr std::array<Setting, kCount> kSettings = {{
    {Id::MasterVolume, "masterVolume", Kind::Float, 1, 0, 1, 0.1f},
    {Id::EffectsVolume, "effectsVolume", Kind::Float, 1, 0, 1, 0.1f},
    {Id::VoiceVolume, "voiceVolume", Kind::Float, 1, 0, 1, 0.1f},
    {Id::MusicVolume, "musicVolume", Kind::Float, 0.8f, 0, 1, 0.1f},
    {Id::MouseSensitivity, "mouseSensitivity", Kind::Float, 1, 0.1f, 5, 0.1f},
    {Id::TouchSensitivity, "touchSensitivity", Kind::Float, 1, 0.1f, 5, 0.1f},
    {Id::ControllerSensitivity, "controllerSensitivity", Kind::Float, 1, 0.1f, 5, 0.1f},
    {Id::InvertMouse, "invertMouse", Kind::Toggle, 0, 0, 1, 1},
    {Id::InvertTouch, "invertTouch", Kind::Toggle, 0, 0, 1, 1},
    {Id::InvertController, "invertController", Kind::Toggle, 0, 0, 1, 1},
    {Id::FieldOfView, "fieldOfView", Kind::Whole, 60, 40, 110, 5},
    {Id::Fullscreen, "fullscreen", Kind::Toggle, 0, 0, 1, 1, true},
    {Id::WindowWidth, "windowWidth", Kind::Whole, 1280, 320, 16384, 1, true},
    {Id::WindowHeight, "windowHeight", Kind::Whole, 720, 240, 16384, 1, true},
    {Id::FrameCap, "frameCap", Kind::Whole, 0, 0, 1000, 1, true},
    {Id::Vsync, "vsync", Kind::Toggle, 1, 0, 1, 1, true},
    {Id::ResolutionScale, "resolutionScale", Kind::Float, 1, 0.5f, 1, 0.05f, true},
    {Id::Captions, "captions", Kind::Toggle, 1, 0, 1, 1},
    {Id::MouseAsTouch, "mouseAsTouch", Kind::Toggle, 0, 0, 1, 1},
}};

const Setting& setting(Id id);
/// The setting of that name, or nothing.
std::optional<Id> idOf(std::string_view name);
/// "settings." + the setting's name.
std::string keyOf(Id id);

/// Every setting's value, as read from the store (or its default).
class Values {
public:
    Values();
    float get(Id id) const { return values_[static_cast<std::size_t>(id)]; }
    bool on(Id id) const { return get(id) >= 0.5f; }
    /// Whether the store held a good value for it when read, or it has been set since.
    bool isSet(Id id) const { return set_[static_cast<std::size_t>(id)]; }

    /// Reads every setting from the progress store. A bad value falls back to the default, is
    /// removed from the store, and is reported by one warning on the log.
    static Values load();
    /// Keeps `value` (snapped to the setting's step, held to its range) and writes it to the store.
    void change(Id id, float value);
    /// Every setting back to its default, each key removed from the store.
    void resetAll();

private:
    std::array<float, kCount> values_{};
    std::array<bool, kCount> set_{};
};

/// What `value` of a setting becomes when kept: within the range, on the step's grid from the
/// minimum (whole numbers for Whole, 0 or 1 for Toggle).
float normalised(const Setting& setting, float value);

}  // namespace settings
