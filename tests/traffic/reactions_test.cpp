/*
 * Checks the player's strike volume, the four point patrol and the trigger that switches on a
 * climb box. The strike tests move tagged visitors into a sphere and record when the blow flag on
 * their animators turns on and off. The patrol tests read the script's own log lines, which give
 * the starting index and then a distance and a new index for each turn. Scripts that need their
 * points on start are filled in on an inactive object, which is activated only when complete.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mission/game_playmanager.h"
#include "npc/edge_climb_trigger_activate.h"
#include "npc/enemy_ai.h"
#include "npc/player_activities.h"
#include "traffic_world.h"

using namespace engine;
using namespace traffic_test;

namespace {

/// A striker sphere of radius 2 at the origin with the mission manager beside it, and visitors
/// parked far away until the test moves them in. Records, per visitor, the game times at which
/// its "isBigBlowDeath" turned on and off.
struct StrikeWorld {
    // Comes before the pointers below, which refer to objects living in this world.
    TrafficWorld world{40, false};
    GamePlaymanager* manager = nullptr;
    SphereCollider* sphere = nullptr;
    // One character and the history of its blow flag. `last` holds the value of the previous
    // frame, so that only changes are recorded.
    struct Visitor {
        GameObject* object = nullptr;
        Animator* animator = nullptr;
        std::vector<double> on, off;
        bool last = false;
    };
    std::vector<Visitor> visitors;

    explicit StrikeWorld(float atkTime) {
        manager = GameObject::create("GamePlaymanager")->addComponent<GamePlaymanager>();
        manager->atkTime = atkTime;
        GameObject* striker = GameObject::create("striker");
        striker->setLayer(Physics::kIgnoreRaycastLayer);
        sphere = striker->addComponent<SphereCollider>();
        sphere->isTrigger = true;
        sphere->radius = 2;
        striker->addComponent<Animator>();
        striker->addComponent<PlayerActivities>();
    }

    // Parks the newcomer 4 m behind the previous one, at z = 30, 34, 38, so that visitors do not
    // touch. Returns an index because a pointer into the vector would break when it grows.
    int visitor(const std::string& tag) {
        const int index = static_cast<int>(visitors.size());
        GameObject* go = world.character(tag, {30, 0, 30.0f + 4 * static_cast<float>(index)}, tag + std::to_string(index));
        visitors.push_back({go, go->addComponent<Animator>(), {}, {}, false});
        return index;
    }

    // Only sets the position; the trigger notices it at a physics step of the next run.
    void enter(int index) { visitors[static_cast<std::size_t>(index)].object->transform().setPosition({0, 0.9f, 0}); }

    // Rounds to whole frames, so 0.05 s is 3 frames and 0.15 s is 9. The flag is sampled after
    // each frame, which makes the recorded times exact to about one frame and is why the tests
    // compare them with a tolerance.
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
            world.frames(1);
            for (Visitor& v : visitors) {
                const bool now = v.animator->getBool("isBigBlowDeath");
                if (now != v.last) (now ? v.on : v.off).push_back(Time::timeAsDouble());
                v.last = now;
            }
        }
    }
    const Visitor& operator[](int index) const { return visitors[static_cast<std::size_t>(index)]; }
};

TEST(PlayerActivities, TwoEnemiesWithinATenthOfASecondBothPlayTheBlowALaterOneDoesNot) {
    StrikeWorld s(0.5f);
    const int first = s.visitor("Enemy"), second = s.visitor("Enemy"), late = s.visitor("Enemy");
    s.run(0.1);
    s.enter(first);
    const double entered = Time::timeAsDouble();
    // Three frames keep the second enemy inside the 0.1 s window that the first one opened.
    s.run(0.05);
    s.enter(second);
    s.run(0.15);
    EXPECT_FALSE(s.sphere->enabled()) << "spent 0.1 s after the first enemy";
    // By now 0.2 s have passed since the first enemy entered. The sphere is off, so moving in has
    // no effect.
    s.enter(late);
    s.run(1.5);
    ASSERT_EQ(s[first].on.size(), 1u);
    ASSERT_EQ(s[first].off.size(), 1u);
    // Entered at the fixed step after the move; 0.1 s armed, then atkTime, then a 0.1 s pulse.
    EXPECT_NEAR(s[first].on[0] - entered, 0.6, 0.05);
    // The flag is a short pulse, not a state that lasts; exactly one rise and one fall are
    // expected.
    EXPECT_NEAR(s[first].off[0] - s[first].on[0], 0.1, 0.02);
    EXPECT_EQ(s[second].on.size(), 1u);
    EXPECT_EQ(s[second].off.size(), 1u);
    EXPECT_TRUE(s[late].on.empty());
}

TEST(PlayerActivities, OtherTagsNeitherPlayNorSpendTheStrike) {
    StrikeWorld s(0.2f);
    const int player = s.visitor("Player"), companion = s.visitor("CompanionAI"), enemy = s.visitor("Enemy");
    s.enter(player);
    s.enter(companion);
    // Longer than the armed window, so the sphere would be off by now if the player or the
    // companion had started it.
    s.run(0.5);
    EXPECT_TRUE(s.sphere->enabled());
    s.enter(enemy);
    s.run(1);
    EXPECT_TRUE(s[player].on.empty());
    EXPECT_TRUE(s[companion].on.empty());
    EXPECT_EQ(s[enemy].on.size(), 1u);
}

TEST(PlayerActivities, TheAttackDelayIsReadWhenTheArmedWindowEnds) {
    StrikeWorld s(2.0f);
    const int enemy = s.visitor("Enemy");
    s.run(0.1);
    s.enter(enemy);
    const double entered = Time::timeAsDouble();
    s.run(0.05);
    // Changed 0.05 s after the entry, while the window is still open. The blow then comes at 0.1 +
    // 0.3 = 0.4 s; had the delay been read on entry it would come at 2.1 s.
    s.manager->atkTime = 0.3f;
    s.run(1);
    ASSERT_EQ(s[enemy].on.size(), 1u);
    EXPECT_NEAR(s[enemy].on[0] - entered, 0.4, 0.05);
}

/// Four points 0.5 m around a character without legs: every frame it is within 1.0 of its point.
TEST(EnemyAI, StandingWithinOneUnitItTurnsToTheNextPointEveryFrameWrappingThreeToZero) {
    TrafficWorld world(40, false);
    GameObject* go = GameObject::create("guard");
    go->setActive(false);
    go->transform().setPosition({5, 1, 5});
    auto* patrol = go->addComponent<EnemyAI>();
    for (Vector3 offset : {Vector3(0.5f, 0, 0), Vector3(0, 0, 0.5f), Vector3(-0.5f, 0, 0), Vector3(0, 0, -0.5f)}) {
        GameObject* point = GameObject::create("point");
        point->transform().setPosition(Vector3(5, 1, 5) + offset);
        // Added while the object is inactive, so all four points are there when the patrol starts.
        patrol->target.push_back(point);
    }
    go->setActive(true);
    world.frames(6);
    ASSERT_TRUE(patrol->hasPatrol());
    // One line for the starting index and two for each of the six frames make 13.
    ASSERT_GE(world.logs.size(), 13u);
    // The starting point may be any of the four, so the expected order is followed from whatever
    // was logged first.
    int index = std::stoi(world.logs[0]);
    ASSERT_GE(index, 0);
    ASSERT_LE(index, 3);
    // Lines after the first come in pairs, a distance and then the new index. The bound keeps an
    // incomplete pair at the end from being read.
    for (std::size_t line = 1; line + 1 < world.logs.size(); line += 2) {
        EXPECT_EQ(world.logs[line], "0.5") << "the distance, as a float prints";
        index = index == 3 ? 0 : index + 1;
        EXPECT_EQ(world.logs[line + 1], std::to_string(index));
    }
    EXPECT_EQ(patrol->currentTarget, index);
}

TEST(EnemyAI, WalksItsFourPointsInOrderForEver) {
    TrafficWorld world;
    GameObject* go = GameObject::create("guard");
    go->setActive(false);
    go->transform().setPosition({0, 1, 0});
    auto* legs = go->addComponent<NavMeshAgent>();
    // The pivot rides 1 m above the mesh, level with the points at y = 1, so height adds nothing
    // to the measured distance.
    legs->baseOffset = 1;
    legs->speed = 6;
    auto* patrol = go->addComponent<EnemyAI>();
    for (Vector3 at : {Vector3(10, 1, 0), Vector3(10, 1, 10), Vector3(0, 1, 10), Vector3(0, 1, 0)}) {
        GameObject* point = GameObject::create("point");
        point->transform().setPosition(at);
        patrol->target.push_back(point);
    }
    go->setActive(true);
    world.seconds(30);
    std::vector<int> indexes;
    // Takes one-character lines as indexes and leaves out distances, which print with decimals.
    for (const std::string& line : world.logs)
        if (line.size() == 1) indexes.push_back(std::stoi(line));
    // The starting index and eight turns make two laps. One lap is 40 m, under 7 s at speed 6, so
    // 30 s leave room to spare.
    ASSERT_GE(indexes.size(), 9u) << "two laps and more in 30 s";
    for (std::size_t i = 1; i < indexes.size(); ++i) EXPECT_EQ(indexes[i], (indexes[i - 1] + 1) % 4);
}

TEST(EnemyAI, FewerThanFourPointsIsLoggedOnceAndTheCharacterStaysStill) {
    // Covers an empty list and one that is a single point short. As the points are numbered from
    // zero, the first missing one has the same number as the count.
    for (int points : {0, 3}) {
        SCOPED_TRACE(std::to_string(points) + " points");
        TrafficWorld world;
        GameObject* go = GameObject::create("guard");
        go->setActive(false);
        go->transform().setPosition({0, 1, 0});
        go->addComponent<NavMeshAgent>()->baseOffset = 1;
        auto* patrol = go->addComponent<EnemyAI>();
        for (int i = 0; i < points; ++i) {
            GameObject* point = GameObject::create("point");
            // 10 m away, so a character that walked in spite of the missing points would show it
            // in its x position.
            point->transform().setPosition({10, 1, 10});
            patrol->target.push_back(point);
        }
        go->setActive(true);
        world.seconds(2);
        EXPECT_FALSE(patrol->hasPatrol());
        EXPECT_EQ(world.logs, std::vector<std::string>{"EnemyAI on /guard: needs four patrol points but point " +
                                                        std::to_string(points) + " is missing; it stays still"});
        EXPECT_NEAR(go->transform().position().x, 0, 0.01f);
        EXPECT_FALSE(patrol->agent->hasPath());
    }
}

TEST(EnemyAI, AnIndexSetOutsideTheFourTurnsBackToPointZero) {
    TrafficWorld world(40, false);
    GameObject* go = GameObject::create("guard");
    go->setActive(false);
    auto* patrol = go->addComponent<EnemyAI>();
    for (int i = 0; i < 4; ++i) {
        GameObject* point = GameObject::create("point");
        // At least 20 m from the character, so no point counts as reached and the index can change
        // only through the range check.
        point->transform().setPosition({20.0f + static_cast<float>(i), 1, 0});
        patrol->target.push_back(point);
    }
    go->setActive(true);
    world.frames(1);
    // Tries one index beyond the end and one below zero; both have to be replaced within a frame,
    // before they are used to pick a point.
    for (int outside : {7, -2}) {
        patrol->currentTarget = outside;
        world.frames(1);
        EXPECT_EQ(patrol->currentTarget, 0) << "from " << outside;
    }
}

TEST(EdgeClimbTriggerActivate, AnythingEnteringSwitchesTheBoxOnForGood) {
    TrafficWorld world(40, false);
    GameObject* edge = GameObject::create("edge");
    edge->transform().setPosition({0, 1, 0});
    auto* volume = edge->addComponent<SphereCollider>();
    volume->isTrigger = true;
    auto* script = edge->addComponent<EdgeClimbTriggerActivate>();
    GameObject* ledge = GameObject::create("ledge");
    ledge->transform().setPosition({0, 3, 0});
    auto* box = ledge->addComponent<BoxCollider>();
    box->isTrigger = true;
    // Switched off by the test, so that turning on can only be the work of the script.
    box->setEnabled(false);
    script->triggerToActivate = box;
    // Nothing is in the volume yet, so these frames show that the script does not switch the box
    // on by merely starting.
    world.frames(3);
    EXPECT_FALSE(box->enabled());
    // Has no special tag, which shows that the script does not ask who enters.
    GameObject* crate = world.character("Untagged", {0, 0, 0}, "crate");
    world.frames(3);
    EXPECT_TRUE(box->enabled());
    // Leaves the volume again; the box has to stay on, since going out undoes nothing.
    crate->transform().setPosition({20, 0.9f, 0});
    world.frames(3);
    EXPECT_TRUE(box->enabled());
}

}  // namespace
