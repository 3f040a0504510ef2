#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

/// The menu scene: one of the main, loadout and level panels at a time, plus the exit and
/// loading panels. It unlocks the level buttons by progress, stores the chosen level and starts
/// it through the loading panel's level loader, and serves the store links, the two purchase
/// placeholders and the phone's Back and Menu keys.
class MainMenuManager : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> items;
    /// Lock image of each level button, level 1 first; hiding one unlocks its button.
    std::vector<engine::Ref<engine::GameObject>> lockImgs;
    engine::Ref<engine::GameObject> itemSelectionPanel;  ///< The loadout panel.
    engine::Ref<engine::GameObject> mainMenuPanel;
    engine::Ref<engine::GameObject> levelSelectionPanel;
    engine::Ref<engine::GameObject> exitPanel;  ///< Asks whether to quit.
    int vCounter = 0;
    int totalVehicles = 0;
    engine::Ref<engine::GameObject> loading;  ///< Showing it starts the level load.
    engine::Ref<engine::GameObject> ph;  ///< Highlight of the previously chosen level button.
    engine::Ref<engine::GameObject> ch;  ///< Highlight of the currently chosen level button.

    /// The highest level "totallevels" keeps once the menu has started.
    static constexpr int levelCount = 10;
    static constexpr int backKey = 27;
    static constexpr int menuKey = 319;

    void start() override;
    void update() override;
    void onApplicationQuit() override;

    void play();
    void goToItems();
    void backItemSelection();
    void selectItem();
    void backLevelSelection();
    void currentLevelNo(engine::GameObject* button);
    void Next();
    void moreAps();
    void rateUS();
    void gamesPromotion(const std::string& storeLink);
    void restore();
    void removeAds();
    void yes();
    void no();
};
