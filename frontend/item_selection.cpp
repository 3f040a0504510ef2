/*
 * Drives a carousel for picking an item: two arrow handlers move a shared index through the
 * picture list, and each step refreshes the picture, the lock message and the select button.
 * Confirming stores the index in the preferences and opens the level menu. Availability depends on
 * the stored level total.
 */
#include "frontend/item_selection.h"

#include <utility>

#include "frontend/weapon_unlocks.h"
#include "mission/click.h"
#include "mission/scene_objects.h"

using namespace engine;

// An index outside the list leaves the previous picture in place.
void itemSelection::showPicture() {
    if (selectionImg && counter >= 0 && counter < static_cast<int>(itemList.size())) selectionImg->sprite = itemList[counter];
}

// Stops at the last item: with three pictures, a step from 1 to 2 hides the right arrow, and
// another call leaves the index at 2. An empty list never moves it.
void itemSelection::rightSelection() {
    const int n = static_cast<int>(itemList.size());
    if (counter < n - 1) {
        counter += 1;
        Debug::log("counter" + std::to_string(counter));
        showPicture();
        if (!isLeftAvailble) setActive(leftButton, true);
    }
    Debug::log("counter" + std::to_string(counter));
    Debug::log("itemList Count" + std::to_string(n));
    SelectedItem();
    if (counter == n - 1) setActive(rightButton, false);
}

void itemSelection::leftSelection() {
    if (counter > 0) {
        counter -= 1;
        showPicture();
        Debug::log("counter" + std::to_string(counter));
        setActive(rightButton, true);
    }
    // Runs even when the index did not move, so the message and button are brought up to date at
    // the ends too.
    SelectedItem();
    if (counter == 0) {
        setActive(leftButton, false);
        setActive(rightButton, true);
    }
}

void itemSelection::goToLevelMenu() {
    // For an index that is not a stored slot the earlier "Gun" value stays, yet the menu still
    // opens.
    if (weapon_unlocks::isStoredSlot(counter)) Prefs::setInt("Gun", counter);
    setActive(levelMenu, true);
    playClick();
}

void itemSelection::SelectedItem() {
    // Read afresh on each call, with 0 when nothing is stored; message and button are judged by
    // the same total.
    const int totalLevels = Prefs::getInt("totallevels", 0);
    showText(weapon_unlocks::lockMessage(counter, totalLevels));
    if (selectButton)
        if (auto* button = selectButton->getComponent<Button>()) button->interactable = weapon_unlocks::isAvailable(counter, totalLevels);
}

void itemSelection::showText(std::string text) {
    if (unlockText) unlockText->text = std::move(text);
}

ENGINE_TYPE(itemSelection, engine::Behaviour) {
    t.field("selectionImg", &itemSelection::selectionImg).field("itemList", &itemSelection::itemList);
    t.field("counter", &itemSelection::counter);
    t.field("leftButton", &itemSelection::leftButton).field("rightButton", &itemSelection::rightButton);
    t.field("isLeftAvailble", &itemSelection::isLeftAvailble).field("levelMenu", &itemSelection::levelMenu);
    t.field("selectButton", &itemSelection::selectButton).field("unlockText", &itemSelection::unlockText);
    t.op("rightSelection", &itemSelection::rightSelection).op("leftSelection", &itemSelection::leftSelection);
    t.op("goToLevelMenu", &itemSelection::goToLevelMenu).op("SelectedItem", &itemSelection::SelectedItem);
    t.op("showText", &itemSelection::showText);
}
