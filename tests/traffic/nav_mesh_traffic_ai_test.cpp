/*
 * Checks how traffic cars follow a closed route, halt and resume on trigger events, spin their
 * wheels and refuse routes they cannot drive. Most tests build a small world with a route and a
 * car, run one frame so the car starts, and then either call the trigger handlers directly or let
 * the physics steps deliver the events. All cars share one static flag saying that a character has
 * halted some car; it decides whether cars halt for one another, so tests set it just before the
 * call they examine. Setting an agent's speed to 0 pins a car that still counts as driving, and
 * disabling the agent lets a test place the car itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "traffic_world.h"

using namespace engine;
using namespace traffic_test;

namespace {

// Corners in driving order on a 20 m square: along +x, then +z, then back along -x, with the last
// leg closing on the first corner.
const std::vector<Vector3> kSquare = {{0, 0, 0}, {20, 0, 0}, {20, 0, 20}, {0, 0, 20}};

// Compares x and z only; the height is left out, so a pivot offset from the ground does not
// matter.
void expectNear(Vector3 got, Vector3 want, float tolerance = 0.3f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(Traffic, StartPlacesTheCarOnItsSpawnPointAndHeadsForTheNext) {
    TrafficWorld world;
    GameObject* wpp = world.route("route", kSquare);
    NavMeshTrafficAI* car = world.car(wpp, 1);
    world.frames(1);
    ASSERT_TRUE(car->hasRoute());
    // Slot i has to hold child i, because the order of the children is the order of driving.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(car->waypoints[static_cast<std::size_t>(i)].get(), &wpp->transform().child(i)->gameObject());
    expectNear(car->transform().position(), kSquare[1]);
    // The car is placed on point 1, so the next index is the spawn index plus one.
    EXPECT_EQ(car->nextWayPointIndex, 2);
    ASSERT_TRUE(car->agent);
    EXPECT_TRUE(driving(*car));
    expectNear(car->agent->destination(), kSquare[2]);
}

TEST(Traffic, EntriesPastTheChildrenKeepWhatTheSceneGaveThemAndAreDrivenTo) {
    TrafficWorld world;
    GameObject* wpp = world.route("route", {{0, 0, 0}, {20, 0, 0}});
    GameObject* far = GameObject::create("far");
    far->transform().setPosition({20, 0, 20});
    // The last argument sizes the route to 3 entries while the object has 2 children, so entry 2
    // is left to the test.
    NavMeshTrafficAI* car = world.car(wpp, 0, "traffic_car", 3);
    car->waypoints[2] = far;
    world.frames(1);
    EXPECT_EQ(car->waypoints[2].get(), far);
    world.seconds(8);
    // Both children lie at z = 0, so a z of 10 or more can only come from driving towards the
    // extra point.
    EXPECT_GE(car->transform().position().z, 10.0f) << "the car turned towards the third point";
}

// A halted car's position is the test's to set: the route following runs halted too.
TEST(Traffic, ARoutePointCountsAsReachedUpToExactlyThreeUnitsAway) {
    struct Case {
        float distance;
        int indexAfter;
    };
    // The limit of 3 is inclusive: at 3.0 the index moves on from 2 to 3, at 3.0001 it stays at 2.
    // With the target at x = 20 the car is put at x = 17 for the exact case, which a float holds
    // without rounding.
    const Case table[] = {{0.0f, 3}, {2.5f, 3}, {3.0f, 3}, {3.0001f, 2}, {5.0f, 2}};
    for (const auto& [distance, indexAfter] : table) {
        SCOPED_TRACE("distance " + std::to_string(distance));
        TrafficWorld w;
        NavMeshTrafficAI* car = w.car(w.route("route", kSquare), 1);
        w.frames(1);
        // Without its agent the car is not moved by navigation, so the distance set on the next
        // line is the one the script measures.
        car->agent->setEnabled(false);
        car->transform().setPosition(kSquare[2] - Vector3(distance, 0, 0));
        w.frames(1);
        EXPECT_EQ(car->nextWayPointIndex, indexAfter);
    }
}

TEST(Traffic, AHaltedCarResumesTowardsThePointAtItsCurrentIndex) {
    TrafficWorld world;
    GameObject* visitor = world.character("Player", {40, 0, 40});
    NavMeshTrafficAI* car = world.car(world.route("route", kSquare), 1);
    world.frames(1);
    // The visitor is parked away from the route and the handlers are called by hand, so the halt
    // and the resume come exactly where the test wants them.
    car->onTriggerStay(*visitor->getComponent<Collider>());
    // One unit short of point 2, thus within reach. The index goes on to 3 while the car is
    // halted, and the resume has to head for point 3 instead of the destination it had when it
    // stopped.
    car->transform().setPosition(kSquare[2] - Vector3(1, 0, 0));
    world.frames(1);
    EXPECT_EQ(car->nextWayPointIndex, 3);
    car->onTriggerExit(*visitor->getComponent<Collider>());
    EXPECT_TRUE(driving(*car));
    expectNear(car->agent->destination(), kSquare[3]);
}

TEST(Traffic, TheLoopClosesOnTheFirstPointOneFrameAfterTheLast) {
    TrafficWorld world;
    NavMeshTrafficAI* car = world.car(world.route("route", kSquare), 0);
    // Starts with 1 because a car spawned on point 0 heads for point 1. Later entries are added
    // only when the index changes.
    std::vector<int> seen{1};
    std::vector<Vector3> destinations;
    for (int frame = 0; frame < 60 * 40; ++frame) {
        world.frames(1);
        if (car->nextWayPointIndex == seen.back()) continue;
        // 4 is one past the last of the four points. The value that follows it has to be 0, with
        // the agent already sent to the first corner.
        if (seen.back() == 4) {
            EXPECT_EQ(car->nextWayPointIndex, 0) << "the frame after the last point";
            expectNear(car->agent->destination(), kSquare[0]);
        }
        seen.push_back(car->nextWayPointIndex);
    }
    ASSERT_GE(seen.size(), 7u) << "the car drove a lap and more";
    const std::vector<int> lap = {1, 2, 3, 4, 0, 1, 2};
    // Only the first seven entries are compared, so it does not matter how much further the car
    // gets in the 2400 frames.
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 7), lap);
}

// One row of the stay table: which car, the tag of what stays in its volume, the shared flag
// before the call, and the expected halt and flag afterwards.
struct StayCase {
    const char* carPrefab;
    const char* visitorTag;
    bool flagBefore;
    bool halts;
    bool flagAfter;
};

TEST(Traffic, AStayHaltsForCharactersAndForCarsOnlyWhileTheFlagIsSet) {
    // A traffic car halts for the three character tags and sets the flag. For another traffic car
    // it halts only if the flag is already set, and other tags leave it driving. An enemy car
    // halts for none of the visitors tried and leaves the flag as it was.
    const StayCase table[] = {
        {"traffic_car", "Player", false, true, true},      {"traffic_car", "Enemy", false, true, true},
        {"traffic_car", "CompanionAI", false, true, true}, {"traffic_car", "Traffic", false, false, false},
        {"traffic_car", "Traffic", true, true, true},      {"traffic_car", "Untagged", true, false, true},
        {"traffic_car", "enemycar", true, false, true},    {"enemy_car", "Player", false, false, false},
        {"enemy_car", "Enemy", true, false, true},         {"enemy_car", "Traffic", true, false, true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(std::string(c.carPrefab) + " visited by " + c.visitorTag + (c.flagBefore ? ", flag set" : ""));
        TrafficWorld w;
        NavMeshTrafficAI* car = w.car(w.route("route", kSquare), 0, c.carPrefab);
        GameObject* visitor = w.character(c.visitorTag, {50, 0, 50});
        w.frames(1);
        // Set after the first frame and right before the call, because creating the first car of a
        // scene clears the flag.
        NavMeshTrafficAI::isStopedByCharacter = c.flagBefore;
        car->onTriggerStay(*visitor->getComponent<Collider>());
        EXPECT_EQ(halted(*car), c.halts);
        EXPECT_EQ(driving(*car), !c.halts);
        EXPECT_EQ(NavMeshTrafficAI::isStopedByCharacter, c.flagAfter);
    }
}

TEST(Traffic, ALeaveOfAnyOfTheFourTagsResumesAndClearsTheFlag) {
    struct Case {
        const char* tag;
        bool resumes;
    };
    const Case table[] = {{"Player", true}, {"Enemy", true}, {"CompanionAI", true}, {"Traffic", true},
                          {"Untagged", false}, {"enemycar", false}};
    for (const auto& [tag, resumes] : table) {
        SCOPED_TRACE(std::string("leave of ") + tag);
        TrafficWorld w;
        NavMeshTrafficAI* car = w.car(w.route("route", kSquare), 0);
        GameObject* stopper = w.character("Player", {50, 0, 50}, "stopper");
        // The object that leaves is not the one that halted the car. A leave is judged by its tag
        // alone, without asking who caused the halt.
        GameObject* leaver = w.character(tag, {50, 0, -50}, "leaver");
        w.frames(1);
        car->onTriggerStay(*stopper->getComponent<Collider>());
        ASSERT_TRUE(halted(*car));
        car->onTriggerExit(*leaver->getComponent<Collider>());
        EXPECT_EQ(driving(*car), resumes);
        // The flag follows the resume: cleared when the tag counts, still set by the stopper when
        // it does not.
        EXPECT_EQ(NavMeshTrafficAI::isStopedByCharacter, !resumes);
        if (resumes) expectNear(car->agent->destination(), kSquare[1]);
    }
}

TEST(Traffic, AnEnemyCarLeftByAnythingNeverTouchesTheFlag) {
    TrafficWorld world;
    NavMeshTrafficAI* car = world.car(world.route("route", kSquare), 0, "enemy_car");
    GameObject* visitor = world.character("Player", {50, 0, 50});
    world.frames(1);
    // Both starting values are tried, since a handler that cleared the flag would go unnoticed if
    // it were already false.
    for (bool flag : {false, true}) {
        NavMeshTrafficAI::isStopedByCharacter = flag;
        car->onTriggerExit(*visitor->getComponent<Collider>());
        EXPECT_EQ(NavMeshTrafficAI::isStopedByCharacter, flag);
        EXPECT_TRUE(driving(*car));
    }
}

// Through the engine's triggers: stay events every physics step, exits when a collider leaves.

TEST(Traffic, APlayerStandingInFrontHaltsTheCarUntilItStepsAway) {
    TrafficWorld world;
    NavMeshTrafficAI* car = world.car(world.route("route", {{0, 0, 0}, {0, 0, 40}, {10, 0, 40}}), 0);
    world.frames(1);
    car->agent->speed = 0;  // standing still while driving, so the volume is where the test puts things
    GameObject* player = world.character("Player", {0, 0, 3.5f});
    // Frames as long as one fixed step let the test look between the step that brings the enter
    // and the one that brings the first stay.
    world.engine.frame(Time::fixedDeltaTime());
    EXPECT_TRUE(driving(*car)) << "the step it enters in brings only the enter, which does nothing";
    world.engine.frame(Time::fixedDeltaTime());
    EXPECT_TRUE(halted(*car));
    EXPECT_TRUE(NavMeshTrafficAI::isStopedByCharacter);
    // 6 m to the side is out of the volume, so the engine sends the exit that resumes the car and
    // clears the flag.
    player->transform().setPosition({6, 0.9f, 3.5f});
    world.frames(2);
    EXPECT_TRUE(driving(*car));
    EXPECT_FALSE(NavMeshTrafficAI::isStopedByCharacter);
}

TEST(Traffic, ALeaveResumesEvenWithAnotherCharacterInsideWhoseNextStayHaltsAgain) {
    TrafficWorld world;
    NavMeshTrafficAI* car = world.car(world.route("route", kSquare), 0);
    GameObject* player = world.character("Player", {50, 0, 50}, "player");
    GameObject* enemy = world.character("Enemy", {50, 0, -50}, "enemy");
    world.frames(1);
    car->onTriggerStay(*player->getComponent<Collider>());
    car->onTriggerStay(*enemy->getComponent<Collider>());
    // No count of visitors is kept, so the player's leave resumes the car although the enemy has
    // not left. The halt comes back only with the enemy's next stay.
    car->onTriggerExit(*player->getComponent<Collider>());
    EXPECT_TRUE(driving(*car));
    EXPECT_FALSE(NavMeshTrafficAI::isStopedByCharacter);
    car->onTriggerStay(*enemy->getComponent<Collider>());
    EXPECT_TRUE(halted(*car));
    EXPECT_TRUE(NavMeshTrafficAI::isStopedByCharacter);
}

TEST(Traffic, OneOfTwoCharactersSteppingAwayLeavesTheCarHaltedByTheOther) {
    TrafficWorld world;
    NavMeshTrafficAI* car = world.car(world.route("route", {{0, 0, 0}, {0, 0, 40}, {10, 0, 40}}), 0);
    world.frames(1);
    car->agent->speed = 0;
    GameObject* player = world.character("Player", {-0.5f, 0, 3.5f}, "player");
    // Stands beside the player in the same volume, so its stays go on after the player has gone.
    world.character("Enemy", {0.6f, 0, 3.5f}, "enemy");
    world.frames(2);
    ASSERT_TRUE(halted(*car));
    player->transform().setPosition({6, 0.9f, 3.5f});
    // The exit resumes the car for a moment. The enemy's stays arrive every physics step, so the
    // car is halted again by the time these frames are over.
    world.frames(3);
    EXPECT_TRUE(halted(*car));
    EXPECT_TRUE(NavMeshTrafficAI::isStopedByCharacter);
}

TEST(Traffic, OverlappingCarsDriveOnUntilACharacterHaltsSomeCarAnywhere) {
    TrafficWorld world;
    // B's volume holds A's body; A's volume holds nothing. C stands far away, also with a car in its volume.
    NavMeshTrafficAI* a = world.car(world.route("routeA", {{0, 0, 6}, {0, 0, 40}}), 0);
    NavMeshTrafficAI* b = world.car(world.route("routeB", {{0, 0, 0}, {0, 0, 40}}), 0);
    NavMeshTrafficAI* c = world.car(world.route("routeC", {{-40, 0, 0}, {-40, 0, 40}}), 0);
    NavMeshTrafficAI* d = world.car(world.route("routeD", {{-40, 0, 6}, {-40, 0, 40}}), 0);
    NavMeshTrafficAI* stopped = world.car(world.route("routeE", {{40, 0, -40}, {40, 0, 0}}), 0);
    world.frames(1);
    // Pins the cars where they were spawned; otherwise they would drive out of each other's
    // volumes during the test.
    for (NavMeshTrafficAI* car : {a, b, c, d, stopped}) car->agent->speed = 0;
    // Long enough for many stay events between the overlapping cars. With the flag clear none of
    // them may halt a car.
    world.seconds(0.5);
    for (NavMeshTrafficAI* car : {a, b, c, d}) EXPECT_TRUE(driving(*car)) << car->name();
    EXPECT_FALSE(NavMeshTrafficAI::isStopedByCharacter);

    // 3.5 m ahead of the fifth car and far from the other four. Its halt sets the shared flag, and
    // with that the stays b and c already receive from the cars 6 m ahead of them start to halt
    // them.
    world.character("Player", {40, 0, -36.5f});
    world.seconds(0.1);
    EXPECT_TRUE(halted(*stopped));
    EXPECT_TRUE(halted(*b)) << "a car in its volume while some car is halted by a character";
    EXPECT_TRUE(halted(*c));
    EXPECT_TRUE(driving(*a)) << "nothing in its volume";
    EXPECT_TRUE(driving(*d));
}

TEST(Traffic, EveryWheelSpinsFiveHundredDegreesASecondPlusItsQuaternionX) {
    struct Case {
        double frame;
        float timeScale;
    };
    // The two frame lengths and the half time scale show that the spin follows scaled game time:
    // 500 / 60 is about 8.33 degrees at full speed and half of that at 0.5. At scale 0 only the
    // quaternion term is left.
    const Case table[] = {{1.0 / 60, 1}, {1.0 / 30, 1}, {1.0 / 60, 0.5f}, {1.0 / 60, 0}};
    for (const auto& [frame, timeScale] : table) {
        SCOPED_TRACE("frame " + std::to_string(frame) + " s at time scale " + std::to_string(timeScale));
        TrafficWorld w;
        NavMeshTrafficAI* car = w.car(w.route("route", kSquare), 0);
        w.frames(1);
        car->agent->setEnabled(false);  // the car holds still; its wheels spin on
        // Turning the car makes the wheel's world rotation differ from its local one, so the x
        // component below shows which of the two is used.
        car->transform().setEulerAngles({0, 35, 0});
        Transform& wheel = *car->transform().find("wheelFrontLeft");
        // Spins the wheel a little first, so that its quaternion x is no longer zero when the
        // comparison starts.
        w.frames(3);
        Time::setTimeScale(timeScale);
        for (int i = 0; i < 3; ++i) {
            const Quaternion before = wheel.localRotation();
            // Read before the frame, because the frame itself changes the rotation. The added term
            // is the raw x component of the world quaternion, a number between -1 and 1, taken as
            // degrees.
            const float degrees = 500.0f * static_cast<float>(frame) * timeScale + wheel.rotation().x;
            w.engine.frame(frame);
            const Quaternion want = before * math::euler(degrees, 0, 0);
            // A quaternion and its negative are the same rotation, so the absolute value of the
            // dot product is compared with 1.
            EXPECT_NEAR(std::abs(glm::dot(wheel.localRotation(), want)), 1.0f, 1e-6f) << "frame " << i;
        }
        // The time scale is global and would otherwise carry over into the next row.
        Time::setTimeScale(1);
    }
}

TEST(Traffic, HaltedWheelsStandStill) {
    TrafficWorld world;
    NavMeshTrafficAI* car = world.car(world.route("route", kSquare), 0);
    GameObject* player = world.character("Player", {50, 0, 50});
    world.frames(5);
    car->onTriggerStay(*player->getComponent<Collider>());
    // Taken after the halt, so the exact comparison covers only the halted frames.
    const Quaternion before = car->transform().find("wheelRearRight")->localRotation();
    world.frames(10);
    EXPECT_EQ(car->transform().find("wheelRearRight")->localRotation(), before);
}

TEST(Traffic, ASpawnIndexWithoutANextPointIsLoggedOnceAndTheCarStaysStill) {
    struct Case {
        int spawnIndex;
        bool drives;
    };
    // With four points the valid spawn indexes are 0 to 2. Index 3 is a real point but has none
    // after it, so it is refused like -1, 4 and 100.
    const Case table[] = {{-1, false}, {0, true}, {2, true}, {3, false}, {4, false}, {100, false}};
    for (const auto& [spawnIndex, drives] : table) {
        SCOPED_TRACE("spawnIndex " + std::to_string(spawnIndex));
        TrafficWorld w;
        NavMeshTrafficAI* car = w.car(w.route("route", kSquare), spawnIndex);
        // Moved off the route before the first frame: a car that starts is placed on its spawn
        // point, one that refuses is still here after a second.
        car->transform().setPosition({-30, 0, -30});
        GameObject* player = w.character("Player", {50, 0, 50});
        w.seconds(1);
        EXPECT_EQ(car->hasRoute(), drives);
        const std::string line = "NavMeshTrafficAI on " + car->gameObject().path() + ": spawnIndex " +
                                 std::to_string(spawnIndex) + " leaves no next route point on a route of 4; the car stays still";
        EXPECT_EQ(w.count(line), drives ? 0 : 1);
        if (drives) continue;
        // One line in all after a whole second shows that the refusal is not repeated each frame.
        EXPECT_EQ(w.logs.size(), 1u);
        expectNear(car->transform().position(), {-30, 0, -30}, 0.01f);
        // A character staying in the volume would set the flag for a driving traffic car; here
        // both handlers have to leave it clear.
        car->onTriggerStay(*player->getComponent<Collider>());
        car->onTriggerExit(*player->getComponent<Collider>());
        EXPECT_FALSE(NavMeshTrafficAI::isStopedByCharacter) << "a car without a route takes no part";
    }
}

TEST(Traffic, ARouteThatCannotBeFilledIsLoggedAndTheCarStaysStill) {
    TrafficWorld world;
    // Three entries for four children: the children do not fit, so the route is refused instead of
    // being cut short.
    NavMeshTrafficAI* shortList = world.car(world.route("route", kSquare), 0, "traffic_car", 3);
    // Three entries for two children, with nothing assigned to the last one, so entry 2 stays
    // empty.
    NavMeshTrafficAI* gap = world.car(world.route("two", {{0, 0, 0}, {20, 0, 0}}), 0, "traffic_car", 3);
    world.frames(1);
    EXPECT_FALSE(shortList->hasRoute());
    EXPECT_FALSE(gap->hasRoute());
    EXPECT_EQ(world.count("NavMeshTrafficAI on " + shortList->gameObject().path() +
                          ": the route holds 3 points but /route has 4 children; the car stays still"),
              1);
    EXPECT_EQ(world.count("NavMeshTrafficAI on " + gap->gameObject().path() + ": route point 2 is empty; the car stays still"), 1);
}

TEST(Traffic, TheSharedFlagStartsClearInEachScene) {
    TrafficWorld world;
    NavMeshTrafficAI::isStopedByCharacter = true;
    world.car(world.route("route", kSquare), 0);
    // Checked before any frame has run, so the flag is cleared as the car is created and not in
    // its first update.
    EXPECT_FALSE(NavMeshTrafficAI::isStopedByCharacter) << "a fresh engine's first car";
    NavMeshTrafficAI::isStopedByCharacter = true;
    world.car(world.route("route2", kSquare), 0);
    // Only the first car of a scene clears the flag. If each new car did, one created later would
    // wipe out a halt in progress.
    EXPECT_TRUE(NavMeshTrafficAI::isStopedByCharacter) << "a second car of the same scene";
    world.engine.newScene("next");
    world.car(world.route("route3", kSquare), 0);
    EXPECT_FALSE(NavMeshTrafficAI::isStopedByCharacter) << "the first car of the next scene";
}

TEST(Traffic, AnIndexSetOutsideTheRouteOrAVanishedPointIsPassedOver) {
    TrafficWorld world;
    GameObject* wpp = world.route("route", kSquare);
    NavMeshTrafficAI* car = world.car(wpp, 0);
    world.frames(1);
    // An index below zero must not be used to read the route; one frame later it has become 0.
    car->nextWayPointIndex = -3;
    world.frames(1);
    EXPECT_EQ(car->nextWayPointIndex, 0);
    destroy(car->waypoints[1].get());
    // The car is still near point 0, so the index goes from 0 to 1, then passes the destroyed
    // point 1 and stops at 2, whose corner is too far away to count as reached.
    world.frames(3);
    EXPECT_EQ(car->nextWayPointIndex, 2) << "the gone point counts as reached";
    expectNear(car->agent->destination(), kSquare[2]);
}

TEST(Traffic, AHaltedCarIsASolidObstacleForThePlayer) {
    TrafficWorld world;
    NavMeshTrafficAI* car = world.car(world.route("route", {{0, 0, 0}, {0, 0, 40}, {10, 0, 40}}), 0);
    world.frames(1);
    car->agent->speed = 0;
    GameObject* player = GameObject::create("player");
    player->setTag("Player");
    player->transform().setPosition({0, 0.9f, 4.5f});
    auto* capsule = player->addComponent<CharacterController>();
    capsule->radius = 0.4f;
    capsule->height = 1.8f;
    world.frames(3);
    ASSERT_TRUE(halted(*car));
    // Thirty moves of 0.2 add up to 6 m, which would carry the capsule from z = 4.5 to -1.5, past
    // the car's pivot, if nothing stopped it.
    for (int i = 0; i < 30; ++i) capsule->move({0, 0, -0.2f});
    // The body's front is 2.1 m ahead of the car's pivot; the capsule stops against it.
    EXPECT_NEAR(player->transform().position().z, 2.1f + 0.4f, 0.05f);
    EXPECT_TRUE(halted(*car));
}

}  // namespace
