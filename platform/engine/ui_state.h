#pragma once
// Per-engine UI state: the screen size, the pointers in flight and the recorded debug shapes.
// It lives in a built-in system so that each engine starts clean and a scene load drops the
// pointers of the old scene.

#include <limits>
#include <vector>

#include "platform/engine/runtime.h"

namespace engine::detail {

inline constexpr int kUiSystemOrder = 500;

/// The pointer id Button::press uses; real input never sends it.
inline constexpr int kPressPointerId = std::numeric_limits<int>::min();

struct UiPointer {
    int id = 0;
    Vector2 position{0, 0};
    bool down = false;
    ObjectId pressedOn;  ///< The interactable button the pointer went down on.
    ObjectId over;       ///< The button under the pointer now.
    ObjectId capturedBy; ///< The PointerTarget that took the pointer when it went down.
};

struct RecordedShape {
    DebugShape shape;
    std::uint64_t frame = 0;  ///< Frame it was drawn in.
    double expiresAt = 0;     ///< Real time after which it no longer shows past its frame.
};

struct UiState final : System {
    Vector2 screenSize{1920, 1080};
    std::vector<UiPointer> pointers;
    std::vector<RecordedShape> shapes;
    Color gizmoColor{};
    ObjectId focused;         ///< The button a controller's focus is on.
    int navigatedFrame = -1;  ///< Frame in which a PadNavigation last took the controller.

    void sceneUnloading(Scene&) override {
        pointers.clear();
        focused = ObjectId{};
    }
    /// Key and controller shortcuts and the focus-loss press, after the frame's scripts ran.
    void lateStep(double) override;
};

/// Whether the game has the player's attention (Application::setFocused), per engine.
struct FocusState {
    bool focused = true;
    bool lossPending = false;  ///< Lost since the UI last pressed the focus-loss buttons.
};

/// The running engine's UI state, or nullptr outside an engine.
UiState* uiState();

}  // namespace engine::detail
