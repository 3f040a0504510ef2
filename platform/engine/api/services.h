#pragma once
// Services of the running engine: configuration, time, random numbers, input and key codes,
// the debug log and gizmos, the local clock, links and quitting, scene loading, the progress
// store and immediate-mode labels.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/api/core.h"
#include "platform/engine/api/routine.h"

namespace engine {

/// Configuration files under <data root>/config/, read as values.
class Config {
public:
    /// Reads config/NAME (JSON, comments allowed, at most `maxBytes`, within the limits every data
    /// file has: nesting, elements, text length, no key twice in one object) into `out`: objects
    /// become maps, arrays lists. False with `error` set to what is wrong (the caller names the
    /// file); the error never quotes the file's content, which may hold credentials.
    static bool read(std::string_view name, Value& out, std::string& error, std::size_t maxBytes = 1 << 20);
};

class Time {
public:
    /// Game seconds since start (scaled).
    static float time();
    static double timeAsDouble();
    /// Game seconds of this frame (scaled); the fixed step inside fixedUpdate.
    static float deltaTime();
    static float unscaledDeltaTime();
    static float unscaledTime();
    static float realtimeSinceStartup();
    static double realtimeAsDouble();
    /// Game seconds since the active scene was loaded.
    static float timeSinceLevelLoad();
    static float timeScale();
    /// The global game-speed factor. [Limit: >= 0]
    static void setTimeScale(float scale);
    /// Accepted setTimeScale calls so far in this engine: what paused play can tell by it whether
    /// anything else has set the scale since (a pause panel over an ad's pause).
    static std::uint64_t timeScaleWrites();
    /// Game seconds per fixed step (0.02).
    static float fixedDeltaTime();
    static int frameCount();
};

class Random {
public:
    static void seed(std::uint64_t s);
    /// A float in 0..1, both ends included.
    static float value();
    /// A float in min..max, both ends included.
    static float range(float min, float max);
    /// An integer in min..max-1 (the top excluded); min when max <= min.
    static int range(int min, int max);
};

/// Key codes follow the usual desktop numbering: 27 Escape (the phone's Back), 319 Menu.
namespace KeyCode {
inline constexpr int Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32;
inline constexpr int Alpha0 = 48, A = 97, Z = 122, Delete = 127;
inline constexpr int UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276;
inline constexpr int RightShift = 303, LeftShift = 304, RightControl = 305, LeftControl = 306;
inline constexpr int Menu = 319;
inline constexpr int Mouse0 = 323, Mouse1 = 324, Mouse2 = 325;
inline constexpr int MaxCode = 512;
}  // namespace KeyCode

/// Axes of the game controller: sticks -1..1 (x right, y up, as the player pushes them),
/// triggers 0 released .. 1 fully pulled.
namespace GamepadAxis {
inline constexpr int LeftX = 0, LeftY = 1, RightX = 2, RightY = 3, LeftTrigger = 4, RightTrigger = 5;
inline constexpr int Count = 6;
}  // namespace GamepadAxis

/// Buttons of the game controller, named by position: South is the bottom face button.
namespace GamepadButton {
inline constexpr int South = 0, East = 1, West = 2, North = 3, LeftShoulder = 4, RightShoulder = 5;
inline constexpr int Back = 6, Start = 7, LeftStick = 8, RightStick = 9;
inline constexpr int DpadUp = 10, DpadDown = 11, DpadLeft = 12, DpadRight = 13;
inline constexpr int Count = 14;
}  // namespace GamepadButton

/// Keyboard, mouse and one game controller as engine state. The platform layer (the desktop
/// window, a play script, a test) queues what happened; each frame applies the queue when it
/// samples input, so a whole frame sees the same state. Down/up flags hold for that frame only.
class Input {
public:
    static bool getKey(int code);
    static bool getKeyDown(int code);
    static bool getKeyUp(int code);
    /// Queues a press or release; it takes effect when the next frame samples input.
    static void pressKey(int code);
    static void releaseKey(int code);

    /// Mouse buttons are the key codes Mouse0 (left), Mouse1 (right) and Mouse2 (middle).
    static bool getMouseButton(int button) { return getKey(KeyCode::Mouse0 + button); }
    static bool getMouseButtonDown(int button) { return getKeyDown(KeyCode::Mouse0 + button); }
    static bool getMouseButtonUp(int button) { return getKeyUp(KeyCode::Mouse0 + button); }
    /// Pointer position in screen pixels, (0, 0) top left, y down.
    static Vector2 mousePosition();
    /// Mouse motion during the last frame, screen pixels, y down (also while the pointer is
    /// locked to the window and its position stands still).
    static Vector2 mouseDelta();
    /// Wheel notches during the last frame; positive rolls away from the player.
    static float mouseScrollDelta();
    /// Queues a pointer move to (x, y); the frame's delta is the sum of the moves.
    static void moveMouse(float x, float y);
    /// Queues relative motion without a new position (a locked pointer).
    static void addMouseMotion(float dx, float dy);
    static void scrollMouse(float notches);

    static bool gamepadConnected();
    /// [Limit: sticks -1..1, triggers 0..1; 0 while no controller is connected]
    static float gamepadAxis(int axis);
    static bool getGamepadButton(int button);
    static bool getGamepadButtonDown(int button);
    static bool getGamepadButtonUp(int button);
    /// Queued like keys. Disconnecting centres every axis and releases every button.
    static void setGamepadConnected(bool connected);
    static void setGamepadAxis(int axis, float value);
    static void pressGamepadButton(int button);
    static void releaseGamepadButton(int button);

    /// Every key (mouse buttons included) and every controller button that went down this
    /// frame, lowest code first: what a control waiting to be bound takes.
    static std::vector<int> keysDown();
    static std::vector<int> gamepadButtonsDown();

    /// What the player's own keyboard prints on the key at `code`'s place, as the platform
    /// gives it (the desktop asks its layout); empty where it has no name for it, and always
    /// headless, so callers name keys as a US keyboard does there and scripts stay the same.
    static std::string keyLabel(int code);
    /// Installed by the platform for the running engine.
    static void setKeyLabels(std::string (*labelOf)(int code));
};

class Debug {
public:
    static void log(std::string_view text);
    static void logWarning(std::string_view text);
    static void logError(std::string_view text);
    /// Debug lines in world space, recorded for the desktop overlay (Gizmos::shapes); nothing
    /// is drawn headless. A line shows for the frame it was drawn in, or for `duration` real
    /// seconds when that is longer.
    static void drawRay(Vector3 from, Vector3 direction, Color color = {}, float duration = 0);
    static void drawLine(Vector3 from, Vector3 to, Color color = {}, float duration = 0);
};

/// A shape recorded by Debug::drawRay/drawLine or by Gizmos, in world space.
struct DebugShape {
    enum class Kind { Line, Sphere, WireSphere, WireCube };
    Kind kind = Kind::Line;
    Vector3 from{0, 0, 0};  ///< Line start; sphere and cube centre.
    Vector3 to{0, 0, 0};    ///< Line end; cube size.
    float radius = 0;       ///< Spheres.
    Color color;
    bool gizmo = false;     ///< Drawn by Gizmos rather than Debug.
};

/// Editor aids drawn from onDrawGizmos, recorded for the desktop overlay; nothing is drawn
/// headless. The colour applies to the shapes drawn after it and resets to white before each
/// component's onDrawGizmos.
class Gizmos {
public:
    static void setColor(Color c);
    static Color color();
    static void drawSphere(Vector3 center, float radius);
    static void drawWireSphere(Vector3 center, float radius);
    static void drawWireCube(Vector3 center, Vector3 size);
    static void drawLine(Vector3 from, Vector3 to);
    static void drawRay(Vector3 from, Vector3 direction);
    /// Replaces the last gizmo shapes with what the onDrawGizmos of every active, enabled
    /// component draws now (the overlay calls it each frame while gizmos are switched on).
    static void runDrawGizmos();
    /// What shows this frame: debug lines still within their time, then the gizmo shapes.
    static std::vector<DebugShape> shapes();
};

/// The device's local date and time.
struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
public:
    static DateTime localNow();
    /// Milliseconds since 1970-01-01 UTC.
    static std::int64_t utcMilliseconds();
};

class Application {
public:
    /// Opens a web or store link (http, https, market, itms-apps) with the system's handler,
    /// never through a shell; anything else is refused and traced.
    static void openURL(std::string_view url);
    /// Asks to quit: quit hooks run at the end of this frame (at once outside a frame).
    static void quit();
    static bool isQuitRequested();
    /// The platform says whether the game has the player's attention: false when the window
    /// loses the focus or the application goes to the background. Losing it presses the
    /// buttons marked `pressOnFocusLoss` (the pause button) in the next frame and silences every
    /// sound until the focus returns; getting it back resumes nothing by itself.
    static void setFocused(bool focused);
    static bool isFocused();
};

class SceneManager {
public:
    static Scene& activeScene();
    static int sceneCountInBuildSettings();
    /// Replaces the active scene at the end of this frame.
    static void loadScene(int buildIndex);
    static void loadScene(std::string_view name);
    /// Loads in the background over the next frames; replaces the active scene when done.
    static AsyncOperation loadSceneAsync(int buildIndex);
};

/// The progress store: integer, float and text preferences under text keys, kept across runs.
/// Every write is on disk when the call returns. Absent integers/floats read the default (0),
/// absent texts read the default ("").
class Prefs {
public:
    static int getInt(const std::string& key, int defaultValue = 0);
    static float getFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string getString(const std::string& key, const std::string& defaultValue = "");
    /// Integers are kept in 32 bits, as they are read: a wider value is refused (reported, the
    /// key keeps its value).
    static void setInt(const std::string& key, std::int64_t value);
    static void setFloat(const std::string& key, float value);
    static void setString(const std::string& key, const std::string& value);
    static bool hasKey(const std::string& key);
    static void deleteKey(const std::string& key);
    static void deleteAll();

    /// The runners' door to the store file. Kind of the value under a key (None: absent).
    enum class Kind { None, Int, Float, Text };
    static Kind kind(const std::string& key);
    /// Makes `file` the store every call above reads and writes (empty: memory only) until the
    /// next openFile or closeFile, which returns to a memory-only store. Call while nothing else
    /// uses Prefs: at the start and end of a run.
    static void openFile(const std::filesystem::path& file);
    static void closeFile();
    /// The player's own store file (under the user's data folder); empty if no home is known.
    static std::filesystem::path defaultFile();
};

/// Immediate-mode labels drawn from onGUI.
class GUI {
public:
    /// A label in automatic layout.
    static void label(std::string_view text);
    /// Labels drawn in the last GUI pass, in order.
    static const std::vector<std::string>& labels();
};

}  // namespace engine
