/*
 * Passes a pointer press on the prompt to the nearest ControlsSettings above, if one exists.
 */
#include "frontend/binding_prompt.h"

#include "frontend/controls_settings.h"

void BindingPrompt::onPointerDown(int pointerId, engine::Vector2) {
    if (auto* controls = gameObject().getComponentInParent<ControlsSettings>()) controls->promptPressed(pointerId);
}

ENGINE_TYPE(BindingPrompt, engine::PointerTarget) {}
