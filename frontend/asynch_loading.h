#pragma once

#include <optional>

#include "platform/engine.h"

/// The level loader on the menu's loading panel: activating the panel starts the background load
/// of the scene that opens the stored level, the opening cut-scene scene for levels 2, 3 and 7
/// and the gameplay scene for every other value.
class AsynchLoading : public engine::Behaviour {
public:
    int SelectedLevel = 0;  ///< "levelno" as read on creation.
    engine::Ref<engine::Image> progressBar;  ///< Fills with the load's progress; optional.
    engine::Ref<engine::Text> progressText;  ///< The progress in whole percent; optional.

    static constexpr int gameplayBuildIndex = 1;
    static constexpr int cutScenesBuildIndex = 2;
    /// The build index that opens `level`.
    static int sceneFor(int level);

    void awake() override;
    void start() override;
    void update() override;

    /// Build index the load targets; -1 until the load has started.
    int sceneIndex() const { return sceneIndex_; }
    /// 0..1 while the load runs.
    float progress() const { return load_ ? load_->progress() : 0.0f; }

private:
    engine::Routine loadLevel();
    int sceneIndex_ = -1;
    std::optional<engine::AsyncOperation> load_;  ///< Empty until the load has started.
};
