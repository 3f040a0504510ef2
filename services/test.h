#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/engine.h"

/// The diagnostics scene's four clocks side by side: seconds counted by a sleeping worker thread,
/// by an engine-repeated call, by game time and by the engine's UTC clock, shown in one GUI
/// label so that drift between them can be watched.
class Test : public engine::Behaviour {
public:
    /// The running worker; none while the component is disabled.
    std::optional<std::thread> mThread;
    /// Seconds counted by the worker; written there, read here for the label (one step behind
    /// at worst).
    std::atomic<std::int32_t> mVal0{0};
    std::int32_t mVal1 = 0;      ///< Calls of the repeated "Increm1".
    std::int32_t mVal2 = 0;      ///< Seconds of game time.
    std::int32_t mVal3 = 0;      ///< Seconds of the engine's UTC clock.
    float mNext = 0;             ///< Game seconds when mVal2 next advances.
    std::int64_t mNext2 = 0;     ///< UTC milliseconds when mVal3 next advances.

    Test() = default;
    ~Test() override;

    void onEnable() override;
    void onDisable() override;
    void update() override;
    void onGUI() override;

    /// The worker's body: count a second, sleep a second, until asked to stop.
    void Increm0();
    void Increm1();

    std::int32_t val0() const { return mVal0.load(std::memory_order_relaxed); }
    void setVal0(std::int32_t value) { mVal0.store(value, std::memory_order_relaxed); }
    bool workerRunning() const { return mThread.has_value(); }

private:
    void stopWorker();

    // The stop request: the worker sleeps on the condition variable, so a request wakes it at
    // once instead of after its second.
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopRequested_ = false;
};
