#include <gtest/gtest.h>

#include <string>

#include "app/script_state_hash.h"
#include "presentation/cam_lvl2.h"
#include "presentation_fixture.h"

using namespace engine;
using namespace presentation_test;

namespace {

/// Level 2's opening in the real cut-scene scene, shown in full or with each shot skipped by
/// Space half a second in: the state of the scene as its loading panel shows, and the frames it
/// took to get there.
struct Opening {
    std::string state;
    int frames = 0;
    std::vector<int> loads;
};

Opening play(bool skip) {
    Trace trace;
    EngineConfig config = trace.config();
    config.dataRoot = GB_SOURCE_DIR;
    Engine engine(config);
    Prefs::deleteAll();
    Prefs::setInt("levelno", 2);
    std::string error;
    EXPECT_TRUE(engine.loadSceneNow(2, error)) << error;
    std::vector<camLvl2*> shots = findObjectsOfType<camLvl2>(true);
    GameObject* loading = shots.empty() ? nullptr : shots.front()->loadingPanel.get();
    EXPECT_NE(loading, nullptr);
    Opening out;
    bool pressed = false;
    while (out.frames < 60 * 30 && !(loading && loading->activeSelf())) {
        if (skip && pressed) Input::releaseKey(KeyCode::Space);
        pressed = false;
        for (Animation* shot : findObjectsOfType<Animation>())
            if (skip && shot->isPlaying() && shot->time() > 0.5f) {
                Input::pressKey(KeyCode::Space);
                pressed = true;
            }
        engine.frame(1.0 / 60);
        ++out.frames;
    }
    out.state = app::sceneStateText(engine.scene());
    for (int i = 0; i < 120; ++i) engine.frame(1.0 / 60);
    out.loads = trace.loads;
    EXPECT_TRUE(trace.errors.empty()) << trace.errors.front();
    return out;
}

TEST(CutSceneSkip, ASkippedOpeningEndsInTheSameSceneAndStateAsAFullOne) {
    const Opening full = play(false);
    const Opening skipped = play(true);
    ASSERT_GT(full.frames, 0);
    EXPECT_LT(skipped.frames, full.frames - 60 * 5) << "both shots cut short";
    EXPECT_EQ(skipped.state, full.state);
    EXPECT_EQ(full.loads, (std::vector<int>{2, 1}));
    EXPECT_EQ(skipped.loads, full.loads) << "the loading panel opens the gameplay scene either way";
}

}  // namespace
