/*
 * Tests the shooter kit's slow motion, death, weapon inventory and corpse handling, together with
 * the waypoint mover and the minimap, by running a real engine in steps of 1/60 s. Apart from the
 * pure table of recovery steps, a test first builds a KitWorld, which makes an engine and puts
 * recording game rules in the kit's global slot, then creates objects, advances frames and checks
 * fields or the recorded calls. The world has to exist before any object, because creation goes
 * through the current engine. Frame counts stand for game time, so the expected numbers depend on
 * that step and on the time scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/minimap.h"
#include "platform/shooter_kit.h"
#include "platform/waypoint_mover.h"

using namespace engine;

namespace {

/// Game rules that record what the kit tells them.
struct RecordingRules : kit::GameRules {
    // Entries are in call order. std::to_string prints six decimals, so a time scale of 1 is
    // recorded as "1.000000", the text the death test compares with.
    std::vector<std::string> calls;
    // May stay empty, and is then skipped, since calling an empty std::function throws.
    std::function<void(kit::WeaponInventory&)> onStartingWeapons;

    void playerDied(kit::PlayerController&) override {
        calls.push_back("died at " + std::to_string(Time::time()) + " scale " + std::to_string(Time::timeScale()));
    }
    void bodyRemovalStarted(kit::DeadBody& body) override { calls.push_back("body " + body.gameObject().name()); }
    void startingWeapons(kit::WeaponInventory& inventory) override {
        if (onStartingWeapons) onStartingWeapons(inventory);
    }
};

/// An engine with recording rules in place of the game's, restored afterwards.
struct KitWorld {
    Engine engine{quietConfig()};
    RecordingRules rules;
    // Installing returns the rules that were there before. The destructor puts them back in its
    // body, which runs before members are destroyed, so the kit stops pointing at rules while that
    // object still exists.
    kit::GameRules* saved = kit::installGameRules(&rules);
    std::vector<std::string>& calls = rules.calls;

    ~KitWorld() { kit::installGameRules(saved); }

    // Static because it supplies the initializer of engine, the first member, before the rest of
    // the world is constructed.
    static EngineConfig quietConfig() {
        EngineConfig c;
        c.trace.log = [](std::string_view) {};
        return c;
    }
    // One frame is 1/60 s of real time, so n frames make n/60 s, and the same amount of game time
    // only while the time scale is 1.
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
};

TEST(PlayerControllerSlowMotion, RecoveryStepTable) {
    struct Case {
        float scale, dt, expected;
    };
    const Case cases[] = {
        {0, 0.1f, 0},                    // pause is never touched
        {1, 0.1f, 1},
        {0.5f, 0.1f, 0.8f},              // 3 × the frame's game time
        {0.9f, 0.01f, 0.93f},
        {0.94f, 0.001f, 0.943f},         // not yet within 0.05
        {0.949f, 0.0001f, 0.9493f},
        {0.951f, 0.0001f, 1},            // within 0.05: exactly 1
        {0.000001f, 0.0f, 0.000001f},
    };
    // Each row is one step without an engine. From 0.9 with 0.01 s the result is 0.9 + 3 × 0.01 =
    // 0.93, still 0.07 short of 1 and so not rounded up.
    for (const auto& c : cases)
        EXPECT_NEAR(kit::PlayerController::recoveredTimeScale(c.scale, c.dt), c.expected, 1e-6)
            << "from " << c.scale << " by " << c.dt;
}

TEST(PlayerControllerSlowMotion, FreezeEasesBackInAboutFourAndAHalfRealSeconds) {
    KitWorld w;
    auto* player = GameObject::create("Player")->addComponent<kit::PlayerController>();
    player->slowMotionRecovery = true;
    w.frames(1);
    // Tiny but not zero: the step is proportional to game time, which the scale itself slows down,
    // so a scale of 0 could never grow.
    Time::setTimeScale(0.000001f);
    const double realStart = Time::realtimeAsDouble(), gameStart = Time::time();
    int frames = 0;
    // The limit of 600 frames, 10 s of real time, ends the loop if the scale never gets back to 1.
    while (Time::timeScale() < 1 && frames < 600) {
        w.frames(1);
        ++frames;
    }
    // The scale grows at three times itself per real second, so it takes ln(1000000) / 3, about
    // 4.6 s. In frames each step multiplies it by about 1.05, which takes some 282 frames or 4.7
    // s, and the tolerance covers that difference.
    EXPECT_NEAR(Time::realtimeAsDouble() - realStart, std::log(1e6) / 3, 0.2);
    // The scale rises by 3 for each second of game time, so going from nearly 0 to 1 uses up about
    // a third of a second, however long it lasts in real time.
    EXPECT_NEAR(Time::time() - gameStart, 0.33, 0.05);

    // Off, or in the player's own slow motion, the freeze stays.
    for (auto [option, own] : {std::pair{false, false}, std::pair{true, true}}) {
        player->slowMotionRecovery = option;
        player->slowMotionMode = own;
        Time::setTimeScale(0.5f);
        w.frames(10);
        // Exact equality is meant: with recovery running, ten frames would have raised 0.5 to
        // about 0.81.
        EXPECT_EQ(Time::timeScale(), 0.5f);
    }
}

TEST(PlayerControllerDeath, HookAfterTheDelayThenGameTimeStops) {
    KitWorld w;
    auto* player = GameObject::create("Player")->addComponent<kit::PlayerController>();
    w.frames(1);
    player->ApplyDamage(99.5f);  // 0.5 left: below 1 is dead
    EXPECT_TRUE(player->dead);
    player->ApplyDamage(50);     // a dead player takes no more hits and dies once
    EXPECT_EQ(player->hitPoints, 0.5f);
    // 47 frames stay short of the delay and 50 frames, 0.83 s, are past it, so the hook has to
    // come in the three frames between.
    w.frames(47);  // 0.78 s
    EXPECT_TRUE(w.calls.empty());
    w.frames(3);
    ASSERT_EQ(w.calls.size(), 1u);
    // The time in front of " scale" is cut off, so only the scale seen inside the hook counts. It
    // must still be 1 there, although it reads 0 once the frame is over.
    EXPECT_EQ(w.calls[0].substr(w.calls[0].find(" scale")), " scale 1.000000") << "the hook runs before the stop";
    EXPECT_EQ(Time::timeScale(), 0);
}

TEST(PlayerControllerDeath, SurvivingAtOneHitPoint) {
    KitWorld w;
    auto* player = GameObject::create("Player")->addComponent<kit::PlayerController>();
    w.frames(1);
    // 99 of the 100 points leaves exactly 1, which is not below 1 and so still alive. The heal of
    // 500 must then stop at the maximum.
    player->ApplyDamage(99);
    player->heal(500);
    EXPECT_FALSE(player->dead);
    EXPECT_EQ(player->hitPoints, player->maximumHitPoints);
}

// Builds a holder with one child per entry of owned and wires them into a WeaponInventory. A world
// must already exist, since the constructor uses the current engine's scene.
struct Inventory {
    kit::WeaponInventory* inventory = nullptr;
    std::vector<GameObject*> weapons;

    // Built dormant and then woken, as a scene file is, so the fields are set before awake.
    explicit Inventory(std::vector<bool> owned, int first) {
        Scene& scene = Engine::current().scene();
        GameObject* holder = scene.createObject("Weapons");
        for (std::size_t i = 0; i < owned.size(); ++i) {
            GameObject* w = scene.createObject("weapon" + std::to_string(i), &holder->transform());
            w->addComponent<kit::Weapon>()->owned = owned[i];
            weapons.push_back(w);
        }
        inventory = holder->addComponent<kit::WeaponInventory>();
        // The order follows weapons, so an index into the inventory and a digit position in
        // inHand() mean the same weapon.
        for (auto* w : weapons) inventory->weaponOrder.push_back(w);
        inventory->firstWeapon = first;
        // Wakes the objects within the constructor, so whatever the inventory does on waking has
        // happened by the time a test gets its Inventory. The choice of the first weapon is
        // checked only after a frame.
        Engine::current().awaken(*holder);
    }
    // Gives the current index, a space and one digit per weapon, 1 for active. "4 00001" shows
    // both that weapon 4 is selected and that no other weapon object is left active.
    std::string inHand() const {
        std::string s;
        for (auto* w : weapons) s += w->activeSelf() ? "1" : "0";
        return std::to_string(inventory->currentWeapon) + " " + s;
    }
};

TEST(WeaponInventory, StartsWithTheFirstWeaponOrTheFirstOwnedOne) {
    struct Case {
        std::vector<bool> owned;
        int first;
        std::string expected;
    };
    const Case cases[] = {
        {{true, true, false, false, true}, 4, "4 00001"},
        {{true, true, false, false, false}, 2, "0 10000"},  // first weapon not owned
        {{false, false, false, true, false}, 9, "3 00010"}, // out of range
        {{false, false, false, false, false}, 0, "-1 00000"},
    };
    // A new world for each row, so weapons from one row cannot be met in the next. A row with
    // nothing owned ends at index -1 with every weapon inactive.
    for (const auto& c : cases) {
        KitWorld w;
        Inventory inv(c.owned, c.first);
        w.frames(1);
        EXPECT_EQ(inv.inHand(), c.expected) << "first " << c.first;
    }
}

TEST(WeaponInventory, SwitchesOnlyAmongOwnedWeapons) {
    KitWorld w;
    Inventory inv({true, false, true, false, true}, 0);
    w.frames(1);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        inv.inventory->nextWeapon();
        seen.push_back(inv.inHand());
    }
    // Weapons 0, 2 and 4 are owned, so stepping skips 1 and 3 and wraps from 4 to 0. No frame runs
    // between the calls, so a switch takes effect at once.
    EXPECT_EQ(seen, (std::vector<std::string>{"2 00100", "4 00001", "0 10000", "2 00100"}));
    inv.inventory->previousWeapon();
    EXPECT_EQ(inv.inHand(), "0 10000");
    // Weapon 1 exists but is not owned and 7 is out of range. Both are refused, and the weapon in
    // hand stays as it was.
    EXPECT_FALSE(inv.inventory->selectWeapon(1));
    EXPECT_FALSE(inv.inventory->selectWeapon(7));
    EXPECT_EQ(inv.inHand(), "0 10000");
}

TEST(WeaponInventory, StartingWeaponsHookRunsInTheCreationStepBeforeStartUp) {
    KitWorld w;
    std::vector<std::string> order;
    // Has to be set before the Inventory is built, because the hook is called while its
    // constructor wakes the holder.
    w.rules.onStartingWeapons = [&](kit::WeaponInventory& inv) {
        order.push_back("hook current " + std::to_string(inv.currentWeapon));
        inv.firstWeapon = 1;
        inv.weapon(1)->owned = true;
    };
    Inventory inv({true, false}, 0);
    // Checked before any frame: the hook has run once, and -1 shows that no weapon was chosen yet,
    // so its changes to firstWeapon and ownership still decide the start.
    EXPECT_EQ(order, std::vector<std::string>{"hook current -1"});
    w.frames(1);
    EXPECT_EQ(inv.inHand(), "1 01");
}

TEST(CharacterHealth, DeathMakesADeadBodyThatStartsOnceAndIsRemovedLater) {
    KitWorld w;
    GameObject* npc = GameObject::create("guard");
    auto* ai = npc->addComponent<kit::NpcAi>();
    auto* health = npc->addComponent<kit::CharacterHealth>();
    health->hitPoints = 30;
    health->bodyStayTime = 2;
    w.frames(1);
    health->ApplyDamage(20);
    EXPECT_EQ(npc->getComponent<kit::DeadBody>(), nullptr);
    // 30 - 20 leaves 10, so this second hit kills. The third lands on a dead character and must
    // not add another DeadBody.
    health->ApplyDamage(20);
    health->ApplyDamage(20);
    ASSERT_EQ(npc->getComponents<kit::DeadBody>().size(), 1u);
    EXPECT_FALSE(ai->enabled());
    // The raw pointer dangles once the object is destroyed, whereas the Ref turns false, so only
    // the Ref is looked at after the body is gone.
    Ref<GameObject> body = npc;
    w.frames(1);
    EXPECT_EQ(w.calls, std::vector<std::string>{"body guard"});
    EXPECT_NEAR(npc->getComponent<kit::DeadBody>()->startTime, Time::time(), 1e-6);
    // The stay counts from startTime, set in the frame before. 118 frames are 1.97 s, still under
    // the 2 s stay, and three more make 2.02 s.
    w.frames(118);
    EXPECT_TRUE(body);
    w.frames(3);
    EXPECT_FALSE(body);
    EXPECT_EQ(w.calls.size(), 1u);
}

TEST(WaypointMover, WalksTheWaypointsInOrderAndStopsWhereItStands) {
    KitWorld w;
    GameObject* a = GameObject::create("a");
    GameObject* b = GameObject::create("b");
    a->transform().setPosition({3, 0, 0});
    b->transform().setPosition({3, 0, 3});
    GameObject* walker = GameObject::create("walker");
    auto* mover = walker->addComponent<waypoints::WaypointMover>();
    mover->waypoints = {a, b};
    mover->speed = 6;
    mover->loop = false;
    // 3 m at 6 m/s takes 30 frames, and the 31st leaves room for one frame of delay.
    // currentWaypoint is the index being walked to, so it reads 1 once the first is reached.
    w.frames(31);  // 3 m at 6 m/s: the first waypoint
    EXPECT_EQ(mover->currentWaypoint, 1);
    w.frames(15);
    mover->stop();
    Vector3 halted = walker->transform().position();
    // 15 frames at 0.1 m each make 1.5 m along z. The tolerance of 0.11 allows for one frame's
    // step either way.
    EXPECT_NEAR(halted.z, 1.5f, 0.11f);
    w.frames(30);
    EXPECT_EQ(walker->transform().position(), halted);
    mover->resume();
    // 1.5 m are left, 15 frames' worth, so 30 are plenty. With loop off the walk ends at b.
    w.frames(30);
    EXPECT_TRUE(mover->finished());
    EXPECT_NEAR(glm::length(walker->transform().position() - b->transform().position()), 0, 1e-4);
}

TEST(Minimap, MarkersOfVisibleItemsWithinRangeAroundTheTarget) {
    KitWorld w;
    GameObject* player = GameObject::create("Player");
    player->transform().setPosition({10, 0, 10});
    auto* map = GameObject::create("minimap")->addComponent<minimap::Minimap>();
    map->target = player;
    map->range = 20;
    map->rotateWithTarget = false;
    // Returns the MapItem so that a caller can go on to change it, as the hidden one does.
    auto item = [](const char* name, Vector3 at) {
        GameObject* go = GameObject::create(name);
        go->transform().setPosition(at);
        return go->addComponent<minimap::MapItem>();
    };
    item("ahead", {10, 0, 20});
    item("right", {20, 0, 10});
    item("far", {100, 0, 10});
    // Only 2 m from the target, so its absence from the list is due to hide() and not to the
    // range.
    item("hidden", {12, 0, 10})->hide();
    // Marker positions are fractions of the range: 10 m at a range of 20 is 0.5, printed as 5.
    // Rounding to whole tenths hides float noise, and a tiny negative value prints as 0.
    auto names = [&] {
        std::string s;
        for (const auto& m : map->markers())
            s += m.item->gameObject().name() + "(" + std::to_string(std::lround(m.x * 10)) + "," +
                 std::to_string(std::lround(m.y * 10)) + ") ";
        return s;
    };
    EXPECT_EQ(names(), "ahead(0,5) right(5,0) ");
    // Target-up: facing +x turns "right" straight up the map.
    player->transform().setEulerAngles({0, 90, 0});
    map->rotateWithTarget = true;
    EXPECT_EQ(names(), "ahead(-5,0) right(0,5) ");
}

TEST(Minimap, KindsGiveColoursAndIconsUnlessTheItemSetsItsOwn) {
    KitWorld w;
    auto* item = GameObject::create("guard")->addComponent<minimap::MapItem>();
    const FieldInfo* kind = item->type().field("kind");
    std::string error;
    DecodeContext ctx;
    // Goes through the reflected field, so the kind is set from its text name. A name that matches
    // no kind must fail, list the valid names in the error and leave the old kind in place.
    ASSERT_TRUE(kind->set(item, Value::ofText("enemy"), ctx, error)) << error;
    EXPECT_EQ(item->kind, minimap::MapItemKind::Enemy);
    EXPECT_EQ(formatValue(kind->get(item)), "\"enemy\"");
    EXPECT_EQ(item->markerColor(), minimap::MapItem::kindColor(minimap::MapItemKind::Enemy));
    EXPECT_EQ(item->markerIcon(), "enemy");
    item->color = {0, 0, 1, 1};
    item->icon = "boss";
    EXPECT_EQ(item->markerColor(), (Color{0, 0, 1, 1}));
    EXPECT_EQ(item->markerIcon(), "boss");
    EXPECT_FALSE(kind->set(item, Value::ofText("tank"), ctx, error));
    EXPECT_NE(error.find("\"companion\""), std::string::npos) << error;
    EXPECT_EQ(item->kind, minimap::MapItemKind::Enemy);

    // Written out by hand, so a kind added to the enum is compared with the others only once it is
    // listed here too.
    const minimap::MapItemKind kinds[] = {minimap::MapItemKind::Player, minimap::MapItemKind::Enemy,
                                          minimap::MapItemKind::Civilian, minimap::MapItemKind::Companion,
                                          minimap::MapItemKind::Other};
    for (auto a : kinds)
        for (auto b : kinds)
            if (a != b) {
                EXPECT_NE(minimap::MapItem::kindColor(a), minimap::MapItem::kindColor(b));
            }
}

TEST(Minimap, DrawListPlacesMarkersInTheMapsScreenRectangle) {
    KitWorld w;
    GameObject* player = GameObject::create("Player");
    player->setTag("Player");
    player->addComponent<minimap::MapItem>()->kind = minimap::MapItemKind::Player;
    GameObject* canvas = GameObject::create("Canvas");
    canvas->addComponent<Canvas>();
    GameObject* mapObject = GameObject::create("minimapTarget", &canvas->transform());
    auto* rect = mapObject->addComponent<RectTransform>();
    rect->sizeDelta = {200, 200};
    auto* map = mapObject->addComponent<minimap::Minimap>();  // no target: the player
    map->range = 20;
    map->rotateWithTarget = false;
    GameObject* enemy = GameObject::create("enemy");
    enemy->transform().setPosition({10, 0, 10});
    enemy->transform().setEulerAngles({0, 90, 0});
    enemy->addComponent<minimap::MapItem>()->kind = minimap::MapItemKind::Enemy;
    w.frames(1);

    std::vector<minimap::MapDrawItem> items = map->drawList();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].object.get(), player);
    // The player is the map's target, so it sits in the middle of the map, here the centre of a
    // 1920 × 1080 screen.
    EXPECT_EQ(items[0].center, Vector2(960, 540));
    EXPECT_EQ(items[1].icon, "enemy");
    EXPECT_EQ(items[1].color, minimap::MapItem::kindColor(minimap::MapItemKind::Enemy));
    // 10 m of a 20 m range is half of the map's 100 pixel half width, so 50 pixels: 960 + 50
    // across and 540 - 50 down.
    EXPECT_NEAR(items[1].center.x, 1010, 1e-3);  // half way right and up: y grows downwards
    EXPECT_NEAR(items[1].center.y, 490, 1e-3);
    EXPECT_NEAR(items[1].size, 16, 1e-4);
    EXPECT_NEAR(items[1].heading, 90, 1e-3);

    // Target-up with the player facing the enemy's way: the enemy faces straight up.
    player->transform().setEulerAngles({0, 90, 0});
    map->rotateWithTarget = true;
    items = map->drawList();
    ASSERT_EQ(items.size(), 2u);
    // The heading may come out just below 0 or just below 360. Adding 1 before the modulo brings
    // both close to 1.
    EXPECT_NEAR(std::fmod(items[1].heading + 1, 360.0f), 1, 1e-3);
    // Turned by 90 degrees, the enemy's +x offset points up the map and its +z offset points left,
    // hence 960 - 50.
    EXPECT_NEAR(items[1].center.x, 910, 1e-3);

    mapObject->setActive(false);
    EXPECT_TRUE(map->drawList().empty()) << "a hidden map draws nothing";
    // Shown again first, so that leaving the canvas is the only reason left for an empty list.
    mapObject->setActive(true);
    mapObject->transform().setParent(nullptr);
    EXPECT_TRUE(map->drawList().empty()) << "off every canvas";
}

}  // namespace
