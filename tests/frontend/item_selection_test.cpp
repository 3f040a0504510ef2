/*
 * Checks how a weapon is browsed, locked and confirmed in two loadouts, one showing pictures and
 * one showing turning models. Both keep a counter that the arrows move, compare it with
 * "totallevels" to set the lock text and the confirm button, and write "Gun" on confirming before
 * they open the level panel. The picture loadout is wired up in code while the model one is loaded
 * from a scene file. The lock rules and the picture captions are also tested on their own, without
 * a scene.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/frontend_trace.h"
#include "frontend/item_selection.h"
#include "frontend/model_item_selec.h"
#include "frontend/sound_manager.h"
#include "frontend/sprite_caption.h"
#include "frontend/weapon_unlocks.h"
#include "platform/engine/scene_loader.h"

using namespace engine;
using namespace frontend_test;

namespace {

using Lines = std::vector<std::string>;

// Weapon w from 1 to 3 opens at level 2w + 1, and reaching that level is enough: weapon 2 is
// locked at 3 and open at 5. Weapons 0, 4 and 5 need no level.
TEST(WeaponUnlocks, EachWeaponOpensAtItsLevel) {
    struct Case {
        int totalLevels;
        const char* messages[6];  // weapons 0 to 5; nullptr: available
    } cases[] = {
        {0, {nullptr, "Will Be Available At Level 3", "Will Be Available At Level 5", "Will Be Available At Level 7", nullptr, nullptr}},
        {3, {nullptr, nullptr, "Will Be Available At Level 5", "Will Be Available At Level 7", nullptr, nullptr}},
        {5, {nullptr, nullptr, nullptr, "Will Be Available At Level 7", nullptr, nullptr}},
        {6, {nullptr, nullptr, nullptr, "Will Be Available At Level 7", nullptr, nullptr}},
        {7, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        {10, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    };
    for (const Case& c : cases)
        for (int index = 0; index < 6; ++index) {
            SCOPED_TRACE("t = " + std::to_string(c.totalLevels) + ", weapon " + std::to_string(index));
            EXPECT_EQ(weapon_unlocks::isAvailable(index, c.totalLevels), c.messages[index] == nullptr);
            EXPECT_EQ(weapon_unlocks::lockMessage(index, c.totalLevels), c.messages[index] ? c.messages[index] : "");
        }
    // Being available and being stored are separate rules: weapon 4 is open from the start yet has
    // no stored slot.
    for (int index : {-1, 0, 1, 2, 3, 4, 5}) EXPECT_EQ(weapon_unlocks::isStoredSlot(index), index >= 0 && index <= 3);
}

/// The menu's loadout built in code: five pictures, the arrows as the scene sets them (left
/// hidden at weapon 0), a confirm button and the level panel, with a live sound manager.
class ItemSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs::deleteAll();
        engine.newScene("MainMenu", 0);
        auto* sound = GameObject::create("SoundManager")->addComponent<SoundManager>();
        auto* clickSource = GameObject::create("clicks")->addComponent<AudioSource>();
        clickSource->playOnAwake = false;
        sound->generalButtonAudioSource = clickSource;
        sound->generalButtonClip = &click;

        selector = GameObject::create("itemSelectionPanel")->addComponent<itemSelection>();
        selector->selectionImg = GameObject::create("picture")->addComponent<Image>();
        for (const char* name : {"pistol", "rifle", "shotgun", "smg", "sniper"})
            selector->itemList.push_back(std::string("sprites/weapons/") + name + ".png");
        selector->selectionImg->sprite = selector->itemList[0];
        selector->leftButton = GameObject::create("left");
        selector->leftButton->setActive(false);
        selector->rightButton = GameObject::create("right");
        selector->levelMenu = GameObject::create("levelSelectionPanel");
        selector->levelMenu->setActive(false);
        selector->selectButton = GameObject::create("select");
        selectButton = selector->selectButton->addComponent<Button>();
        selector->unlockText = GameObject::create("unlockText")->addComponent<Text>();
        // The fields are filled in by hand after the selector is added, so the frame comes last:
        // whatever runs in it finds them set.
        engine.frame(1.0 / 60);
    }
    void right(int n = 1) {
        for (int i = 0; i < n; ++i) call(*selector, "rightSelection");
    }
    void left(int n = 1) {
        for (int i = 0; i < n; ++i) call(*selector, "leftSelection");
    }

    Trace trace;
    Engine engine{trace.config(fixtureRoot())};
    AudioClip click{"sounds/click.wav", std::vector<float>(2205, 0.5f), 22050, 1};
    itemSelection* selector = nullptr;
    Button* selectButton = nullptr;
};

TEST_F(ItemSelectionTest, StepsRightThroughThePicturesWithTheirLocksAndLogs) {
    right();
    EXPECT_EQ(selector->counter, 1);
    EXPECT_EQ(selector->selectionImg->sprite, "sprites/weapons/rifle.png");
    EXPECT_TRUE(on(selector->leftButton));
    EXPECT_EQ(selector->unlockText->text, "Will Be Available At Level 3");
    EXPECT_FALSE(selectButton->interactable);
    // A step that moves logs the counter twice before the list size; the step at the last picture,
    // further down, logs it once.
    EXPECT_EQ(trace.logs, (Lines{"counter1", "counter1", "itemList Count5"}));

    // Locked weapons 2 and 3 are stepped over, since a lock blocks confirming and not browsing.
    // Weapon 4 is open although no "totallevels" is stored, because it has no level to reach.
    right(3);
    EXPECT_EQ(selector->counter, 4);
    EXPECT_EQ(selector->unlockText->text, "");
    EXPECT_TRUE(selectButton->interactable);
    EXPECT_FALSE(on(selector->rightButton));

    // At the last picture nothing moves, but the logs and the lock check still come.
    trace.logs.clear();
    // The planted text shows that the lock check rewrites the message even though the counter
    // stays at 4.
    selector->unlockText->text = "stale";
    right();
    EXPECT_EQ(selector->counter, 4);
    EXPECT_EQ(trace.logs, (Lines{"counter4", "itemList Count5"}));
    EXPECT_EQ(selector->unlockText->text, "");
    EXPECT_FALSE(on(selector->rightButton));
    EXPECT_EQ(trace.clicks(), 0);  // the arrows make no sound
}

TEST_F(ItemSelectionTest, StepsLeftBackToTheFirstPicture) {
    // At 5, weapon 3 is still locked (it needs 7) and weapon 2 is open, so the step back from 3 to
    // 2 must make the confirm button usable again.
    Prefs::setInt("totallevels", 5);
    right(3);
    left();
    EXPECT_EQ(selector->counter, 2);
    EXPECT_TRUE(on(selector->rightButton));
    EXPECT_EQ(selector->selectionImg->sprite, "sprites/weapons/shotgun.png");
    EXPECT_EQ(trace.logs.back(), "counter2");
    EXPECT_TRUE(selectButton->interactable);
    left(2);
    EXPECT_EQ(selector->counter, 0);
    EXPECT_FALSE(on(selector->leftButton));
    trace.logs.clear();
    // Unlike a right step at the last picture, a left step at the first one logs nothing.
    left();
    EXPECT_EQ(selector->counter, 0);
    EXPECT_TRUE(trace.logs.empty());
    EXPECT_FALSE(on(selector->leftButton));
    EXPECT_TRUE(on(selector->rightButton));
}

// The flag holds the reveal back: while it is true a right step leaves the hidden left arrow
// hidden, and once it is false the next right step shows it.
TEST_F(ItemSelectionTest, LeftArrowStaysAsItIsWhileLeftIsAvailable) {
    selector->isLeftAvailble = true;
    right();
    EXPECT_FALSE(on(selector->leftButton));
    selector->isLeftAvailble = false;
    right();
    EXPECT_TRUE(on(selector->leftButton));
}

TEST_F(ItemSelectionTest, ConfirmStoresSlotsZeroToThreeAndOpensTheLevelPanel) {
    Prefs::setInt("totallevels", 7);
    // Starting from 1 makes the 0 stored for the first weapon visible as a real write, not just
    // the default of a missing key.
    Prefs::setInt("Gun", 1);
    const int stored[] = {0, 1, 2, 3, 3};  // weapon 4 leaves the last stored slot
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE("weapon " + std::to_string(index));
        if (index > 0) right();
        // The panel is hidden again so that each pass proves its own opening; clicks are compared
        // with the count taken before the call because they add up over the loop.
        selector->levelMenu->setActive(false);
        const long clicks = trace.clicks();
        call(*selector, "goToLevelMenu");
        EXPECT_EQ(Prefs::getInt("Gun"), stored[index]);
        EXPECT_TRUE(on(selector->levelMenu));
        EXPECT_TRUE(selector->gameObject().activeSelf());  // the picture loadout stays beneath
        EXPECT_EQ(trace.clicks(), clicks + 1);
    }
}

TEST_F(ItemSelectionTest, ShowTextSetsTheLockMessage) {
    call(*selector, "showText", {Value::ofText("Soon")});
    EXPECT_EQ(selector->unlockText->text, "Soon");
}

// The caption is the file name without its folders and last extension, with underscores as spaces
// and in capitals: "a.b/c.d.png" loses "a.b/" and ".png", which leaves "C.D".
TEST(SpriteCaption, NamesThePictureByItsFile) {
    struct Case {
        const char* sprite;
        const char* caption;
    } cases[] = {{"sprites/weapons/shotgun.png", "SHOTGUN"}, {"assault_rifle.png", "ASSAULT RIFLE"},
                 {"sprites/smg", "SMG"}, {"", ""}, {"a.b/c.d.png", "C.D"}};
    for (const Case& c : cases) EXPECT_EQ(SpriteCaption::captionOf(c.sprite), c.caption) << c.sprite;
}

/// The turning-model loadout prefab on a fixture scene: the prefab under a canvas beside a level
/// panel, with a menu manager for its back button.
class ModelItemSelecTest : public ::testing::Test {
protected:
    // A failed ASSERT in here keeps the test body from running, so the tests can use the selector
    // and its five models without checking them again.
    void SetUp() override {
        Prefs::deleteAll();
        Scene& scene = engine.newScene("ModelLoadout", 0);
        std::string error;
        ASSERT_TRUE(detail::loadSceneFile(fixtureRoot() / "model_loadout_scene.json", sourceRoot(), scene, error)) << error;
        // The file is read straight into the scene rather than through a scene load, so its roots
        // are woken here, before the first frame.
        for (GameObject* root : scene.rootObjects()) engine.awaken(*root);
        GameObject* panel = scene.findByPath("/Canvas/itemSelectionPanel");
        ASSERT_NE(panel, nullptr);
        selector = panel->getComponent<modelItemSelec>();
        ASSERT_NE(selector, nullptr);
        ASSERT_EQ(selector->weapModels.size(), 5u);
        selectButton = selector->selectButton->getComponent<Button>();
        engine.frame(1.0 / 60);
    }
    /// Which models are active, weapon 0 first.
    std::vector<bool> shown() const {
        std::vector<bool> out;
        for (const auto& m : selector->weapModels) out.push_back(m->gameObject().activeSelf());
        return out;
    }
    float yaw(int index) const { return selector->weapModels[index]->localEulerAngles().y; }

    Trace trace;
    Engine engine{trace.config(sourceRoot())};
    modelItemSelec* selector = nullptr;
    Button* selectButton = nullptr;
};

TEST_F(ModelItemSelecTest, StepsThroughTheModelsWithTheirLocks) {
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false, false}));
    selector->Right();
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false, false, false}));
    EXPECT_TRUE(on(selector->leftButton));
    EXPECT_EQ(selector->unlockText->text, "Will Be Available At Level 3");
    EXPECT_FALSE(selectButton->interactable);
    EXPECT_EQ(trace.count("called selected11"), 0);
    // From weapon 1, three of these four steps reach weapon 4 and the last must change nothing;
    // the two single Left calls further down overshoot weapon 0 in the same way.
    for (int i = 0; i < 4; ++i) selector->Right();
    EXPECT_EQ(selector->counter, 4);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_FALSE(on(selector->rightButton));
    EXPECT_TRUE(selectButton->interactable);

    for (int i = 0; i < 3; ++i) selector->Left();
    EXPECT_EQ(selector->counter, 1);
    EXPECT_TRUE(on(selector->rightButton));
    selector->Left();
    selector->Left();
    EXPECT_EQ(selector->counter, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_FALSE(on(selector->leftButton));
    EXPECT_TRUE(on(selector->rightButton));
    EXPECT_TRUE(trace.logs.empty());  // no "counter" lines from this selector
}

TEST_F(ModelItemSelecTest, LogsWhenWeaponOneIsFoundAvailable) {
    Prefs::setInt("totallevels", 3);
    selector->Right();
    EXPECT_EQ(selector->unlockText->text, "");
    EXPECT_EQ(trace.logs, Lines{"called selected11"});
    // Stepping to weapon 2 and back arrives at weapon 1 a second time, from the other side, and
    // the log line comes again.
    selector->Right();
    selector->Left();
    EXPECT_EQ(trace.count("called selected11"), 2);
}

TEST_F(ModelItemSelecTest, TheCurrentModelTurnsADegreePerFrameWhateverTheTimeScale) {
    const float start = yaw(0);
    for (int i = 0; i < 30; ++i) engine.frame(1.0 / 60);
    EXPECT_NEAR(yaw(0) - start, 30, 0.01);
    Time::setTimeScale(0);
    // Thirty more frames add thirty more degrees although scaled time stands still and the frames
    // are three times as long, so the turn counts frames and not seconds.
    for (int i = 0; i < 30; ++i) engine.frame(1.0 / 20);  // a slow device, a paused game
    EXPECT_NEAR(yaw(0) - start, 60, 0.01);
    // The scale is set through a static call, so it is put back to 1 before the next check and for
    // later tests.
    Time::setTimeScale(1);
    selector->Right();
    const float second = yaw(1), first = yaw(0);
    engine.frame(1.0 / 60);
    EXPECT_NEAR(yaw(1) - second, 1, 0.01);
    EXPECT_EQ(yaw(0), first);
}

TEST_F(ModelItemSelecTest, ConfirmStoresTheSlotShowsTheLevelPanelAndHidesItsOwn) {
    // Level 5 opens weapon 2; with fewer levels the confirm button would be locked and the press
    // below could not store the slot.
    Prefs::setInt("totallevels", 5);
    selector->Right();
    selector->Right();
    ASSERT_NE(selector->levelMenu.get(), nullptr);
    for (auto& c : selectButton->onClick) EXPECT_EQ(c.operation, "goToLevelMenu");
    EXPECT_TRUE(selectButton->press());
    EXPECT_EQ(Prefs::getInt("Gun"), 2);
    EXPECT_TRUE(on(selector->levelMenu));
    EXPECT_FALSE(selector->gameObject().activeSelf());

    // Back on the panel the weapon is still weapon 2; weapon 4 leaves "Gun" as it was.
    selector->gameObject().setActive(true);
    EXPECT_EQ(selector->counter, 2);
    selector->Right();
    selector->Right();
    selector->goToLevelMenu();
    EXPECT_EQ(Prefs::getInt("Gun"), 2);
}

}  // namespace
