#include "app/desktop/desktop_app.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include "app/desktop/renderer.h"
#include "app/ppm_image.h"
#include "app/desktop/sdl_input_map.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/engine/prefs_store.h"

namespace app {

namespace {

constexpr int kRunFailed = 1;
constexpr int kMousePointer = 0;           ///< UI pointer id of the mouse; fingers count from 1.
constexpr double kMaxFrameSeconds = 0.1;   ///< A stall (a dragged window, a breakpoint) is not a leap.
constexpr double kFrameCapSeconds = 1.0 / 240;  ///< Only without vsync, so the loop does not spin.
constexpr SDL_Keycode kLookLockKey = SDLK_l;
constexpr SDL_Keycode kOverlayKey = SDLK_F1;

void traceLine(std::string_view prefix, std::string_view text) {
    // Flushed per line: someone watching the run (or a test reading it) sees each event as it happens.
    std::cout << prefix << text << '\n' << std::flush;
}

class DesktopApp {
public:
    explicit DesktopApp(const DesktopOptions& options) : options_(options), prefs_(options.play.prefsFile) {
        engine::PrefsStore::setCurrent(&prefs_);
        ads::AdService::instance().reset();
        ads::AdService::instance().setTrace([](std::string_view line) { traceLine("", line); });
    }

    ~DesktopApp() {
        closeGame();
        closeWindow();
        ads::AdService::instance().setTrace({});
        engine::PrefsStore::setCurrent(nullptr);
    }

    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    int run() {
        std::string error;
        if (!openWindow(error)) {
            std::cerr << "gatebreak: cannot open the window: " << error << '\n';
            return kRunFailed;
        }
        try {
            openGame();
            updateScreenSize();
            if (!renderer_.init(error)) {
                std::cerr << "gatebreak: the renderer did not start: " << error << '\n';
                return kRunFailed;
            }
            rendererStarted_ = true;
            if (!engine_->loadSceneNow(options_.startScene, error)) {
                std::cerr << "gatebreak: cannot open scene " << options_.startScene << ": " << error << '\n';
                return kRunFailed;
            }
            return loop();
        } catch (const std::exception& e) {
            std::cerr << "gatebreak: the game stopped with an exception: " << e.what() << '\n';
            return kRunFailed;
        }
    }

private:
    // Setup and teardown --------------------------------------------------------------------------

    bool openWindow(std::string& error) {
        // The desktop sends no touch events for the mouse, nor mouse events for fingers: each
        // device is fed to the UI once, as itself.
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
            error = SDL_GetError();
            return false;
        }
        sdlStarted_ = true;
        // Without a display SDL falls back to drawing off screen: a game nobody can see that runs
        // until it is killed. Only someone who asked for that driver by name gets it.
        std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
            error = "no display (neither DISPLAY nor WAYLAND_DISPLAY leads to one); "
                    "run under xvfb-run, or play a script with --headless --script FILE|-";
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("Gatebreak", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options_.width,
                                   options_.height, flags);
        if (!window_) {
            error = SDL_GetError();
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        SDL_GL_MakeCurrent(window_, context_);
        // Adaptive vsync where the driver has it, else plain vsync, else none (and a frame cap).
        vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;

        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;  // The overlay's layout is not worth a file in the working folder.
        ImGui::StyleColorsDark();
        imguiStarted_ = true;
        if (!ImGui_ImplSDL2_InitForOpenGL(window_, context_) || !ImGui_ImplOpenGL3_Init("#version 330")) {
            error = "the ImGui backends did not start";
            return false;
        }
        imguiBackends_ = true;
        return true;
    }

    void closeWindow() {
        if (controller_) SDL_GameControllerClose(controller_);
        controller_ = nullptr;
        if (imguiBackends_) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
        }
        imguiBackends_ = false;
        if (imguiStarted_) ImGui::DestroyContext();
        imguiStarted_ = false;
        if (context_) SDL_GL_DeleteContext(context_);
        context_ = nullptr;
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (sdlStarted_) SDL_Quit();
        sdlStarted_ = false;
    }

    void openGame() {
        engine::EngineConfig config;
        config.dataRoot = options_.play.dataRoot;
        config.seed = options_.play.seed;
        config.audioDevice = true;
        config.trace.log = [](std::string_view text) { traceLine("log: ", text); };
        config.trace.url = [](std::string_view text) { traceLine("url: ", text); };
        config.trace.urlRefused = [](std::string_view text) { traceLine("url refused: ", text); };
        config.trace.sceneLoaded = [](int index, std::string_view name) {
            traceLine("scene: ", std::to_string(index) + " " + std::string(name));
        };
        if (options_.play.traceSound) config.trace.sound = [](std::string_view clip) { traceLine("sound: ", clip); };
        config.trace.quit = [] { traceLine("quit", ""); };
        config.trace.error = [](std::string_view text) {
            std::cout.flush();
            std::cerr << "error: " << text << '\n' << std::flush;
        };
        // The engine has checked the scheme; SDL hands the link to the system's opener without a shell.
        config.openUrl = [](std::string_view url) {
            if (SDL_OpenURL(std::string(url).c_str()) != 0)
                std::cerr << "gatebreak: cannot open " << url << ": " << SDL_GetError() << '\n';
        };
        // The clocks stay empty: a player's game runs on the device's real clock.
        engine_.emplace(std::move(config));
    }

    void closeGame() {
        if (rendererStarted_) renderer_.shutdown();
        rendererStarted_ = false;
        engine_.reset();
    }

    // The loop ------------------------------------------------------------------------------------

    int loop() {
        const double ticks = static_cast<double>(SDL_GetPerformanceFrequency());
        const Uint64 start = SDL_GetPerformanceCounter();
        Uint64 last = start;
        while (!engine_->quitRequested()) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) handleEvent(event);
            if (engine_->quitRequested()) break;

            Uint64 now = SDL_GetPerformanceCounter();
            double dt = std::clamp(static_cast<double>(now - last) / ticks, 0.0, kMaxFrameSeconds);
            last = now;
            updateScreenSize();
            engine_->frame(dt);

            bool due = options_.quitAfter >= 0 && static_cast<double>(now - start) / ticks >= options_.quitAfter;
            if (!draw(due && !options_.screenshot.empty())) {
                engine::Application::quit();
                return kRunFailed;
            }
            if (due) {
                engine::Application::quit();
                break;
            }
            if (!vsync_) {
                double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / ticks;
                if (spent < kFrameCapSeconds) SDL_Delay(static_cast<Uint32>((kFrameCapSeconds - spent) * 1000));
            }
        }
        return 0;
    }

    /// Draws the frame and shows it; with `screenshot`, first saves it. False when that fails.
    bool draw(bool screenshot) {
        if (pixelWidth_ <= 0 || pixelHeight_ <= 0) {
            // Minimised: nothing to show, and no swap to pace the loop.
            SDL_Delay(16);
            return !screenshot || fail("the window has no size to capture");
        }
        glViewport(0, 0, pixelWidth_, pixelHeight_);
        renderer_.renderWorld(pixelWidth_, pixelHeight_);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        renderer_.drawOverlay(pixelWidth_, pixelHeight_);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (screenshot && !saveScreenshot()) return false;
        SDL_GL_SwapWindow(window_);
        return true;
    }

    bool saveScreenshot() {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pixelWidth_) * static_cast<std::size_t>(pixelHeight_) * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, pixelWidth_, pixelHeight_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::string error;
        if (!writePpmFromGl(options_.screenshot, pixelWidth_, pixelHeight_, pixels, error)) return fail(error);
        std::cerr << "gatebreak: screenshot " << pixelWidth_ << "x" << pixelHeight_ << " written to "
                  << options_.screenshot.string() << '\n';
        return true;
    }

    bool fail(const std::string& message) {
        std::cerr << "gatebreak: " << message << '\n';
        return false;
    }

    void updateScreenSize() {
        int w = 0, h = 0, windowW = 0, windowH = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        SDL_GetWindowSize(window_, &windowW, &windowH);
        pointScale_ = windowW > 0 ? static_cast<float>(w) / static_cast<float>(windowW) : 1.0f;
        if (w <= 0 || h <= 0) {  // minimised
            pixelWidth_ = pixelHeight_ = 0;
            return;
        }
        if (w != pixelWidth_ || h != pixelHeight_) engine::UI::setScreenSize(static_cast<float>(w), static_cast<float>(h));
        pixelWidth_ = w;
        pixelHeight_ = h;
    }

    // Input ---------------------------------------------------------------------------------------

    void handleEvent(const SDL_Event& e) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        switch (e.type) {
        case SDL_QUIT:
            engine::Application::quit();
            break;
        case SDL_WINDOWEVENT: onWindowEvent(e.window); break;
        case SDL_KEYDOWN: onKeyDown(e.key); break;
        case SDL_KEYUP: releaseKey(keyCodeForSdlKey(e.key.keysym.sym)); break;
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
        case SDL_CONTROLLERBUTTONUP:
            if (ours(e.cbutton.which)) {
                int button = gamepadButtonForSdlButton(e.cbutton.button);
                if (button < 0) break;
                if (e.type == SDL_CONTROLLERBUTTONDOWN) engine::Input::pressGamepadButton(button);
                else engine::Input::releaseGamepadButton(button);
            }
            break;
        default: break;
        }
    }

    void onWindowEvent(const SDL_WindowEvent& e) {
        switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: engine::Application::quit(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: updateScreenSize(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys released while another window has the focus never reach us: let go of all of them.
            releaseEverything();
            setLookLocked(false);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            if (!mouseOnUi_) engine::UI::pointerLeave(kMousePointer);
            break;
        default: break;
        }
    }

    void onKeyDown(const SDL_KeyboardEvent& e) {
        if (e.repeat) return;
        SDL_Keycode key = e.keysym.sym;
        if (key == kOverlayKey) {
            renderer_.showDeveloperOverlay = !renderer_.showDeveloperOverlay;
            return;
        }
        if (key == kLookLockKey && !ImGui::GetIO().WantCaptureKeyboard) {
            setLookLocked(!lookLocked_);
            return;
        }
        // Escape frees the pointer, so the pause menu it opens can be clicked; the game still sees the key.
        if (key == SDLK_ESCAPE) setLookLocked(false);
        if (ImGui::GetIO().WantCaptureKeyboard) return;
        pressKey(keyCodeForSdlKey(key));
    }

    void pressKey(int code) {
        if (code < 0 || !held_.insert(code).second) return;
        engine::Input::pressKey(code);
    }

    /// Only keys we pressed are released, so the game never sees an up without its down.
    void releaseKey(int code) {
        if (held_.erase(code)) engine::Input::releaseKey(code);
    }

    void releaseEverything() {
        for (int code : held_) engine::Input::releaseKey(code);
        held_.clear();
        if (mouseOnUi_) {
            engine::UI::pointerLeave(kMousePointer);
            mouseOnUi_ = false;
        }
        lookHeld_ = false;
        applyRelativeMode();
    }

    engine::Vector2 toPixels(int x, int y) const {
        return {static_cast<float>(x) * pointScale_, static_cast<float>(y) * pointScale_};
    }

    bool looking() const { return lookLocked_ || lookHeld_; }

    void setLookLocked(bool locked) {
        lookLocked_ = locked;
        applyRelativeMode();
    }

    void applyRelativeMode() {
        bool want = looking();
        if (want == relativeMode_) return;
        // Some servers (Xvfb, remote desktops) cannot lock the pointer; look then follows the free cursor.
        relativeMode_ = SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE) == 0 && want;
        if (relativeMode_ && !mouseOnUi_) engine::UI::pointerLeave(kMousePointer);
    }

    void onMouseMotion(const SDL_MouseMotionEvent& e) {
        if (e.which == SDL_TOUCH_MOUSEID) return;
        if (relativeMode_) {
            engine::Input::addMouseMotion(static_cast<float>(e.xrel) * pointScale_, static_cast<float>(e.yrel) * pointScale_);
            return;
        }
        engine::Vector2 at = toPixels(e.x, e.y);
        engine::Input::moveMouse(at.x, at.y);
        // A free cursor points at the UI; only a held right button or the look lock turns the view.
        if (!looking()) engine::Input::addMouseMotion(lastPointer_.x - at.x, lastPointer_.y - at.y);
        lastPointer_ = at;
        if (mouseOnUi_ || !ImGui::GetIO().WantCaptureMouse) engine::UI::pointerMove(kMousePointer, at.x, at.y);
    }

    void onMouseButton(const SDL_MouseButtonEvent& e, bool down) {
        if (e.which == SDL_TOUCH_MOUSEID) return;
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
            if (index == 1) {
                lookHeld_ = false;
                applyRelativeMode();
            }
            return;
        }
        if (!relativeMode_ && ImGui::GetIO().WantCaptureMouse) return;
        // A press on a button, a panel or a touch control is the UI's; it must not also fire the weapon.
        if (index == 0 && !relativeMode_ && engine::UI::raycast(at)) {
            mouseOnUi_ = true;
            engine::UI::pointerDown(kMousePointer, at.x, at.y);
            return;
        }
        pressKey(code);
        if (index == 1) {
            lookHeld_ = true;
            applyRelativeMode();
        }
    }

    void onMouseWheel(const SDL_MouseWheelEvent& e) {
        if (e.which == SDL_TOUCH_MOUSEID || (!relativeMode_ && ImGui::GetIO().WantCaptureMouse)) return;
        float notches = e.preciseY;
        if (e.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        engine::Input::scrollMouse(notches);
    }

    void onFinger(const SDL_TouchFingerEvent& e) {
        float x = e.x * static_cast<float>(pixelWidth_), y = e.y * static_cast<float>(pixelHeight_);
        if (e.type == SDL_FINGERDOWN) {
            // The lowest free id, so ids stay small however many touches come and go.
            std::set<int> taken;
            for (const auto& entry : fingers_) taken.insert(entry.second);
            int id = 1;
            while (taken.count(id)) ++id;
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

    bool ours(SDL_JoystickID id) const { return controller_ && id == controllerId_; }

    void onControllerAdded(int deviceIndex) {
        if (controller_) return;  // The game reads one controller; the first one plugged in keeps it.
        controller_ = SDL_GameControllerOpen(deviceIndex);
        if (!controller_) {
            std::cerr << "gatebreak: cannot open the game controller: " << SDL_GetError() << '\n';
            return;
        }
        controllerId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
        engine::Input::setGamepadConnected(true);
    }

    void onControllerRemoved(SDL_JoystickID id) {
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

    DesktopOptions options_;
    engine::PrefsStore prefs_;
    std::optional<engine::Engine> engine_;
    Renderer renderer_;
    bool sdlStarted_ = false, imguiStarted_ = false, imguiBackends_ = false, rendererStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool vsync_ = false;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    float pointScale_ = 1;  ///< Drawable pixels per window unit (above 1 on high-density screens).

    std::set<int> held_;  ///< Engine key codes we pressed and have not released.
    bool mouseOnUi_ = false;
    bool lookLocked_ = false, lookHeld_ = false, relativeMode_ = false;
    engine::Vector2 lastPointer_{0, 0};
    std::map<SDL_FingerID, int> fingers_;
    SDL_GameController* controller_ = nullptr;
    SDL_JoystickID controllerId_ = -1;
};

}  // namespace

int runDesktop(const DesktopOptions& options) {
    DesktopApp app(options);
    return app.run();
}

}  // namespace app
