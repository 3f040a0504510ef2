#pragma once

#include "platform/engine.h"

/// Requests an interstitial, then a smart banner at the top, when its object first starts.
/// Start runs once per component, so switching the object off and on asks for nothing more.
class ShowAd : public engine::Behaviour {
public:
    void start() override;
};
