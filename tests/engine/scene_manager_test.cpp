/*
 * Exercises scene switching against a small set of scene files written to a temporary directory
 * for the running test: two that load and one that must be refused. A test either loads at once
 * through engine.loadSceneNow, or sets a field on the Loader in scene 0, whose update then makes
 * the request from inside a frame. Results are read from the current scene, from the loads and
 * errors lists that the trace callbacks fill, and from Loader::events. That last list is static,
 * so it outlives the Loader it tells about and must be cleared before a test relies on it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include "platform/engine.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

struct Loader : Behaviour {
    // A negative value means nothing is requested; 0 or more is the build index to load on the
    // next update.
    int target = -1;
    bool background = false;
    void update() override {
        if (target < 0) return;
        if (background) op = SceneManager::loadSceneAsync(target);
        else SceneManager::loadScene(target);
        // Without this reset, each later update would request the same scene again for as long as
        // this object lives.
        target = -1;
    }
    AsyncOperation op;

    static inline std::vector<std::string> events;
    /// Records when the routine's frame is destroyed, however the routine ends.
    struct FrameSentinel {
        ~FrameSentinel() { events.emplace_back("frame gone"); }
    };
    // The sentinel is a local of the coroutine, so it records its end both when the body finishes
    // and when the frame is destroyed while suspended at the co_await. In the second case the
    // "resumed" line is not reached.
    Routine awaitLoad(int index) {
        FrameSentinel sentinel;
        events.emplace_back("awaiting");
        co_await SceneManager::loadSceneAsync(index);
        events.emplace_back("resumed in " + gameObject().scene().name());
    }
};

}  // namespace

ENGINE_TYPE(Loader, Behaviour) { t.field("target", &Loader::target).field("background", &Loader::background); }

namespace {

// Directories are made first because ofstream does not create them. The temporary stream closes at
// the end of the statement, so the file is complete when this returns.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

class SceneManagerTest : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side apart; remove_all clears whatever
    // an earlier run left under the same id.
    static fs::path makeDataRoot() {
        fs::path root = fs::temp_directory_path() / ("gb_scene_manager_" + std::to_string(::getpid()));
        fs::remove_all(root);
        write(root / "scenes/build.json", R"({"scenes": [
            {"index": 0, "name": "First", "file": "scenes/first.json"},
            {"index": 1, "name": "Second", "file": "scenes/second.json"},
            {"index": 2, "name": "Broken", "file": "scenes/broken.json"}]})");
        write(root / "scenes/first.json", R"({"objects": [{"name": "Hub", "components": [{"type": "Loader"}]}]})");
        write(root / "scenes/second.json", R"({"objects": [{"name": "Arena"}]})");
        write(root / "scenes/broken.json", R"({"objects": [{"name": "Arena", "components": [{"type": "Nope"}]}]})");
        return root;
    }
    EngineConfig config() {
        EngineConfig c;
        c.dataRoot = root;
        c.trace.sceneLoaded = [this](int i, std::string_view n) { loads.push_back(std::to_string(i) + " " + std::string(n)); };
        c.trace.error = [this](std::string_view e) { errors.emplace_back(e); };
        return c;
    }
    void TearDown() override { fs::remove_all(root); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    Loader* loader() { return findObjectOfType<Loader>(); }

    // Declaration order matters: config() reads root, and its callbacks write to loads and errors,
    // so engine has to be built last and is destroyed first.
    fs::path root = makeDataRoot();
    std::vector<std::string> loads, errors;
    Engine engine{config()};
};

TEST_F(SceneManagerTest, LoadNowByIndexAndByName) {
    std::string err;
    ASSERT_TRUE(engine.loadSceneNow(0, err)) << err;
    EXPECT_EQ(engine.scene().name(), "First");
    ASSERT_TRUE(engine.loadSceneNow("Second", err)) << err;
    EXPECT_EQ(engine.scene().buildIndex(), 1);
    EXPECT_EQ(loads, (std::vector<std::string>{"0 First", "1 Second"}));
    EXPECT_FALSE(engine.loadSceneNow("Nowhere", err));
    EXPECT_FALSE(engine.loadSceneNow(7, err));
    EXPECT_EQ(SceneManager::sceneCountInBuildSettings(), 3);
}

TEST_F(SceneManagerTest, BadSceneIsRejectedWithItsPathAndTheOldSceneStays) {
    std::string err;
    ASSERT_TRUE(engine.loadSceneNow(0, err));
    EXPECT_FALSE(engine.loadSceneNow(2, err));
    // The message has to name both the scene file and the object in it that could not be built.
    EXPECT_NE(err.find("broken.json"), std::string::npos) << err;
    EXPECT_NE(err.find("/Arena"), std::string::npos) << err;
    EXPECT_EQ(engine.scene().name(), "First");
    EXPECT_NE(loader(), nullptr);
}

TEST_F(SceneManagerTest, LoadRequestedDuringAFrameHappensAtItsEnd) {
    std::string err;
    ASSERT_TRUE(engine.loadSceneNow(0, err));
    // Half a second (30/60) passes first, so the zero expected below shows that the level clock
    // restarted.
    frames(30);
    // A Ref turns false once its object is destroyed, whereas a raw pointer would dangle.
    Ref<Loader> old(loader());
    old->target = 1;
    frames(1);
    EXPECT_FALSE(old);
    EXPECT_EQ(engine.scene().name(), "Second");
    EXPECT_FLOAT_EQ(Time::timeSinceLevelLoad(), 0);
    frames(6);
    EXPECT_NEAR(Time::timeSinceLevelLoad(), 0.1, 1e-6);
}

TEST_F(SceneManagerTest, BackgroundLoadReportsProgressThenReplaces) {
    std::string err;
    ASSERT_TRUE(engine.loadSceneNow(0, err));
    frames(1);
    Ref<Loader> old(loader());
    old->background = true;
    old->target = 1;
    frames(1);
    ASSERT_TRUE(old);  // built in the background, not yet shown
    // Copy the handle out now: the next frame destroys the Loader that holds it.
    AsyncOperation op = old->op;
    EXPECT_FALSE(op.isDone());
    EXPECT_GT(op.progress(), 0);
    EXPECT_LT(op.progress(), 1);
    EXPECT_EQ(engine.scene().name(), "First");
    frames(1);
    EXPECT_FALSE(old);
    EXPECT_TRUE(op.isDone());
    EXPECT_EQ(engine.scene().name(), "Second");
}

TEST_F(SceneManagerTest, FailedRequestIsReportedAndChangesNothing) {
    std::string err;
    ASSERT_TRUE(engine.loadSceneNow(0, err));
    loader()->target = 2;
    // The request comes from update, where the test has no err string to pass, so the failure
    // arrives through trace.error.
    frames(2);
    EXPECT_EQ(engine.scene().name(), "First");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Nope"), std::string::npos) << errors.back();
}

TEST_F(SceneManagerTest, ARoutineAwaitingABackgroundLoadEndsCleanlyWhenItsSceneIsReplaced) {
    std::string err;
    ASSERT_TRUE(engine.loadSceneNow(0, err)) << err;
    Loader::events.clear();
    Ref<Loader> old(loader());
    RoutineRef waiting = old->startRoutine(old->awaitLoad(1));
    frames(1);  // built in the background
    EXPECT_TRUE(waiting.running());
    EXPECT_EQ(Loader::events, std::vector<std::string>{"awaiting"});
    frames(1);  // shown: the old scene and the routine that waited in it are gone
    EXPECT_EQ(engine.scene().name(), "Second");
    EXPECT_FALSE(old);
    EXPECT_FALSE(waiting.running());
    EXPECT_EQ(Loader::events, (std::vector<std::string>{"awaiting", "frame gone"}));
    // Further frames show that nothing tries to resume the destroyed routine later.
    frames(2);
    EXPECT_EQ(Loader::events.size(), 2u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SceneManagerTest, ARoutineAwaitingAFailedBackgroundLoadResumesInItsOwnScene) {
    std::string err;
    ASSERT_TRUE(engine.loadSceneNow(0, err)) << err;
    Loader::events.clear();
    loader()->startRoutine(loader()->awaitLoad(2));
    frames(3);
    EXPECT_EQ(engine.scene().name(), "First");
    // The failed load still wakes the routine, and the sentinel goes last, when the body ends.
    EXPECT_EQ(Loader::events, (std::vector<std::string>{"awaiting", "resumed in First", "frame gone"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("Nope"), std::string::npos) << errors.front();
}

}  // namespace
