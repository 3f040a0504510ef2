#pragma once
// The runtime: one engine at a time per process; it owns the active scene, the clock, the
// services and every table (objects, assets, random numbers, the layers' per-engine state).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "platform/engine/api/core.h"
#include "platform/engine/api/object.h"
#include "platform/engine/api/services.h"

namespace engine {

/// Receives the engine's trace events (headless prints them). Empty members use the defaults:
/// log lines to standard output as "log: TEXT", errors to standard error.
struct TraceSink {
    std::function<void(std::string_view)> log;         ///< Debug::log lines.
    std::function<void(std::string_view)> error;       ///< Debug::logError / logWarning lines.
    std::function<void(std::string_view)> url;         ///< A link opened.
    std::function<void(std::string_view)> urlRefused;  ///< A link refused.
    std::function<void(int, std::string_view)> sceneLoaded;
    std::function<void()> quit;
    std::function<void(std::string_view)> sound;       ///< A clip started (its asset path).
};

/// Engine subsystems that step with the frame (physics, navigation, animation, audio...).
/// The built-in ones are made by every engine, in a fixed order; `Engine::addSystem` adds more
/// after them.
class System {
public:
    virtual ~System() = default;
    virtual void fixedStep(double /*dt*/) {}
    virtual void lateStep(double /*dt*/) {}
    virtual void sceneLoaded(Scene&) {}
    virtual void sceneUnloading(Scene&) {}
};

struct EngineConfig {
    std::filesystem::path dataRoot;  ///< Holds scenes/ and assets/.
    std::uint64_t seed = 1;
    TraceSink trace;
    std::function<DateTime()> localClock;           ///< Empty: the system clock.
    std::function<std::int64_t()> utcClock;         ///< Empty: the system clock.
    std::function<void(std::string_view)> openUrl;  ///< Empty: links are only traced.
    bool audioDevice = false;  ///< Plays through the default audio device; false mixes into a silent one (headless).
};

namespace detail {
void* perEngineSlot(std::type_index type, std::shared_ptr<void> (*make)());
}

/// State a layer above the engine keeps once per engine (the kit's input layer, the ad
/// service's state): made on first use and dropped with its engine, so each engine starts
/// afresh. While no engine runs, one process-wide copy serves.
template <class T>
T& perEngine() {
    return *static_cast<T*>(detail::perEngineSlot(typeid(T), [] { return std::shared_ptr<void>(std::make_shared<T>()); }));
}

class Engine {
public:
    /// Throws std::logic_error naming the clashes when two types were registered under one
    /// name (Registry::problems): a game whose names are ambiguous does not start.
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    static Engine& current();
    static bool exists();
    /// Numbers the engines of a process, 1, 2, ...
    std::uint64_t serial() const { return serial_; }

    /// Runs one frame of `realSeconds` real time.
    void frame(double realSeconds);
    /// Replaces the active scene with an empty one (tests and tools).
    Scene& newScene(std::string name = "Untitled", int buildIndex = -1);
    /// Loads a build-list scene now, in place of the active one; false with `error` on a bad
    /// file (the active scene then stays).
    bool loadSceneNow(int buildIndex, std::string& error);
    bool loadSceneNow(std::string_view name, std::string& error);
    Scene& scene();
    /// Steps `system` after the built-in ones. It counts as game code: an exception escaping
    /// one of its steps is reported on the error log and goes no further.
    void addSystem(std::unique_ptr<System> system);
    bool quitRequested() const;
    const EngineConfig& config() const;
    /// Brings an object tree made with `Scene::createObject` to life: awake and onEnable run
    /// in scene order, start comes before its first update. Until then its components get no
    /// hooks, so a loader can set every field first.
    void awaken(GameObject& root);
    detail::Runtime& runtime() { return *runtime_; }

private:
    std::unique_ptr<detail::Runtime> runtime_;
    std::uint64_t serial_ = 0;
};

}  // namespace engine
