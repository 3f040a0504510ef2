#pragma once

#include <optional>

#include "platform/engine.h"

/// The gameplay loader on the loading panel that ends an opening cut scene: loads the gameplay
/// scene in the background once the panel is shown.
class loadingGameplay : public engine::Behaviour {
public:
    engine::Ref<engine::Image> progressBar;  ///< Fills with the load's progress; optional.
    engine::Ref<engine::Text> progressText;  ///< The progress in whole percent; optional.

    void start() override;
    void update() override;
    /// 0..1 while the load runs.
    float progress() const { return load_ ? load_->progress() : 0.0f; }

private:
    engine::Routine loadGameplay();
    std::optional<engine::AsyncOperation> load_;  ///< Empty until the load has started.
};
