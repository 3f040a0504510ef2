#pragma once
// The minimap: map items on the objects it shows, and the on-screen map that draws them around
// its target (the player).

#include <string>
#include <vector>

#include "platform/engine.h"

namespace minimap {

/// Who a map item stands for; each kind has its own colour and icon unless the item sets them.
enum class MapItemKind { Other, Player, Enemy, Civilian, Companion };

/// "other", "player", "enemy", "civilian", "companion".
const char* kindName(MapItemKind kind);

/// What the map shows for one object; hidden items are not drawn.
class MapItem : public engine::Behaviour {
public:
    MapItemKind kind = MapItemKind::Other;
    std::string icon;                 ///< Sprite name for the marker; empty: the kind's name.
    engine::Color color{0, 0, 0, 0};  ///< Marker colour; at alpha 0 the kind's colour.
    bool hidden = false;

    void hide() { hidden = true; }
    void show() { hidden = false; }
    engine::Color markerColor() const;
    std::string markerIcon() const;
    static engine::Color kindColor(MapItemKind kind);
};

/// One marker as the map draws it: offset from the centre in map units, right and up.
struct Marker {
    const MapItem* item = nullptr;
    float x = 0, y = 0;
    float heading = 0;  ///< Degrees clockwise from the map's up to where the item faces.
};

/// One marker placed on the screen, for the desktop renderer.
struct MapDrawItem {
    engine::Ref<engine::GameObject> object;  ///< The object the marker stands for.
    MapItemKind kind = MapItemKind::Other;
    std::string icon;
    engine::Color color;
    engine::Vector2 center{0, 0};  ///< Screen pixels, y down.
    float size = 0;                ///< Edge length in screen pixels.
    float heading = 0;             ///< Degrees clockwise, as on screen.
};

/// The on-screen minimap: a north-up (or target-up) square around `target`, drawn in its own
/// object's screen rectangle.
class Minimap : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;  ///< The map's centre; the object tagged "Player" when empty.
    float range = 60;                        ///< World metres from the centre to the map's edge. [Limit: > 0]
    bool rotateWithTarget = true;            ///< Target-up instead of north-up.
    float markerSize = 0.08f;                ///< Marker edge as a fraction of the map's width. [Limit: >= 0]

    /// Every visible item on an active object within range, in scene order; x and y are in
    /// [-1, 1] from the centre. Empty without a target.
    std::vector<Marker> markers() const;
    /// The markers placed in this object's screen rectangle, in scene order; empty while the
    /// map is off or under no active canvas.
    std::vector<MapDrawItem> drawList() const;
    engine::GameObject* centre() const;
};

}  // namespace minimap

namespace engine {

/// Scene files write the kind's name, "enemy".
template <>
struct FieldCodec<minimap::MapItemKind> {
    static std::string typeName() { return "map item kind"; }
    static Value get(const minimap::MapItemKind& kind) { return Value::ofText(minimap::kindName(kind)); }
    static bool set(minimap::MapItemKind& out, const Value& v, const DecodeContext& ctx, std::string& error);
};

}  // namespace engine
