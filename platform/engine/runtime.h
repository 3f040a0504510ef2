#pragma once
// Engine-internal state of the running engine. Only platform/engine/ and app/ include this.

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <random>
#include <set>
#include <typeindex>

#include "platform/engine.h"
#include "platform/engine/scene_loader.h"

namespace engine::detail {

struct RoutineSlot {
    std::uint32_t generation = 1;
    bool used = false;
    Routine::Handle handle;
    ObjectId owner;
    std::string name;
    bool executing = false;
    bool stopRequested = false;
    std::uint64_t suspendedFrame = 0;
    RoutineWait wait;
};

struct InvokeEntry {
    ObjectId owner;
    std::string name;
    double due = 0;
    double interval = -1;  ///< Below 0: runs once.
    std::uint64_t seq = 0;
};

struct PendingDestroy {
    ObjectId object;
    double due = 0;
};

struct PendingLoad {
    int buildIndex = -1;
    std::shared_ptr<AsyncState> async;  ///< Set for background loads.
    std::unique_ptr<Scene> prepared;    ///< A background load's dormant scene, once built.
};

/// A subsystem every engine makes for itself (collision, navigation, animation, audio).
/// Registered from a static initialiser next to the system; engines make them by `order`.
struct BuiltinSystem {
    int order = 0;
    std::unique_ptr<System> (*make)(Runtime&) = nullptr;
};
bool registerBuiltinSystem(BuiltinSystem entry);

/// A slot per live object, with a generation so stale handles read as empty.
struct ObjectTable {
    struct Slot {
        Object* object = nullptr;
        std::uint32_t generation = 1;
    };
    std::uint32_t tag = 0;  ///< Stamped into every id it hands out (ObjectId::table).
    std::vector<Slot> slots{1};  ///< Slot 0 unused.
    std::vector<std::uint32_t> freeSlots;
};

/// The tables an engine keeps for itself, so that two engines in one process never see each
/// other's objects, assets, random numbers or layer state. While no engine runs, one
/// process-wide set serves (objects a test makes on its own, Random without an engine).
struct EngineTables {
    ObjectTable objects;
    /// Loaded assets by their path under assets/; the data root is the engine's own.
    std::vector<std::pair<std::string, std::unique_ptr<Asset>>> assets;
    std::mt19937_64 rng{1};
    /// State the layers above keep once per engine (perEngine<T>), in creation order.
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> locals;
};

/// The running engine's tables, or the process-wide set when none runs.
EngineTables& tables();
/// The object table whose ids carry `tag`: the process-wide one for 0, the running engine's
/// for its serial; nullptr for an engine that has ended.
ObjectTable* objectTable(std::uint32_t tag);

/// Orders of the built-in systems: their steps run in this order within a phase.
inline constexpr int kCollisionSystemOrder = 100;
inline constexpr int kNavigationSystemOrder = 200;
inline constexpr int kAnimationSystemOrder = 300;
inline constexpr int kAudioSystemOrder = 400;

struct Runtime {
    explicit Runtime(EngineConfig c);

    /// The engine's system of type T, or nullptr.
    template <class T>
    T* findSystem() const {
        for (auto& s : systems)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    EngineTables tables;  ///< First member: the objects table outlives everything else here.
    EngineConfig config;
    std::unique_ptr<Scene> scene;
    std::vector<std::unique_ptr<System>> systems;

    // Time, in double precision so that ticks do not drift.
    double time = 0, deltaTime = 0, unscaledDeltaTime = 0, realtime = 0, levelLoadTime = 0;
    double fixedAccumulator = 0;
    float timeScale = 1;
    std::uint64_t timeScaleWrites = 0;  ///< Time::timeScaleWrites.
    bool inFixedStep = false;
    static constexpr double kFixedStep = 0.02;
    std::uint64_t frameCount = 0;
    /// Slack for "is this deadline due": far below a frame, far above the drift of summing frames.
    double gameEpsilon() const { return std::max(1e-12, deltaTime * 1e-4); }
    double realEpsilon() const { return std::max(1e-12, unscaledDeltaTime * 1e-4); }
    bool inFrame = false;

    std::array<bool, KeyCode::MaxCode> keyHeld{}, keyDown{}, keyUp{};
    std::vector<std::pair<int, bool>> pendingKeys;

    Vector2 mousePosition{0, 0}, mouseDelta{0, 0};
    float mouseScroll = 0;
    std::optional<Vector2> pendingMousePosition;
    Vector2 pendingMouseMotion{0, 0};
    float pendingScroll = 0;

    /// One queued controller event, applied in order when input is sampled.
    struct PadEvent {
        enum class Kind { Connected, Axis, Button } kind = Kind::Axis;
        int index = 0;
        float value = 0;  ///< Axis value; non-zero for connected / pressed.
    };
    bool gamepadConnected = false;
    std::array<float, GamepadAxis::Count> gamepadAxes{};
    std::array<bool, GamepadButton::Count> padHeld{}, padDown{}, padUp{};
    std::vector<PadEvent> pendingPad;

    std::vector<RoutineSlot> routines{1};  ///< Slot 0 unused.
    std::vector<std::uint32_t> freeRoutineSlots;

    std::vector<InvokeEntry> invokes;
    std::uint64_t invokeSeq = 0;

    std::vector<Component*> components;  ///< Every component, creation order; null = removed.
    /// Per FrameHook, the places in `components` of those whose type defines that hook, rising:
    /// a subsequence of `components`, so a phase visits only them and still in creation order.
    std::array<std::vector<std::uint32_t>, kFrameHookCount> hookSlots;
    std::size_t removedComponents = 0;  ///< Null places in `components`.
    std::vector<Component*> pendingStart;
    std::vector<PendingDestroy> pendingDestroys;
    std::optional<PendingLoad> pendingLoad;

    bool quitRequested = false;
    bool quitDone = false;

    std::vector<std::string> guiLabels;
    std::set<std::pair<std::uint32_t, std::string>> reportedNoReceiver;

    std::optional<std::vector<BuildEntry>> buildList;

    // Lifecycle (runtime_lifecycle.cpp)
    static Component* attachComponent(GameObject& go, std::unique_ptr<Component> c, const TypeInfo& type);
    void registerComponent(Component& c);
    void unregisterComponent(Component& c);
    /// Drops a load that has not happened yet: its waiters see it done, and a background load's
    /// prepared scene goes with its components unregistered.
    void dropPendingLoad();
    void awakenTree(GameObject& root);
    void refreshHierarchy(GameObject& root);
    void enableComponent(Component& c);
    void disableComponent(Component& c);
    void requestDestroy(Object& object, float delay);
    void destroyNow(GameObject& go);
    void destroyTrees(const std::vector<GameObject*>& roots);
    void destroyComponentNow(Component& c);
    void stopRoutinesOf(ObjectId owner);
    void cancelInvokesOf(ObjectId owner);
    void clearScene();
    /// The FrameHook bits of the component's type (all of them for a component without one).
    static std::uint32_t frameHooksOf(const Component& c);
    /// Adds a component at its place in `components` to the lists of the hooks its type defines.
    void listHooks(const Component& c);
    /// Empties the place of a component that goes.
    void releaseSlot(Component& c);
    /// Drops the places of removed components and renumbers the rest, once they are many enough
    /// to be worth the pass (until then the phases step over them).
    void compactComponents();
    /// Calls `visit` on each registered component whose type defines `hook`, in creation order.
    /// Components registered meanwhile wait for the next pass; removed ones are skipped. Should
    /// game code replace the scene in the middle of a pass, the shortened list ends the pass
    /// instead of being read past its end.
    template <class F>
    void forEachWithHook(FrameHook hook, F&& visit) {
        const std::vector<std::uint32_t>& slots = hookSlots[static_cast<std::size_t>(hook)];
        const std::size_t n = slots.size();
        for (std::size_t i = 0; i < n && i < slots.size(); ++i)
            if (Component* c = components[slots[i]]) visit(c);
    }

    // Frame phases (runtime_frame.cpp)
    void sampleInput();
    void runFixedSteps();
    void runStartAndUpdate();
    void runRoutines();
    void runInvokes();
    void runLateUpdate();
    void runGUI();
    void endOfFrame();
    void finishQuit();

    // Routines (routines.cpp)
    RoutineRef startRoutine(Behaviour& owner, Routine routine, std::string name);
    void resumeRoutine(std::uint32_t index);
    void stopRoutine(std::uint32_t index);
    bool routineRunning(std::uint32_t index, std::uint32_t generation) const;
    bool routineReady(const RoutineSlot& slot) const;

    // Scenes
    const std::vector<BuildEntry>& builds();
    const BuildEntry* buildByIndex(int index);
    const BuildEntry* buildByName(std::string_view name);
    std::unique_ptr<Scene> buildScene(int index, std::string& error);
    void activateScene(std::unique_ptr<Scene> next);

    // Trace
    void log(std::string_view text);
    void error(std::string_view text);
};

/// Reports an exception that escaped game code as "exception in TYPE on PATH (WHERE): WHAT" on
/// the running engine's error log (standard error without one).
void reportGameException(const Object* self, std::string_view where, const std::exception_ptr& e) noexcept;

/// Every call from the engine into game code (hooks, operations, routine steps) goes through
/// here: an exception escaping it is reported once, here, and goes no further, so the frame
/// goes on. False when the call threw.
template <class F>
bool callGameCode(const Object* self, std::string_view where, F&& call) noexcept {
    try {
        std::forward<F>(call)();
        return true;
    } catch (...) {
        reportGameException(self, where, std::current_exception());
        return false;
    }
}

/// The objects of these trees, each parent before its children, in scene order.
std::vector<GameObject*> depthFirst(std::span<Transform* const> roots);

Runtime* runtime();
Runtime& requireRuntime();

}  // namespace engine::detail
