/*
 * Plays the shooter kit's weapons, aiming, health and links to game scripts through a real engine,
 * mostly with the player prefab firing at simple targets. A test makes a Range first, then a
 * Player in it, then characters or walls on the line of fire, and drives them by held actions or
 * direct calls while frames pass. Results are read from the weapon's counters and last hit, the
 * target's state and the recorded sounds. Newly placed colliders are given a few frames before a
 * shot, and timing is counted in frames of 1/60 s.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/minimap.h"
#include "platform/shooter_kit.h"

using namespace engine;
using kit::Action;
using kit::InputSource;

namespace {

/// A script with a routine of its own, standing in for the game's brain on a character.
class TestBrain : public Behaviour {
public:
    // Goes up about every 0.1 s while the routine runs, so a number that stands still shows that
    // the routine was stopped.
    int passes = 0;
    void start() override { startRoutine(think()); }

private:
    // Has no end of its own; it runs until something outside stops it.
    Routine think() {
        for (;;) {
            ++passes;
            co_await waitForSeconds(0.1);
        }
    }
};

ENGINE_TYPE(TestBrain, Behaviour) {}

/// A game script with hit points of its own, as the game may give a character.
struct GameHitPoints : Behaviour, kit::Damageable {
    // The amounts in the order they came, so a test sees both how many hits arrived and how large
    // they were.
    std::vector<float> taken;
    void ApplyDamage(float damage) override { taken.push_back(damage); }
};

/// A game brain that records what the kit tells it and takes the use when `takesUse`.
struct GameBrainProbe : Behaviour, kit::GameBrain {
    int hits = 0, uses = 0;
    bool takesUse = false;
    void hitByPlayer() override { ++hits; }
    bool usedByPlayer() override {
        // Counted before the answer, so a declined use is recorded too.
        ++uses;
        return takesUse;
    }
};

ENGINE_TYPE(GameHitPoints, Behaviour) {}
ENGINE_TYPE(GameBrainProbe, Behaviour) {}

/// An engine on the game's data (the real prefabs and sounds) with the game's rules switched
/// off, recording every clip that starts.
struct Range {
    // Built before the engine and destroyed after it, because the engine's sound callback appends
    // here.
    std::vector<std::string> sounds;
    Engine engine;
    // Installing null returns the rules that were in force. They are global, so the destructor
    // puts them back for whatever test runs next.
    kit::GameRules* saved = kit::installGameRules(nullptr);

    explicit Range(std::uint64_t seed = 1) : engine(config(seed)) {}
    ~Range() { kit::installGameRules(saved); }

    EngineConfig config(std::uint64_t seed) {
        EngineConfig c;
        c.dataRoot = GB_SOURCE_DIR;
        c.seed = seed;
        c.trace.log = [](std::string_view) {};
        c.trace.sound = [this](std::string_view clip) { sounds.emplace_back(clip); };
        return c;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    // Rounds to the nearest frame: 1.3 s is 78 frames.
    void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }
    long played(const std::string& clip) const { return std::count(sounds.begin(), sounds.end(), clip); }
};

kit::PlayerInput& input() { return kit::PlayerInput::current(); }

// The action stays held until the same source lets it go, so a test that holds one must release it
// before it expects a fresh press.
void hold(Action action, bool on) { input().setHeld(InputSource::Script, action, on); }

/// A press seen by one frame, then the release.
void tap(Range& r, Action action) {
    hold(action, true);
    r.frames(1);
    // Without a frame for the release, two taps in a row would look like one long press. A tap
    // therefore costs two frames of game time.
    hold(action, false);
    r.frames(1);
}

/// The player prefab at the origin, its camera at (0, 0.8, 0) looking along +z, with the given
/// weapons owned and `first` in hand after the first frame.
struct Player {
    GameObject* object = nullptr;
    kit::WeaponInventory* inventory = nullptr;

    Player(Range& r, std::vector<int> owned, int first) {
        object = instantiate("player", {0, 0, 0}, Quaternion{1, 0, 0, 0});
        EXPECT_NE(object, nullptr);
        inventory = object->getComponentInChildren<kit::WeaponInventory>();
        // Ownership and the first weapon are set before any frame runs, because the first frame is
        // when the inventory puts a weapon in hand.
        for (int position : owned) inventory->weapon(position)->owned = true;
        inventory->firstWeapon = first;
        r.frames(1);
    }
    kit::Weapon& weapon(int position) const { return *inventory->weapon(position); }
    // Needs a weapon in hand, as the pointer is dereferenced without a check.
    kit::Weapon& inHand() const { return *inventory->current(); }
};

/// A character as the NPC prefabs make it, with the capsule the shots meet, centred at the
/// camera's height.
kit::CharacterHealth* character(const std::string& name, Vector3 at, float hitPoints) {
    GameObject* go = GameObject::create(name);
    go->setTag("Enemy");
    go->transform().setPosition(at);
    go->addComponent<CapsuleCollider>();
    go->addComponent<kit::NpcAi>();
    go->addComponent<minimap::MapItem>();
    auto* health = go->addComponent<kit::CharacterHealth>();
    health->hitPoints = hitPoints;
    return health;
}

// Thin along z, so by default it faces the shooter: centred at z = 5 its near side is at 4.9. The
// collider is returned so that a test can turn it into a trigger.
BoxCollider* wall(const std::string& name, Vector3 at, Vector3 size = {6, 6, 0.2f}) {
    GameObject* go = GameObject::create(name);
    go->transform().setPosition(at);
    auto* box = go->addComponent<BoxCollider>();
    box->size = size;
    return box;
}

/// Taps Fire once per fire interval until the target dies; the number of taps it took.
int tapsToKill(Range& r, const kit::Weapon& weapon, const kit::CharacterHealth& target) {
    // One frame more than the interval needs, so that the cadence does not refuse a tap: 0.25 s is
    // 15 frames, giving 16.
    const int between = static_cast<int>(std::ceil(weapon.fireRate * 60)) + 1;
    int taps = 0;
    // The cap ends the loop when the target cannot be killed; the count of 30 then fails the
    // caller's check instead of hanging the test.
    while (!target.dead && taps < 30) {
        tap(r, Action::Fire);
        ++taps;
        r.frames(between);
    }
    return taps;
}

// Calls an operation without arguments through the type registry, the way a script reaches it by
// name. A failed ASSERT leaves this helper but not the test that called it.
void callByName(Component& target, const std::string& op) {
    const OperationInfo* info = target.type().operation(op, 0);
    ASSERT_NE(info, nullptr) << op;
    std::string error;
    ASSERT_TRUE(Registry::call(target, *info, {}, nullptr, error)) << error;
}

TEST(Weapons, EachWeaponOfThePrefabKillsAnEnemyInItsNumberOfShots) {
    struct Case {
        int position;
        const char* name;
        int shots;  // against 100 hit points
        const char* sound;
    };
    // The number is the fewest shots whose damage reaches 100: the rifle has done 90 after three
    // and 120 after four, the smg 90 after five and 108 after six. All eight shotgun pellets
    // together do 112.
    const Case cases[] = {
        {0, "pistol", 4, "sounds/pistol.wav"},   // 25 a shot
        {1, "rifle", 4, "sounds/rifle.wav"},     // 30
        {2, "shotgun", 1, "sounds/shotgun.wav"}, // 8 pellets of 14 at close range
        {3, "smg", 6, "sounds/smg.wav"},         // 18
        {4, "sniper", 1, "sounds/sniper.wav"},   // 150
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Range r;
        // A fresh engine and player for each weapon, so that shots and sounds count from zero.
        Player p(r, {c.position}, c.position);
        ASSERT_EQ(p.inHand().weaponName, c.name);
        kit::CharacterHealth* enemy = character("enemy", {0, 0.8f, 5}, 100);
        EXPECT_EQ(tapsToKill(r, p.inHand(), *enemy), c.shots);
        EXPECT_TRUE(enemy->dead);
        EXPECT_NE(enemy->getComponent<kit::DeadBody>(), nullptr);
        EXPECT_EQ(p.inHand().shotsFired, c.shots);
        EXPECT_EQ(p.inHand().lastHitObject, &enemy->gameObject());
        EXPECT_NEAR(p.inHand().lastHitPoint.z, 4.6f, 0.2f);  // the capsule's front
        // One sound and one shot fired per pull of the trigger, also for the shotgun with its
        // eight pellets.
        EXPECT_EQ(r.played(c.sound), c.shots);
    }
}

TEST(Weapons, ShotsMeetOnlyWhatLiesOnTheirLayersWithinRange) {
    struct Case {
        const char* what;
        float distance;
        // Runs once the player and the enemy exist and before the frames that settle the shapes,
        // so it may still add, move or relayer colliders.
        std::function<void(Player&, kit::CharacterHealth&)> setUp;
        bool damaged;
        const char* lastHit;  // "" for nothing
        ShotSurface landed = ShotSurface::Body;
    };
    const Case cases[] = {
        {"clear line", 10, [](Player&, kit::CharacterHealth&) {}, true, "enemy"},
        {"behind a wall", 10, [](Player&, kit::CharacterHealth&) { wall("wall", {0, 0.8f, 5}); }, false, "wall", ShotSurface::Wall},
        {"past the pistol's 60 m", 61, [](Player&, kit::CharacterHealth&) {}, false, "", ShotSurface::None},
        {"through a trigger", 10,
         [](Player&, kit::CharacterHealth&) { wall("trigger", {0, 0.8f, 5})->isTrigger = true; }, true, "enemy"},
        {"through the player's own collider", 10,
         [](Player& p, kit::CharacterHealth&) {
             // The sphere spans z = 0.3 to 0.9 right in front of the camera. As a child of the
             // player it must not stop the player's own shot.
             GameObject* lean = GameObject::create("lean", &p.object->transform());
             lean->transform().setLocalPosition({0, 0.8f, 0.6f});
             lean->addComponent<SphereCollider>()->radius = 0.3f;
         },
         true, "enemy"},
        {"on a layer left out of the mask", 10,
         [](Player& p, kit::CharacterHealth& e) {
             e.gameObject().setLayer(8);
             // Clears the enemy's layer from the mask, so the shot passes through it and, with
             // nothing behind, meets nothing.
             p.inHand().hitMask = Physics::kDefaultRaycastLayers & ~(1 << 8);
         },
         false, "", ShotSurface::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Range r;
        Player p(r, {0}, 0);
        kit::CharacterHealth* enemy = character("enemy", {0, 0.8f, c.distance}, 100);
        c.setUp(p, *enemy);
        r.frames(3);  // shapes changed after they were enabled settle at the next fixed step
        tap(r, Action::Fire);
        EXPECT_EQ(p.inHand().shotsFired, 1);
        // One pistol shot does 25, so 75 also shows that the enemy was hit once and not twice.
        EXPECT_EQ(enemy->hitPoints, c.damaged ? 75 : 100);
        const auto& hit = p.inHand().lastHitObject;
        EXPECT_EQ(hit ? hit->name() : "", c.lastHit);
        // The window draws the shot from the note it leaves: where it landed and on what.
        const std::vector<ShotRecord> shots = ShotRecords::recent();
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_TRUE(shots[0].byPlayer);
        EXPECT_EQ(shots[0].surface, c.landed);
        // A shot that meets nothing is noted as ending at its full range, measured from the
        // muzzle.
        if (hit) EXPECT_EQ(shots[0].point, p.inHand().lastHitPoint);
        else EXPECT_NEAR(glm::length(shots[0].point - shots[0].muzzle), p.inHand().range, 1e-3);
    }
}

TEST(Weapons, FireRateLimitsShotsPerSecond) {
    struct Case {
        int position;
        bool byName;  // a script calling fire every frame instead of Fire held
        int shots;    // in 2 s
    };
    // The first shot goes off at once and the rest follow at the interval, so 0.25 s fits 8 shots
    // into 2 s. At 0.07 s the 29th falls at 1.96 s; waiting for whole frames each time would take
    // 5 frames a shot and give just 24.
    const Case cases[] = {
        {1, false, 20},  // rifle, automatic, 0.1 s
        {3, false, 29},  // smg, automatic, 0.07 s: the cadence is kept across frames
        {0, false, 1},   // pistol: holding the trigger fires once
        {4, true, 2},    // sniper, 1.2 s
        {0, true, 8},    // pistol, 0.25 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        Range r;
        Player p(r, {c.position}, c.position);
        kit::Weapon& w = p.inHand();
        w.magazineSize = 0;  // no reloads in the way
        if (!c.byName) hold(Action::Fire, true);
        for (int i = 0; i < 120; ++i) {
            // Asked for on all 120 frames; the weapon itself has to refuse the calls that come too
            // early.
            if (c.byName) callByName(w, "fire");
            r.frames(1);
        }
        hold(Action::Fire, false);
        EXPECT_EQ(w.shotsFired, c.shots);
    }
}

TEST(Weapons, MagazineEmptiesThenReloadRefillsFromTheReserveAfterItsTime) {
    Range r;
    Player p(r, {0}, 0);
    kit::Weapon& pistol = p.inHand();  // 12 rounds, 60 in reserve, 1.2 s to reload
    ASSERT_EQ(pistol.ammo, 12);
    // With no interval, a shot can go off on every frame and the magazine is empty after 12
    // frames.
    pistol.fireRate = 0;
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(pistol.fire());
        r.frames(1);
    }
    EXPECT_EQ(pistol.ammo, 0);
    EXPECT_TRUE(pistol.reloading) << "an empty magazine reloads by itself";
    EXPECT_FALSE(pistol.fire());
    // The reload lasts 72 frames. With the frame that followed the last shot, 66 have passed here
    // and 73 after the next wait, which puts the two checks on either side of the end.
    r.frames(65);  // 1.1 s
    EXPECT_TRUE(pistol.reloading);
    EXPECT_EQ(pistol.ammo, 0);
    r.frames(7);
    EXPECT_FALSE(pistol.reloading);
    EXPECT_EQ(pistol.ammo, 12);
    EXPECT_EQ(pistol.reserveAmmo, 48);

    // Reload pressed on a part-used magazine tops it up; a short reserve gives what it has.
    for (int i = 0; i < 3; ++i) pistol.fire();
    // Three shots leave 9 of 12. The magazine has room for 3 but the reserve gives its last 2,
    // making 11.
    pistol.reserveAmmo = 2;
    tap(r, Action::Reload);
    r.seconds(1.3);
    EXPECT_EQ(pistol.ammo, 11);
    EXPECT_EQ(pistol.reserveAmmo, 0);

    // Out of everything: the trigger only clicks.
    for (int i = 0; i < 11; ++i) pistol.fire();
    // The magazine and the reserve are both empty now, so no automatic reload can start and the
    // count must stay where it is.
    const int fired = pistol.shotsFired;
    tap(r, Action::Fire);
    EXPECT_EQ(pistol.shotsFired, fired);
    EXPECT_FALSE(pistol.reloading);
    // Counts the whole test, so it also shows that the fire() refused during the reload made no
    // click.
    EXPECT_EQ(r.played("sounds/click.wav"), 1);
}

TEST(Weapons, PuttingTheWeaponAwayCancelsItsReload) {
    Range r;
    Player p(r, {0, 1}, 0);
    kit::Weapon& pistol = p.weapon(0);
    // One round is spent so that there is something to reload.
    pistol.fire();
    pistol.reload();
    ASSERT_TRUE(pistol.reloading);
    tap(r, Action::NextWeapon);
    EXPECT_FALSE(pistol.reloading);
    // Longer than the 1.2 s reload. Had it gone on out of hand, the pistol would come back with 12
    // rounds and 59 in reserve instead of 11 and 60.
    r.seconds(2);
    tap(r, Action::PreviousWeapon);
    EXPECT_EQ(&p.inHand(), &pistol);
    EXPECT_EQ(pistol.ammo, 11);
    EXPECT_EQ(pistol.reserveAmmo, 60);
}

TEST(Weapons, ALoudBurstNotesWhenItBeganASilentOneNever) {
    Range r;
    Player p(r, {1, 3}, 1);
    kit::Weapon& rifle = p.weapon(1);
    // -1 means that no loud burst has begun yet.
    EXPECT_EQ(rifle.shootStartTime, -1);
    hold(Action::Fire, true);
    r.frames(1);
    const float began = rifle.lastShotTime;
    EXPECT_EQ(rifle.shootStartTime, began);
    r.frames(60);  // one sustained burst: the start stays
    EXPECT_EQ(rifle.shootStartTime, began);
    EXPECT_GT(rifle.shotsFired, 5);
    hold(Action::Fire, false);
    r.frames(12);  // a pause of 0.2 s, longer than the 0.1 s interval
    hold(Action::Fire, true);
    r.frames(1);
    // The pause ended the first burst, so this shot begins a new one and its own time becomes the
    // start.
    EXPECT_GT(rifle.shootStartTime, began);
    EXPECT_EQ(rifle.shootStartTime, rifle.lastShotTime);
    hold(Action::Fire, false);

    tap(r, Action::NextWeapon);
    kit::Weapon& smg = p.inHand();
    ASSERT_EQ(smg.weaponName, "smg");
    hold(Action::Fire, true);
    r.frames(30);
    hold(Action::Fire, false);
    EXPECT_GT(smg.shotsFired, 5);
    // The smg has fired like the rifle, yet its shots are silent and leave no start time for
    // others to hear of.
    EXPECT_EQ(smg.shootStartTime, -1);
}

TEST(Weapons, SwitchingGoesOnlyAmongOwnedWeaponsAndOnlyTheOneInHandFires) {
    Range r;
    Player p(r, {0, 2, 4}, 0);
    std::vector<int> seen;
    for (Action a : {Action::NextWeapon, Action::NextWeapon, Action::NextWeapon, Action::PreviousWeapon}) {
        tap(r, a);
        seen.push_back(p.inventory->currentWeapon);
    }
    // From 0 the next owned positions are 2 and 4, then the choice wraps round to 0, and one step
    // back wraps to 4. Positions 1 and 3 are not owned and are passed over.
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 0, 4}));
    tap(r, Action::Fire);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p.weapon(i).shotsFired, i == 4 ? 1 : 0) << i;
}

TEST(Weapons, NumberKeysTakeOwnedWeaponsAndIgnoreTheRest) {
    Range r;
    Player p(r, {0, 2, 4}, 0);  // the player prefab's DesktopControls reads the keys
    struct Case {
        int key;       ///< 1..5
        // Key n asks for position n - 1. Keys 2 and 4 ask for positions 1 and 3, which are not
        // owned, so the sniper at 4 stays in hand.
        int expected;  ///< position in hand afterwards
    } cases[] = {{3, 2}, {5, 4}, {2, 4}, {4, 4}, {1, 0}, {5, 4}};
    for (const Case& c : cases) {
        Input::pressKey(KeyCode::Alpha0 + c.key);
        r.frames(3);  // sampled, fed, then read
        Input::releaseKey(KeyCode::Alpha0 + c.key);
        r.frames(1);
        EXPECT_EQ(p.inventory->currentWeapon, c.expected) << "key " << c.key;
        EXPECT_TRUE(p.weapon(c.expected).gameObject().activeSelf());
    }
    // Behind the pause panel the keys pick nothing.
    Time::setTimeScale(0);
    // Key 1 asks for the pistol, which is owned, so it is the pause alone that keeps the sniper in
    // hand.
    Input::pressKey(KeyCode::Alpha0 + 1);
    r.frames(3);
    EXPECT_EQ(p.inventory->currentWeapon, 4);
}

TEST(Aim, NarrowsTheViewPerWeaponSlowsTheLookAndRestoresTheBaseExactly) {
    Range r;
    Player p(r, {0, 4}, 0);
    auto* camera = p.object->getComponentInChildren<kit::CameraControl>();
    // Set to an unusual value so that a view restored to some built-in default would be noticed.
    // 72.5 has an exact float value, which suits the exact comparisons below.
    camera->fieldOfView = 72.5f;  // the player's setting
    r.frames(1);
    EXPECT_EQ(camera->viewFieldOfView, 72.5f);
    struct Case {
        int weapon;
        float fraction;  ///< of the base, as the prefab sets it
    } cases[] = {{0, 0.75f}, {4, 0.15f}};
    for (const Case& c : cases) {
        p.inventory->selectWeapon(c.weapon);
        hold(Action::Aim, true);
        // Long enough for the view to finish narrowing: 72.5 * 0.75 = 54.375 for the pistol and
        // 72.5 * 0.15 = 10.875 for the sniper.
        r.seconds(0.5);
        EXPECT_TRUE(camera->aiming);
        EXPECT_FLOAT_EQ(camera->viewFieldOfView, 72.5f * c.fraction) << "weapon " << c.weapon;
        EXPECT_EQ(camera->scoped(), p.weapon(c.weapon).scope) << "only the sniper's view is a scope";
        // The look is scaled by the same fraction as the view, so 10 becomes 7.5 with the pistol
        // and 1.5 with the sniper.
        Vector2 look = camera->scaledLook(InputSource::KeyboardMouse, {10, 10});
        EXPECT_NEAR(look.x, 10 * c.fraction, 1e-4f) << "the look slows as the view narrows";
        hold(Action::Aim, false);
        r.frames(2);
        EXPECT_FALSE(camera->aiming);
        EXPECT_LT(camera->viewFieldOfView, 72.5f) << "it widens over a few frames";
        r.seconds(0.5);
        EXPECT_EQ(camera->viewFieldOfView, 72.5f) << "back to the base, exactly";
        EXPECT_EQ(camera->fieldOfView, 72.5f) << "aiming never touches the setting";
    }
    // Unarmed hands have nothing to aim with.
    p.weapon(0).unarmed = true;
    p.inventory->selectWeapon(0);
    hold(Action::Aim, true);
    r.seconds(0.5);
    EXPECT_FALSE(camera->aiming);
    EXPECT_EQ(camera->viewFieldOfView, 72.5f);
    hold(Action::Aim, false);
}

TEST(Weapons, LookDirectionFollowsTheCameraUnlessUnarmed) {
    Range r;
    Player p(r, {0, 1}, 0);
    // Relies on the camera being the first child of the player prefab. A turn of 90 degrees about
    // y takes its +z view to +x.
    Transform& camera = p.object->transform().child(0)->gameObject().transform();
    p.weapon(1).unarmed = true;
    camera.setEulerAngles({0, 90, 0});
    r.frames(1);
    EXPECT_NEAR(glm::length(p.weapon(0).weaponLookDirection - Vector3{1, 0, 0}), 0, 1e-5);
    EXPECT_EQ(p.weapon(1).weaponLookDirection, (Vector3{0, 0, 1})) << "out of hand too, but unarmed keeps its last";
    p.weapon(1).unarmed = false;
    r.frames(1);
    EXPECT_NEAR(glm::length(p.weapon(1).weaponLookDirection - Vector3{1, 0, 0}), 0, 1e-5);
    // The pistol is in hand and loaded, so being unarmed is what makes it refuse to fire.
    p.weapon(0).unarmed = true;
    EXPECT_FALSE(p.weapon(0).fire());
}

/// Where 40 single-pellet shots of 5 degrees' spread meet a wall 10 m ahead.
std::vector<Vector3> scatter(std::uint64_t seed) {
    Range r(seed);
    Player p(r, {1}, 1);
    kit::Weapon& w = p.inHand();
    w.spread = 5;
    w.fireRate = 0;
    w.magazineSize = 0;
    // Large enough to catch the whole cone: 5 degrees over 9.9 m strays about 0.87 m, while the
    // wall reaches 10 m to each side.
    wall("wall", {0, 0.8f, 10}, {20, 20, 0.2f});
    r.frames(3);
    std::vector<Vector3> points;
    for (int i = 0; i < 40; ++i) {
        w.fire();
        // The hit is read straight after the call, since fire() finds what it meets before it
        // returns.
        points.push_back(w.lastHitPoint);
        r.frames(1);
    }
    return points;
}

TEST(Weapons, SpreadScattersShotsInsideItsConeAndReplaysWithTheSeed) {
    const std::vector<Vector3> points = scatter(7);
    float widest = 0;
    // Measured from the camera's position against its straight line of view, which gives the angle
    // each shot strayed by.
    for (Vector3 point : points) widest = std::max(widest, math::angle(point - Vector3{0, 0.8f, 0}, {0, 0, 1}));
    EXPECT_LE(widest, 5.01f);
    // A lower bound as well, since shots that all went straight ahead would pass the upper one.
    EXPECT_GT(widest, 3.0f);
    std::vector<Vector3> distinct = points;
    std::sort(distinct.begin(), distinct.end(), [](Vector3 a, Vector3 b) { return a.x < b.x; });
    // Sorting brings equal points together and unique() drops the repeats, so 40 left means that
    // no shot repeated another.
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 40);
    EXPECT_EQ(scatter(7), points);
    EXPECT_NE(scatter(8), points);
}

TEST(Aim, AimedShotsKeepToTheNarrowerCone) {
    Range r;
    Player p(r, {1}, 1);
    kit::Weapon& w = p.inHand();
    w.spread = 5;
    // A factor on the spread: 5 * 0.4 = 2 degrees while aiming, which is the bound checked below
    // with a little slack for rounding.
    w.aimSpread = 0.4f;
    w.fireRate = 0;
    w.magazineSize = 0;
    wall("wall", {0, 0.8f, 10}, {20, 20, 0.2f});
    hold(Action::Aim, true);
    // Lets the held aim take effect and the wall settle before the first shot.
    r.frames(3);
    float widest = 0;
    for (int i = 0; i < 40; ++i) {
        w.fire();
        widest = std::max(widest, math::angle(w.lastHitPoint - Vector3{0, 0.8f, 0}, {0, 0, 1}));
        r.frames(1);
    }
    hold(Action::Aim, false);
    EXPECT_LE(widest, 2.01f);
    EXPECT_GT(widest, 1.0f);
}

TEST(CharacterHealth, SurvivedHitsReactAndTheDeadBodyKeepsOnlyWhatABodyNeeds) {
    Range r;
    Player p(r, {4}, 4);
    // 200 hit points let the first sniper shot of 150 be survived with 50 left, and the second one
    // kill.
    kit::CharacterHealth* health = character("guard", {0, 0.8f, 8}, 200);
    GameObject& guard = health->gameObject();
    auto* animator = guard.addComponent<Animator>();
    guard.addComponent<AudioSource>()->playOnAwake = false;
    auto* agent = guard.addComponent<NavMeshAgent>();
    auto* brain = guard.addComponent<TestBrain>();
    GameObject* model = GameObject::create("model", &guard.transform());
    auto* limb = model->addComponent<SphereCollider>();
    GameObject* lying = GameObject::create("lying", &guard.transform());
    auto* bodyBox = lying->addComponent<BoxCollider>();
    // Lowered by 0.7 the box is centred 0.1 above the ground, under the line of fire at 0.8, like
    // a body lying down.
    bodyBox->center = {0, -0.7f, 0};
    health->bodyCollider = bodyBox;
    std::string error;
    health->hitSound = Assets::load<AudioClip>("sounds/hit.wav", error);
    health->deathSound = Assets::load<AudioClip>("sounds/death.wav", error);
    wall("wall", {0, 0.8f, 12});

    // Negative damage must not heal, and a NaN would spoil the hit points for good, as every later
    // comparison with it is false. Neither counts as a hit, so the time of the last one stays at
    // -1.
    health->ApplyDamage(-5);
    health->ApplyDamage(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(health->hitPoints, 200);
    EXPECT_EQ(health->lastHitTime, -1);

    r.frames(3);
    tap(r, Action::Fire);  // the sniper's 150
    EXPECT_EQ(health->hitPoints, 50);
    EXPECT_TRUE(animator->isTriggerSet("Hit"));
    EXPECT_NEAR(health->lastHitTime, Time::time(), 0.02);
    EXPECT_EQ(r.played("sounds/hit.wav"), 1);
    EXPECT_FALSE(health->dead);

    // Outlasts the sniper's 1.2 s between shots.
    r.seconds(1.3);
    tap(r, Action::Fire);
    ASSERT_TRUE(health->dead);
    const int passes = brain->passes;
    EXPECT_TRUE(animator->getBool("isDead"));
    EXPECT_EQ(r.played("sounds/death.wav"), 1);
    EXPECT_EQ(r.played("sounds/hit.wav"), 1) << "the fatal hit is no hit reaction";
    // What must stop at death: the standing colliders, also those on child objects, navigation,
    // and the scripts that think.
    for (const Behaviour* off : std::vector<const Behaviour*>{guard.getComponent<CapsuleCollider>(), limb, agent, brain,
                                                                guard.getComponent<kit::NpcAi>()})
        EXPECT_FALSE(off->enabled()) << off->type().name;
    // What must go on: the body's own collider, the animator that plays the fall, the source of
    // the death sound, the map entry and the health itself.
    for (const Behaviour* on : std::vector<const Behaviour*>{bodyBox, animator, guard.getComponent<AudioSource>(),
                                                               guard.getComponent<minimap::MapItem>(), health})
        EXPECT_TRUE(on->enabled()) << on->type().name;
    // A running brain would make about ten more passes in this second.
    r.seconds(1);
    EXPECT_EQ(brain->passes, passes) << "the brain's routine stopped with it";

    // The body no longer stops bullets at chest height.
    r.seconds(0.5);
    // 1.5 s have passed since the fatal shot, so the sniper can fire again. With the guard's
    // capsule and limb off, the shot goes over the body to the wall at z = 12.
    tap(r, Action::Fire);
    EXPECT_EQ(p.inHand().lastHitObject->name(), "wall");
}

TEST(GameJoins, AShotDamagesTheNearestDamageableUpTheHierarchyAndOnlyThenTellsTheBrain) {
    struct Case {
        const char* what;
        bool partHit;      ///< The shot meets a child part rather than the character's own capsule.
        bool damageable;   ///< The character has the game's hit points.
        std::vector<float> taken;
        int hits;
    };
    const Case cases[] = {
        {"the character itself", false, true, {25}, 1},
        {"a part of it", true, true, {25}, 1},
        {"nothing that takes damage", false, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Range r;
        Player p(r, {0}, 0);
        GameObject* body = GameObject::create("body");
        body->transform().setPosition({0, 0.8f, 10});
        GameObject* struck = body;
        // In this case the body has no collider of its own, so the damage has to find its way from
        // the arm up to the parent.
        if (c.partHit) struck = GameObject::create("arm", &body->transform());
        struck->addComponent<CapsuleCollider>();
        auto* hitPoints = c.damageable ? body->addComponent<GameHitPoints>() : nullptr;
        auto* brain = body->addComponent<GameBrainProbe>();
        r.frames(3);
        tap(r, Action::Fire);
        // The weapon notes the part that was struck, even when a parent took the damage.
        EXPECT_EQ(p.inHand().lastHitObject, struck);
        if (hitPoints) {
            EXPECT_EQ(hitPoints->taken, c.taken);
        }
        // The brain is there in every case, yet hears nothing when no object took damage.
        EXPECT_EQ(brain->hits, c.hits);
    }
}

TEST(GameJoins, TheGameBrainGetsTheUseFirstAndTheKitsBrainWhatItDeclines) {
    for (bool takesUse : {true, false}) {
        SCOPED_TRACE(takesUse ? "taken" : "declined");
        Range r;
        // Owns no weapon: using something must not depend on having one in hand.
        Player p(r, {}, 0);
        GameObject* companion = GameObject::create("companion");
        companion->transform().setPosition({0, 0.8f, 2});
        companion->addComponent<CapsuleCollider>();
        auto* ai = companion->addComponent<kit::NpcAi>();
        ai->followOnUse = true;
        auto* brain = companion->addComponent<GameBrainProbe>();
        brain->takesUse = takesUse;
        r.frames(3);
        p.object->getComponentInChildren<kit::CameraControl>()->use();
        // Asked exactly once in both cases. Its answer then decides whether the kit's own brain
        // gets the use and starts to follow.
        EXPECT_EQ(brain->uses, 1);
        EXPECT_EQ(ai->following, !takesUse);
    }
}

}  // namespace

