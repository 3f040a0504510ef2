#pragma once

#include <string>

#include "platform/engine.h"

/// The privacy-policy screen: moves on to the next scene of the build list once the policy has
/// been accepted ("PolicyAgreed" = 1).
class PrivacyPolicyController : public engine::Behaviour {
public:
    std::string PrivacyPolicyLink;

    void start() override;

    void OnClickContinueButton();
    void OnClickQuitButton();
    void OnClickPrivayButton();

private:
    void moveOn();
};
