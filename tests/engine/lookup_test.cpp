/*
 * Compares the engine's component lookups with a plain walk over the scene that uses
 * `dynamic_cast`. One fixture applies a chain of scene changes, and after each it checks the
 * scene-wide and per-object lookups for several types, so an answer kept from an earlier state
 * shows up as a difference. The steps build on each other: later ones find objects by the paths
 * that earlier ones left behind. A separate test makes sure that a new engine starts without the
 * answers of the previous one.
 */
#include <functional>

#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {

struct Marker : Behaviour {};
struct SubMarker : Marker {};
struct Plain : Behaviour {};
/// Reached by a cross cast only: no registered type has it as a base.
struct Flagged {
    virtual ~Flagged() = default;
};
// Has two bases, but its registration names just Behaviour. A lookup for Flagged therefore cannot
// be answered from the registered bases and has to cast.
struct FlaggedPlain : Behaviour, Flagged {};

}  // namespace

ENGINE_TYPE(Marker, Behaviour) {}
// Registered under Marker, so a lookup for Marker must return these as well.
ENGINE_TYPE(SubMarker, Marker) {}
ENGINE_TYPE(Plain, Behaviour) {}
ENGINE_TYPE(FlaggedPlain, Behaviour) {}

namespace {

/// What the lookups must keep answering: every object depth first in scene order, each
/// object's components in their order, found by a plain cast.
template <class T>
std::vector<T*> walked(Scene& scene, bool includeInactive) {
    // Order matters as much as content: the vectors are compared element by element.
    std::vector<T*> out;
    for (GameObject* o : scene.allObjects())
        if (includeInactive || o->activeInHierarchy())
            for (auto& c : o->components())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

// Checks one type both ways: over the whole scene, with and without inactive objects, and then
// object by object.
template <class T>
void expectSameAsWalk(Scene& scene, const std::string& step) {
    for (bool includeInactive : {false, true})
        EXPECT_EQ(findObjectsOfType<T>(includeInactive), walked<T>(scene, includeInactive))
            << step << ", includeInactive " << includeInactive;
    // No filter for activity here: the lookups on an object must answer the same when it is
    // switched off.
    for (GameObject* o : scene.allObjects()) {
        T* first = nullptr;
        std::vector<T*> all;
        for (auto& c : o->components())
            if (auto* t = dynamic_cast<T*>(c.get())) {
                // The first match in component order, where a subclass counts. On `a`, which gets
                // Plain, SubMarker and Marker, the first Marker is the SubMarker.
                if (!first) first = t;
                all.push_back(t);
            }
        // With no match this expects null, and the next line expects an empty vector.
        EXPECT_EQ(o->getComponent<T>(), first) << step << ", " << o->path();
        EXPECT_EQ(o->getComponents<T>(), all) << step << ", " << o->path();
    }
}

class LookupTest : public ::testing::Test {
protected:
    // An object from `createObject` is dormant until `awaken`, so components added to the result
    // join an object that is already awake.
    GameObject* make(const std::string& name, Transform* parent = nullptr) {
        GameObject* go = engine.scene().createObject(name, parent);
        engine.awaken(*go);
        return go;
    }
    GameObject* find(const std::string& path) { return engine.scene().findByPath(path); }
    // The types cover a base with a subclass, a leaf, a cross cast, the common bases and the
    // transform, since a lookup may answer each by a different route.
    void checkAll(const std::string& step) {
        Scene& s = engine.scene();
        expectSameAsWalk<Marker>(s, step);
        expectSameAsWalk<SubMarker>(s, step);
        expectSameAsWalk<Plain>(s, step);
        expectSameAsWalk<Flagged>(s, step);
        expectSameAsWalk<Behaviour>(s, step);
        expectSameAsWalk<Component>(s, step);
        expectSameAsWalk<Transform>(s, step);
    }

    Engine engine;
};

// Each step changes the scene after the lookups have answered (and kept) the one before: the
// answers must follow every kind of change, in the walk's order.
TEST_F(LookupTest, SceneWideLookupsFollowEveryChangeInSceneOrder) {
    // Order is part of the test: `/b/c` exists because an earlier step moved it there, and
    // `/b/d/a` because another moved `a`.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"empty", [] {}},
        {"objects with components",
         [&] {
             GameObject* a = make("a");
             a->addComponent<Plain>();
             a->addComponent<SubMarker>();
             a->addComponent<Marker>();
             GameObject* b = make("b");
             b->addComponent<Marker>();
             // Created after `b` but placed under `a`, so it comes before `b` in the walk. Listing
             // components by creation order would fail here.
             GameObject* c = make("c", &a->transform());
             c->addComponent<FlaggedPlain>();
             c->addComponent<SubMarker>();
             make("d", &b->transform())->addComponent<Marker>();
         }},
        {"a component added to an early object", [&] { find("/b")->addComponent<SubMarker>(); }},
        {"a child moved under a later root", [&] { find("/a/c")->transform().setParent(&find("/b")->transform()); }},
        {"a root made a child of a later root", [&] { find("/a")->transform().setParent(&find("/b/d")->transform()); }},
        {"a subtree switched off", [&] { find("/b/d")->setActive(false); }},
        {"a child of the dark subtree moved out", [&] { find("/b/d/a")->transform().setParent(nullptr); }},
        {"the subtree switched on again", [&] { find("/b/d")->setActive(true); }},
        {"a component destroyed",
         [&] {
             // Takes the plain Marker, which was added to `b` before its SubMarker. The SubMarker
             // stays and must still answer for Marker.
             destroy(find("/b")->getComponent<Marker>());
             // Lets the engine carry out the destruction before the lookups are compared.
             engine.frame(1.0 / 60);
         }},
        {"an object destroyed",
         [&] {
             destroy(find("/b/c"));
             engine.frame(1.0 / 60);
         }},
        {"an object made at run time",
         [&] { GameObject::create("e", &find("/a")->transform())->addComponent<FlaggedPlain>(); }},
        {"an object made dormant, then woken",
         [&] {
             // Compared two times: here while dormant, and by the loop once it is awake. The
             // component is added before waking, unlike in `make`.
             GameObject* f = engine.scene().createObject("f");
             f->addComponent<Marker>();
             checkAll("dormant f");
             engine.awaken(*f);
         }},
    };
    for (const auto& [name, change] : steps) {
        // The check that follows also leaves answers behind for the next change to outdate.
        change();
        checkAll(name);
    }
}

// Each engine lives for one pass of the loop, so the first is gone before the second is made.
TEST(LookupAcrossEngines, AnswersDoNotCarryOverToTheNextEngine) {
    for (const char* name : {"first", "second"}) {
        Engine engine;
        // Asked before anything is added. An answer kept from the first engine would hold pointers
        // to components that were destroyed with it.
        EXPECT_TRUE(findObjectsOfType<Marker>().empty()) << name;
        GameObject* go = engine.scene().createObject(name);
        go->addComponent<Marker>();
        engine.awaken(*go);
        EXPECT_EQ(findObjectsOfType<Marker>(), walked<Marker>(engine.scene(), false)) << name;
    }
}

}  // namespace
