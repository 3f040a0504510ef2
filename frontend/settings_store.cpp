/*
 * Keeps the settings in memory and in the preferences store, one key a setting, with kSettings
 * supplying the kind, range, step and default. Loading checks each stored value before it is
 * accepted, and a change is normalised before it goes to both places. A separate mark records
 * whether a value was set or is merely the default, which lets callers treat the two differently.
 */
#include "frontend/settings_store.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace settings {

namespace {

std::string shown(float value) {
    std::string text = std::to_string(value);
    // std::to_string writes six decimals: 0.500000 becomes "0.5", and 60.000000 becomes "60." and
    // then "60". The point stops the erasing, so the zero of 60 survives.
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

/// The stored value, or why it cannot be used (the reason is empty when the key is absent).
std::optional<float> stored(const Setting& s, std::string& problem) {
    const std::string key = keyOf(s.id);
    float value = 0;
    switch (engine::Prefs::kind(key)) {
        case engine::Prefs::Kind::None: return std::nullopt;
        case engine::Prefs::Kind::Text: problem = "holds a text"; return std::nullopt;
        case engine::Prefs::Kind::Float:
            if (s.kind != Kind::Float) {
                problem = "holds a fraction where a whole number belongs";
                return std::nullopt;
            }
            value = engine::Prefs::getFloat(key);
            break;
        case engine::Prefs::Kind::Int:
            // A whole number is a fine fraction (a hand-edited "1" for a volume).
            value = static_cast<float>(engine::Prefs::getInt(key));
            break;
    }
    // Has to come before the range check, because a NaN compares false with both limits and would
    // pass it.
    if (!std::isfinite(value)) {
        problem = "is not a number";
        return std::nullopt;
    }
    if (value < s.min || value > s.max) {
        problem = "holds " + shown(value) + ", outside " + shown(s.min) + ".." + shown(s.max);
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Indexes by the id's number, so kSettings must list its entries in the order of Id.
const Setting& setting(Id id) { return kSettings[static_cast<std::size_t>(id)]; }

std::optional<Id> idOf(std::string_view name) {
    for (const Setting& s : kSettings)
        if (s.name == name) return s.id;
    return std::nullopt;
}

std::string keyOf(Id id) { return "settings." + std::string(setting(id).name); }

float normalised(const Setting& s, float value) {
    if (!std::isfinite(value)) return s.defaultValue;
    value = std::clamp(value, s.min, s.max);
    switch (s.kind) {
        case Kind::Toggle: return value >= 0.5f ? 1.0f : 0.0f;
        case Kind::Whole: return std::round(value);
        case Kind::Float: break;
    }
    // On the step's grid, so that ten presses of 0.1 come back to exactly where they started.
    float steps = std::round((value - s.min) / s.step);
    // Then to four decimals, so the store keeps 0.9 rather than the 0.90000004 that 9 × 0.1 makes.
    float snapped = std::round((s.min + steps * s.step) * 1e4f) / 1e4f;
    // The grid can overshoot the top when the range is no multiple of the step: from 0 to 1 by
    // 0.6, the value 1 rounds to two steps, 1.2, and is held to 1.
    return std::clamp(snapped, s.min, s.max);
}

Values::Values() {
    for (const Setting& s : kSettings) values_[static_cast<std::size_t>(s.id)] = s.defaultValue;
}

Values Values::load() {
    Values v;
    for (const Setting& s : kSettings) {
        std::string problem;
        std::optional<float> value = stored(s, problem);
        if (!problem.empty()) {
            engine::Debug::logWarning("settings: " + keyOf(s.id) + " " + problem + "; using the default " +
                                      shown(s.defaultValue));
            // With the bad key gone, the next load finds nothing there and does not warn again.
            engine::Prefs::deleteKey(keyOf(s.id));
        }
        // Covers both an absent key and a rejected one: the default stays and the setting is not
        // marked as set.
        if (!value) continue;
        v.values_[static_cast<std::size_t>(s.id)] = normalised(s, *value);
        v.set_[static_cast<std::size_t>(s.id)] = true;
    }
    return v;
}

void Values::change(Id id, float value) {
    const Setting& s = setting(id);
    value = normalised(s, value);
    values_[static_cast<std::size_t>(id)] = value;
    // Marked even when the value equals the default, since it is now stored.
    set_[static_cast<std::size_t>(id)] = true;
    // The stored type must follow the kind, because loading rejects a fraction for a toggle or a
    // whole number.
    if (s.kind == Kind::Float) engine::Prefs::setFloat(keyOf(id), value);
    else engine::Prefs::setInt(keyOf(id), static_cast<std::int64_t>(value));
}

void Values::resetAll() {
    for (const Setting& s : kSettings) {
        values_[static_cast<std::size_t>(s.id)] = s.defaultValue;
        set_[static_cast<std::size_t>(s.id)] = false;
        // Removing the key, rather than storing the default, keeps the setting unmarked after the
        // next load too.
        engine::Prefs::deleteKey(keyOf(s.id));
    }
}

}  // namespace settings
