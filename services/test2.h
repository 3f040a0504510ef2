#pragma once

#include "platform/engine.h"

/// The diagnostics scene's button: each press writes "Click" to the debug log.
class Test2 : public engine::Behaviour {
public:
    void OnClick();
};
