/*
 * Steps through a list of weapon models, keeping one index, counter, as the state that the methods
 * share. Right and Left swap the visible model, then call SelectedItem to refresh the lock message
 * and the confirm button for the new index. goToLevelMenu stores that index and hands over to the
 * level panel, while update turns whichever model is current.
 */
#include "frontend/model_item_selec.h"

#include <utility>

#include "frontend/weapon_unlocks.h"
#include "mission/click.h"
#include "mission/scene_objects.h"

using namespace engine;

// Gives null for an index outside the list, so showModel and update do nothing when the list is
// empty or counter is out of range.
Transform* modelItemSelec::model(int index) const {
    if (index < 0 || index >= static_cast<int>(weapModels.size())) return nullptr;
    return weapModels[index].get();
}

void modelItemSelec::showModel(int index, bool on) const {
    if (Transform* m = model(index)) m->gameObject().setActive(on);
}

// A degree per rendered frame, on purpose: the turn is a showcase, not a clock, so it neither
// pauses with the game nor hurries on a slow device.
void modelItemSelec::update() {
    if (Transform* m = model(counter)) m->rotate(Vector3{0, 1, 0}, 1.0f, Space::Self);
}

void modelItemSelec::Right() {
    // The cast to int matters for an empty list: n - 1 is then -1 and no step is taken, whereas an
    // unsigned size would wrap to a huge number.
    const int n = static_cast<int>(weapModels.size());
    if (counter < n - 1) {
        showModel(counter, false);
        counter += 1;
        showModel(counter, true);
        setActive(leftButton, true);
    }
    SelectedItem();
    // With four models, stepping from 2 to 3 reaches n - 1 and hides the right arrow. At the end
    // already, the step is skipped but the lock state is still refreshed.
    if (counter == n - 1) setActive(rightButton, false);
}

void modelItemSelec::Left() {
    if (counter > 0) {
        showModel(counter, false);
        counter -= 1;
        showModel(counter, true);
        setActive(rightButton, true);
    }
    SelectedItem();
    if (counter == 0) {
        setActive(leftButton, false);
        setActive(rightButton, true);
    }
}

void modelItemSelec::goToLevelMenu() {
    // An index of 4 or more is not stored, so "Gun" keeps its earlier value. The lock is not
    // tested here; SelectedItem applies it through the confirm button.
    if (weapon_unlocks::isStoredSlot(counter)) Prefs::setInt("Gun", counter);
    setActive(levelMenu, true);
    gameObject().setActive(false);
    playClick();
}

// With "totallevels" at 4, weapon 1 is available (needs 3), so the message is emptied and the
// button enabled; weapon 2 needs 5, so its message appears and the button is disabled.
void modelItemSelec::SelectedItem() {
    const int totalLevels = Prefs::getInt("totallevels", 0);
    const bool available = weapon_unlocks::isAvailable(counter, totalLevels);
    showText(weapon_unlocks::lockMessage(counter, totalLevels));
    if (counter == 1 && available) Debug::log("called selected11");
    if (selectButton)
        if (auto* button = selectButton->getComponent<Button>()) button->interactable = available;
}

void modelItemSelec::showText(std::string text) {
    if (unlockText) unlockText->text = std::move(text);
}

ENGINE_TYPE(modelItemSelec, engine::Behaviour) {
    t.field("leftButton", &modelItemSelec::leftButton).field("rightButton", &modelItemSelec::rightButton);
    t.field("weapModels", &modelItemSelec::weapModels).field("counter", &modelItemSelec::counter);
    t.field("levelMenu", &modelItemSelec::levelMenu).field("unlockText", &modelItemSelec::unlockText);
    t.field("selectButton", &modelItemSelec::selectButton);
    t.op("Right", &modelItemSelec::Right).op("Left", &modelItemSelec::Left);
    t.op("goToLevelMenu", &modelItemSelec::goToLevelMenu).op("SelectedItem", &modelItemSelec::SelectedItem);
    t.op("showText", &modelItemSelec::showText);
}
