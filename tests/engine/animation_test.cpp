/*
 * Exercises the engine's animation: animator parameters and triggers, clip sampling, event timing
 * during playback, and clips read from JSON. The playback tests spawn an object with a player and
 * a recorder, step the engine by chosen frame lengths and compare the marks that clip events left
 * in a file-wide list. A mark reads name@frame, so a single comparison covers both order and
 * timing. Some recorder operations also disturb the playback from inside the event, by hiding,
 * swapping, destroying or replacing the scene, to pin down what happens to the events still due.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/engine/scene_loader.h"

namespace fs = std::filesystem;
using namespace engine;
using ::testing::HasSubstr;

namespace {

const fs::path kFixtureRoot = fs::path(GB_SOURCE_DIR) / "tests/engine/fixtures";

// These live outside the fixture because a recorder is created through addComponent and holds no
// link to the test. SetUp resets both, so marks do not leak from one test into the next.
std::vector<std::string> gMarks;
int gFrameBase = 0;

/// Receives clip events: each records its name and the frame it arrived in.
struct AnimEventRecorder : Behaviour {
    // Frames are counted from gFrameBase: with a base of 0, a mark made during the first engine
    // frame ends in @1.
    void note(const std::string& what) { gMarks.push_back(what + "@" + std::to_string(Time::frameCount() - gFrameBase)); }
    void mark(std::string_view what) { note(std::string(what)); }
    void hide() {
        note("hide");
        gameObject().setActive(false);
    }
    void swap() {
        note("swap");
        getComponent<Animation>()->play("other");
    }
    void kill() {
        note("kill");
        destroy(&gameObject());
    }
    // The note has to come first: newScene destroys this recorder on the spot, so nothing after
    // that call may touch its members.
    void wipe() {
        note("wipe");
        Engine::current().newScene();
    }
};

}  // namespace

// A clip event names its target by text. The names registered here are the ones the events below
// give as their operation.
ENGINE_TYPE(AnimEventRecorder, Behaviour) {
    t.op("mark", &AnimEventRecorder::mark);
    t.op("hide", &AnimEventRecorder::hide);
    t.op("swap", &AnimEventRecorder::swap);
    t.op("kill", &AnimEventRecorder::kill);
    t.op("wipe", &AnimEventRecorder::wipe);
}

namespace {

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        gMarks.clear();
        gFrameBase = 0;
    }

    EngineConfig config() {
        EngineConfig c;
        c.dataRoot = kFixtureRoot;
        c.trace.error = [this](std::string_view e) { errors.emplace_back(e); };
        return c;
    }

    /// A live object playing `clip` (nothing plays when it is null), with a recorder after it.
    Animation* spawnPlayer(AnimationClip* clip, AnimationWrapMode wrap = AnimationWrapMode::Default) {
        GameObject* go = engine.scene().createObject("Player");
        auto* player = go->addComponent<Animation>();
        player->clip = clip;
        player->wrapMode = wrap;
        go->addComponent<AnimEventRecorder>();
        // Awakening comes last because the player starts its clip by itself once live, so clip,
        // wrap mode and recorder must be in place by then.
        engine.awaken(*go);
        return player;
    }

    static AnimationEvent event(float time, std::string operation, Value arg = {}) {
        return AnimationEvent{time, std::move(operation), std::move(arg), ""};
    }

    void frames(int n, double seconds = 1.0 / 60) {
        for (int i = 0; i < n; ++i) engine.frame(seconds);
    }
    // Empties the list as it reads it, so each check sees just the marks made since the previous
    // one.
    std::vector<std::string> takeMarks() { return std::exchange(gMarks, {}); }

    std::vector<std::string> errors;
    // Declared after `errors` because the trace callback writes there. Members are built in order
    // and destroyed in reverse, so the vector exists for the engine's whole life.
    Engine engine{config()};
};

// Animator ------------------------------------------------------------------------------------------

TEST_F(AnimationTest, TriggerStaysSetUntilConsumedOnceOrReset) {
    GameObject* go = engine.scene().createObject("Npc");
    auto* animator = go->addComponent<Animator>();
    EXPECT_FALSE(animator->consumeTrigger("Attack"));

    animator->setTrigger("Attack");
    animator->setTrigger("Attack");  // firing twice before anyone looks is still one fire
    EXPECT_TRUE(animator->isTriggerSet("Attack"));
    EXPECT_TRUE(animator->consumeTrigger("Attack"));
    EXPECT_FALSE(animator->consumeTrigger("Attack"));

    // A reset drops a trigger that nobody has consumed yet.
    animator->setTrigger("Attack");
    animator->resetTrigger("Attack");
    EXPECT_FALSE(animator->consumeTrigger("Attack"));

    // Play scripts and buttons reach it by name with a text argument.
    const OperationInfo* op = animator->type().operation("setTrigger", 1);
    ASSERT_NE(op, nullptr);
    std::string err;
    const Value arg = Value::ofText("Attack");
    ASSERT_TRUE(Registry::call(*animator, *op, {&arg, 1}, nullptr, err)) << err;
    EXPECT_TRUE(animator->isTriggerSet("Attack"));
}

TEST_F(AnimationTest, ParametersKeepTheirTypeAndCountChanges) {
    GameObject* go = engine.scene().createObject("Npc");
    auto* animator = go->addComponent<Animator>();
    animator->setInteger("AnimState", 2);
    animator->setFloat("speed", 0.75f);
    animator->setBool("isBigBlowDeath", true);
    EXPECT_EQ(animator->getInteger("AnimState"), 2);
    EXPECT_EQ(animator->getFloat("speed"), 0.75f);
    EXPECT_TRUE(animator->getBool("isBigBlowDeath"));

    const std::uint64_t before = animator->changeCount();
    animator->setInteger("AnimState", 2);  // same value: nothing for a renderer to redo
    EXPECT_EQ(animator->changeCount(), before);
    animator->setBool("AnimState", true);  // wrong type: refused and reported
    EXPECT_EQ(animator->getInteger("AnimState"), 2);
    // Reading an int parameter as a bool gives false; the stored 2 is not converted to true.
    EXPECT_FALSE(animator->getBool("AnimState"));
    EXPECT_EQ(animator->changeCount(), before);
    // There were two accesses with the wrong type, the write and the read, but one message: a
    // mismatched read is not reported.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "animator /Npc: parameter AnimState is int, not bool");

    animator->setInteger("AnimState", 3);
    const AnimatorState state = animator->snapshot();
    // Just the step from 2 to 3 counts. The repeated value and the refused bool left the counter
    // alone.
    EXPECT_EQ(state.changeCount, before + 1);
    ASSERT_NE(state.find("AnimState"), nullptr);
    EXPECT_EQ(state.find("AnimState")->intValue, 3);
    EXPECT_EQ(state.parameters.size(), 3u);
    // Asking for an unknown parameter gives 0 and does not create it, as the next line shows.
    EXPECT_EQ(animator->getInteger("missing"), 0);
    EXPECT_FALSE(animator->hasParameter("missing"));
}

// Sampling ------------------------------------------------------------------------------------------

TEST_F(AnimationTest, ClipSamplesKeysLinearlyAndActiveFlagsStepped) {
    AnimationClip built;
    built.addPositionKeys("", {{2, {4, 0, 2}}, {0, {0, 0, 0}}});  // out of order on purpose
    // The paths "." and "./Child" reach the same objects as "" and "Child", so one object can be
    // animated by curves that spell its path differently.
    built.addRotationKeys(".", {{0, math::euler(0, 0, 0)}, {2, math::euler(0, 90, 0)}});
    built.addScaleKeys("Child", {{0, {1, 1, 1}}, {1, {3, 3, 3}}});
    built.addActiveKeys("./Child", {{0, true}, {1, false}, {1.5f, true}});
    std::string err;
    auto* loaded = Assets::load<AnimationClip>("animations/sample_table.json", err);
    ASSERT_NE(loaded, nullptr) << err;
    EXPECT_EQ(loaded->name, "sample_table");

    // Yaw is in degrees. The z position has no column: its keys run to half of x, so it is checked
    // as x / 2.
    struct Row {
        float time;
        float x, yaw, scale;
        bool childActive;
    };
    // At t = 0.5 a quarter of the two seconds has passed: x is 4 / 4 = 1 and yaw 90 / 4 = 22.5,
    // while scale is halfway through its one second, 1 + 2 / 2 = 2. The active flag changes
    // exactly on its key, so it is already false at 1 and stays false at 1.25. Scale runs out of
    // keys at 1 and holds 3 while the other curves go on.
    const Row rows[] = {
        {0, 0, 0, 1, true},          {0.5f, 1, 22.5f, 2, true}, {1, 2, 45, 3, false},
        {1.25f, 2.5f, 56.25f, 3, false}, {1.5f, 3, 67.5f, 3, true}, {2, 4, 90, 3, true},
        {9, 4, 90, 3, true},  // past the end: the last keys hold
    };
    // The clip built in code and the one from the file must give the same results. Length is the
    // latest key time of all curves, 2, even though the child's curves end earlier.
    for (const AnimationClip* clip : {static_cast<const AnimationClip*>(&built), static_cast<const AnimationClip*>(loaded)}) {
        EXPECT_FLOAT_EQ(clip->length(), 2);
        GameObject* root = engine.scene().createObject("Root");
        GameObject* child = engine.scene().createObject("Child", &root->transform());
        for (const Row& row : rows) {
            SCOPED_TRACE("t = " + formatFloat(row.time) + (clip == loaded ? " (file)" : " (code)"));
            clip->sample(*root, row.time);
            EXPECT_NEAR(root->transform().localPosition().x, row.x, 1e-5f);
            EXPECT_NEAR(root->transform().localPosition().z, row.x / 2, 1e-5f);
            EXPECT_NEAR(math::eulerAngles(root->transform().localRotation()).y, row.yaw, 1e-3f);
            EXPECT_NEAR(child->transform().localScale().y, row.scale, 1e-5f);
            EXPECT_EQ(child->activeSelf(), row.childActive);
        }
    }
}

// Playing and events --------------------------------------------------------------------------------

TEST_F(AnimationTest, EventsFireOnceAtTheirTimeInScaledGameTime) {
    // Added out of time order on purpose; the marks must still come out by time.
    AnimationClip clip;
    clip.name = "shot";
    clip.addEvent(event(1, "mark", Value::ofText("end")));
    clip.addEvent(event(0, "mark", Value::ofText("start")));
    clip.addEvent(event(0.5f, "mark", Value::ofText("half")));

    struct Case {
        float scale;
        std::vector<std::string> marks;  ///< Frames of 1/60 s real time.
    };
    // The middle event at 0.5 s needs 30 frames of 1/60 s. At half speed each frame moves the clip
    // by half as much, so it needs 60.
    const Case cases[] = {
        {1, {"start@1", "half@30", "end@60"}},
        {0.5f, {"start@1", "half@60", "end@120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("time scale " + formatFloat(c.scale));
        engine.newScene();
        // Taken just before the player spawns, so both cases count their frames from 1.
        gFrameBase = Time::frameCount();
        Time::setTimeScale(c.scale);
        Animation* player = spawnPlayer(&clip);
        // Runs 30 frames longer than the clip needs, 90 and 150 in all, to show that nothing fires
        // again after the end.
        frames(static_cast<int>(60 / c.scale) + 30);
        EXPECT_EQ(takeMarks(), c.marks);
        EXPECT_FALSE(player->isPlaying());
    }

    // At time scale 0 the clip stands still; only what lies at its very start is reached.
    engine.newScene();
    gFrameBase = Time::frameCount();
    Time::setTimeScale(0);
    Animation* player = spawnPlayer(&clip);
    frames(100);
    EXPECT_EQ(takeMarks(), (std::vector<std::string>{"start@1"}));
    EXPECT_EQ(player->time(), 0);
    EXPECT_TRUE(player->isPlaying());
    Time::setTimeScale(1);
    frames(30);
    // The 100 frames at scale 0 added no clip time, so the event at 0.5 s comes 30 frames later,
    // in frame 130.
    EXPECT_EQ(takeMarks(), (std::vector<std::string>{"half@130"}));
}

TEST_F(AnimationTest, BigStepFiresEveryCrossedEventInOrderOncePerLoop) {
    AnimationClip clip;
    clip.name = "idle";
    clip.wrapMode = AnimationWrapMode::Loop;
    clip.addPositionKeys("", {{0, {0, 0, 0}}, {1, {1, 0, 0}}});
    clip.addEvent(event(0.75f, "mark", Value::ofText("b")));
    clip.addEvent(event(0.25f, "mark", Value::ofText("a")));
    clip.addEvent(event(1, "mark", Value::ofText("end")));
    clip.addEvent(event(0, "mark", Value::ofText("top")));
    Animation* player = spawnPlayer(&clip);

    // One step of 2.5 s covers two full loops and half of a third: 4 + 4 + 2 = 10 marks, all in
    // frame 1. The event at the clip's end fires before the one at the start of the next loop.
    engine.frame(2.5);
    EXPECT_EQ(takeMarks(), (std::vector<std::string>{"top@1", "a@1", "b@1", "end@1", "top@1", "a@1", "b@1", "end@1",
                                                     "top@1", "a@1"}));
    EXPECT_NEAR(player->normalizedTime(), 0.5f, 1e-5f);
    EXPECT_NEAR(player->transform().localPosition().x, 0.5f, 1e-5f);
    EXPECT_TRUE(player->isPlaying());

    // The player's own wrap mode wins over the clip's: clamped, the end holds and fires no more.
    player->wrapMode = AnimationWrapMode::ClampForever;
    // Playing again restarts from time 0, which is why "top" fires once more.
    player->play();
    engine.frame(2.5);
    EXPECT_EQ(takeMarks(), (std::vector<std::string>{"top@2", "a@2", "b@2", "end@2"}));
    engine.frame(2.5);
    EXPECT_TRUE(takeMarks().empty());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FLOAT_EQ(player->normalizedTime(), 1);
}

TEST_F(AnimationTest, HandlerThatDeactivatesEndsThePassAndEnablingReplays) {
    AnimationClip clip;
    clip.name = "shot";
    clip.addEvent(event(0.1f, "mark", Value::ofText("a")));
    clip.addEvent(event(0.2f, "hide"));
    clip.addEvent(event(0.3f, "mark", Value::ofText("b")));
    Animation* player = spawnPlayer(&clip);

    // The step crosses all three events, but "hide" deactivates the object at 0.2, so "b" at 0.3
    // is dropped although its time has passed.
    engine.frame(1);
    EXPECT_EQ(takeMarks(), (std::vector<std::string>{"a@1", "hide@1"}));
    EXPECT_FALSE(player->isPlaying());
    frames(10);
    EXPECT_TRUE(takeMarks().empty());

    player->gameObject().setActive(true);  // playAutomatically: from the start again
    engine.frame(0.15);
    // Frame 1 and the ten idle frames make this the twelfth. Its 0.15 s pass "a" at 0.1 but do not
    // reach "hide" at 0.2.
    EXPECT_EQ(takeMarks(), (std::vector<std::string>{"a@12"}));
}

TEST_F(AnimationTest, HandlerThatStartsAnotherClipEndsTheOldPass) {
    AnimationClip first, other;
    first.name = "first";
    first.addEvent(event(0.1f, "swap"));
    first.addEvent(event(0.2f, "mark", Value::ofText("old")));
    other.name = "other";
    other.addEvent(event(0, "mark", Value::ofText("new")));
    Animation* player = spawnPlayer(&first);
    // The swap operation asks for the clip by name, so it must be in the player's list.
    player->clips.push_back(&other);

    engine.frame(1);
    // The switch at 0.1 drops "old" at 0.2. The rest of the step is not spent on the new clip
    // either: its event at time 0 waits for the next frame.
    EXPECT_EQ(takeMarks(), (std::vector<std::string>{"swap@1"}));
    EXPECT_TRUE(player->isPlaying("other"));
    engine.frame(1);
    EXPECT_EQ(takeMarks(), (std::vector<std::string>{"new@2"}));
    // The second clip holds nothing but an event at 0, so its length is 0 and it ends in the frame
    // that plays it.
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(AnimationTest, HandlerThatDestroysThePlayerIsSafe) {
    AnimationClip clip;
    clip.name = "shot";
    clip.addEvent(event(0.1f, "kill"));
    clip.addEvent(event(0.2f, "mark", Value::ofText("same frame")));
    // A Ref turns empty when its object is destroyed, so it can be tested afterwards where a plain
    // pointer would dangle.
    Ref<Animation> player = spawnPlayer(&clip);
    engine.frame(1);
    // A destroy takes effect at the end of the frame, like every destroy.
    EXPECT_EQ(takeMarks(), (std::vector<std::string>{"kill@1", "same frame@1"}));
    EXPECT_FALSE(player);

    // Replacing the scene destroys everything at once, from inside the handler.
    clip.addEvent(event(0.05f, "wipe"));
    player = spawnPlayer(&clip);
    // A second player of the same clip is alive when the first one wipes the scene. It must not be
    // played in that frame, or a second "wipe" would appear.
    spawnPlayer(&clip);
    engine.frame(1);
    EXPECT_EQ(takeMarks(), (std::vector<std::string>{"wipe@2"}));
    EXPECT_FALSE(player);
    EXPECT_EQ(engine.scene().objectCount(), 0u);
}

// Files ----------------------------------------------------------------------------------------------

TEST_F(AnimationTest, ClipFileEventsPlayInTimeOrderThoseOfOneTimeInFileOrder) {
    std::string err;
    const auto clip = AnimationClip::parse(R"({"events": [
        {"time": 2, "operation": "c"}, {"time": 1, "operation": "b1"}, {"time": 0, "operation": "a"},
        {"time": 1, "operation": "b2"}, {"time": 1, "operation": "b3"}]})",
                                           "t.json", err);
    ASSERT_NE(clip, nullptr) << err;
    std::vector<std::string> order;
    for (const AnimationEvent& e : clip->events()) order.push_back(e.operation);
    // Sorting must be stable: b1, b2 and b3 share time 1 and keep the order they have in the file.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b1", "b2", "b3", "c"}));
    // The text gives no length and no curves, so the last event sets the length.
    EXPECT_EQ(clip->length(), 2);
}

TEST_F(AnimationTest, BadClipIsRejectedWithWhereAndWhat) {
    // `message` is just the beginning of the expected error, since text of the JSON parser may
    // follow it.
    struct Case {
        const char* text;
        const char* message;
    };
    // A message runs file, place, problem, with a dash as the place when the file as a whole is at
    // fault. Places count from 0, so curves[1] is the second curve. In the duplicate case one
    // curve leaves the path out and the other writes ".", and both count as the same target.
    const Case cases[] = {
        {R"({"curves": [)", "t.json: -: not valid JSON: "},
        {R"([])", "t.json: -: the file must hold a JSON object"},
        {R"({"curvs": []})", "t.json: -: unknown key \"curvs\""},
        {R"({"wrapMode": "bounce"})", "t.json: wrapMode: must be \"once\", \"loop\" or \"clampForever\""},
        {R"({"curves": [{"property": "position", "keys": [{"time": 0, "value": [0, 0, 0]}]}]})",
         "t.json: curves[0]: \"property\" must be \"localPosition\""},
        {R"({"curves": [{"property": "localScale", "keys": []}]})", "t.json: curves[0]: \"keys\" must be a non-empty list"},
        {R"({"curves": [{"property": "localPosition", "keys": [{"time": -1, "value": [0, 0, 0]}]}]})",
         "t.json: curves[0].keys[0].time: must be a finite number of seconds"},
        {R"({"curves": [{"property": "localPosition", "keys": [{"time": 0, "value": [0, 0]}]}]})",
         "t.json: curves[0].keys[0]: \"value\" must be 3 finite numbers"},
        {R"({"curves": [{"property": "active", "keys": [{"time": 0, "value": 1}]}]})",
         "t.json: curves[0].keys[0]: \"value\" must be true or false"},
        {R"({"curves": [{"path": "../Other", "property": "active", "keys": [{"time": 0, "value": true}]}]})",
         "t.json: curves[0]: \"path\" \"../Other\" must name descendants"},
        {R"({"curves": [{"property": "active", "keys": [{"time": 0, "value": true}]},
                        {"path": ".", "property": "active", "keys": [{"time": 1, "value": true}]}]})",
         "t.json: curves[1]: animates active of \"\" again (curves[0] does already)"},
        {R"({"events": [{"time": 1}]})", "t.json: events[0]: \"operation\" must be a non-empty text"},
        {R"({"events": [{"time": 1, "operation": "go", "arg": [1]}]})", "t.json: events[0]: \"arg\" must be"},
        {R"({"length": 1, "events": [{"time": 2, "operation": "go"}]})",
         "t.json: events[0]: time 2 lies past the clip's length 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string err;
        EXPECT_EQ(AnimationClip::parse(c.text, "t.json", err), nullptr);
        EXPECT_THAT(err, ::testing::StartsWith(c.message));
    }

    // Through the asset store and a scene field, the message names the file.
    std::string err;
    EXPECT_EQ(Assets::load<AnimationClip>("animations/bad_times.json", err), nullptr);
    // Files are stricter than code here: addPositionKeys accepts keys out of order, but a file
    // whose key at 0.5 follows one at 1 is refused.
    EXPECT_EQ(err, "assets/animations/bad_times.json: curves[0].keys[1]: times must increase (0.5 after 1)");
    err.clear();
    EXPECT_EQ(Assets::load<AnimationClip>("animations/none.json", err), nullptr);
    EXPECT_EQ(err, "assets/animations/none.json: file not found");

    Animation* player = spawnPlayer(nullptr);
    err.clear();
    // Setting the field from text loads the clip at that path, so a bad file makes the set itself
    // fail, with the loader's message.
    EXPECT_FALSE(player->type().field("clip")->set(player, Value::ofText("animations/bad_times.json"), {}, err));
    EXPECT_THAT(err, HasSubstr("assets/animations/bad_times.json: curves[0].keys[1]"));
}

TEST_F(AnimationTest, SceneFileDeclaresParametersAndPlaysAClipAsset) {
    std::string err;
    ASSERT_TRUE(detail::loadSceneFile(kFixtureRoot / "scenes/animated_door.json", kFixtureRoot, engine.newScene("Door"), err))
        << err;
    GameObject* door = engine.scene().findByPath("/Door");
    ASSERT_NE(door, nullptr);
    auto* animator = door->getComponent<Animator>();
    // The values are there before the object is awakened: they come from the file's declarations,
    // not from anything that has run.
    EXPECT_EQ(animator->getInteger("AnimState"), 2);
    EXPECT_EQ(animator->getFloat("speed"), 1.5f);
    EXPECT_FALSE(animator->getBool("isBigBlowDeath"));
    EXPECT_FALSE(animator->isTriggerSet("Attack"));
    EXPECT_EQ(animator->snapshot().parameters.size(), 4u);

    engine.awaken(*door);
    GameObject* panel = engine.scene().findByPath("/Door/Panel");
    engine.frame(0.25);
    EXPECT_NEAR(panel->transform().localPosition().y, 0.5f, 1e-5f);
    frames(5, 0.25);
    // The marks lie four frames of 0.25 s apart, one second, which shows the clip looping. Frame 2
    // is the 0.5 s point and frame 6 the 1.5 s point.
    EXPECT_EQ(takeMarks(), (std::vector<std::string>{"half@2", "half@6"}));
    EXPECT_TRUE(door->getComponent<Animation>()->isPlaying("open"));

    // A declaration the loader would reject never reaches the animator.
    Value twice = Value::ofList({});
    // Two identical declarations of a name the animator already holds. Elements count from 0, so
    // the error names the second one as element 1.
    for (int i = 0; i < 2; ++i) {
        Value entry;
        entry.kind = Value::Kind::Map;
        entry.map = {{"name", Value::ofText("AnimState")}, {"type", Value::ofText("int")}};
        twice.list.push_back(entry);
    }
    err.clear();
    EXPECT_FALSE(animator->type().field("parameters")->set(animator, twice, {}, err));
    EXPECT_EQ(err, "element 1: parameter AnimState is declared twice");
    // The refused list leaves the old parameters untouched, value included.
    EXPECT_EQ(animator->getInteger("AnimState"), 2);
}

}  // namespace
