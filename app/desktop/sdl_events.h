#pragma once
// SDL's window, keyboard, mouse, touch and game-controller events, fed to the engine's Input and
// to the UI's pointers. The app owns the window and the loop; this owns what the player holds.

#include <map>
#include <set>

#include <SDL.h>

#include "platform/engine.h"

namespace app {

class SdlEvents {
public:
    /// What the app itself must do after an event.
    enum class Request { None, Resize, ToggleOverlay };

    SdlEvents() = default;
    ~SdlEvents() { closeController(); }
    SdlEvents(const SdlEvents&) = delete;
    SdlEvents& operator=(const SdlEvents&) = delete;

    /// Call after ImGui has seen the event: its wish to capture keyboard or mouse is respected.
    Request handle(const SDL_Event& e);

    /// The drawable's size in pixels (0 when minimised) and pixels per window unit, which turn
    /// mouse and finger positions into the UI's screen pixels.
    void setDrawable(int pixelWidth, int pixelHeight, float pointScale);

    /// After each engine frame: captures the mouse pointer when play starts or resumes (the kit
    /// says when the player's view is live and no panel covers it) and frees it when it stops;
    /// keeps the screen awake while a level is being played (kit::levelBeingPlayed), and lets
    /// the screen saver (the page's wake lock) go in menus, pauses and cut scenes.
    void afterFrame();
    /// The screen is being kept awake.
    bool screenAwake() const { return screenAwake_; }
    /// The pointer is captured for play: the mouse looks, its buttons fire and aim.
    bool captured() const { return captured_; }

    /// With `on`, the left mouse button and the motion while it is held reach the UI as one
    /// finger (down, moves, up), never as the mouse: no look, no fire, no capture, no hover; the
    /// touch controls show while it lasts. Off again, they show only if a real finger or the
    /// start asked for them.
    void setMouseAsTouch(bool on);
    bool mouseAsTouch() const { return mouseAsTouch_; }

    /// Before SDL shuts down.
    void closeController();

private:
    Request onWindowEvent(const SDL_WindowEvent& e);
    void onControllerButton(const SDL_ControllerButtonEvent& e);
    Request onKeyDown(const SDL_KeyboardEvent& e);
    void pressKey(int code);
    void releaseKey(int code);
    void releaseEverything();
    engine::Vector2 toPixels(int x, int y) const;
    void setCaptured(bool captured);
    void applyRelativeMode();
    void setFocused(bool focused);
    void onMouseMotion(const SDL_MouseMotionEvent& e);
    void onMouseButton(const SDL_MouseButtonEvent& e, bool down);
    void onMouseWheel(const SDL_MouseWheelEvent& e);
    void onFinger(const SDL_TouchFingerEvent& e);
    void mouseAsFinger(const SDL_MouseButtonEvent& e, bool down);
    void liftMouseFinger(engine::Vector2 at);
    int freePointerId() const;
    bool ours(SDL_JoystickID id) const { return controller_ && id == controllerId_; }
    void onControllerAdded(int deviceIndex);
    void onControllerRemoved(SDL_JoystickID id);

    int pixelWidth_ = 0, pixelHeight_ = 0;
    float pointScale_ = 1;
    std::set<int> held_;  ///< Engine key codes we pressed and have not released.
    bool mouseOnUi_ = false;
    bool captured_ = false, relativeMode_ = false;
    bool playWanted_ = false;  ///< What the kit said after the last frame.
    bool screenAwake_ = false;
    engine::Vector2 lastPointer_{0, 0};
    std::map<SDL_FingerID, int> fingers_;
    bool mouseAsTouch_ = false;
    int mouseFinger_ = 0;            ///< The UI pointer the held left button stands for as a finger; 0: none.
    bool touchShownBefore_ = false;  ///< The touch controls showed when mouse-as-touch came on.
    bool fingerSeen_ = false;
    SDL_GameController* controller_ = nullptr;
    SDL_JoystickID controllerId_ = -1;
};

}  // namespace app
