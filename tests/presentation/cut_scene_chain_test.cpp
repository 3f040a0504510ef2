/*
 * Checks how fades lead from one cut-scene shot to the next, both for the opening fader, which
 * hands over to the cut scene of the stored level, and for shots ended through endCutScene. The
 * fixtures wire the components to each other by hand, since a fader and the object it reports to
 * hold references both ways. The tests then run frames and read the fade image's alpha, its
 * enabled flag and the active objects shortly before and after each expected change, so the
 * durations are pinned from both sides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/cam_lvl2.h"
#include "presentation/camera_fade_boss.h"
#include "presentation/cut_scenes_manger.h"
#include "presentation/fade_start.h"
#include "presentation/level_end_cutscene.h"
#include "presentation_fixture.h"

using namespace engine;
using namespace presentation_test;

/// The opening fader, counting how often its fade ends.
class CountingFadeStart : public fadeStart {
public:
    int ends = 0;

protected:
    // The base version still runs after the count, so the hand-over to the cut scene happens just
    // as it does without this subclass.
    void fadeEnded() override {
        ++ends;
        fadeStart::fadeEnded();
    }
};
ENGINE_TYPE(CountingFadeStart, fadeStart) {}

/// A shot's script that, as it is switched off, turns the shot's isLast over: shows whether
/// levelEndCutscene read the flag before switching anything off.
class FlipsIsLast : public Behaviour {
public:
    Ref<levelEndCutscene> shot;
    // Runs while the shot's object is being switched off, in the middle of endCutScene. Code that
    // read isLast only after that would see the opposite value and make the wrong choice about the
    // next shot.
    void onDisable() override {
        if (shot) shot->isLast = !shot->isLast;
    }
};
ENGINE_TYPE(FlipsIsLast, engine::Behaviour) {}

namespace {

Image* fadeImage(const char* name = "screenFade") {
    // The image starts disabled and fully opaque, so when a test finds it enabled with an alpha
    // near zero, both changes must have come from the fade.
    auto* image = object(name)->addComponent<Image>();
    image->color = {0.1f, 0.2f, 0.3f, 1};
    image->setEnabled(false);
    return image;
}

/// The cut-scene scene's opening: manager, fader and the three cut scenes, for a stored level.
struct Opening : Stage {
    Image* image = nullptr;
    CountingFadeStart* fader = nullptr;
    cutScenesManger* manager = nullptr;
    std::vector<GameObject*> cutScenes;

    explicit Opening(int level) {
        // Level 0 writes nothing. The Stage base has already cleared the preferences, so the
        // manager then meets a missing key rather than a stored zero.
        if (level) Prefs::setInt("levelno", level);
        image = fadeImage();
        GameObject* fadeObject = engine.scene().createObject("fade");
        fader = fadeObject->addComponent<CountingFadeStart>();
        fader->screenFade = image;
        GameObject* managerObject = engine.scene().createObject("cutScenesManger");
        manager = managerObject->addComponent<cutScenesManger>();
        manager->fade = fader;
        fader->levels = manager;
        for (const char* name : {"level2", "level3", "level7"}) {
            cutScenes.push_back(object(name, false));
            manager->lvlCutsenes.push_back(cutScenes.back());
        }
        // As a scene load does: every field set before anything wakes.
        engine.awaken(*fadeObject);
        engine.awaken(*managerObject);
    }
    // Gives the lowest index of an active cut scene, or -1 when all of them are off. The index
    // matches the one in lvlCutsenes, because both lists are filled in the same order.
    int shown() const {
        for (std::size_t i = 0; i < cutScenes.size(); ++i)
            if (cutScenes[i]->activeSelf()) return static_cast<int>(i);
        return -1;
    }
};

TEST(OpeningFade, CoversInTwoSecondsHoldsHalfASecondThenShowsTheLevelsCutSceneOnce) {
    struct Case {
        int level;  ///< 0: "levelno" absent.
        int cutScene;  ///< Index into lvlCutsenes, -1 for none.
    } cases[] = {{2, 0}, {3, 1}, {7, 2}, {1, -1}, {5, -1}, {0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Opening o(c.level);
        EXPECT_EQ(o.manager->SelectedLevel, c.level);
        EXPECT_TRUE(o.image->enabled());
        EXPECT_EQ(o.image->color.r, 0.1f);  // only the alpha changes
        EXPECT_LT(o.image->color.a, 0.01f);
        // Alpha climbs by 0.5 a second, so it is near 0.5 after one second and has reached 1 at
        // 2.05 s. The hold ends at about 2.5 s, and the checks at 2.45 s and 2.6 s fall on either
        // side of it.
        o.seconds(1);
        EXPECT_NEAR(o.image->color.a, 0.5f, 0.02f);
        o.seconds(1.05);
        EXPECT_GE(o.image->color.a, 1.0f);
        EXPECT_TRUE(o.image->enabled());
        o.seconds(0.4);
        EXPECT_TRUE(o.image->enabled()) << "held covered";
        EXPECT_EQ(o.shown(), -1);
        o.seconds(0.15);
        EXPECT_FALSE(o.image->enabled());
        EXPECT_FALSE(o.fader->gameObject().activeSelf());
        EXPECT_EQ(o.shown(), c.cutScene);
        EXPECT_EQ(o.fader->ends, 1) << "two runs, one end";
        // Three more seconds show that a finished fader, whose object is now inactive, does not
        // end a second time.
        o.seconds(3);
        EXPECT_EQ(o.fader->ends, 1);
        EXPECT_TRUE(o.trace.errors.empty());
    }
}

TEST(OpeningFade, RunsAtNormalSpeedWhateverTheTimeScaleBeforeAndStandsStillAtZero) {
    // At this scale a two-second fade would take about two million seconds, so the test can finish
    // only because the scale is back at 1 after the first frame.
    Time::setTimeScale(0.000001f);
    Opening o(2);
    o.frames(1);
    EXPECT_EQ(Time::timeScale(), 1);
    Time::setTimeScale(0);
    const float alpha = o.image->color.a;
    o.seconds(5);
    // Compared exactly: over 300 frames at scale 0 not even the smallest step may be added to the
    // alpha.
    EXPECT_EQ(o.image->color.a, alpha);
    Time::setTimeScale(1);
    o.seconds(2.6);
    EXPECT_EQ(o.shown(), 0);
}

TEST(OpeningFade, ALongFrameCarriesAlphaPastOneAndStillHoldsHalfASecond) {
    Opening o(3);
    o.frames(1);
    // At 0.5 a second, one frame of 3 s adds 1.5 to the alpha, which is not clamped at 1. The hold
    // is counted from the end of this frame and not from the moment alpha passed 1, so the image
    // is still on 0.45 s later and off after 0.55 s.
    o.engine.frame(3.0);
    EXPECT_GT(o.image->color.a, 1.4f);
    EXPECT_TRUE(o.image->enabled());
    o.seconds(0.45);
    EXPECT_TRUE(o.image->enabled());
    o.seconds(0.1);
    EXPECT_FALSE(o.image->enabled());
    EXPECT_EQ(o.shown(), 1);
}

/// Two shots that end with a fade, the second the last, with the loading panel after them.
struct FadedShots : Stage {
    // The Stage base, and with it the engine, is built before these initialisers create objects.
    // Members are initialised in the order they are declared, so the shots must stay above the
    // cameras that are added to them.
    Image* image = fadeImage();
    GameObject* shot1 = object("shot1");
    GameObject* shot2 = object("shot2", false);
    GameObject* loadingPanel = object("loadingPanel", false);
    camLvl2* cam1 = shot1->addComponent<camLvl2>();
    camLvl2* cam2 = shot2->addComponent<camLvl2>();
    CameraFadeBoss* fade1 = object("fade1")->addComponent<CameraFadeBoss>();
    CameraFadeBoss* fade2 = object("fade2")->addComponent<CameraFadeBoss>();

    FadedShots() {
        // Both fades draw on one image and both shots share one loading panel. The last shot names
        // itself as its next scene, so isLast is what has to lead it to the panel.
        for (auto [cam, fade, next, last] : {std::tuple{cam1, fade1, shot2, false}, std::tuple{cam2, fade2, shot2, true}}) {
            cam->currentScene = &cam->gameObject();
            cam->nextScene = next;
            cam->isLast = last;
            cam->loadingPanel = loadingPanel;
            cam->fade = fade;
            fade->screenFade = image;
            fade->cutsceneCam = cam;
        }
        frames(1);
    }
};

TEST(ShotChain, AShotThatIsNotTheLastFadesOverTwoSecondsIntoTheNext) {
    FadedShots s;
    s.cam1->endCutScene();
    EXPECT_EQ(s.trace.countLog("fadingg"), 1);
    EXPECT_TRUE(s.image->enabled());
    // The checks at 1.95 s and 2.05 s enclose the end of the two-second fade, and those at 2.45 s
    // and 2.55 s the end of the half-second hold. The old shot has to stay on through the hold,
    // because the switch happens only when the cover is lifted.
    s.seconds(1.95);
    EXPECT_LT(s.image->color.a, 1.0f);
    s.seconds(0.1);
    EXPECT_GE(s.image->color.a, 1.0f);
    s.seconds(0.4);
    EXPECT_TRUE(s.shot1->activeSelf());
    s.seconds(0.1);
    EXPECT_FALSE(s.image->enabled());
    EXPECT_FALSE(s.shot1->activeSelf());
    EXPECT_TRUE(s.shot2->activeSelf());
    EXPECT_FALSE(s.loadingPanel->activeSelf());
}

TEST(ShotChain, TheLastShotFadesOverHalfASecondAndTheLoadingPanelComesUpOverIt) {
    FadedShots s;
    // The fixture creates the second shot switched off, so it is turned on here as the first
    // shot's hand-over would have done.
    s.shot2->setActive(true);
    s.cam2->endCutScene();
    // The fade is checked at 0.45 s and 0.55 s, and the hold after it at 0.95 s and 1.05 s. The
    // last shot therefore fades four times as fast as the others but is held covered for just as
    // long.
    s.seconds(0.45);
    EXPECT_LT(s.image->color.a, 1.0f);
    s.seconds(0.1);
    EXPECT_GE(s.image->color.a, 1.0f);
    s.seconds(0.4);
    EXPECT_TRUE(s.image->enabled());
    EXPECT_FALSE(s.loadingPanel->activeSelf());
    s.seconds(0.1);
    EXPECT_FALSE(s.image->enabled());
    EXPECT_TRUE(s.loadingPanel->activeSelf());
    EXPECT_TRUE(s.shot2->activeSelf()) << "the last shot stays on beneath the panel";
    EXPECT_EQ(s.trace.countLog("fadingg"), 1);
}

TEST(ShotChain, AShotWithoutAFadeSwitchesItselfOffAndTheNextOnUnlessItIsTheLast) {
    for (bool last : {false, true}) {
        SCOPED_TRACE(last);
        Stage stage;
        GameObject* shot = object("shot");
        GameObject* next = object("next", false);
        auto* end = shot->addComponent<levelEndCutscene>();
        shot->addComponent<FlipsIsLast>()->shot = end;
        end->currentScene = shot;
        end->nextScene = next;
        end->isLast = last;
        stage.frames(1);
        // No fade is assigned, and no frame runs between this call and the checks, so the switch
        // has to be complete when endCutScene returns.
        end->endCutScene();
        EXPECT_FALSE(shot->activeSelf());
        // With isLast false the next shot takes over; with isLast true both objects end up off.
        EXPECT_EQ(next->activeSelf(), !last);
    }
}

}  // namespace
