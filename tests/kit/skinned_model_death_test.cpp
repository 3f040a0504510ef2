/*
 * Kills a guard that has a skinned model, once per kind of death, and checks that the model plays
 * the matching fall to its end and then holds that pose. World owns an engine on the source tree
 * and gathers the errors it reports, while pose() copies out the joint matrices so that two
 * moments can be compared whole.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/shooter_kit.h"

using namespace engine;

namespace {

/// An engine on the project's data.
struct World {
    std::vector<std::string> errors;
    // Declared after errors: config() gives the engine a callback that appends to that vector, so
    // the vector must be built first and destroyed last.
    Engine engine{config()};

    EngineConfig config() {
        EngineConfig c;
        c.dataRoot = GB_SOURCE_DIR;
        c.trace.log = [](std::string_view) {};
        c.trace.error = [this](std::string_view e) { errors.emplace_back(e); };
        return c;
    }
    void seconds(double s) {
        // Counts whole 60 Hz frames; the added 0.5 rounds to the nearest, so 0.1 s gives 6 even if
        // the product falls just short.
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) engine.frame(1.0 / 60);
    }
};

std::vector<glm::mat4> pose(const SkinnedModel& m) {
    std::vector<glm::mat4> joints;
    m.jointMatrices(joints);
    return joints;
}

// The kit turns a killed character into its own dead body, switching its scripts off; the
// model is no script, so it plays the fall the animator asks for and keeps the last pose.
TEST(SkinnedModelDeath, AKilledCharacterFallsAndItsBodyKeepsTheLastPose) {
    if (!std::filesystem::exists(std::filesystem::path(GB_SOURCE_DIR) / "assets/models/guard.glb"))
        GTEST_SKIP() << "no guard model yet";
    for (bool bigBlow : {false, true}) {
        SCOPED_TRACE(bigBlow ? "big blow" : "plain");
        World w;
        GameObject* guard = GameObject::create("guard");
        auto* animator = guard->addComponent<Animator>();
        auto* health = guard->addComponent<kit::CharacterHealth>();
        health->hitPoints = 10;
        GameObject* body = GameObject::create("body", &guard->transform());
        auto* model = body->addComponent<SkinnedModel>();
        model->mesh = "models/guard.glb";
        animator->setInteger("AnimState", static_cast<int>(AnimState::Run));
        w.seconds(0.5);
        ASSERT_EQ(model->clipName(), "run");

        animator->setBool("isBigBlowDeath", bigBlow);
        health->ApplyDamage(50);
        ASSERT_TRUE(health->dead);
        w.seconds(0.1);
        EXPECT_EQ(model->clipName(), bigBlow ? "death_big" : "death");
        const ModelClip& clip = model->data()->clips[static_cast<std::size_t>(model->data()->findClip(model->clipName()))];
        w.seconds(clip.length + 0.2);
        EXPECT_TRUE(model->deathFinished());
        const std::vector<glm::mat4> fallen = pose(*model);
        ASSERT_FALSE(fallen.empty());
        // The animator now asks for a walk for 5 s. The comparison is exact, so any joint that
        // moved after the fall would fail it.
        animator->setInteger("AnimState", static_cast<int>(AnimState::Walk));
        w.seconds(5);
        EXPECT_EQ(pose(*model), fallen);
        EXPECT_NE(guard->getComponent<kit::DeadBody>(), nullptr);
        EXPECT_TRUE(w.errors.empty()) << w.errors.front();
    }
}

}  // namespace
