#pragma once

#include <string>

#include "platform/engine.h"

/// Names the picture an image shows: the caption reads the sprite's file name in capitals
/// ("sprites/weapons/shotgun.png" reads "SHOTGUN"), so a label under the loadout's picture
/// follows whichever weapon the selector puts there.
class SpriteCaption : public engine::Behaviour {
public:
    engine::Ref<engine::Image> image;
    engine::Ref<engine::Text> caption;

    /// The caption of a sprite path: its file name without folder and extension, in capitals,
    /// underscores as spaces.
    static std::string captionOf(const std::string& sprite);

    void lateUpdate() override;
};
