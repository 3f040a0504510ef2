/*
 * Tests the kit's NPCs: hit chance and shooting, the registry, following the player, and waypoint
 * groups that feed a mover. Apart from the plain curve check, a test builds an NpcWorld, a seeded
 * engine without game rules that collects the names of played sounds, then places objects, runs
 * frames of 1/60 s and reads the components' counters and positions. Shots are checked from three
 * sides: the gun's counters, the victim's hit points and the ShotRecords list. Objects belong to
 * the current engine, so the world comes first in each such test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "platform/engine.h"
#include "platform/minimap.h"
#include "platform/shooter_kit.h"
#include "platform/waypoint_mover.h"

using namespace engine;

namespace {

/// An engine over the project's own scenes and assets, with the game's rules switched off.
struct NpcWorld {
    // The first member, so the rules are already off while the engine is being built. The returned
    // pointer is what the destructor puts back.
    kit::GameRules* saved = kit::installGameRules(nullptr);
    std::vector<std::string> sounds;
    // Declared after sounds because its trace callback writes there: sounds is constructed earlier
    // and destroyed later than the engine that may call it.
    Engine engine{config()};

    NpcWorld() {
        NavMesh::setCacheEnabled(false);
    }
    ~NpcWorld() { kit::installGameRules(saved); }

    // The sound callback keeps this, so an NpcWorld must stay where it was built and not be moved
    // or copied.
    EngineConfig config() {
        EngineConfig c;
        c.dataRoot = GB_SOURCE_DIR;
        // A fixed seed makes the random hits repeatable, which the replay check relies on.
        c.seed = 7;
        c.trace.log = [](std::string_view) {};
        c.trace.sound = [this](std::string_view clip) { sounds.emplace_back(clip); };
        return c;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
};

GameObject* at(const std::string& name, Vector3 position) {
    GameObject* go = GameObject::create(name);
    go->transform().setPosition(position);
    return go;
}

/// A shooter that always hits within its range, and a sturdy character to shoot at.
struct Range {
    // Both pointers are to components owned by objects in the current engine, so a Range is usable
    // only while its NpcWorld lives.
    kit::NpcAttack* attack;
    kit::CharacterHealth* health;

    explicit Range(float distance) {
        GameObject* shooter = at("shooter", {0, 1, 0});
        attack = shooter->addComponent<kit::NpcAttack>();
        // Equal chances at both ends make the distance irrelevant, and a fire rate of 0 lets every
        // call of fire() shoot without waiting. Tests that need the curve or the rate set their
        // own values afterwards.
        attack->nearHitChance = attack->farHitChance = 1;
        attack->fireRate = 0;
        GameObject* victim = at("victim", {0, 1, distance});
        victim->setLayer(kit::kCharacterLayer);
        victim->addComponent<CapsuleCollider>()->height = 1.8f;
        health = victim->addComponent<kit::CharacterHealth>();
        // Enough to outlive any number of shots fired here: 400 hits of 10 take only 4000.
        health->hitPoints = 1e6f;
        attack->target = victim;
    }
};

TEST(NpcAttackHitChance, FallsLinearlyFromNearToFar) {
    struct Case {
        float distance, expected;
    };
    // near 5 m at 0.9, far 40 m at 0.15
    const Case cases[] = {{0, 0.9f}, {5, 0.9f}, {12, 0.75f}, {22.5f, 0.525f}, {40, 0.15f}, {55, 0.15f}};
    // At 12 m the shot is (12 - 5) / 35 = 0.2 of the way along, so the chance is 0.9 - 0.2 × 0.75
    // = 0.75. Outside 5 to 40 m the end values hold.
    for (const auto& c : cases)
        EXPECT_NEAR(kit::NpcAttack::hitChance(c.distance, 5, 0.9f, 40, 0.15f), c.expected, 1e-5) << c.distance;
    // No span between the two: a step just past the near distance.
    EXPECT_EQ(kit::NpcAttack::hitChance(10, 10, 0.6f, 10, 0.2f), 0.6f);
    // Near and far coincide, so interpolating would divide by zero. The near chance applies up to
    // and including 10 m, the far one beyond.
    EXPECT_EQ(kit::NpcAttack::hitChance(10.01f, 10, 0.6f, 10, 0.2f), 0.2f);
    EXPECT_EQ(kit::NpcAttack::hitChance(1, 5, 1.5f, 40, -1), 1) << "clamped";
    EXPECT_EQ(kit::NpcAttack::hitChance(50, 5, 1.5f, 40, -1), 0);
}

// Frequencies over many seeded shots: the bounds leave room for about four standard deviations.
TEST(NpcAttackHitChance, SeededShotsHitAboutAsOftenAsTheCurveSaysAndReplay) {
    // Builds a whole new world on each call, so a second call with the same distance starts from
    // the same seed. It returns one character per shot, 1 for a hit.
    auto pattern = [](float distance) {
        NpcWorld w;
        Range r(distance);
        r.attack->nearHitChance = 0.9f;
        r.attack->farHitChance = 0.15f;
        w.frames(1);
        std::string hits;
        for (int i = 0; i < 400; ++i) {
            // fire() is judged by its counter: the shot hit if shotsHit went up during the call.
            int before = r.attack->shotsHit;
            r.attack->fire();
            hits += r.attack->shotsHit > before ? '1' : '0';
        }
        EXPECT_EQ(r.attack->shotsFired, 400);
        // Exact comparison works, as these are whole numbers far below the limit up to which a
        // float holds each integer.
        EXPECT_EQ(r.health->hitPoints, 1e6f - 10 * static_cast<float>(r.attack->shotsHit));
        // The newest shots as the window sees them: a miss flies past the target to the gun's range.
        const std::vector<ShotRecord> shots = ShotRecords::recent();
        // The list keeps a limited number of shots, and 400 must be enough to fill it.
        EXPECT_EQ(shots.size(), ShotRecords::kCapacity);
        for (std::size_t i = 0; i < shots.size(); ++i) {
            // The records are the newest shots, oldest first, so they line up with the end of
            // hits: record i belongs to shot 400 - size + i.
            const bool hit = hits[hits.size() - shots.size() + i] == '1';
            EXPECT_EQ(shots[i].surface, hit ? ShotSurface::Body : ShotSurface::None);
            if (!hit) {
                EXPECT_NEAR(glm::length(shots[i].point - shots[i].muzzle), r.attack->range, 1e-3);
            }
        }
        return hits;
    };
    for (float distance : {3.0f, 22.5f, 50.0f}) {
        const std::string hits = pattern(distance);
        const double rate = static_cast<double>(std::count(hits.begin(), hits.end(), '1')) / 400;
        const double expected = kit::NpcAttack::hitChance(distance, 5, 0.9f, 40, 0.15f);
        // The spread is widest near one half: at 22.5 m the chance is 0.525 and the standard
        // deviation sqrt(0.525 × 0.475 / 400), about 0.025, a quarter of the tolerance.
        EXPECT_NEAR(rate, expected, 0.1) << distance;
        EXPECT_EQ(pattern(distance), hits) << "the same seed replays the same shots";
    }
}

TEST(NpcAttack, NeedsAClearLineThroughWhatBlocksShots) {
    struct Case {
        const char* wall;
        int layer;
        bool trigger;
        bool hit;
    };
    const Case cases[] = {
        {"none", 0, false, true},
        {"default layer", 0, false, false},
        {"layer 10", 10, false, false},
        {"layer 20", 20, false, false},
        {"a character between", kit::kCharacterLayer, false, true},
        {"a trigger volume", 0, true, true},
        {"layer 5", 5, false, true},
    };
    // Each row gets its own world, which must start with no shot records, since exactly one is
    // expected after firing.
    for (const auto& c : cases) {
        NpcWorld w;
        Range r(10);
        if (std::string(c.wall) != "none") {
            // Halfway between the two, on the line of fire. At 4 m wide and high it leaves no way
            // past it.
            GameObject* wall = at("wall", {0, 1, 5});
            wall->setLayer(c.layer);
            auto* box = wall->addComponent<BoxCollider>();
            box->size = {4, 4, 0.3f};
            box->isTrigger = c.trigger;
        }
        // The shooter's own parts never stand in its way.
        GameObject* gun = GameObject::create("gun", &r.attack->transform());
        // Slightly in front of the shooter, where its collider could meet the shot if the
        // shooter's children were not left out.
        gun->transform().setLocalPosition({0, 0.4f, 0.5f});
        gun->addComponent<SphereCollider>()->radius = 0.2f;
        w.frames(1);
        r.attack->fire();
        // A blocked shot still counts as fired. Only the damage and the recorded surface tell it
        // from a hit.
        EXPECT_EQ(r.attack->shotsFired, 1) << c.wall;
        EXPECT_EQ(r.health->hitPoints < 1e6f, c.hit) << c.wall;
        // A blocked shot is seen to stop on the shooter's side of the wall, a hit at the target.
        const std::vector<ShotRecord> shots = ShotRecords::recent();
        ASSERT_EQ(shots.size(), 1u) << c.wall;
        EXPECT_FALSE(shots[0].byPlayer);
        EXPECT_EQ(shots[0].surface, c.hit ? ShotSurface::Body : ShotSurface::Wall) << c.wall;
        if (c.hit) {
            EXPECT_NEAR(shots[0].point.z, 10, 1e-3) << c.wall;
        } else {
            // The wall is 0.3 m thick around z 5, so its near face is at 4.85. The normal points
            // back along -z, towards the shooter.
            EXPECT_GT(shots[0].point.z, 4) << c.wall;
            EXPECT_LT(shots[0].point.z, 5) << c.wall;
            EXPECT_LT(shots[0].normal.z, -0.9f) << c.wall;
        }
    }
}

TEST(NpcAttack, KeepsItsFireRateAndRange) {
    NpcWorld w;
    Range r(10);
    r.attack->fireRate = 0.5f;
    auto* ai = r.attack->gameObject().addComponent<kit::NpcAi>();
    auto* source = r.attack->gameObject().addComponent<AudioSource>();
    // Keeps the source quiet at start, so the sounds collected are those of the shots alone.
    source->playOnAwake = false;
    std::string error;
    r.attack->fireSound = Assets::load<AudioClip>("sounds/rifle.wav", error);
    ASSERT_TRUE(r.attack->fireSound) << error;
    w.frames(1);
    std::vector<float> shots;
    for (int i = 0; i < 120; ++i) {
        r.attack->fire();
        // fire() is called every frame and mostly refused, so a shot is recognised by a change of
        // lastFireTime.
        if (shots.empty() || r.attack->lastFireTime != shots.back()) shots.push_back(r.attack->lastFireTime);
        w.frames(1);
    }
    // 0.5 s is 30 frames, so shots fall near frames 0, 30, 60 and 90. Even if each came a frame
    // late, the fourth would be at 93 and the fifth after the loop.
    ASSERT_EQ(shots.size(), 4u);  // two seconds at one shot per half second
    for (std::size_t i = 1; i < shots.size(); ++i) {
        EXPECT_GE(shots[i] - shots[i - 1], 0.5f - 1e-5f);
        // The upper bound allows one extra frame, because a shot can only happen when a frame's
        // call comes round.
        EXPECT_LT(shots[i] - shots[i - 1], 0.5f + 1.0f / 60 + 1e-5f);
    }
    EXPECT_EQ(r.attack->shotsFired, 4);
    // A shot keeps the NPC in its attacking state for 2 s. The last one was about half a second
    // ago, so isAttacking() still holds.
    EXPECT_NEAR(ai->attackUntil, shots.back() + 2, 1e-5);
    EXPECT_TRUE(ai->isAttacking());
    EXPECT_EQ(w.sounds, std::vector<std::string>(4, "sounds/rifle.wav")) << "each shot sounds";

    r.attack->range = 5;  // the victim stands 10 m off
    // A full second lets the fire rate run out, so that range alone can refuse the shot. The cases
    // below each undo the one before, for the same reason.
    w.frames(60);
    r.attack->fire();
    EXPECT_EQ(r.attack->shotsFired, 4);
    r.attack->range = 60;
    r.attack->target->setActive(false);
    r.attack->fire();
    EXPECT_EQ(r.attack->shotsFired, 4) << "an inactive target is not shot at";
    r.attack->target->setActive(true);
    r.attack->setEnabled(false);
    r.attack->fire();
    EXPECT_EQ(r.attack->shotsFired, 4) << "a disabled gun";
    r.attack->setEnabled(true);
    r.attack->gameObject().addComponent<kit::CharacterHealth>()->ApplyDamage(1000);
    r.attack->fire();
    EXPECT_EQ(r.attack->shotsFired, 4) << "a dead body";
}

TEST(NpcAttack, WithoutATargetFieldShootsThePlayerThroughItsDamageOperation) {
    NpcWorld w;
    GameObject* shooter = at("shooter", {0, 1, 0});
    auto* attack = shooter->addComponent<kit::NpcAttack>();
    attack->nearHitChance = 1;
    attack->damage = 30;
    // No frame has run and no player exists yet. The call must simply do nothing, not even count a
    // shot.
    attack->fire();
    EXPECT_EQ(attack->shotsFired, 0) << "nobody to shoot";
    GameObject* player = at("Player", {0, 1, 3});
    player->setTag("Player");
    auto* controller = player->addComponent<kit::PlayerController>();
    // The player has to be in place before this frame, in which the gun starts and looks for its
    // target.
    w.frames(1);
    attack->fire();
    EXPECT_EQ(attack->shotsHit, 1);
    EXPECT_EQ(controller->hitPoints, 70);

    // The gun keeps the player it found as it started, as the brain does, and searches no more:
    // the tag changing afterwards does not lose it, nor does another object taking the tag win it.
    player->setTag("Untagged");
    // Nearer than the player on the same line, and now the only object with the tag, so a new
    // search would pick it and the controller would stay at 70.
    GameObject* decoy = at("Decoy", {0, 1, 2});
    decoy->setTag("Player");
    decoy->addComponent<kit::PlayerController>();
    w.frames(60);  // past the fire rate
    attack->fire();
    EXPECT_EQ(attack->shotsHit, 2);
    EXPECT_EQ(controller->hitPoints, 40);
}

TEST(NpcRegistry, FoundOnTheNpcManagerAndKeepsEmptyEntries) {
    NpcWorld w;
    EXPECT_EQ(kit::NpcRegistry::find(), nullptr);
    GameObject* manager = GameObject::create("NPC Manager");
    EXPECT_EQ(kit::NpcRegistry::find(), nullptr) << "an object of that name without the registry";
    auto* registry = manager->addComponent<kit::NpcRegistry>();
    ASSERT_EQ(kit::NpcRegistry::find(), registry);

    auto* a = GameObject::create("a")->addComponent<kit::NpcAi>();
    GameObject* b = GameObject::create("b");
    auto* bAi = b->addComponent<kit::NpcAi>();
    registry->add(a);
    // A null entry is stored rather than dropped, and takes up a place in the list.
    registry->add(nullptr);
    registry->add(bAi);
    EXPECT_EQ(formatValue(manager->getComponent<kit::NpcRegistry>()->type().field("npcs")->get(registry)),
              "[a active, none, b active]");
    // The object is gone after the next frame, but its entry stays: npcs still counts three, while
    // live() leaves out both the null entry and the destroyed NPC.
    destroy(b);
    w.frames(1);
    EXPECT_EQ(registry->npcs.size(), 3u);
    EXPECT_EQ(registry->live(), std::vector<kit::NpcAi*>{a});
    EXPECT_TRUE(registry->remove(a));
    EXPECT_FALSE(registry->remove(a));
    // Asking for null removes nothing, even though the list holds empty entries, so two remain
    // after a is taken out.
    EXPECT_FALSE(registry->remove(nullptr));
    EXPECT_EQ(registry->npcs.size(), 2u);

    // An inactive manager counts as no manager, so callers of find() must expect null even after
    // it once succeeded.
    manager->setActive(false);
    EXPECT_EQ(kit::NpcRegistry::find(), nullptr);
}

// A tagged player and an NPC 10 m apart along x. followOnUse decides whether use() makes the NPC
// follow.
struct Companion {
    GameObject* player;
    kit::NpcAi* ai;
    explicit Companion(bool followOnUse) {
        player = at("Player", {10, 1, 0});
        player->setTag("Player");
        GameObject* npc = at("companion", {0, 1, 0});
        ai = npc->addComponent<kit::NpcAi>();
        ai->followOnUse = followOnUse;
    }
    float gap() const { return math::distance(player->transform().position(), ai->transform().position()); }
};

TEST(NpcAiFollow, ACompanionFollowsWhenUsedAndStaysWhenUsedAgain) {
    NpcWorld w;
    Companion c(true);
    w.frames(30);
    EXPECT_FLOAT_EQ(c.gap(), 10) << "idle until used";
    c.ai->use();
    EXPECT_TRUE(c.ai->following);
    // The walk takes 1.75 s and 150 frames are 2.5 s, so the NPC has had time to arrive and must
    // then hold its distance rather than close in.
    w.frames(150);  // 7 m at 4 m/s
    EXPECT_NEAR(c.gap(), c.ai->followDistance, 1e-3);
    EXPECT_GT(c.ai->transform().forward().x, 0.99f) << "faces the player";

    c.player->transform().setPosition({10, 1, 12});
    // From (7, 1, 0) the player is now about 12.4 m away, so some 9.4 m of walking, or 2.3 s, of
    // the 4 s given.
    w.frames(240);
    EXPECT_NEAR(c.gap(), c.ai->followDistance, 1e-3);

    c.ai->use();
    EXPECT_FALSE(c.ai->following);
    const Vector3 stays = c.ai->transform().position();
    c.player->transform().setPosition({-20, 1, 0});
    w.frames(60);
    // Exact equality: after the second use the NPC must not move at all, however far off the
    // player goes.
    EXPECT_EQ(c.ai->transform().position(), stays);
}

TEST(NpcAiFollow, OthersIgnoreUseAndAnotherBrainKeepsTheLegs) {
    NpcWorld w;
    Companion guard(false);
    guard.ai->use();
    EXPECT_FALSE(guard.ai->following);

    // This adds a second object tagged Player in the same world. Both stand at the same spot, so
    // the gap is 10 m whichever one the NPC finds.
    Companion driven(true);
    driven.ai->ownBrain = false;
    driven.ai->use();
    w.frames(60);
    // use() still switches following on. With ownBrain off the NPC just does not move itself,
    // leaving that to whatever else drives it.
    EXPECT_TRUE(driven.ai->following);
    EXPECT_FLOAT_EQ(driven.gap(), 10);
}

TEST(NpcAiFollow, WalksOnItsAgentOverTheNavigationMesh) {
    NpcWorld w;
    // Half a metre down with a height of 1, so the walkable top is at y 0. It reaches 15 m each
    // way and so carries both characters.
    GameObject* ground = at("ground", {0, -0.5f, 0});
    ground->addComponent<NavMeshSource>()->size = {30, 1, 30};
    Companion c(true);
    auto* agent = c.ai->gameObject().addComponent<NavMeshAgent>();
    // The NPC stands at y 1 over a mesh at y 0, and the offset makes up that height.
    agent->baseOffset = 1;
    agent->speed = 4;
    // Baking comes after the source is added, since the mesh is built from the sources there are,
    // and before the agent is asked whether it stands on it.
    ASSERT_TRUE(NavMesh::bake());
    ASSERT_TRUE(agent->isOnNavMesh());
    c.ai->use();
    w.frames(1);
    EXPECT_TRUE(agent->hasPath());
    w.frames(240);
    // Looser than for walking without an agent: the agent may stop a little off the exact
    // distance, but must not run up to the player.
    EXPECT_LT(c.gap(), c.ai->followDistance + 0.3f);
    EXPECT_GT(c.gap(), 1.0f);
    c.ai->use();
    // No frame runs in between, so the second use has to drop the path itself.
    EXPECT_FALSE(agent->hasPath());
}

TEST(WaypointGroup, ChildrenInOrderOrAnExplicitListFeedAMover) {
    NpcWorld w;
    GameObject* root = GameObject::create("route");
    auto* group = root->addComponent<kit::WaypointGroup>();
    std::vector<GameObject*> points;
    // Only the first entry names std::tuple. The element type is deduced from it, which lets the
    // others be bare braces.
    for (auto [name, x, z] : {std::tuple{"p0", 0.0f, 4.0f}, {"p1", 4.0f, 4.0f}, {"p2", 4.0f, 0.0f}}) {
        points.push_back(GameObject::create(name, &root->transform()));
        points.back()->transform().setPosition({x, 0, z});
    }
    auto names = [&] {
        std::string s;
        // A null entry prints as "-", so a missing waypoint shows up in its place instead of
        // shortening the list.
        for (const auto& t : group->waypoints()) s += t ? t->gameObject().name() + " " : "- ";
        return s;
    };
    EXPECT_EQ(names(), "p0 p1 p2 ");
    group->points = {points[2], points[0]};
    EXPECT_EQ(names(), "p2 p0 ");
    // With the explicit list empty again, the group goes back to its children.
    group->points.clear();

    GameObject* walker = GameObject::create("walker");
    auto* mover = walker->addComponent<waypoints::WaypointMover>();
    mover->waypoints = {points[2]};  // the group takes its place
    mover->group = group;
    mover->speed = 8;
    mover->loop = false;
    std::vector<int> reached;
    // The route is 4 + 4 + 4 m at 8 m/s, about 90 frames. The limit of 180 ends the loop if the
    // mover never finishes.
    for (int i = 0; i < 180 && !mover->finished(); ++i) {
        int before = mover->currentWaypoint;
        w.frames(1);
        // Records the index that was just left. To give 0, 1, 2, the index must move on after the
        // last waypoint as well.
        if (mover->currentWaypoint != before) reached.push_back(before);
    }
    EXPECT_EQ(reached, (std::vector<int>{0, 1, 2}));
    EXPECT_NEAR(math::distance(walker->transform().position(), points[2]->transform().position()), 0, 1e-4);

    // A waypoint that is gone is passed over.
    group->points = {points[0], points[1], points[2]};
    destroy(points[1]);
    w.frames(1);
    EXPECT_EQ(names(), "p0 - p2 ");
    // Sets the finished mover going again from p0, where the walker is put next. It is already
    // there, so it moves on at once, and must pass the empty place 1 to reach index 2.
    mover->currentWaypoint = 0;
    walker->transform().setPosition({0, 0, 4});
    w.frames(2);
    EXPECT_EQ(mover->currentWaypoint, 2);
}

}  // namespace
