#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

/// A loadout that shows the current weapon as a slowly turning 3D model; it shares the unlock
/// rules and the "Gun" key with itemSelection. Sits on the loadout panel it hides on confirm.
class modelItemSelec : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> leftButton;
    engine::Ref<engine::GameObject> rightButton;
    /// Weapon models, weapon 0 first: the current one active, the others inactive.
    std::vector<engine::Ref<engine::Transform>> weapModels;
    int counter = 0;  ///< Index of the current weapon.
    engine::Ref<engine::GameObject> levelMenu;     ///< The level selection panel.
    engine::Ref<engine::Text> unlockText;          ///< The lock message.
    engine::Ref<engine::GameObject> selectButton;  ///< The confirm button.

    void update() override;

    void Right();
    void Left();
    void goToLevelMenu();
    void SelectedItem();
    void showText(std::string text);

private:
    engine::Transform* model(int index) const;
    void showModel(int index, bool on) const;
};
