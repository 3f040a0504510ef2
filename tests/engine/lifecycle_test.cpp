/*
 * Fixes the order in which the engine calls component hooks, and what activation, destruction,
 * scene changes and quitting do to it. Test components append "name.hook" to one global event
 * list; a test sets up objects, runs frames of 1/60 s and compares the events taken since the last
 * look. Objects made through the scene stay asleep until the engine awakens them, while
 * GameObject::create gives an object whose components wake as they are added, and several
 * expectations rest on that difference. Further tests check which hooks a registered type is
 * counted for and how transforms compute.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {

std::vector<std::string> gEvents;

struct Probe : Behaviour {
    // The default shows in events recorded before a test can set the tag, that is when
    // addComponent wakes the probe at once.
    std::string tag = "p";
    void record(const char* what) { gEvents.push_back(tag + "." + what); }
    void awake() override { record("awake"); }
    void onEnable() override { record("onEnable"); }
    void start() override { record("start"); }
    void update() override { record("update"); }
    void lateUpdate() override { record("lateUpdate"); }
    void fixedUpdate() override { record("fixedUpdate"); }
    void onDisable() override { record("onDisable"); }
    void onDestroy() override { record("onDestroy"); }
    void onApplicationQuit() override { record("onApplicationQuit"); }
};

struct Quitter : Behaviour {
    void update() override { Application::quit(); }
};

/// Records under its object's name, for types that have only some hooks.
void recordOn(const Component& c, const char* what) { gEvents.push_back(c.gameObject().name() + "." + what); }

/// A game's own base class: the type below gets its update only through it.
struct WalkingBase : Behaviour {
    void update() override { recordOn(*this, "update"); }
};
struct Stroller : WalkingBase {};

/// Hooks out of the registration's reach must still be called.
class Secretive : public Behaviour {
    // A private override, so code outside the class cannot name it, though a virtual call through
    // the base still gets here.
    void update() override { recordOn(*this, "update"); }
    void onGUI() override { recordOn(*this, "onGUI"); }
};

struct LateOnly : Behaviour {
    void lateUpdate() override { recordOn(*this, "lateUpdate"); }
};

struct GuiOnly : Behaviour {
    void onGUI() override { recordOn(*this, "onGUI"); }
};

/// On its first update, destroys `victim` and makes a new probe.
struct Spawner : Behaviour {
    Probe* victim = nullptr;
    bool done = false;
    void update() override {
        recordOn(*this, "update");
        // exchange returns the old value: false in the first update, which goes on, and true
        // later, which leaves after recording.
        if (std::exchange(done, true)) return;
        destroy(victim);
        // The tag is set after addComponent has returned, so the new probe's awake and onEnable
        // are recorded under "p" and its later hooks under "late".
        GameObject::create("late")->addComponent<Probe>()->tag = "late";
    }
};

}  // namespace

ENGINE_TYPE(Probe, Behaviour) { t.field("tag", &Probe::tag); }
ENGINE_TYPE(Quitter, Behaviour) {}
ENGINE_TYPE(WalkingBase, Behaviour) {}
ENGINE_TYPE(Stroller, WalkingBase) {}
ENGINE_TYPE(Secretive, Behaviour) {}
ENGINE_TYPE(LateOnly, Behaviour) {}
ENGINE_TYPE(GuiOnly, Behaviour) {}
ENGINE_TYPE(Spawner, Behaviour) {}

namespace {

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { gEvents.clear(); }

    // The components stay asleep until engine.awaken, so the active flag and the tag are in place
    // before awake records anything.
    Probe* spawn(const std::string& name, bool active = true, Transform* parent = nullptr) {
        GameObject* go = engine.scene().createObject(name, parent);
        go->setActive(active);
        auto* p = go->addComponent<Probe>();
        p->tag = name;
        return p;
    }
    template <class T>
    GameObject* with(const std::string& name) {
        GameObject* go = engine.scene().createObject(name);
        go->addComponent<T>();
        return go;
    }
    void frame() { engine.frame(1.0 / 60); }
    // Hands over the list and empties it, so the next call sees what happened in between; called
    // for its effect alone, it discards events.
    std::vector<std::string> take() { return std::exchange(gEvents, {}); }

    Engine engine;
};

using Events = std::vector<std::string>;

TEST_F(LifecycleTest, FirstFrameRunsHooksInFrameOrder) {
    Probe* a = spawn("a");
    engine.awaken(a->gameObject());
    EXPECT_EQ(take(), (Events{"a.awake", "a.onEnable"}));
    // 1/60 s of game time is less than one fixed step of 0.02 s.
    frame();
    EXPECT_EQ(take(), (Events{"a.start", "a.update", "a.lateUpdate"}));
    // Two frames make 0.033 s, past the first fixed step, and fixedUpdate comes before update in
    // the frame.
    frame();
    EXPECT_EQ(take(), (Events{"a.fixedUpdate", "a.update", "a.lateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesOnFirstActivation) {
    Probe* a = spawn("a", false);
    engine.awaken(a->gameObject());
    frame();
    EXPECT_TRUE(take().empty());
    a->gameObject().setActive(true);
    EXPECT_EQ(take(), (Events{"a.awake", "a.onEnable"}));
    a->gameObject().setActive(false);
    // Awake belongs to the first activation alone; this one brings just onEnable.
    a->gameObject().setActive(true);
    EXPECT_EQ(take(), (Events{"a.onDisable", "a.onEnable"}));
    // A fixed step is due in this second frame, but it runs before start, and a behaviour that has
    // not started gets no fixedUpdate.
    frame();
    EXPECT_EQ(take(), (Events{"a.start", "a.update", "a.lateUpdate"}));
}

TEST_F(LifecycleTest, ParentDeactivationReachesChildrenButKeepsTheirOwnFlag) {
    Probe* parent = spawn("parent");
    Probe* child = spawn("child", true, &parent->transform());
    // Awakening the parent reaches the child too. Neither has started when the parent goes off,
    // and the frame afterwards brings no start either.
    engine.awaken(parent->gameObject());
    take();
    parent->gameObject().setActive(false);
    EXPECT_EQ(take(), (Events{"parent.onDisable", "child.onDisable"}));
    EXPECT_TRUE(child->gameObject().activeSelf());
    EXPECT_FALSE(child->gameObject().activeInHierarchy());
    frame();
    EXPECT_TRUE(take().empty());
}

TEST_F(LifecycleTest, DisabledBehaviourGetsNoStartOrUpdateUntilEnabled) {
    Probe* a = spawn("a");
    // Turned off before awakening: awake still runs, as the object is active, but onEnable waits
    // until the behaviour itself is enabled.
    a->setEnabled(false);
    engine.awaken(a->gameObject());
    EXPECT_EQ(take(), (Events{"a.awake"}));
    frame();
    EXPECT_TRUE(take().empty());
    a->setEnabled(true);
    frame();
    EXPECT_EQ(take(), (Events{"a.onEnable", "a.start", "a.update", "a.lateUpdate"}));
}

TEST_F(LifecycleTest, DestroyHappensAtEndOfFrameAndEmptiesRefs) {
    Probe* a = spawn("a");
    Probe* child = spawn("child", true, &a->transform());
    engine.awaken(a->gameObject());
    frame();
    take();
    Ref<Probe> ref(a);
    Ref<GameObject> childObject(&child->gameObject());
    // Marks the parent, and with it the child, for the end of the next frame; the child's
    // onDestroy is then the last event.
    destroy(&a->gameObject());
    EXPECT_TRUE(ref);  // still there for the rest of the frame
    frame();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childObject);
    Events ev = take();
    EXPECT_EQ(ev.back(), "child.onDestroy");
    EXPECT_NE(std::find(ev.begin(), ev.end(), "a.onDisable"), ev.end());
}

TEST_F(LifecycleTest, DelayedDestroyWaitsGameTime) {
    Probe* a = spawn("a");
    engine.awaken(a->gameObject());
    Ref<GameObject> ref(&a->gameObject());
    destroy(&a->gameObject(), 0.5f);
    // 29 frames are 0.483 s, short of the 0.5 s delay; the 30th reaches it.
    for (int i = 0; i < 29; ++i) frame();
    EXPECT_TRUE(ref);
    frame();
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, RefsEmptyAfterASceneChange) {
    Probe* a = spawn("a");
    engine.awaken(a->gameObject());
    Ref<Probe> ref(a);
    Ref<Transform> t(&a->transform());
    engine.newScene("next");
    EXPECT_FALSE(ref);
    EXPECT_FALSE(t);
    // New objects reuse the freed slots; the old refs must not see them.
    for (int i = 0; i < 4; ++i) engine.awaken(*engine.scene().createObject("x"));
    EXPECT_FALSE(ref);
    EXPECT_FALSE(t);
}

TEST_F(LifecycleTest, QuitRunsQuitHooksAtEndOfFrame) {
    Probe* a = spawn("a");
    a->gameObject().addComponent<Quitter>();
    engine.awaken(a->gameObject());
    frame();
    EXPECT_TRUE(engine.quitRequested());
    // The request is made during update, yet the frame is finished first, which leaves the quit
    // hook as the last event.
    EXPECT_EQ(take().back(), "a.onApplicationQuit");
}

TEST_F(LifecycleTest, ComponentAddedAtRunTimeWakesAtOnce) {
    GameObject* go = GameObject::create("live");
    auto* p = go->addComponent<Probe>();
    EXPECT_EQ(take(), (Events{"p.awake", "p.onEnable"}));
    p->tag = "live";
    frame();
    EXPECT_EQ(take(), (Events{"live.start", "live.update", "live.lateUpdate"}));
}

TEST(FrameHookTest, ATypeCountsTheHooksItDefinesInheritsOrHides) {
    // The result of `find` is followed without a check, so the names asked for must be registered,
    // above or by the engine.
    auto hooksOf = [](std::string_view name) { return Registry::instance().find(name)->frameHooks; };
    const std::uint32_t update = frameHookBit(FrameHook::Update), onGUI = frameHookBit(FrameHook::OnGUI);
    EXPECT_EQ(hooksOf("Transform"), 0u);
    // The probe also defines awake, onEnable, start, onDisable and onDestroy; none of them adds to
    // the mask.
    EXPECT_EQ(hooksOf("Probe"), frameHookBit(FrameHook::FixedUpdate) | update | frameHookBit(FrameHook::LateUpdate) |
                                    frameHookBit(FrameHook::OnApplicationQuit));
    EXPECT_EQ(hooksOf("Stroller"), update);
    EXPECT_EQ(hooksOf("Secretive"), update | onGUI);
    EXPECT_EQ(hooksOf("LateOnly"), frameHookBit(FrameHook::LateUpdate));
    EXPECT_EQ(hooksOf("GuiOnly"), onGUI);
}

TEST_F(LifecycleTest, EachPhaseCallsTheTypesWithItsHookInCreationOrder) {
    // Created in this order; every object awakened afterwards, so only creation orders the calls.
    with<Secretive>("secret");
    with<GuiOnly>("gui");
    Probe* probe = spawn("probe");
    engine.scene().createObject("bare");
    auto* late = with<LateOnly>("late")->getComponent<LateOnly>();
    with<Stroller>("stroller");
    for (GameObject* root : engine.scene().rootObjects()) engine.awaken(*root);
    take();
    frame();
    EXPECT_EQ(take(), (Events{"probe.start", "secret.update", "probe.update", "stroller.update", "probe.lateUpdate",
                              "late.lateUpdate", "secret.onGUI", "gui.onGUI"}));
    late->setEnabled(false);
    probe->gameObject().setActive(false);
    // Drops the probe's onDisable. The next frame has a fixed step due, but the probe, the one
    // type here with that hook, is inactive, so none shows.
    take();
    frame();
    EXPECT_EQ(take(), (Events{"secret.update", "stroller.update", "secret.onGUI", "gui.onGUI"}));
}

TEST_F(LifecycleTest, AComponentAddedOrDestroyedDuringUpdateFollowsTheFrameRules) {
    Probe* first = spawn("first");
    GameObject* spawnerObject = engine.scene().createObject("spawner");
    auto* spawner = spawnerObject->addComponent<Spawner>();
    Probe* victim = spawn("victim");
    Probe* last = spawn("last");
    spawner->victim = victim;
    // Awakened in another order than created, with the spawner last, so the update order below can
    // come from creation alone.
    for (Probe* p : {first, victim, last}) engine.awaken(p->gameObject());
    engine.awaken(*spawnerObject);
    take();
    // The starts come before the first update, which is why the victim starts but, destroyed by
    // the spawner ahead of it, gets no update.
    frame();
    // The new probe wakes at once but waits for the next frame's start; the victim, marked for the
    // end of the frame, is past its last hook.
    EXPECT_EQ(take(), (Events{"first.start", "victim.start", "last.start", "first.update", "spawner.update",
                              "p.awake", "p.onEnable", "last.update", "first.lateUpdate", "last.lateUpdate",
                              "victim.onDisable", "victim.onDestroy"}));
    // `late` has not started when the fixed step runs, so it misses this fixedUpdate; its start
    // comes next.
    frame();
    EXPECT_EQ(take(), (Events{"first.fixedUpdate", "last.fixedUpdate", "late.start", "first.update", "spawner.update",
                              "last.update", "late.update", "first.lateUpdate", "last.lateUpdate", "late.lateUpdate"}));
}

TEST_F(LifecycleTest, DestroyingFewOrManyKeepsTheOrderOfTheRestAndOfNewcomers) {
    // Few holes stay in the component list; many are compacted away: both must read the same.
    const std::vector<std::vector<int>> doomedSets = {{3}, {0, 1, 2, 4, 5, 6, 8, 9}};
    // The first set removes one probe of ten, the second eight, leaving 3 and 7. Probe 7 must stay
    // in both, as it becomes the parent of the children below.
    for (const auto& doomed : doomedSets) {
        engine.newScene("round");
        std::vector<Probe*> probes;
        for (int i = 0; i < 10; ++i) {
            probes.push_back(spawn("p" + std::to_string(i)));
            engine.awaken(probes.back()->gameObject());
            engine.awaken(*engine.scene().createObject("filler"));
        }
        frame();
        for (int i : doomed) destroy(&probes[static_cast<std::size_t>(i)]->gameObject());
        // A probe that stays keeps a row of children; its second goes.
        GameObject* parent = &probes[7]->gameObject();
        std::vector<GameObject*> children;
        for (int i = 0; i < 4; ++i) children.push_back(engine.scene().createObject("c" + std::to_string(i), &parent->transform()));
        destroy(children[1]);
        frame();
        std::vector<std::string> roots, kids;
        for (GameObject* r : engine.scene().rootObjects()) roots.push_back(r->name());
        for (Transform* c : parent->transform().children()) kids.push_back(c->gameObject().name());
        std::vector<std::string> expectedRoots;
        for (int i = 0; i < 10; ++i) {
            if (std::find(doomed.begin(), doomed.end(), i) == doomed.end()) expectedRoots.push_back("p" + std::to_string(i));
            expectedRoots.push_back("filler");
        }
        EXPECT_EQ(roots, expectedRoots);
        EXPECT_EQ(kids, (std::vector<std::string>{"c0", "c2", "c3"}));
        // The 3 stands for the children left under probe 7: 9 probes, 10 fillers and 3 make 22 in
        // the first round; 2, 10 and 3 make 15 in the second.
        EXPECT_EQ(engine.scene().objectCount(), expectedRoots.size() + 3);
        // Created after the removals, these must go to the end of the order and not into freed
        // places; the second round updates p3, p7, p10, p11.
        for (int i = 10; i < 12; ++i) engine.awaken(spawn("p" + std::to_string(i))->gameObject());
        take();
        frame();
        Events updates, expected;
        for (const std::string& e : take())
            if (e.ends_with(".update")) updates.push_back(e);
        for (int i = 0; i < 12; ++i)
            if (std::find(doomed.begin(), doomed.end(), i) == doomed.end()) expected.push_back("p" + std::to_string(i) + ".update");
        EXPECT_EQ(updates, expected) << doomed.size() << " destroyed";
    }
}

TEST(TransformTest, AxesAndEulerAngles) {
    Engine engine;
    Transform& t = GameObject::create("t")->transform();
    t.setEulerAngles({0, 90, 0});
    // A positive yaw turns +z towards +x.
    EXPECT_NEAR(t.forward().x, 1, 1e-5);
    EXPECT_NEAR(t.forward().z, 0, 1e-5);
    // The yaw of 200 has to come back as 200, not as the equal -160.
    t.setEulerAngles({30, 200, 10});
    Vector3 e = t.eulerAngles();
    EXPECT_NEAR(e.x, 30, 1e-3);
    EXPECT_NEAR(e.y, 200, 1e-3);
    EXPECT_NEAR(e.z, 10, 1e-3);
    t.setEulerAngles({90, 0, 0});
    EXPECT_NEAR(t.forward().y, -1, 1e-5);  // pitching down
}

TEST(TransformTest, HierarchyKeepsWorldPoseWhenReparented) {
    Engine engine;
    Transform& parent = GameObject::create("parent")->transform();
    Transform& child = GameObject::create("child")->transform();
    parent.setPosition({10, 0, 0});
    parent.setEulerAngles({0, 90, 0});
    child.setPosition({10, 0, 5});
    // The child's world offset from the parent is (0, 0, 5). With a yaw of 90 the parent's own +x
    // points along world -z, so in its space this is -5 along x.
    child.setParent(&parent);
    EXPECT_NEAR(child.position().z, 5, 1e-4);
    EXPECT_NEAR(child.localPosition().x, -5, 1e-4);
    EXPECT_TRUE(child.isChildOf(parent));
    EXPECT_FALSE(parent.isChildOf(child));
    parent.translate({0, 0, 1});  // self space: along its forward, +x
    EXPECT_NEAR(child.position().x, 11, 1e-4);
    // The child is now at (11, 0, 5), so the target lies straight along world +z, whatever the
    // parent's rotation.
    child.lookAt(Vector3(11, 0, 10));
    EXPECT_NEAR(child.forward().z, 1, 1e-4);
}

}  // namespace
