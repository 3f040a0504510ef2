#pragma once

#include "platform/engine.h"

/// Lets the player skip a cut-scene shot: a tap on its object (put under a canvas, it fills the
/// screen), Space or Return, the controller's South, and with `backSkips` Escape, East and
/// Start too. The shot playing under `shots` ends at once as if its clip had run out: its last
/// pose, then its end events, so the chain goes on (fade, next shot, loading panel) exactly as
/// after a full showing. Between shots, while a fade runs, there is nothing to skip.
class CutSceneSkip : public engine::PointerTarget {
public:
    engine::Ref<engine::GameObject> shots;  ///< Holds every shot; empty: this object.
    /// Off where Escape and Start pause the game instead (cut scenes inside the gameplay scene).
    bool backSkips = true;

    void update() override;
    void onPointerDown(int pointerId, engine::Vector2 position) override;
    /// Ends the shot that is playing now; false when none is.
    bool skip();
};
