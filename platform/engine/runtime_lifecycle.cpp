// How components come to life and go: awake, onEnable and start in scene order, onDisable and
// onDestroy when their objects are switched off or destroyed.

#include <algorithm>

#include "platform/engine/runtime.h"
#include "platform/engine/ui_state.h"

namespace engine::detail {

namespace {
/// Removes the one `item` of `list`, looking from the back.
template <class T>
void eraseOne(std::vector<T>& list, const T& item) {
    auto it = std::find(list.rbegin(), list.rend(), item);
    if (it != list.rend()) list.erase(std::next(it).base());
}
}  // namespace

std::uint32_t Runtime::frameHooksOf(const Component& c) { return c.type_ ? c.type_->frameHooks : kAllFrameHooks; }

void Runtime::registerComponent(Component& c) {
    c.runtimeIndex_ = components.size();
    components.push_back(&c);
    listHooks(c);
}

void Runtime::listHooks(const Component& c) {
    const std::uint32_t hooks = frameHooksOf(c);
    for (std::size_t h = 0; h < kFrameHookCount; ++h)
        if (hooks & frameHookBit(static_cast<FrameHook>(h))) hookSlots[h].push_back(static_cast<std::uint32_t>(c.runtimeIndex_));
}

void Runtime::releaseSlot(Component& c) {
    if (c.runtimeIndex_ < components.size() && components[c.runtimeIndex_] == &c) {
        components[c.runtimeIndex_] = nullptr;
        ++removedComponents;
    }
}

void Runtime::unregisterComponent(Component& c) {
    releaseSlot(c);
    if (c.pendingStart_) std::replace(pendingStart.begin(), pendingStart.end(), &c, static_cast<Component*>(nullptr));
}

void Runtime::enableComponent(Component& c) {
    if (!c.awoken_) {
        c.awoken_ = true;
        callGameCode(&c, "awake", [&] { c.awake(); });
    }
    if (c.enabledCalled_ || !c.isEnabledSelf() || !c.gameObject().activeInHierarchy()) return;
    c.enabledCalled_ = true;
    callGameCode(&c, "onEnable", [&] { c.onEnable(); });
    if (!c.started_ && !c.pendingStart_) {
        c.pendingStart_ = true;
        pendingStart.push_back(&c);
    }
}

void Runtime::disableComponent(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    callGameCode(&c, "onDisable", [&] { c.onDisable(); });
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
    if (c.awoken_) callGameCode(&c, "onDestroy", [&] { c.onDestroy(); });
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
                callGameCode(c.get(), "onDestroy", [&] { c->onDestroy(); });
            }
    // Everything below is one pass per list, so that clearing a big scene takes no pass per
    // object; the keys are sorted rather than hashed, so destroying one shot builds no table.
    std::vector<std::uint64_t> owners;
    auto key = [](ObjectId id) { return (static_cast<std::uint64_t>(id.table) << 32) | id.index; };
    for (GameObject* go : tree)
        for (auto& c : go->components_) {
            owners.push_back(key(c->id()));
            releaseSlot(*c);
        }
    std::sort(owners.begin(), owners.end());
    auto owned = [&](ObjectId id) { return std::binary_search(owners.begin(), owners.end(), key(id)); };
    for (std::uint32_t i = 1; i < routines.size(); ++i)
        if (routines[i].used && owned(routines[i].owner)) stopRoutine(i);
    std::erase_if(invokes, [&](const InvokeEntry& e) { return owned(e.owner); });
    std::erase_if(pendingStart, [&](Component* c) { return c && owned(c->id()); });
    if (tops.size() == 1) {
        Transform& t = *tops.front();
        eraseOne(t.parent_ ? t.parent_->children_ : scene.roots_, &t);
    } else {
        // Many at once (a scene's every root as it unloads): one pass over each list they leave,
        // not one per object.
        std::vector<Transform*> leaving(tops), lists;
        std::sort(leaving.begin(), leaving.end(), std::less<>());
        for (Transform* t : tops) lists.push_back(t->parent_);
        std::sort(lists.begin(), lists.end(), std::less<>());
        lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
        auto isLeaving = [&](Transform* t) { return std::binary_search(leaving.begin(), leaving.end(), t, std::less<>()); };
        for (Transform* parent : lists) std::erase_if(parent ? parent->children_ : scene.roots_, isLeaving);
    }
    for (Transform* t : tops) t->parent_ = nullptr;
    // What goes is mostly what came last (shots, effects): the scan from the back stops at the
    // earliest doomed object, so a scene of thousands does not cost every destroy a full pass.
    std::vector<const GameObject*> doomed(tree.begin(), tree.end());
    std::sort(doomed.begin(), doomed.end(), std::less<>());
    auto isDoomed = [&](const std::unique_ptr<GameObject>& p) {
        return std::binary_search(doomed.begin(), doomed.end(), p.get(), std::less<>());
    };
    auto& objects = scene.objects_;
    std::size_t from = objects.size(), left = doomed.size();
    for (std::size_t i = objects.size(); left > 0 && i-- > 0;)
        if (isDoomed(objects[i])) {
            --left;
            from = i;
        }
    objects.erase(std::remove_if(objects.begin() + static_cast<std::ptrdiff_t>(from), objects.end(), isDoomed), objects.end());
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
    // Renumbering touches every component behind the first hole, a cache miss each in a big
    // scene; a few holes cost the phases next to nothing, so they wait until they are a quarter.
    if (removedComponents == 0 || removedComponents * 4 < components.size()) return;
    auto firstHole = std::find(components.begin(), components.end(), nullptr);
    const auto from = static_cast<std::uint32_t>(firstHole - components.begin());
    for (auto& slots : hookSlots) slots.erase(std::lower_bound(slots.begin(), slots.end(), from), slots.end());
    std::size_t kept = from;
    for (std::size_t i = from; i < components.size(); ++i) {
        Component* c = components[i];
        if (!c) continue;
        c->runtimeIndex_ = kept;
        components[kept] = c;
        listHooks(*c);
        ++kept;
    }
    components.resize(kept);
    removedComponents = 0;
}

void Runtime::cancelInvokesOf(ObjectId owner) {
    std::erase_if(invokes, [&](const InvokeEntry& e) { return e.owner == owner; });
}

}  // namespace engine::detail

namespace engine {

void Application::setFocused(bool focused) {
    auto& state = perEngine<detail::FocusState>();
    if (state.focused && !focused) state.lossPending = true;
    state.focused = focused;
}

bool Application::isFocused() { return perEngine<detail::FocusState>().focused; }

}  // namespace engine
