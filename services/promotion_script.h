#pragma once

#include <string>

#include "platform/engine.h"

/// Opens the link a button passes; no click sound, unlike the menu's own store buttons.
class PromotionScript : public engine::Behaviour {
public:
    /// Goes through the engine's link handler, which refuses anything but web and store links.
    void openURL(std::string str);
};
