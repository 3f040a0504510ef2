#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

/// The menu's loadout: steps through the weapon pictures with two arrows, shows from which level
/// a locked weapon opens, and stores the confirmed weapon under "Gun".
class itemSelection : public engine::Behaviour {
public:
    engine::Ref<engine::Image> selectionImg;  ///< Shows the current weapon's picture.
    std::vector<std::string> itemList;        ///< Sprite paths, weapon 0 first.
    int counter = 0;                          ///< Index of the current weapon.
    engine::Ref<engine::GameObject> leftButton;
    engine::Ref<engine::GameObject> rightButton;
    bool isLeftAvailble = false;  ///< While true, a step right leaves the left arrow as it is.
    engine::Ref<engine::GameObject> levelMenu;     ///< The level selection panel.
    engine::Ref<engine::GameObject> selectButton;  ///< The confirm button.
    engine::Ref<engine::Text> unlockText;          ///< The lock message.

    void rightSelection();
    void leftSelection();
    void goToLevelMenu();
    void SelectedItem();
    void showText(std::string text);

private:
    void showPicture();
};
