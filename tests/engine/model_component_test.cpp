/*
 * Tests how model components load meshes, pick and blend clips, place their parts and find
 * materials. The fixture writes small model files into a temporary data root, starts an engine on
 * it and collects reported errors. Tests build objects while dormant, set the mesh name, wake them
 * and run frames at 60 per second. Each clip of the rig moves the hand along x to a distance of
 * its own, so the joint matrices tell which clip is playing and how far along it is.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "tests/engine/model_glb_builder.h"

namespace fs = std::filesystem;
using namespace engine;
using ::testing::HasSubstr;

namespace {

// Makes the folders first, because opening a stream does not create them. The stream is a
// temporary, so the file is closed by the end of the statement and can be read or copied right
// away.
void writeFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// A data root of its own holding the test rig, a file of two named pieces, a bad file and the
/// project's materials.
class ModelComponentTest : public ::testing::Test {
protected:
    // Runs once per test suite. The parameterised fixture below is a suite of its own, so the
    // files are written again for it after being removed.
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root() = fs::temp_directory_path() / ("gb_model_test_" + std::to_string(::getpid()));
        writeFile(root() / "assets/models/rig.glb", model_test::finish(model_test::riggedCharacter()));
        model_test::Glb pieces = model_test::riggedCharacter();
        // Two nodes share mesh 0: the crate at x = 10 and, as its child, the lid 2 above it. The
        // scene still names node 0 as its root, which is now the crate.
        pieces.json["nodes"] = {{{"name", "crate"}, {"mesh", 0}, {"translation", {10, 0, 0}}, {"children", {1}}},
                                {{"name", "lid"}, {"mesh", 0}, {"translation", {0, 2, 0}}}};
        // Skin and clips refer to node 2, which no longer exists with two nodes left, so both have
        // to go. The joint attributes below go with the skin.
        pieces.json.erase("skins");
        pieces.json.erase("animations");
        pieces.json["meshes"][0]["primitives"][0]["attributes"].erase("JOINTS_0");
        pieces.json["meshes"][0]["primitives"][0]["attributes"].erase("WEIGHTS_0");
        writeFile(root() / "assets/models/pieces.glb", model_test::finish(pieces));
        // Four bytes, fewer than the 12 of a binary glTF header.
        writeFile(root() / "assets/models/bad.glb", {'n', 'o', 'p', 'e'});
        fs::copy_file(fs::path(GB_SOURCE_DIR) / "assets/materials.json", root() / "assets/materials.json",
                      fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() { fs::remove_all(root()); }
    // A function-local static holds the path, shared by the static setup and teardown and by each
    // test's engine.
    static fs::path& root() {
        static fs::path r;
        return r;
    }

    EngineConfig config() {
        EngineConfig c;
        c.dataRoot = root();
        // The callback keeps `this`, which is valid because the engine is a member and ends with
        // the fixture.
        c.trace.error = [this](std::string_view e) { errors.emplace_back(e); };
        return c;
    }

    struct Character {
        Animator* animator;
        SkinnedModel* model;
    };
    /// An animator on the character's root and its skinned model on a child, as prefabs have them.
    Character spawn(std::string mesh = "models/rig.glb") {
        GameObject* go = engine.scene().createObject("Npc");
        auto* animator = go->addComponent<Animator>();
        GameObject* body = engine.scene().createObject("Body", &go->transform());
        auto* model = body->addComponent<SkinnedModel>();
        // Set before waking, so the name is in place when the component comes up.
        model->mesh = std::move(mesh);
        // The one wake call goes to the root, and the model on the child has to be reached through
        // it.
        engine.awaken(*go);
        return {animator, model};
    }

    void run(double seconds) {
        // Adding 0.5 rounds to the nearest frame, so a product just below a whole number does not
        // lose one: 0.1 s is 6 frames, 0.4 s is 24.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) engine.frame(1.0 / 60);
    }

    /// Where the rig's hand joint is moved along x: each clip moves it to its own distance.
    static float handX(const SkinnedModel& m) {
        std::vector<glm::mat4> joints;
        m.jointMatrices(joints);
        // Joint 1 is the hand and column 3 is the translation. Its inverse bind matrix shifts y
        // alone, so x is the clip's own distance. The clips keep x at 0 or above, so -1 cannot be
        // mistaken for a pose.
        return joints.size() == 2 ? joints[1][3][0] : -1;
    }

    // Must stay above `engine`: members are built in order and destroyed in reverse, so the
    // callback finds a live vector for the engine's whole life.
    std::vector<std::string> errors;
    Engine engine{config()};
};

struct ChoiceCase {
    // Becomes part of the test's name, so letters, digits and underscores are what it may hold.
    const char* name;
    std::function<void(Animator&)> before;  ///< Set once the character is up.
    std::function<void(Animator&)> after;   ///< Set 0.1 s later.
    double wait;                            ///< Seconds after `after`.
    const char* clip;
};

// The states 1, 2 and 3 give walk, run and shoot; an unset or unknown state gives idle. Triggers
// interrupt the state and death overrides both. A wait of 0.2 s ends inside a 0.5 s clip, while
// clip length plus 0.1 s ends after it.
const ChoiceCase kChoiceCases[] = {
    {"Idle", nullptr, nullptr, 0.3, "idle"},
    {"Walk", [](Animator& a) { a.setInteger("AnimState", 1); }, nullptr, 0.3, "walk"},
    {"Run", [](Animator& a) { a.setInteger("AnimState", 2); }, nullptr, 0.3, "run"},
    {"Shoot", [](Animator& a) { a.setInteger("AnimState", 3); }, nullptr, 0.3, "shoot"},
    {"UnknownStateIdles", [](Animator& a) { a.setInteger("AnimState", 9); }, nullptr, 0.3, "idle"},
    {"AttackPlaysShoot", [](Animator& a) { a.setInteger("AnimState", 1); }, [](Animator& a) { a.setTrigger("Attack"); }, 0.2, "shoot"},
    {"AttackThenBackToTheState", [](Animator& a) { a.setInteger("AnimState", 2); }, [](Animator& a) { a.setTrigger("Attack"); },
     model_test::kRigClipLength + 0.1, "run"},
    {"HitPlaysHit", [](Animator& a) { a.setInteger("AnimState", 1); }, [](Animator& a) { a.setTrigger("Hit"); }, 0.2, "hit"},
    {"Death", [](Animator& a) { a.setInteger("AnimState", 2); }, [](Animator& a) { a.setBool("isDead", true); }, 0.2, "death"},
    {"BigBlowDeath", [](Animator& a) { a.setBool("isBigBlowDeath", true); }, [](Animator& a) { a.setBool("isDead", true); }, 0.2,
     "death_big"},
    {"TheDeadStayDead", [](Animator& a) { a.setBool("isDead", true); },
     [](Animator& a) {
         // Three inputs that would each matter to a living character, given 0.1 s into its death.
         // After 2 s, four clip lengths, the clip must still be the plain death.
         a.setInteger("AnimState", 1);
         a.setTrigger("Attack");
         a.setBool("isBigBlowDeath", true);
     },
     2, "death"},
};

class ModelClipChoice : public ModelComponentTest, public ::testing::WithParamInterface<ChoiceCase> {};

INSTANTIATE_TEST_SUITE_P(Parameters, ModelClipChoice, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ModelClipChoice, TheAnimatorPicksTheClip) {
    const ChoiceCase& c = GetParam();
    Character ch = spawn();
    // A nullptr in the table makes an empty function, and calling one would throw.
    if (c.before) c.before(*ch.animator);
    run(0.1);
    if (c.after) c.after(*ch.animator);
    run(c.wait);
    EXPECT_EQ(ch.model->clipName(), c.clip);
    // The message is evaluated just on failure, so `front()` is not called on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ModelComponentTest, AttackIsTakenOnceSoTheNextShotShowsToo) {
    Character ch = spawn();
    ch.animator->setTrigger("Attack");
    run(0.1);
    EXPECT_EQ(ch.model->clipName(), "shoot");
    // Playing the shot has used up the trigger. If it stayed set, a second one could not be told
    // from the first.
    EXPECT_FALSE(ch.animator->isTriggerSet("Attack"));
    run(1);
    EXPECT_EQ(ch.model->clipName(), "idle");
    ch.animator->setTrigger("Attack");
    run(0.1);
    EXPECT_EQ(ch.model->clipName(), "shoot");
}

TEST_F(ModelComponentTest, ClipsLoopCrossFadeAndFollowGameTime) {
    Character ch = spawn();
    // A base clip starts in the frame its state is seen and gains a frame's time each frame after.
    constexpr float kFrame = 1.0f / 60;
    // Walk goes from 0 to 2 in 0.5 s and wraps. At 23 frames x is 2 * 0.3833 / 0.5, about 1.53; at
    // 47 frames 0.7833 s wraps to 0.2833 s, about 1.13.
    auto walkX = [&](int frames) { return 2 * std::fmod(frames * kFrame, model_test::kRigClipLength) / model_test::kRigClipLength; };
    ch.animator->setInteger("AnimState", 1);
    // 24 frames, of which the first starts the clip at time 0, which leaves 23 frames of progress.
    run(0.4);
    EXPECT_NEAR(handX(*ch.model), walkX(23), 1e-4);
    run(0.4);  // past its end: it loops
    EXPECT_NEAR(handX(*ch.model), walkX(47), 1e-4);

    // Into a run, 0.1 s into a 0.2 s fade: between where the walk and the run alone would be.
    ch.model->crossFade = 0.2f;
    ch.animator->setInteger("AnimState", 2);
    run(0.1);
    // Six frames into the run is five frames of progress: 3 * 0.0833 / 0.5 = 0.5. The walk alone
    // would be at about 1.53 after 53 frames, so a blend has to lie between.
    const float runX = 3 * (5 * kFrame) / model_test::kRigClipLength;
    const float mid = handX(*ch.model);
    // The margin of 0.05 rules out a pose made by one of the clips alone.
    EXPECT_GT(mid, std::min(runX, walkX(53)) + 0.05f);
    EXPECT_LT(mid, std::max(runX, walkX(53)) - 0.05f);

    Time::setTimeScale(0);
    const float frozen = handX(*ch.model);
    run(1);
    // Exact equality is meant: at time scale 0, sixty frames may not move the pose at all.
    EXPECT_EQ(handX(*ch.model), frozen);
    // The scale is set through a static call and not on this test's engine, so it is put back.
    Time::setTimeScale(1);
}

TEST_F(ModelComponentTest, ADeadBodyKeepsItsLastPose) {
    Character ch = spawn();
    ch.animator->setBool("isDead", true);
    // 0.7 s against a clip of 0.5 s, so the death has ended before it is checked.
    run(model_test::kRigClipLength + 0.2);
    EXPECT_TRUE(ch.model->deathFinished());
    const float end = handX(*ch.model);
    EXPECT_NEAR(end, 6, 1e-4);  // death moves the hand to x = 6
    run(5);
    // Ten more clip lengths. A clip that looped or gave way to idle would have moved the hand.
    EXPECT_EQ(handX(*ch.model), end);
    EXPECT_EQ(ch.model->clipName(), "death");
}

TEST_F(ModelComponentTest, AModelPlacesItsMeshesAndANamedPieceSitsAtTheOrigin) {
    GameObject* go = engine.scene().createObject("Crate");
    go->transform().setPosition({1, 2, 3});
    go->transform().setLocalScale({2, 2, 2});
    auto* whole = go->addComponent<Model>();
    whole->mesh = "models/pieces.glb";
    GameObject* other = engine.scene().createObject("Lid");
    auto* piece = other->addComponent<Model>();
    // The part after `#` picks one node with its children. The crate's own offset of 10 is
    // dropped, while the lid keeps its 2 above the crate.
    piece->mesh = "models/pieces.glb#crate";
    engine.awaken(*go);
    // A second root, so it needs a wake call of its own.
    engine.awaken(*other);

    ASSERT_EQ(whole->parts().size(), 2u);
    EXPECT_EQ(Vector3(whole->parts()[0].local[3]), Vector3(10, 0, 0));
    EXPECT_EQ(Vector3(whole->parts()[1].local[3]), Vector3(10, 2, 0));
    ASSERT_EQ(piece->parts().size(), 2u);
    EXPECT_EQ(Vector3(piece->parts()[0].local[3]), Vector3(0, 0, 0));
    EXPECT_EQ(Vector3(piece->parts()[1].local[3]), Vector3(0, 2, 0));
    // The triangle reaches (1, 1, 0), and the lid's copy sits 2 higher, hence (1, 3, 0).
    EXPECT_EQ(piece->localBounds().max, Vector3(1, 3, 0));
    // Scale first, then position: (1, 0, 0) * 2 + (1, 2, 3) = (3, 2, 3).
    EXPECT_EQ(Vector3(whole->worldMatrix() * glm::vec4(1, 0, 0, 1)), Vector3(3, 2, 3));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ModelComponentTest, ABadMeshDrawsNothingAndIsReportedOncePerFile) {
    GameObject* go = engine.scene().createObject("Props");
    for (const char* mesh : {"models/bad.glb", "models/bad.glb", "models/none.glb", "models/pieces.glb#nothing", "../x.glb"}) {
        GameObject* child = engine.scene().createObject(mesh, &go->transform());
        child->addComponent<Model>()->mesh = mesh;
    }
    // Wakes before the props do, so the bad file is first reported through a skinned model and the
    // two plain models that share it add nothing.
    Character ch = spawn("models/bad.glb");
    engine.awaken(*go);
    run(0.1);
    for (Model* m : go->getComponentsInChildren<Model>()) {
        EXPECT_EQ(m->data(), nullptr);
        EXPECT_TRUE(m->parts().empty());
    }
    EXPECT_EQ(ch.model->data(), nullptr);
    EXPECT_EQ(ch.model->clipName(), "");
    std::vector<glm::mat4> joints;
    ch.model->jointMatrices(joints);
    EXPECT_TRUE(joints.empty());
    // Six components name five different meshes wrongly or not; the shared file leaves four
    // reports, in waking order. Asserted first because the lines below index the vector.
    ASSERT_EQ(errors.size(), 4u) << ::testing::PrintToString(errors);
    EXPECT_THAT(errors[0], HasSubstr("models/bad.glb: not a glTF binary file"));
    EXPECT_THAT(errors[1], HasSubstr("models/none.glb: file not found"));
    EXPECT_THAT(errors[2], HasSubstr("has no node \"nothing\""));
    EXPECT_THAT(errors[3], HasSubstr("must stay inside assets/"));
}

TEST_F(ModelComponentTest, MaterialsAreFoundByName) {
    GameObject* go = engine.scene().createObject("Road");
    auto* m = go->addComponent<Model>();
    m->mesh = "plane";
    m->material = "asphalt";
    engine.awaken(*go);
    ASSERT_NE(m->materialOverride(), nullptr);
    EXPECT_LT(m->materialOverride()->baseColor.r, 0.2f);
    // A name changed after waking takes effect at the next query. An unknown one gives null here
    // without a report.
    m->material = "no_such_surface";
    EXPECT_EQ(m->materialOverride(), nullptr);
    EXPECT_TRUE(errors.empty());
    GameObject* other = engine.scene().createObject("Lawn");
    auto* lawn = other->addComponent<Model>();
    lawn->mesh = "plane";
    // Set before waking, where an unknown name is reported with the object's path.
    lawn->material = "gras";
    engine.awaken(*other);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("/Lawn: there is no material \"gras\""));
    m->material.clear();
    EXPECT_EQ(m->materialOverride(), nullptr);
}

}  // namespace
