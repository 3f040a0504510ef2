#pragma once

#include "platform/engine.h"

// Scene references that the scene left empty are skipped, not dereferenced.

inline void setActive(const engine::Ref<engine::GameObject>& object, bool on) {
    if (object) object->setActive(on);
}

inline bool isActive(const engine::Ref<engine::GameObject>& object) { return object && object->activeSelf(); }
