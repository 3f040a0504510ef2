// Scene loads requested by the game: done at the end of the frame, or built in the background
// and shown a frame later.

#include "platform/engine/runtime.h"

namespace engine {

namespace {
detail::Runtime* rt() { return detail::runtime(); }
}  // namespace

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
    // The pending load is a single slot, so the last valid request wins. An unknown index has
    // already returned above and leaves an earlier request waiting.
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
    // Names resolve to an index first, so a load by name replaces a pending one under the same
    // rule as a load by index.
    loadScene(e->index);
}

AsyncOperation SceneManager::loadSceneAsync(int buildIndex) {
    auto& r = detail::requireRuntime();
    auto state = std::make_shared<detail::AsyncState>();
    if (!r.buildByIndex(buildIndex)) {
        r.error("load scene: no scene with build index " + std::to_string(buildIndex));
        // A refused load still returns an operation, already marked done, so that a caller waiting
        // on it does not wait for a load that will never start.
        state->done = true;
        return AsyncOperation(state);
    }
    r.dropPendingLoad();
    // The pending load and the returned operation are given the same state object, which links the
    // caller's handle to this request.
    r.pendingLoad = detail::PendingLoad{buildIndex, state, nullptr};
    return AsyncOperation(state);
}

}  // namespace engine
