/*
 * Starts one background load of the gameplay scene and copies its progress to the panel on each
 * update.
 */
#include "frontend/loading_gameplay.h"

#include "frontend/asynch_loading.h"
#include "frontend/load_progress.h"

using namespace engine;

void loadingGameplay::start() { startRoutine(loadGameplay()); }

void loadingGameplay::update() { showLoadProgress(progress(), progressBar.get(), progressText.get()); }

Routine loadingGameplay::loadGameplay() {
    // Stored in the member before the wait, so progress() can read it while the routine is
    // suspended.
    load_ = SceneManager::loadSceneAsync(AsynchLoading::gameplayBuildIndex);
    co_await *load_;
}

ENGINE_TYPE(loadingGameplay, engine::Behaviour) {
    t.field("progressBar", &loadingGameplay::progressBar).field("progressText", &loadingGameplay::progressText);
    t.property("progress", &loadingGameplay::progress);
}
