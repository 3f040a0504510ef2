#pragma once
// The window as the player set it up: what the game asks of the screen (fullscreen, window size,
// frame-rate cap, vsync, resolution scale, the mouse standing in for a finger). The game requests;
// the desktop window takes the requests once a frame and applies them. Headless nothing takes
// them, so a play script runs the same with any settings. The other way round, the platform
// tells the game which part of the screen it may put controls on (the safe area).

#include <optional>

#include "platform/engine/api/ui.h"

namespace engine {

/// What changed since the window last took the requests; each field left empty stays as it is.
struct DisplayRequest {
    std::optional<bool> fullscreen;
    std::optional<int> windowWidth, windowHeight;  ///< Screen units. [Limit: 1..16384, both or neither]
    std::optional<int> frameCap;                   ///< Frames per second at most; 0: no cap. [Limit: 0..1000]
    std::optional<bool> vsync;
    std::optional<float> resolutionScale;  ///< The world drawn at this part of the window's pixels. [Limit: 0.25..1]
    /// The left mouse button and its motion reach the UI as one finger, so the touch controls
    /// can be tried without a touch screen.
    std::optional<bool> mouseAsTouch;
};

class Display {
public:
    /// Merges the fields `request` holds into what waits for the window (later values win).
    static void request(const DisplayRequest& request);
    /// What waits for the window, leaving nothing waiting.
    static DisplayRequest take();
    /// The last resolution scale requested (1 until one is).
    static float resolutionScale();

    /// The part of the screen no notch, rounded corner or home bar covers, in screen pixels as
    /// UI rectangles are. The platform sets it (a phone's page from its safe-area insets); the
    /// desktop's window and headless runs leave it the whole screen. An empty rectangle, or one
    /// that misses the screen, stands for the whole screen again.
    static void setSafeArea(const Rect& area);
    /// The safe area as it lies on the screen now (held inside UI::screenSize()).
    static Rect safeArea();
};

}  // namespace engine
