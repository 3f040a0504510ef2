#pragma once
// The minimap: map items on the objects it shows, and the on-screen map that draws them around
// its target (the player).

#include <string>
#include <vector>

#include "platform/engine.h"

namespace minimap {

/// What the map shows for one object; hidden items are not drawn.
class MapItem : public engine::Behaviour {
public:
    std::string icon = "dot";        ///< Sprite name for the marker.
    engine::Color color{1, 1, 1, 1};
    bool hidden = false;

    void hide() { hidden = true; }
    void show() { hidden = false; }
};

/// One marker as the map draws it: offset from the centre in map units, right and up.
struct Marker {
    const MapItem* item = nullptr;
    float x = 0, y = 0;
};

/// The on-screen minimap: a north-up (or target-up) square around `target`.
class Minimap : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;  ///< The map's centre, usually the player.
    float range = 60;                        ///< World metres from the centre to the map's edge.
    bool rotateWithTarget = true;            ///< Target-up instead of north-up.

    /// Every visible item on an active object within range, in scene order; x and y are in
    /// [-1, 1] from the centre. Empty without a target.
    std::vector<Marker> markers() const;
};

}  // namespace minimap
