#include "app/desktop/sdl_events.h"

#include <iostream>

#include <imgui.h>

#include "app/desktop/sdl_input_map.h"
#include "platform/shooter_kit.h"
#ifdef __EMSCRIPTEN__
#include "app/web/web_frame.h"
#endif

namespace app {

namespace {

constexpr int kMousePointer = 0;  ///< UI pointer id of the mouse; fingers count from 1.
constexpr SDL_Keycode kOverlayKey = SDLK_F1;

}  // namespace

SdlEvents::Request SdlEvents::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        engine::Application::quit();
        break;
    case SDL_WINDOWEVENT: return onWindowEvent(e.window);
    case SDL_KEYDOWN: return onKeyDown(e.key);
    case SDL_KEYUP: releaseKey(keyCodeForSdlKeyAt(e.key.keysym.scancode, e.key.keysym.sym)); break;
    case SDL_MOUSEMOTION: onMouseMotion(e.motion); break;
    case SDL_MOUSEBUTTONDOWN: onMouseButton(e.button, true); break;
    case SDL_MOUSEBUTTONUP: onMouseButton(e.button, false); break;
    case SDL_MOUSEWHEEL: onMouseWheel(e.wheel); break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: onFinger(e.tfinger); break;
    case SDL_CONTROLLERDEVICEADDED: onControllerAdded(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: onControllerRemoved(e.cdevice.which); break;
    case SDL_CONTROLLERAXISMOTION:
        if (ours(e.caxis.which)) {
            int axis = gamepadAxisForSdlAxis(e.caxis.axis);
            if (axis >= 0) engine::Input::setGamepadAxis(axis, gamepadAxisValue(e.caxis.axis, e.caxis.value));
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: onControllerButton(e.cbutton); break;
    // A phone sends these as the game goes to the background and comes back.
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND: setFocused(false); break;
    case SDL_APP_DIDENTERFOREGROUND: setFocused(true); break;
    default: break;
    }
    return Request::None;
}

void SdlEvents::setDrawable(int pixelWidth, int pixelHeight, float pointScale) {
    pixelWidth_ = pixelWidth;
    pixelHeight_ = pixelHeight;
    pointScale_ = pointScale;
}

void SdlEvents::afterFrame() {
    bool wanted = kit::DesktopControls::wantsPointerCapture();
    // Play that starts or resumes takes the pointer; a panel, a menu or a cut scene frees it. A
    // mouse that is a finger is never captured: it plays on the touch controls.
    if (wanted != playWanted_) setCaptured(wanted && !mouseAsTouch_);
    playWanted_ = wanted;

    // A player holding still in cover touches nothing for a while: the screen must not dim or
    // lock under them. SDL holds the saver off from the start; the window lets it in (below)
    // whenever no level is being played.
    const bool playing = kit::levelBeingPlayed();
#ifdef __EMSCRIPTEN__
    web::keepScreenAwake(playing);  // every frame: the page asks again after being hidden
#else
    if (playing != screenAwake_) {
        if (playing) SDL_DisableScreenSaver();
        else SDL_EnableScreenSaver();
    }
#endif
    screenAwake_ = playing;
}

void SdlEvents::setMouseAsTouch(bool on) {
    if (on == mouseAsTouch_) return;
    if (on) {
        // Whatever the mouse held as a mouse is let go: from now on it only touches.
        for (int index = 0; index < 3; ++index) releaseKey(engine::KeyCode::Mouse0 + index);
        engine::UI::pointerLeave(kMousePointer);
        mouseOnUi_ = false;
        setCaptured(false);
        touchShownBefore_ = kit::TouchControlsDisplay::shown();
        kit::TouchControlsDisplay::show(true);
    } else {
        liftMouseFinger(lastPointer_);
        kit::TouchControlsDisplay::show(touchShownBefore_ || fingerSeen_);
        // Back as a mouse in live play, the next click into the game takes the pointer again.
    }
    mouseAsTouch_ = on;
}

void SdlEvents::liftMouseFinger(engine::Vector2 at) {
    if (!mouseFinger_) return;
    engine::UI::pointerUp(mouseFinger_, at.x, at.y);
    engine::UI::pointerLeave(mouseFinger_);
    mouseFinger_ = 0;
}

/// The lowest pointer id no finger holds, so ids stay small however many touches come and go.
int SdlEvents::freePointerId() const {
    std::set<int> taken;
    for (const auto& entry : fingers_) taken.insert(entry.second);
    if (mouseFinger_) taken.insert(mouseFinger_);
    int id = 1;
    while (taken.count(id)) ++id;
    return id;
}

void SdlEvents::mouseAsFinger(const SDL_MouseButtonEvent& e, bool down) {
    if (e.button != SDL_BUTTON_LEFT) return;  // one finger: the other buttons have no touch
    engine::Vector2 at = toPixels(e.x, e.y);
    lastPointer_ = at;
    if (!down) {
        liftMouseFinger(at);
        return;
    }
    if (mouseFinger_ || ImGui::GetIO().WantCaptureMouse) return;
    mouseFinger_ = freePointerId();
    engine::UI::pointerDown(mouseFinger_, at.x, at.y);
}

void SdlEvents::setFocused(bool focused) {
    if (!focused) {
        // Keys released while another window has the focus never reach us: let go of all of them.
        releaseEverything();
        setCaptured(false);
    }
    engine::Application::setFocused(focused);
}

void SdlEvents::onControllerButton(const SDL_ControllerButtonEvent& e) {
    if (!ours(e.which)) return;
    int button = gamepadButtonForSdlButton(e.button);
    if (button < 0) return;
    // Start pauses (the pause button's shortcut); the panel it opens wants a free pointer.
    if (e.type == SDL_CONTROLLERBUTTONDOWN && button == engine::GamepadButton::Start) setCaptured(false);
    if (e.type == SDL_CONTROLLERBUTTONDOWN) engine::Input::pressGamepadButton(button);
    else engine::Input::releaseGamepadButton(button);
}

void SdlEvents::closeController() {
    if (controller_) SDL_GameControllerClose(controller_);
    controller_ = nullptr;
}

SdlEvents::Request SdlEvents::onWindowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: engine::Application::quit(); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: return Request::Resize;
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED: setFocused(false); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED: setFocused(true); break;
    case SDL_WINDOWEVENT_LEAVE:
        if (!mouseOnUi_) engine::UI::pointerLeave(kMousePointer);
        break;
    default: break;
    }
    return Request::None;
}

SdlEvents::Request SdlEvents::onKeyDown(const SDL_KeyboardEvent& e) {
    if (e.repeat) return Request::None;
    SDL_Keycode key = e.keysym.sym;
    if (key == kOverlayKey) return Request::ToggleOverlay;
    // Escape frees the pointer, so the pause panel it opens (the pause button's shortcut) can be
    // clicked; the game still sees the key.
    if (key == SDLK_ESCAPE) setCaptured(false);
    if (!ImGui::GetIO().WantCaptureKeyboard) pressKey(keyCodeForSdlKeyAt(e.keysym.scancode, key));
    return Request::None;
}

void SdlEvents::pressKey(int code) {
    if (code < 0 || !held_.insert(code).second) return;
    engine::Input::pressKey(code);
}

/// Only keys we pressed are released, so the game never sees an up without its down.
void SdlEvents::releaseKey(int code) {
    if (held_.erase(code)) engine::Input::releaseKey(code);
}

void SdlEvents::releaseEverything() {
    for (int code : held_) engine::Input::releaseKey(code);
    held_.clear();
    liftMouseFinger(lastPointer_);
    if (mouseOnUi_) {
        engine::UI::pointerLeave(kMousePointer);
        mouseOnUi_ = false;
    }
}

engine::Vector2 SdlEvents::toPixels(int x, int y) const {
    return {static_cast<float>(x) * pointScale_, static_cast<float>(y) * pointScale_};
}

void SdlEvents::setCaptured(bool captured) {
    captured_ = captured;
    applyRelativeMode();
}

void SdlEvents::applyRelativeMode() {
    bool want = captured_;
    if (want == relativeMode_) return;
    // Some servers (Xvfb, remote desktops) cannot lock the pointer; look then follows the free cursor.
    relativeMode_ = SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE) == 0 && want;
    if (relativeMode_ && !mouseOnUi_) engine::UI::pointerLeave(kMousePointer);
}

void SdlEvents::onMouseMotion(const SDL_MouseMotionEvent& e) {
    if (e.which == SDL_TOUCH_MOUSEID) return;
    if (mouseAsTouch_) {
        // A finger only moves while it is down; a mouse that is one neither hovers nor looks.
        lastPointer_ = toPixels(e.x, e.y);
        if (mouseFinger_) engine::UI::pointerMove(mouseFinger_, lastPointer_.x, lastPointer_.y);
        return;
    }
    if (relativeMode_) {
        engine::Input::addMouseMotion(static_cast<float>(e.xrel) * pointScale_, static_cast<float>(e.yrel) * pointScale_);
        return;
    }
    engine::Vector2 at = toPixels(e.x, e.y);
    engine::Input::moveMouse(at.x, at.y);
    // moveMouse counts the cursor's travel as look motion. A free cursor points at the UI, so its
    // travel is taken back; a captured one the server could not lock looks by its travel.
    if (!captured_) engine::Input::addMouseMotion(lastPointer_.x - at.x, lastPointer_.y - at.y);
    lastPointer_ = at;
    if (captured_) return;
    if (mouseOnUi_ || !ImGui::GetIO().WantCaptureMouse) engine::UI::pointerMove(kMousePointer, at.x, at.y);
}

void SdlEvents::onMouseButton(const SDL_MouseButtonEvent& e, bool down) {
    if (e.which == SDL_TOUCH_MOUSEID) return;
    if (mouseAsTouch_) {
        mouseAsFinger(e, down);
        return;
    }
    int index = e.button == SDL_BUTTON_LEFT ? 0 : e.button == SDL_BUTTON_RIGHT ? 1 : e.button == SDL_BUTTON_MIDDLE ? 2 : -1;
    if (index < 0) return;
    int code = engine::KeyCode::Mouse0 + index;
    engine::Vector2 at = toPixels(e.x, e.y);
    if (!down) {
        if (index == 0 && mouseOnUi_) {
            mouseOnUi_ = false;
            engine::UI::pointerUp(kMousePointer, at.x, at.y);
        }
        releaseKey(code);
        return;
    }
    // Captured, the buttons are the player's: fire, aim, whatever the UI has under the cursor.
    if (captured_) {
        pressKey(code);
        return;
    }
    if (ImGui::GetIO().WantCaptureMouse) return;
    // A press on a button or a panel is the UI's; it must not also fire the weapon.
    engine::GameObject* hit = engine::UI::raycast(at);
    bool touchControl = hit && hit->getComponentInParent<kit::TouchControlsDisplay>();
    if (index == 0 && hit && !(touchControl && playWanted_)) {
        mouseOnUi_ = true;
        engine::UI::pointerDown(kMousePointer, at.x, at.y);
        return;
    }
    // A click into live play takes the pointer, as shooters do; that click does not fire.
    if (playWanted_) {
        setCaptured(true);
        return;
    }
    pressKey(code);
}

void SdlEvents::onMouseWheel(const SDL_MouseWheelEvent& e) {
    if (e.which == SDL_TOUCH_MOUSEID || (!captured_ && ImGui::GetIO().WantCaptureMouse)) return;
    float notches = e.preciseY;
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    engine::Input::scrollMouse(notches);
}

void SdlEvents::onFinger(const SDL_TouchFingerEvent& e) {
    float x = e.x * static_cast<float>(pixelWidth_), y = e.y * static_cast<float>(pixelHeight_);
    if (e.type == SDL_FINGERDOWN) {
        // A finger on the screen: this is a touch device after all, so its controls show.
        kit::TouchControlsDisplay::show(true);
        fingerSeen_ = true;
        int id = freePointerId();
        fingers_[e.fingerId] = id;
        engine::UI::pointerDown(id, x, y);
        return;
    }
    auto it = fingers_.find(e.fingerId);
    if (it == fingers_.end()) return;
    if (e.type == SDL_FINGERMOTION) {
        engine::UI::pointerMove(it->second, x, y);
        return;
    }
    engine::UI::pointerUp(it->second, x, y);
    engine::UI::pointerLeave(it->second);
    fingers_.erase(it);
}

void SdlEvents::onControllerAdded(int deviceIndex) {
    if (controller_) return;  // The game reads one controller; the first one plugged in keeps it.
    controller_ = SDL_GameControllerOpen(deviceIndex);
    if (!controller_) {
        std::cerr << "gatebreak: cannot open the game controller: " << SDL_GetError() << '\n';
        return;
    }
    controllerId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
    engine::Input::setGamepadConnected(true);
}

void SdlEvents::onControllerRemoved(SDL_JoystickID id) {
    if (!ours(id)) return;
    SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    engine::Input::setGamepadConnected(false);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        onControllerAdded(i);
        if (controller_) break;
    }
}

}  // namespace app
