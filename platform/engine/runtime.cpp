#include "platform/engine/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <unordered_set>


namespace engine {
namespace detail {

namespace {
Runtime* gRuntime = nullptr;
}  // namespace

Runtime* runtime() { return gRuntime; }

Runtime& requireRuntime() {
    if (!gRuntime) {
        std::fputs("engine: no engine is running\n", stderr);
        std::abort();
    }
    return *gRuntime;
}

namespace {
std::vector<BuiltinSystem>& builtinSystems() {
    static std::vector<BuiltinSystem> list;
    return list;
}
}  // namespace

bool registerBuiltinSystem(BuiltinSystem entry) {
    auto& list = builtinSystems();
    auto at = std::upper_bound(list.begin(), list.end(), entry.order,
                               [](int order, const BuiltinSystem& e) { return order < e.order; });
    list.insert(at, entry);
    return true;
}

Runtime::Runtime(EngineConfig c) : config(std::move(c)), rng(config.seed) {}

void Runtime::log(std::string_view text) {
    if (config.trace.log) config.trace.log(text);
    else std::cout << "log: " << text << '\n';
}

void Runtime::error(std::string_view text) {
    if (config.trace.error) config.trace.error(text);
    else std::cerr << "error: " << text << '\n';
}

// Lifecycle ----------------------------------------------------------------------------------------

void Runtime::registerComponent(Component& c) {
    c.runtimeIndex_ = components.size();
    components.push_back(&c);
}

void Runtime::unregisterComponent(Component& c) {
    if (c.runtimeIndex_ < components.size() && components[c.runtimeIndex_] == &c) components[c.runtimeIndex_] = nullptr;
    if (c.pendingStart_) std::replace(pendingStart.begin(), pendingStart.end(), &c, static_cast<Component*>(nullptr));
}

void Runtime::enableComponent(Component& c) {
    if (!c.awoken_) {
        c.awoken_ = true;
        c.awake();
    }
    if (c.enabledCalled_ || !c.isEnabledSelf() || !c.gameObject().activeInHierarchy()) return;
    c.enabledCalled_ = true;
    c.onEnable();
    if (!c.started_ && !c.pendingStart_) {
        c.pendingStart_ = true;
        pendingStart.push_back(&c);
    }
}

void Runtime::disableComponent(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    c.onDisable();
}

void Runtime::awakenTree(GameObject& root) {
    Transform* top = &root.transform();
    std::vector<GameObject*> tree = depthFirst({&top, 1});
    for (GameObject* go : tree) {
        go->live_ = true;
        Transform* parent = go->transform().parent();
        go->activeInHierarchy_ = go->activeSelf_ && (!parent || parent->gameObject().activeInHierarchy_);
    }
    for (GameObject* go : tree) {
        if (!go->activeInHierarchy_) continue;
        for (std::size_t i = 0; i < go->components_.size(); ++i) {
            Component* c = go->components_[i].get();
            if (!go->activeInHierarchy_) break;
            enableComponent(*c);
        }
    }
}

void Runtime::refreshHierarchy(GameObject& root) {
    // Work out the new flags for the whole subtree first, then run the hooks, so a hook that
    // switches something else sees a consistent tree.
    std::vector<std::pair<GameObject*, bool>> changed;
    Transform* top = &root.transform();
    for (GameObject* go : depthFirst({&top, 1})) {
        Transform* parent = go->transform().parent();
        bool now = go->activeSelf_ && (!parent || parent->gameObject().activeInHierarchy_);
        if (now != go->activeInHierarchy_) {
            go->activeInHierarchy_ = now;
            changed.emplace_back(go, now);
        }
    }
    for (auto [go, on] : changed) {
        if (go->activeInHierarchy_ != on || !go->live_) continue;
        for (std::size_t i = 0; i < go->components_.size(); ++i) {
            Component* c = go->components_[i].get();
            if (go->activeInHierarchy_ != on) break;
            if (on) {
                enableComponent(*c);
            } else {
                disableComponent(*c);
                stopRoutinesOf(c->id());
                cancelInvokesOf(c->id());
            }
        }
    }
}

void Runtime::destroyComponentNow(Component& c) {
    disableComponent(c);
    if (c.awoken_) c.onDestroy();
    stopRoutinesOf(c.id());
    cancelInvokesOf(c.id());
    unregisterComponent(c);
    auto& list = c.gameObject().components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);
}

void Runtime::destroyNow(GameObject& root) { destroyTrees({&root}); }

void Runtime::destroyTrees(const std::vector<GameObject*>& roots) {
    if (roots.empty()) return;
    Scene& scene = roots.front()->scene();
    std::vector<Transform*> tops;
    for (GameObject* r : roots) tops.push_back(&r->transform());
    std::vector<GameObject*> tree = depthFirst(tops);
    for (GameObject* go : tree)
        for (auto& c : go->components_) disableComponent(*c);
    for (GameObject* go : tree)
        for (auto& c : go->components_)
            if (c->awoken_) {
                c->awoken_ = false;
                c->onDestroy();
            }
    // Everything below is one pass per list, so that clearing a big scene stays linear.
    std::unordered_set<std::uint32_t> owners;
    for (GameObject* go : tree)
        for (auto& c : go->components_) {
            owners.insert(c->id().index);
            if (c->runtimeIndex_ < components.size() && components[c->runtimeIndex_] == c.get())
                components[c->runtimeIndex_] = nullptr;
        }
    auto owned = [&](ObjectId id) { return owners.count(id.index) != 0; };
    for (std::uint32_t i = 1; i < routines.size(); ++i)
        if (routines[i].used && owned(routines[i].owner)) stopRoutine(i);
    std::erase_if(invokes, [&](const InvokeEntry& e) { return owned(e.owner); });
    std::erase_if(pendingStart, [&](Component* c) { return c && owned(c->id()); });
    for (GameObject* r : roots) {
        Transform& t = r->transform();
        if (t.parent_) std::erase(t.parent_->children_, &t);
        else std::erase(scene.roots_, &t);
        t.parent_ = nullptr;
    }
    std::unordered_set<const GameObject*> doomed(tree.begin(), tree.end());
    std::erase_if(scene.objects_, [&](const std::unique_ptr<GameObject>& p) { return doomed.count(p.get()) != 0; });
}

void Runtime::clearScene() {
    if (!scene) return;
    for (auto& s : systems) s->sceneUnloading(*scene);
    destroyTrees(scene->rootObjects());
    scene.reset();
    reportedNoReceiver.clear();
    compactComponents();
}

void Runtime::compactComponents() {
    std::erase(components, nullptr);
    for (std::size_t i = 0; i < components.size(); ++i) components[i]->runtimeIndex_ = i;
}

void Runtime::cancelInvokesOf(ObjectId owner) {
    std::erase_if(invokes, [&](const InvokeEntry& e) { return e.owner == owner; });
}

// Frame phases --------------------------------------------------------------------------------------

void Runtime::sampleInput() {
    keyDown.fill(false);
    keyUp.fill(false);
    for (auto [code, press] : pendingKeys) {
        if (code < 0 || code >= KeyCode::MaxCode) continue;
        auto i = static_cast<std::size_t>(code);
        if (press && !keyHeld[i]) keyHeld[i] = keyDown[i] = true;
        else if (!press && keyHeld[i]) {
            keyHeld[i] = false;
            keyUp[i] = true;
        }
    }
    pendingKeys.clear();

    mouseDelta = pendingMouseMotion;
    if (pendingMousePosition) mousePosition = *pendingMousePosition;
    mouseScroll = pendingScroll;
    pendingMousePosition.reset();
    pendingMouseMotion = {0, 0};
    pendingScroll = 0;

    padDown.fill(false);
    padUp.fill(false);
    auto setButton = [&](std::size_t i, bool press) {
        if (press && !padHeld[i]) padHeld[i] = padDown[i] = true;
        else if (!press && padHeld[i]) {
            padHeld[i] = false;
            padUp[i] = true;
        }
    };
    for (const PadEvent& e : pendingPad) {
        switch (e.kind) {
            case PadEvent::Kind::Connected:
                gamepadConnected = e.value != 0;
                if (!gamepadConnected) {
                    gamepadAxes.fill(0);
                    for (std::size_t i = 0; i < padHeld.size(); ++i) setButton(i, false);
                }
                break;
            case PadEvent::Kind::Axis:
                if (gamepadConnected) gamepadAxes[static_cast<std::size_t>(e.index)] = e.value;
                break;
            case PadEvent::Kind::Button:
                if (gamepadConnected) setButton(static_cast<std::size_t>(e.index), e.value != 0);
                break;
        }
    }
    pendingPad.clear();
}

void Runtime::runFixedSteps() {
    fixedAccumulator += deltaTime;
    int steps = 0;
    // Spend at most a third of a second of game time on catching up, as frame hitches would
    // otherwise snowball.
    while (fixedAccumulator + gameEpsilon() >= kFixedStep && steps < 17) {
        fixedAccumulator -= kFixedStep;
        ++steps;
        inFixedStep = true;
        std::size_t n = components.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = components[i];
            if (c && c->started_ && c->enabledCalled_ && !c->destroyRequested_) c->fixedUpdate();
        }
        for (auto& s : systems) s->fixedStep(kFixedStep);
        inFixedStep = false;
    }
    if (steps == 17) fixedAccumulator = 0;
}

void Runtime::runStartAndUpdate() {
    for (std::size_t i = 0; i < pendingStart.size(); ++i) {
        Component* c = pendingStart[i];
        if (!c || c->started_) continue;
        if (!c->enabledCalled_) continue;  // started when it is next enabled
        c->started_ = true;
        c->pendingStart_ = false;
        pendingStart[i] = nullptr;
        c->start();
    }
    std::erase_if(pendingStart, [](Component* c) { return c == nullptr || c->started_; });
    for (Component* c : pendingStart) c->pendingStart_ = true;

    std::size_t n = components.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = components[i];
        if (c && c->started_ && c->enabledCalled_ && !c->destroyRequested_) c->update();
    }
}

void Runtime::runInvokes() {
    std::uint64_t passSeq = invokeSeq;
    for (int guard = 0; guard < 10000; ++guard) {
        auto best = invokes.end();
        for (auto it = invokes.begin(); it != invokes.end(); ++it) {
            if (it->seq >= passSeq || it->due > time + gameEpsilon()) continue;
            if (best == invokes.end() || it->due < best->due || (it->due == best->due && it->seq < best->seq)) best = it;
        }
        if (best == invokes.end()) return;
        InvokeEntry entry = *best;
        if (entry.interval > 0) best->due += entry.interval;
        else invokes.erase(best);
        auto* owner = dynamic_cast<Component*>(lookupObject(entry.owner));
        if (!owner) continue;
        const OperationInfo* op = owner->type().operation(entry.name, 0);
        if (!op) continue;
        std::string err;
        Registry::call(*owner, *op, {}, nullptr, err);
    }
}

void Runtime::runLateUpdate() {
    std::size_t n = components.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = components[i];
        if (c && c->started_ && c->enabledCalled_ && !c->destroyRequested_) c->lateUpdate();
    }
    for (auto& s : systems) s->lateStep(deltaTime);
}

void Runtime::runGUI() {
    guiLabels.clear();
    std::size_t n = components.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = components[i];
        if (c && c->started_ && c->enabledCalled_ && !c->destroyRequested_) c->onGUI();
    }
}

void Runtime::endOfFrame() {
    // Destroy what is due, in request order.
    std::vector<PendingDestroy> due;
    std::erase_if(pendingDestroys, [&](const PendingDestroy& p) {
        if (p.due > time + gameEpsilon()) return false;
        due.push_back(p);
        return true;
    });
    for (const PendingDestroy& p : due) {
        Object* o = lookupObject(p.object);
        if (auto* go = dynamic_cast<GameObject*>(o)) destroyNow(*go);
        else if (auto* c = dynamic_cast<Component*>(o)) destroyComponentNow(*c);
    }
    if (!due.empty()) {
        compactComponents();
    }

    if (pendingLoad) {
        PendingLoad& load = *pendingLoad;
        if (!load.async) {
            std::string err;
            auto next = buildScene(load.buildIndex, err);
            pendingLoad.reset();
            if (next) activateScene(std::move(next));
            else error(err);
        } else if (!load.prepared) {
            std::string err;
            load.prepared = buildScene(load.buildIndex, err);
            if (!load.prepared) {
                error(err);
                load.async->done = true;
                pendingLoad.reset();
            } else {
                load.async->progress = 0.9f;
            }
        } else {
            auto async = load.async;
            auto next = std::move(load.prepared);
            pendingLoad.reset();
            activateScene(std::move(next));
            async->progress = 1;
            async->done = true;
        }
    }
    if (quitRequested && !quitDone) finishQuit();
}

void Runtime::finishQuit() {
    quitDone = true;
    std::size_t n = components.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = components[i];
        if (c && c->awoken_ && c->gameObject().activeInHierarchy()) c->onApplicationQuit();
    }
    if (config.trace.quit) config.trace.quit();
}

// Scenes --------------------------------------------------------------------------------------------

const std::vector<BuildEntry>& Runtime::builds() {
    if (!buildList) {
        buildList.emplace();
        std::string err;
        if (!config.dataRoot.empty() && !readBuildList(config.dataRoot, *buildList, err)) error(err);
    }
    return *buildList;
}

const BuildEntry* Runtime::buildByIndex(int index) {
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
    pendingLoad.reset();
}

void Runtime::activateScene(std::unique_ptr<Scene> next) {
    clearScene();
    scene = std::move(next);
    levelLoadTime = time;
    for (GameObject* root : scene->rootObjects())
        if (!root->live_) awakenTree(*root);
    for (auto& s : systems) s->sceneLoaded(*scene);
    if (config.trace.sceneLoaded) config.trace.sceneLoaded(scene->buildIndex(), scene->name());
}

}  // namespace detail

// Engine ----------------------------------------------------------------------------------------------

namespace {
Engine* gEngine = nullptr;
}

Engine::Engine(EngineConfig config) : runtime_(std::make_unique<detail::Runtime>(std::move(config))) {
    if (detail::gRuntime) {
        std::fputs("engine: only one engine may run at a time\n", stderr);
        std::abort();
    }
    static std::uint64_t engines = 0;
    serial_ = ++engines;
    detail::gRuntime = runtime_.get();
    gEngine = this;
    runtime_->scene = std::make_unique<Scene>("Untitled", -1);
    for (const auto& entry : detail::builtinSystems())
        if (auto system = entry.make(*runtime_)) runtime_->systems.push_back(std::move(system));
}

Engine::~Engine() {
    runtime_->clearScene();
    for (std::uint32_t i = 1; i < runtime_->routines.size(); ++i)
        if (runtime_->routines[i].used) runtime_->stopRoutine(i);
    runtime_->systems.clear();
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
    if (rt.quitDone) return;
    rt.inFrame = true;
    ++rt.frameCount;
    rt.unscaledDeltaTime = realSeconds;
    rt.realtime += realSeconds;
    rt.deltaTime = realSeconds * static_cast<double>(rt.timeScale);
    rt.time += rt.deltaTime;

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

Scene& Engine::newScene(std::string name, int buildIndex) {
    auto& rt = *runtime_;
    rt.clearScene();
    rt.scene = std::make_unique<Scene>(std::move(name), buildIndex);
    rt.levelLoadTime = rt.time;
    return *rt.scene;
}

bool Engine::loadSceneNow(int buildIndex, std::string& error) {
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

void Engine::addSystem(std::unique_ptr<System> system) {
    runtime_->systems.push_back(std::move(system));
}

bool Engine::quitRequested() const { return runtime_->quitDone; }
const EngineConfig& Engine::config() const { return runtime_->config; }
void Engine::awaken(GameObject& root) { runtime_->awakenTree(root); }

// Facades ---------------------------------------------------------------------------------------------

namespace {
detail::Runtime* rt() { return detail::runtime(); }
}  // namespace

float Time::time() { return rt() ? static_cast<float>(rt()->time) : 0.0f; }
double Time::timeAsDouble() { return rt() ? rt()->time : 0.0; }
float Time::deltaTime() {
    if (!rt()) return 0;
    return static_cast<float>(rt()->inFixedStep ? detail::Runtime::kFixedStep : rt()->deltaTime);
}
float Time::unscaledDeltaTime() { return rt() ? static_cast<float>(rt()->unscaledDeltaTime) : 0.0f; }
float Time::unscaledTime() { return rt() ? static_cast<float>(rt()->realtime) : 0.0f; }
float Time::realtimeSinceStartup() { return unscaledTime(); }
double Time::realtimeAsDouble() { return rt() ? rt()->realtime : 0.0; }
float Time::timeSinceLevelLoad() { return rt() ? static_cast<float>(rt()->time - rt()->levelLoadTime) : 0.0f; }
float Time::timeScale() { return rt() ? rt()->timeScale : 1.0f; }
void Time::setTimeScale(float scale) {
    if (!rt()) return;
    if (!(scale >= 0)) {
        rt()->error("time scale must be 0 or more");
        return;
    }
    rt()->timeScale = scale;
}
float Time::fixedDeltaTime() { return static_cast<float>(detail::Runtime::kFixedStep); }
int Time::frameCount() { return rt() ? static_cast<int>(rt()->frameCount) : 0; }

namespace {
std::mt19937_64& rng() {
    static std::mt19937_64 fallback(1);
    return rt() ? rt()->rng : fallback;
}
}  // namespace

void Random::seed(std::uint64_t s) { rng().seed(s); }

float Random::value() {
    // 24 bits over (2^24 - 1) reaches both 0 and 1 exactly.
    auto bits = static_cast<std::uint32_t>(rng()() >> 40);
    return static_cast<float>(bits) / static_cast<float>((1u << 24) - 1u);
}

float Random::range(float min, float max) { return min + (max - min) * value(); }

int Random::range(int min, int max) {
    if (max <= min) return min;
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    auto r = static_cast<std::uint64_t>(rng()() >> 32);
    return static_cast<int>(min + static_cast<std::int64_t>((r * span) >> 32));
}

namespace {
bool keyIn(const std::array<bool, KeyCode::MaxCode>& a, int code) {
    return code >= 0 && code < KeyCode::MaxCode && a[static_cast<std::size_t>(code)];
}
}  // namespace

bool Input::getKey(int code) { return rt() && keyIn(rt()->keyHeld, code); }
bool Input::getKeyDown(int code) { return rt() && keyIn(rt()->keyDown, code); }
bool Input::getKeyUp(int code) { return rt() && keyIn(rt()->keyUp, code); }
void Input::pressKey(int code) {
    if (rt()) rt()->pendingKeys.emplace_back(code, true);
}
void Input::releaseKey(int code) {
    if (rt()) rt()->pendingKeys.emplace_back(code, false);
}

void Debug::log(std::string_view text) {
    if (rt()) rt()->log(text);
    else std::cout << "log: " << text << '\n';
}
void Debug::logWarning(std::string_view text) {
    if (rt()) rt()->error(std::string("warning: ") + std::string(text));
    else std::cerr << "warning: " << text << '\n';
}
void Debug::logError(std::string_view text) {
    if (rt()) rt()->error(text);
    else std::cerr << "error: " << text << '\n';
}
DateTime Clock::localNow() {
    if (rt() && rt()->config.localClock) return rt()->config.localClock();
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

std::int64_t Clock::utcMilliseconds() {
    if (rt() && rt()->config.utcClock) return rt()->config.utcClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

namespace {
bool isWebOrStoreLink(std::string_view url) {
    if (url.empty() || url.size() > 4096) return false;
    for (unsigned char ch : url)
        if (ch <= 0x20 || ch == 0x7f || ch == '"' || ch == '\\' || ch == '`') return false;
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string_view rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.starts_with("//") && rest[2] != '/';
    if (scheme == "market" || scheme == "itms-apps") return rest.starts_with("//") && rest.size() > 2;
    return false;
}
}  // namespace

void Application::openURL(std::string_view url) {
    auto* r = rt();
    if (!r) return;
    if (!isWebOrStoreLink(url)) {
        if (r->config.trace.urlRefused) r->config.trace.urlRefused(url);
        else std::cout << "url refused: " << url << '\n';
        return;
    }
    if (r->config.trace.url) r->config.trace.url(url);
    else std::cout << "url: " << url << '\n';
    if (r->config.openUrl) r->config.openUrl(url);
}

void Application::quit() {
    auto* r = rt();
    if (!r || r->quitRequested) return;
    r->quitRequested = true;
    if (!r->inFrame) r->finishQuit();
}

bool Application::isQuitRequested() { return rt() && rt()->quitRequested; }

Scene& SceneManager::activeScene() { return *detail::requireRuntime().scene; }

int SceneManager::sceneCountInBuildSettings() {
    return rt() ? static_cast<int>(rt()->builds().size()) : 0;
}

void SceneManager::loadScene(int buildIndex) {
    auto& r = detail::requireRuntime();
    if (!r.buildByIndex(buildIndex)) {
        r.error("load scene: no scene with build index " + std::to_string(buildIndex));
        return;
    }
    r.dropPendingLoad();
    r.pendingLoad = detail::PendingLoad{buildIndex, nullptr, nullptr};
}

void SceneManager::loadScene(std::string_view name) {
    auto& r = detail::requireRuntime();
    const detail::BuildEntry* e = r.buildByName(name);
    if (!e) {
        r.error("load scene: no scene named " + std::string(name) + " in the build list");
        return;
    }
    loadScene(e->index);
}

AsyncOperation SceneManager::loadSceneAsync(int buildIndex) {
    auto& r = detail::requireRuntime();
    auto state = std::make_shared<detail::AsyncState>();
    if (!r.buildByIndex(buildIndex)) {
        r.error("load scene: no scene with build index " + std::to_string(buildIndex));
        state->done = true;
        return AsyncOperation(state);
    }
    r.dropPendingLoad();
    r.pendingLoad = detail::PendingLoad{buildIndex, state, nullptr};
    return AsyncOperation(state);
}

void GUI::label(std::string_view text) {
    if (rt()) rt()->guiLabels.emplace_back(text);
}

const std::vector<std::string>& GUI::labels() {
    static const std::vector<std::string> empty;
    return rt() ? rt()->guiLabels : empty;
}

namespace {
std::vector<std::pair<std::string, std::unique_ptr<Asset>>>& assetCache() {
    static std::vector<std::pair<std::string, std::unique_ptr<Asset>>> cache;
    return cache;
}
}  // namespace

std::filesystem::path Assets::dataRoot() { return rt() ? rt()->config.dataRoot : std::filesystem::path{}; }

Asset* Assets::find(const std::string& path) {
    for (auto& [p, a] : assetCache())
        if (p == path) return a.get();
    return nullptr;
}

Asset* Assets::store(const std::string& path, std::unique_ptr<Asset> asset) {
    asset->path_ = path;
    assetCache().emplace_back(path, std::move(asset));
    return assetCache().back().second.get();
}

}  // namespace engine
