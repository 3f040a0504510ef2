#pragma once

#include <string>

#include "platform/engine.h"

/// Texture-atlas settings kept on the menu's scene data; nothing acts on them.
class LoadAtlas : public engine::Behaviour {
public:
    std::string sdAtlas = "SD";
    std::string hdAtlas = "HD";
    bool loadHD = true;
};
