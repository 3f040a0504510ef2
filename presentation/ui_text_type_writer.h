#pragma once

#include <string>

#include "platform/engine.h"

/// Types the mission briefing of the stored level into the text element on its own object, one
/// letter every 0.1 game seconds with a typewriter tick through the sound manager.
class UITextTypeWriter : public engine::Behaviour {
public:
    engine::Ref<engine::Text> txt;  ///< The text element on this object, taken at start.
    std::string story;              ///< The whole briefing being typed.

    void start() override;
    void assigCurrentLevelText();
    engine::Routine PlayText();

    /// The briefing of level 1..10; nullptr for any other level (the scene's text is typed).
    static const char* briefing(int level);
};
