/*
 * Owns the start, frame, scene changes and shutdown of the single running engine. The Engine
 * constructor publishes its Runtime in a global, and tables(), objectTable() and the error reports
 * go by that pointer, falling back to process-wide state or standard error when it is null. Each
 * frame advances the clocks and then runs the phases in a fixed order. A scene load builds the new
 * scene beside the old one and swaps it in only if building succeeded.
 */
#include "platform/engine/runtime.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace engine {
namespace detail {

namespace {
// Does not own the Runtime; the Engine does. Set by the Engine constructor, cleared at the end of
// its destructor, and null in between engines.
Runtime* gRuntime = nullptr;
}  // namespace

Runtime* runtime() { return gRuntime; }

// For callers that cannot go on without an engine: it ends the process instead of returning null.
// Use runtime() where having no engine is acceptable.
Runtime& requireRuntime() {
    if (!gRuntime) {
        std::fputs("engine: no engine is running\n", stderr);
        std::abort();
    }
    return *gRuntime;
}

namespace {
std::vector<BuiltinSystem>& builtinSystems() {
    // A function-local static, so the list exists by the time the first static initialiser
    // registers a system.
    static std::vector<BuiltinSystem> list;
    return list;
}
}  // namespace

bool registerBuiltinSystem(BuiltinSystem entry) {
    auto& list = builtinSystems();
    // Keeps the list sorted as it grows: with 100 and 300 present, 200 goes between them.
    // upper_bound puts equal orders in the sequence they were registered. The true returned below
    // lets the call initialise a static variable.
    auto at = std::upper_bound(list.begin(), list.end(), entry.order,
                               [](int order, const BuiltinSystem& e) { return order < e.order; });
    list.insert(at, entry);
    return true;
}

Runtime::Runtime(EngineConfig c) : config(std::move(c)) { tables.rng.seed(config.seed); }

namespace {
EngineTables& processTables() {
    // Never destroyed: objects that die at process exit still find their table.
    static auto* table = new EngineTables;
    return *table;
}
}  // namespace

EngineTables& tables() { return gRuntime ? gRuntime->tables : processTables(); }

ObjectTable* objectTable(std::uint32_t tag) {
    if (tag == 0) return &processTables().objects;
    // An id kept from engine 1 has tag 1, which no longer matches once engine 2 runs, so it cannot
    // hit an unrelated object in the same slot.
    return gRuntime && gRuntime->tables.objects.tag == tag ? &gRuntime->tables.objects : nullptr;
}

void* perEngineSlot(std::type_index type, std::shared_ptr<void> (*make)()) {
    auto& locals = tables().locals;
    for (auto& [t, p] : locals)
        if (t == type) return p.get();
    // make() runs before the vector grows, so if it asks for a slot of another type, that entry
    // lands first and back() is still this one.
    locals.emplace_back(type, make());
    return locals.back().second.get();
}

void reportGameException(const Object* self, std::string_view where, const std::exception_ptr& e) noexcept {
    std::string what = "an exception that is not a std::exception";
    try {
        // Rethrowing is how the message inside an exception_ptr is reached. Anything not derived
        // from std::exception keeps the default text above.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        what = ex.what();
    } catch (...) {
    }
    std::string text = "exception in ";
    const GameObject* go = dynamic_cast<const GameObject*>(self);
    if (const auto* c = dynamic_cast<const Component*>(self)) {
        text += c->type().name;
        go = &c->gameObject();
    } else if (go) {
        text += "GameObject";
    } else {
        // Used when self is null, as for added systems: "exception in game code (system lateStep):
        // ...".
        text += "game code";
    }
    if (go) text += " on " + go->path();
    text += " (" + std::string(where) + "): " + what;
    if (gRuntime) gRuntime->error(text);
    else std::cerr << "error: " << text << '\n';
}

void Runtime::log(std::string_view text) {
    if (config.trace.log) config.trace.log(text);
    else std::cout << "log: " << text << '\n';
}

void Runtime::error(std::string_view text) {
    if (config.trace.error) config.trace.error(text);
    else std::cerr << "error: " << text << '\n';
}

// Scenes --------------------------------------------------------------------------------------------

const std::vector<BuildEntry>& Runtime::builds() {
    if (!buildList) {
        // Created before reading, so a failed read is reported once and later calls get the cached
        // list without trying again. An empty data root gives an empty list and no error.
        buildList.emplace();
        std::string err;
        if (!config.dataRoot.empty() && !readBuildList(config.dataRoot, *buildList, err)) error(err);
    }
    return *buildList;
}

const BuildEntry* Runtime::buildByIndex(int index) {
    // Compares the index stored in the entry, not its position in the list.
    for (const auto& e : builds())
        if (e.index == index) return &e;
    return nullptr;
}

const BuildEntry* Runtime::buildByName(std::string_view name) {
    for (const auto& e : builds())
        if (e.name == name) return &e;
    return nullptr;
}

std::unique_ptr<Scene> Runtime::buildScene(int index, std::string& err) {
    const BuildEntry* entry = buildByIndex(index);
    if (!entry) {
        err = "no scene with build index " + std::to_string(index);
        return nullptr;
    }
    auto next = std::make_unique<Scene>(entry->name, entry->index, entry->file.string());
    if (!loadSceneFile(config.dataRoot / entry->file, config.dataRoot, *next, err)) {
        // The half-built scene is discarded; its components never ran a hook.
        for (auto& go : next->objects_)
            for (auto& c : go->components_) unregisterComponent(*c);
        // Unregistering leaves null places behind, and this closes them when there are enough.
        // Both happen before the scene is destroyed, as the component list holds raw pointers.
        compactComponents();
        return nullptr;
    }
    return next;
}

void Runtime::dropPendingLoad() {
    if (!pendingLoad) return;
    if (pendingLoad->async) pendingLoad->async->done = true;
    if (pendingLoad->prepared) {
        for (auto& go : pendingLoad->prepared->objects_)
            for (auto& c : go->components_) unregisterComponent(*c);
        compactComponents();
    }
    // Destroys any prepared scene, so it has to come after its components have left the list.
    pendingLoad.reset();
}

void Runtime::activateScene(std::unique_ptr<Scene> next) {
    // The old scene is torn down before the new one takes its place, so next must already be
    // complete: there is nothing to go back to.
    clearScene();
    scene = std::move(next);
    levelLoadTime = time;
    // The systems ready the scene before its objects wake (the navigation mesh is baked), so a
    // script's awake or onEnable already finds its agent on the mesh.
    for (auto& s : systems) s->sceneLoaded(*scene);
    for (GameObject* root : scene->rootObjects())
        if (!root->live_) awakenTree(*root);
    // Reported after the objects have woken, so the callback sees the scene ready for use.
    if (config.trace.sceneLoaded) config.trace.sceneLoaded(scene->buildIndex(), scene->name());
}

}  // namespace detail

// Engine ----------------------------------------------------------------------------------------------

namespace {
Engine* gEngine = nullptr;
}

Engine::Engine(EngineConfig config) : runtime_(std::make_unique<detail::Runtime>(std::move(config))) {
    // Checked before any global is set, so throwing here leaves no half-started engine behind.
    if (const auto& problems = Registry::instance().problems(); !problems.empty()) {
        std::string text = "engine: cannot start, the type registry has clashes:";
        for (const std::string& p : problems) text += "\n  " + p;
        throw std::logic_error(text);
    }
    if (detail::gRuntime) {
        std::fputs("engine: only one engine may run at a time\n", stderr);
        std::abort();
    }
    static std::uint64_t engines = 0;
    // Counts from 1 because tag 0 belongs to the process-wide object table.
    serial_ = ++engines;
    runtime_->tables.objects.tag = static_cast<std::uint32_t>(serial_);
    // From here tables() answers with this engine's set, so the steps below must come after it.
    detail::gRuntime = runtime_.get();
    gEngine = this;
    // Game classes' registered statics (manager instances, tuning values) start from their
    // initial values, as in a fresh process.
    Registry::instance().restoreStatics();
    runtime_->scene = std::make_unique<Scene>("Untitled", -1);
    for (const auto& entry : detail::builtinSystems())
        if (auto system = entry.make(*runtime_)) runtime_->systems.push_back(std::move(system));
}

Engine::~Engine() {
    // The scene, routines, systems and tables go while the globals are still set, so code run by
    // their teardown can still reach the engine. Routine slot 0 is unused, hence the loop from 1.
    runtime_->clearScene();
    for (std::uint32_t i = 1; i < runtime_->routines.size(); ++i)
        if (runtime_->routines[i].used) runtime_->stopRoutine(i);
    runtime_->systems.clear();
    runtime_->tables.locals.clear();
    runtime_->tables.assets.clear();
    detail::gRuntime = nullptr;
    gEngine = nullptr;
}

Engine& Engine::current() {
    detail::requireRuntime();
    return *gEngine;
}

bool Engine::exists() { return gEngine != nullptr; }

void Engine::frame(double realSeconds) {
    auto& rt = *runtime_;
    // Once the quit is done, further frames change neither clocks nor state.
    if (rt.quitDone) return;
    rt.inFrame = true;
    ++rt.frameCount;
    rt.unscaledDeltaTime = realSeconds;
    rt.realtime += realSeconds;
    // Only game time is scaled: with timeScale 0.5, a real 0.02 s adds 0.01 to time and 0.02 to
    // realtime.
    rt.deltaTime = realSeconds * static_cast<double>(rt.timeScale);
    rt.time += rt.deltaTime;

    // Input comes first so that every later phase of the frame sees the same state.
    rt.sampleInput();
    rt.runFixedSteps();
    rt.runStartAndUpdate();
    rt.runRoutines();
    rt.runInvokes();
    rt.runLateUpdate();
    rt.runGUI();
    rt.endOfFrame();
    rt.inFrame = false;
}

// Unlike activateScene, this tells no system that a scene was loaded and wakes nothing; the caller
// gets an empty scene to fill.
Scene& Engine::newScene(std::string name, int buildIndex) {
    auto& rt = *runtime_;
    rt.clearScene();
    rt.scene = std::make_unique<Scene>(std::move(name), buildIndex);
    rt.levelLoadTime = rt.time;
    return *rt.scene;
}

bool Engine::loadSceneNow(int buildIndex, std::string& error) {
    // Built first, so on failure the current scene and any pending load stay as they were.
    auto next = runtime_->buildScene(buildIndex, error);
    if (!next) return false;
    runtime_->dropPendingLoad();
    runtime_->activateScene(std::move(next));
    return true;
}

bool Engine::loadSceneNow(std::string_view name, std::string& error) {
    const detail::BuildEntry* e = runtime_->buildByName(name);
    if (!e) {
        error = "no scene named " + std::string(name) + " in the build list";
        return false;
    }
    return loadSceneNow(e->index, error);
}

Scene& Engine::scene() { return *runtime_->scene; }

namespace {
// A system added from outside the engine is game code like a script's hooks: what escapes one of
// its steps is reported once and the frame (or the load) goes on, and it steps again next time.
class AddedSystem final : public System {
public:
    // Takes ownership of the wrapped system. findSystem casts the entries of the systems list, so
    // for an added system it meets this wrapper and not inner_.
    explicit AddedSystem(std::unique_ptr<System> inner) : inner_(std::move(inner)) {}
    void fixedStep(double dt) override { guarded("system fixedStep", [&] { inner_->fixedStep(dt); }); }
    void lateStep(double dt) override { guarded("system lateStep", [&] { inner_->lateStep(dt); }); }
    void sceneLoaded(Scene& scene) override { guarded("system sceneLoaded", [&] { inner_->sceneLoaded(scene); }); }
    void sceneUnloading(Scene& scene) override {
        guarded("system sceneUnloading", [&] { inner_->sceneUnloading(scene); });
    }

private:
    template <class F>
    static void guarded(std::string_view where, F&& step) {
        detail::callGameCode(nullptr, where, std::forward<F>(step));
    }
    std::unique_ptr<System> inner_;
};
}  // namespace

void Engine::addSystem(std::unique_ptr<System> system) {
    if (!system) return;
    // Appended after the built-in systems, so it steps after them. It first hears of a scene at
    // the next activation, not of the one already current.
    runtime_->systems.push_back(std::make_unique<AddedSystem>(std::move(system)));
}

// Reads quitDone, the flag that makes frame() return at once; the runtime's quitRequested is a
// separate one.
bool Engine::quitRequested() const { return runtime_->quitDone; }
const EngineConfig& Engine::config() const { return runtime_->config; }
void Engine::awaken(GameObject& root) { runtime_->awakenTree(root); }

}  // namespace engine
