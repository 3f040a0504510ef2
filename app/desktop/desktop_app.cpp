#include "app/desktop/desktop_app.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include "app/desktop/console.h"
#include "app/desktop/image_file.h"
#include "app/desktop/render_scale.h"
#include "app/desktop/renderer.h"
#include "app/desktop/sdl_events.h"
#include "app/desktop/sdl_input_map.h"
#include "app/desktop/window_settings.h"
#include "app/script_text.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/shooter_kit.h"
#ifdef __EMSCRIPTEN__
#include "app/web/web_frame.h"
#endif

namespace app {

namespace {

constexpr int kRunFailed = 1;
constexpr double kMaxFrameSeconds = 0.1;   ///< A stall (a dragged window, a breakpoint) is not a leap.
constexpr double kFrameCapSeconds = 1.0 / 240;  ///< Only without vsync, so the loop does not spin.

void traceLine(std::string_view prefix, std::string_view text) {
    // Names in a line come from data: escaped as links are, none can start a line of its own.
    // Flushed per line: someone watching the run (or a test reading it) sees each event as it happens.
    std::cout << app::escapedExcerpt(std::string(prefix) + std::string(text), std::string_view::npos) << '\n' << std::flush;
}

class DesktopApp {
public:
    explicit DesktopApp(const DesktopOptions& options) : options_(options) {
        // Opened before the engine is built and closed after it is gone, so the file is open for
        // the engine's whole life.
        engine::Prefs::openFile(options.play.prefsFile);
        ads::AdService::instance().setTrace([](std::string_view line) { traceLine("", line); });
    }

    ~DesktopApp() {
        // GL objects can be deleted only while their context exists, and closeWindow() destroys
        // it, so the renderer has to stop first.
        closeGame();
        closeWindow();
        // The service is reached through instance() and can outlive this object, so the callback
        // is taken back.
        ads::AdService::instance().setTrace({});
        engine::Prefs::closeFile();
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
            renderer_.countFragments = options_.stats;
            if (options_.autoplay) {
                app::prepareStore(*options_.autoplay);
                bot_.emplace(*options_.autoplay, [](const LevelResult& r) { std::cout << resultLine(r) << std::endl; });
            }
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
        // SDL keeps the screen saver out from the start; it may come in while no level is played.
        SDL_EnableScreenSaver();
        // Without a display SDL falls back to drawing off screen: a game nobody can see that runs
        // until it is killed. Only someone who asked for that driver by name gets it.
        std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
            error = "no display (neither DISPLAY nor WAYLAND_DISPLAY leads to one); "
                    "run under xvfb-run, or play a script with --headless --script FILE|-";
            return false;
        }
#ifdef __EMSCRIPTEN__
        // WebGL 2: the ES 3.0 context the renderer's GLES-compatible subset was written for.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
#endif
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
        // Adaptive vsync where the driver has it, else plain vsync, else none (and a frame cap);
        // a measuring run takes every frame it can get.
        if (options_.stats) SDL_GL_SetSwapInterval(0);
        else vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;

        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;  // The overlay's layout is not worth a file in the working folder.
        ImGui::StyleColorsDark();
        imguiStarted_ = true;
        if (!ImGui_ImplSDL2_InitForOpenGL(window_, context_) ||
            !ImGui_ImplOpenGL3_Init(epoxy_is_desktop_gl() ? "#version 330" : "#version 300 es")) {
            error = "the ImGui backends did not start";
            return false;
        }
        imguiBackends_ = true;
        return true;
    }

    // Takes down what openWindow() built, last stage first. The steps after the controller check a
    // flag or handle and then clear it, so they suit a partial start and do nothing the second
    // time.
    void closeWindow() {
        events_.closeController();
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
        // A link comes from data: escaped and cut, it cannot forge a trace line.
        config.trace.url = [](std::string_view text) { traceLine("url: ", app::escapedExcerpt(text)); };
        config.trace.urlRefused = [](std::string_view text) { traceLine("url refused: ", app::escapedExcerpt(text)); };
        config.trace.sceneLoaded = [](int index, std::string_view name) {
            traceLine("scene: ", std::to_string(index) + " " + std::string(name));
        };
        if (options_.play.traceSound) config.trace.sound = [](std::string_view clip) { traceLine("sound: ", clip); };
        config.trace.quit = [] { traceLine("quit", ""); };
        config.trace.error = [](std::string_view text) {
            std::cout.flush();
            std::cerr << app::escapedExcerpt("error: " + std::string(text), std::string_view::npos) << '\n' << std::flush;
        };
        // The engine has checked the scheme; SDL hands the link to the system's opener without a shell.
        config.openUrl = [](std::string_view url) {
            if (SDL_OpenURL(std::string(url).c_str()) != 0)
                std::cerr << "gatebreak: cannot open " << url << ": " << SDL_GetError() << '\n';
        };
        // The clocks stay empty: a player's game runs on the device's real clock.
        engine_.emplace(std::move(config));
        engine::Input::setKeyLabels(layoutKeyLabel);
        ads::AdService::instance().setOnScreen(true);
        kit::TouchControlsDisplay::show(options_.touch);
    }

    void closeGame() {
        if (rendererStarted_) stretch_.release();
        if (rendererStarted_) renderer_.shutdown();
        rendererStarted_ = false;
        engine_.reset();
    }

    int loop() {
        const double ticks = static_cast<double>(SDL_GetPerformanceFrequency());
        const Uint64 start = SDL_GetPerformanceCounter();
        Uint64 last = start;
        while (!engine_->quitRequested()) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                if (console_.takeToggle(event)) continue;
                ImGui_ImplSDL2_ProcessEvent(&event);
                if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_F12 && !event.key.repeat)
                    playerShot_ = true;
                if (console_.hasKeyboard(event)) continue;
                switch (events_.handle(event)) {
                case SdlEvents::Request::Resize: updateScreenSize(); break;
                case SdlEvents::Request::ToggleOverlay:
                    renderer_.showDeveloperOverlay = !renderer_.showDeveloperOverlay;
                    break;
                case SdlEvents::Request::None: break;
                }
            }
            if (engine_->quitRequested()) break;

            Uint64 now = SDL_GetPerformanceCounter();
            double dt = std::clamp(static_cast<double>(now - last) / ticks, 0.0, kMaxFrameSeconds);
            last = now;
            updateScreenSize();
            if (bot_) {
                if (bot_->finished()) return bot_->exitCode();
                bot_->beforeFrame(dt);
            }
            engine_->frame(dt);
            windowSettings_.apply(window_, options_.stats, vsync_);
            events_.setMouseAsTouch(windowSettings_.mouseAsTouch());
            events_.afterFrame();

            bool due = options_.quitAfter >= 0 && static_cast<double>(now - start) / ticks >= options_.quitAfter;
            if (!draw(due && !options_.screenshot.empty())) {
                engine::Application::quit();
                return kRunFailed;
            }
            if (options_.stats) measured_.add(renderer_.lastFrame(), static_cast<double>(now - start) / ticks);
            if (due) {
                engine::Application::quit();
                break;
            }
            if (double least = windowSettings_.frameSeconds(vsync_, kFrameCapSeconds); least > 0 && !options_.stats) {
                double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / ticks;
                if (spent < least) SDL_Delay(static_cast<Uint32>((least - spent) * 1000));
            }
#ifdef __EMSCRIPTEN__
            web::waitForNextFrame();
#endif
        }
        if (options_.stats) measured_.print();
        return 0;
    }

    /// Frames counted after the first second (loading, first uploads), for --stats.
    struct Measured {
        static constexpr double kWarmUpSeconds = 1;
        long frames = 0;
        double from = -1, to = 0;
        std::clock_t cpuFrom = 0, cpuTo = 0;  ///< Processor time of every thread, the rasteriser's too.
        double drawCalls = 0, triangles = 0, shadowDrawCalls = 0;
        double fragments = 0, pixels = 0;  ///< Over the frames whose fragments were counted.
        void add(const FrameStats& frame, double seconds) {
            if (seconds < kWarmUpSeconds) return;
            if (from < 0) {
                from = seconds;  // the frame that ends here opens the measured span
                cpuFrom = std::clock();
                return;
            }
            ++frames;
            to = seconds;
            cpuTo = std::clock();
            drawCalls += frame.drawCalls;
            shadowDrawCalls += frame.shadowDrawCalls;
            triangles += static_cast<double>(frame.triangles);
            if (frame.fragments >= 0) {
                fragments += static_cast<double>(frame.fragments);
                pixels += static_cast<double>(frame.pixels);
            }
        }
        void print() const {
            if (frames <= 0 || to <= from) {
                std::cerr << "gatebreak: render stats: no frames measured (run longer than "
                          << kWarmUpSeconds << " s)\n";
                return;
            }
            const double n = static_cast<double>(frames);
            std::cerr << "gatebreak: render stats: " << frames << " frames in " << (to - from) << " s, "
                      << n / (to - from) << " fps, "
                      << 1000.0 * static_cast<double>(cpuTo - cpuFrom) / CLOCKS_PER_SEC / n << " ms of processor time, "
                      << drawCalls / n << " draw calls (" << shadowDrawCalls / n << " into the shadow map), "
                      << triangles / n << " triangles a frame";
            if (pixels > 0) std::cerr << ", " << fragments / pixels << " mesh fragments shaded a pixel";
            std::cerr << "\n";
        }
    };

    /// Draws the frame and shows it; with `screenshot`, first saves it. False when that fails.
    bool draw(bool screenshot) {
        if (pixelWidth_ <= 0 || pixelHeight_ <= 0) {
            // Minimised: nothing to show, and no swap to pace the loop.
            SDL_Delay(16);
            return !screenshot || fail("the window has no size to capture");
        }
        glViewport(0, 0, pixelWidth_, pixelHeight_);
        int worldWidth = 0, worldHeight = 0;
        ResolutionStretch::scaledSize(pixelWidth_, pixelHeight_, engine::Display::resolutionScale(), worldWidth,
                                      worldHeight);
        renderer_.renderWorld(worldWidth, worldHeight);
        stretch_.stretch(worldWidth, worldHeight, pixelWidth_, pixelHeight_);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        renderer_.drawOverlay(pixelWidth_, pixelHeight_);
        console_.draw(*engine_);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (screenshot && !saveScreenshot(options_.screenshot)) return false;
        if (std::exchange(playerShot_, false)) savePlayerScreenshot();
        SDL_GL_SwapWindow(window_);
        return true;
    }

    /// The screenshot key: a PNG in the player's folder; a failure is said and play goes on.
    void savePlayerScreenshot() {
        std::string error;
        std::filesystem::path folder = screenshotFolder(error);
        if (folder.empty()) fail(error);
        else saveScreenshot(screenshotName(folder, screenshotStamp()));
    }

    bool saveScreenshot(const std::filesystem::path& file) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pixelWidth_) * static_cast<std::size_t>(pixelHeight_) * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, pixelWidth_, pixelHeight_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::string error;
        if (!writeScreenshotFromGl(file, pixelWidth_, pixelHeight_, pixels, error)) return fail(error);
        std::cerr << "gatebreak: screenshot " << pixelWidth_ << "x" << pixelHeight_ << " written to " << file.string()
                  << '\n';
        return true;
    }

    // The result is always false, so a caller can report and leave with one `return fail(...)`.
    bool fail(const std::string& message) {
        std::cerr << "gatebreak: " << message << '\n';
        return false;
    }

    void updateScreenSize() {
        int w = 0, h = 0, windowW = 0, windowH = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        SDL_GetWindowSize(window_, &windowW, &windowH);
        float pointScale = windowW > 0 ? static_cast<float>(w) / static_cast<float>(windowW) : 1.0f;
        if (w <= 0 || h <= 0) {  // minimised
            pixelWidth_ = pixelHeight_ = 0;
            events_.setDrawable(0, 0, pointScale);
            return;
        }
        if (w != pixelWidth_ || h != pixelHeight_) engine::UI::setScreenSize(static_cast<float>(w), static_cast<float>(h));
        pixelWidth_ = w;
        pixelHeight_ = h;
        events_.setDrawable(w, h, pointScale);
#ifdef __EMSCRIPTEN__
        engine::Display::setSafeArea(web::safeArea(w, h, pointScale));
#endif
        // A desktop window has nothing over its corners: its safe area stays the whole window.
    }

    DesktopOptions options_;
    std::optional<engine::Engine> engine_;
    std::optional<Autoplayer> bot_;
    Renderer renderer_;
    bool sdlStarted_ = false, imguiStarted_ = false, imguiBackends_ = false, rendererStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool vsync_ = false;
    bool playerShot_ = false;  ///< The screenshot key was pressed: save the next frame drawn.
    int pixelWidth_ = 0, pixelHeight_ = 0;
    SdlEvents events_;
    WindowSettings windowSettings_;
    DeveloperConsole console_;
    ResolutionStretch stretch_;
    Measured measured_;
};

}  // namespace

int runDesktop(const DesktopOptions& options) {
    DesktopApp app(options);
    return app.run();
}

}  // namespace app
