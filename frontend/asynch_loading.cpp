#include "frontend/asynch_loading.h"

#include "frontend/load_progress.h"

using namespace engine;

int AsynchLoading::sceneFor(int level) {
    // The game's own map is a bit mask: the bits of 0x8C are levels 2, 3 and 7.
    const auto bit = static_cast<unsigned>(level);
    return bit <= 7 && ((0x8Cu >> bit) & 1u) ? cutScenesBuildIndex : gameplayBuildIndex;
}

void AsynchLoading::awake() { SelectedLevel = Prefs::getInt("levelno", 0); }

void AsynchLoading::start() { startRoutine(loadLevel()); }

void AsynchLoading::update() { showLoadProgress(progress(), progressBar.get(), progressText.get()); }

// Nothing follows the wait: the loaded scene replaces this one, loader and all.
Routine AsynchLoading::loadLevel() {
    sceneIndex_ = sceneFor(SelectedLevel);
    load_ = SceneManager::loadSceneAsync(sceneIndex_);
    co_await *load_;
}

ENGINE_TYPE(AsynchLoading, engine::Behaviour) {
    t.field("SelectedLevel", &AsynchLoading::SelectedLevel);
    t.field("progressBar", &AsynchLoading::progressBar).field("progressText", &AsynchLoading::progressText);
    t.property("sceneIndex", &AsynchLoading::sceneIndex).property("progress", &AsynchLoading::progress);
}
