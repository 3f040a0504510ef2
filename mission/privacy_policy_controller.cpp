/*
 * Leaves the policy screen for the next scene, at once if consent is already stored or else when
 * the player presses continue.
 */
#include "mission/privacy_policy_controller.h"

using namespace engine;

// Relies on the build order: from scene 0 it loads scene 1.
void PrivacyPolicyController::moveOn() { SceneManager::loadScene(SceneManager::activeScene().buildIndex() + 1); }

void PrivacyPolicyController::start() {
    // Any stored value but 1, or none, keeps the screen open.
    if (Prefs::getInt("PolicyAgreed", 0) != 1) return;
    moveOn();
    gameObject().setActive(false);
}

void PrivacyPolicyController::OnClickContinueButton() {
    moveOn();
    Prefs::setInt("PolicyAgreed", 1);
    gameObject().setActive(false);
}

void PrivacyPolicyController::OnClickQuitButton() { Application::quit(); }

void PrivacyPolicyController::OnClickPrivayButton() { Application::openURL(PrivacyPolicyLink); }

ENGINE_TYPE(PrivacyPolicyController, engine::Behaviour) {
    t.field("PrivacyPolicyLink", &PrivacyPolicyController::PrivacyPolicyLink);
    t.op("OnClickContinueButton", &PrivacyPolicyController::OnClickContinueButton);
    t.op("OnClickQuitButton", &PrivacyPolicyController::OnClickQuitButton);
    t.op("OnClickPrivayButton", &PrivacyPolicyController::OnClickPrivayButton);
}
