#pragma once
// The window as the player set it up: what the game asks of the screen (fullscreen, window size,
// frame-rate cap, vsync, resolution scale). The game requests;
// the desktop window takes the requests once a frame and applies them. Headless nothing takes
// them, so a play script runs the same with any settings.

#include <optional>

namespace engine {

/// What changed since the window last took the requests; each field left empty stays as it is.
struct DisplayRequest {
    std::optional<bool> fullscreen;
    std::optional<int> windowWidth, windowHeight;  ///< Screen units. [Limit: 1..16384, both or neither]
    std::optional<int> frameCap;                   ///< Frames per second at most; 0: no cap. [Limit: 0..1000]
    std::optional<bool> vsync;
    std::optional<float> resolutionScale;  ///< The world drawn at this part of the window's pixels. [Limit: 0.25..1]
};

class Display {
public:
    /// Merges the fields `request` holds into what waits for the window (later values win).
    static void request(const DisplayRequest& request);
    /// What waits for the window, leaving nothing waiting.
    static DisplayRequest take();
    /// The last resolution scale requested (1 until one is).
    static float resolutionScale();
};

}  // namespace engine
