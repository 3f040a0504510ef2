#include "frontend/sprite_caption.h"

#include <cctype>

using namespace engine;

std::string SpriteCaption::captionOf(const std::string& sprite) {
    std::string name = sprite.substr(sprite.find_last_of('/') + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    for (char& c : name) c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// After every update, so the caption already matches a picture changed by this frame's press.
void SpriteCaption::lateUpdate() {
    if (image && caption) caption->text = captionOf(image->sprite);
}

ENGINE_TYPE(SpriteCaption, engine::Behaviour) {
    t.field("image", &SpriteCaption::image).field("caption", &SpriteCaption::caption);
}
