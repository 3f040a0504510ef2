#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {

std::vector<std::string> gEvents;

struct Probe : Behaviour {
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

}  // namespace

ENGINE_TYPE(Probe, Behaviour) { t.field("tag", &Probe::tag); }
ENGINE_TYPE(Quitter, Behaviour) {}

namespace {

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { gEvents.clear(); }

    Probe* spawn(const std::string& name, bool active = true, Transform* parent = nullptr) {
        GameObject* go = engine.scene().createObject(name, parent);
        go->setActive(active);
        auto* p = go->addComponent<Probe>();
        p->tag = name;
        return p;
    }
    void frame() { engine.frame(1.0 / 60); }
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
    a->gameObject().setActive(true);
    EXPECT_EQ(take(), (Events{"a.onDisable", "a.onEnable"}));
    frame();
    EXPECT_EQ(take(), (Events{"a.start", "a.update", "a.lateUpdate"}));
}

TEST_F(LifecycleTest, ParentDeactivationReachesChildrenButKeepsTheirOwnFlag) {
    Probe* parent = spawn("parent");
    Probe* child = spawn("child", true, &parent->transform());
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

TEST(TransformTest, AxesAndEulerAngles) {
    Engine engine;
    Transform& t = GameObject::create("t")->transform();
    t.setEulerAngles({0, 90, 0});
    // A positive yaw turns +z towards +x.
    EXPECT_NEAR(t.forward().x, 1, 1e-5);
    EXPECT_NEAR(t.forward().z, 0, 1e-5);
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
    child.setParent(&parent);
    EXPECT_NEAR(child.position().z, 5, 1e-4);
    EXPECT_NEAR(child.localPosition().x, -5, 1e-4);
    EXPECT_TRUE(child.isChildOf(parent));
    EXPECT_FALSE(parent.isChildOf(child));
    parent.translate({0, 0, 1});  // self space: along its forward, +x
    EXPECT_NEAR(child.position().x, 11, 1e-4);
    child.lookAt(Vector3(11, 0, 10));
    EXPECT_NEAR(child.forward().z, 1, 1e-4);
}

}  // namespace
