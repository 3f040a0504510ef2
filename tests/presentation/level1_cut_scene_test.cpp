/*
 * Drives level 1's meeting cut scene from both ends: the trigger that starts it and the closing
 * shot that gives play back. Starting it moves the player to the cut scene's position, hides the
 * companion and its map item, and takes the player controls away. The closing shot replaces the
 * cut scene with the witness and a message that holds game time at zero until it is dismissed. The
 * tests call the handlers directly, so no collision or camera movement has to be simulated.
 */
#include <gtest/gtest.h>

#include "platform/minimap.h"
#include "presentation/camera_end1.h"
#include "presentation/level1_player_detection.h"
#include "tests/mission/fixtures/gameplay_scene.h"

using namespace engine;
using namespace mission_test;

namespace {

/// Level 1 of the gameplay scene with the meeting trigger, its cut scene and the closing shot.
struct Level1 : GameplayScene {
    // The cut scene and jasoos start off while playerStop starts on, each the opposite of what the
    // tests expect later, so a handler that does nothing cannot pass.
    GameObject* cutScene = object("cutScene", false);
    GameObject* cutScenePos = object("cutScenePos");
    GameObject* companion = object("companion");
    minimap::MapItem* companionItem = companion->addComponent<minimap::MapItem>();
    GameObject* jasoos = object("jasoos", false);
    GameObject* playerStop = object("playerStop");
    level1PlayerDetection* detection = object("meeting")->addComponent<level1PlayerDetection>();
    cameraEnd1* end = cutScene->addComponent<cameraEnd1>();

    Level1() : GameplayScene(1) {
        cutScenePos->transform().setPosition({5, 0, 7});
        detection->cutScene = cutScene;
        detection->cutScenePos = cutScenePos;
        detection->compCharacter = companion;
        end->cutScene = cutScene;
        end->jasoos = jasoos;
        end->playerStop = playerStop;
        startPlaying();
    }
    // One inactive control is enough to make this false, and an empty list counts as on.
    bool controlsOn() const {
        for (auto& c : levels->playerControls)
            if (!c->activeSelf()) return false;
        return true;
    }
};

TEST(Level1CutScene, OnlyThePlayerEnteringTheTriggerStartsItAndEveryEntryRepeatsIt) {
    Level1 l;
    const Vector3 before = l.playerPosition();
    GameObject* car = object("car");
    car->setTag("Traffic");
    // A collider with another tag must leave everything alone, so the checks below go through the
    // trigger's effects one by one and expect none of them.
    l.detection->onTriggerEnter(*car->addComponent<BoxCollider>());
    EXPECT_FALSE(l.cutScene->activeSelf());
    EXPECT_EQ(l.playerPosition(), before);
    EXPECT_TRUE(l.companion->activeSelf());
    EXPECT_TRUE(l.controlsOn());

    auto* playerCollider = l.manager->character->addComponent<SphereCollider>();
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        l.detection->onTriggerEnter(*playerCollider);
        EXPECT_TRUE(l.cutScene->activeSelf());
        EXPECT_EQ(l.playerPosition(), Vector3(5, 0, 7));
        EXPECT_FALSE(l.companion->activeSelf());
        EXPECT_TRUE(l.companionItem->hidden);
        EXPECT_FALSE(l.controlsOn());
        // The player walks away; a second entry finds the trigger still armed.
        l.manager->character->transform().setPosition({50, 0, 50});
        // The companion, its map item and the controls are put back by hand, so their checks in
        // the second pass can succeed only if the trigger acts again.
        l.companion->setActive(true);
        l.companionItem->show();
        l.levels->isControlsActive(true);
    }
}

TEST(Level1CutScene, TheLastShotShowsTheWitnessAndTheMessageAndClosingItRestoresPlay) {
    Level1 l;
    // Started without a collider. The cut scene has to be running first, so that the closing shot
    // has something to end.
    l.detection->cutScenee();
    l.frames(10);
    // The method is looked up by its name in a string, so renaming it would show up here when the
    // test runs and not when it compiles.
    l.call(*l.end, "tutorialShow");
    EXPECT_FALSE(l.cutScene->activeSelf());
    EXPECT_TRUE(l.jasoos->activeSelf());
    EXPECT_TRUE(l.levels->limitShow->activeSelf());
    EXPECT_FALSE(l.playerStop->activeSelf());
    EXPECT_TRUE(l.ui->tutorialPanal->activeSelf());
    EXPECT_EQ(l.ui->tutorial->text, "OH, Someone saw your activity. You have to kill him to save your secret.");
    EXPECT_EQ(Time::timeScale(), 0);
    l.ui->tutorialEnd();
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_TRUE(l.controlsOn());
    EXPECT_EQ(l.playerPosition(), GameplayScene::spawnPosition(10));
    EXPECT_TRUE(l.trace.errors.empty());
}

}  // namespace
