#pragma once

#include "platform/engine.h"

/// The prompt over the Controls page while a binding waits: it takes every pointer, so a click
/// binds the mouse's left button (which the window gives the UI, never the game) and presses no
/// button under it. Tells the ControlsSettings above it.
class BindingPrompt : public engine::PointerTarget {
public:
    void onPointerDown(int pointerId, engine::Vector2 position) override;
};
