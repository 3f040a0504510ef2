/*
 * Runs four counters that advance about once a second, each from a different source. onEnable
 * starts the worker thread and the repeated call, update advances the two clock-driven counters,
 * and onGUI prints all four. The worker touches only mVal0, which is atomic, and the stop flag,
 * which stopMutex_ guards.
 */
#include "services/test.h"

#include <chrono>
#include <string>

using namespace engine;

Test::~Test() { stopWorker(); }

void Test::onEnable() {
    {
        std::lock_guard lock(stopMutex_);
        // Cleared before the thread starts, or a worker begun after an earlier stop would quit at
        // once.
        stopRequested_ = false;
    }
    mThread.emplace(&Test::Increm0, this);
    invokeRepeating("Increm1", 0.001f, 1.0f);
}

void Test::onDisable() { stopWorker(); }

// Joined before the component goes on, so no worker outlives or touches a disabled component.
void Test::stopWorker() {
    // The destructor may follow onDisable; the second call finds no thread and returns.
    if (!mThread) return;
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = true;
    }
    stopSignal_.notify_all();
    // Joined with stopMutex_ released: the worker must retake it to leave its wait, so joining
    // under the lock would hang.
    mThread->join();
    mThread.reset();
}

void Test::Increm0() {
    std::unique_lock lock(stopMutex_);
    while (!stopRequested_) {
        mVal0.fetch_add(1, std::memory_order_relaxed);
        // The wait gives up the mutex while asleep, and the predicate keeps a spurious wake from
        // counting early.
        stopSignal_.wait_for(lock, std::chrono::milliseconds(1000), [this] { return stopRequested_; });
    }
}

void Test::Increm1() { mVal1 += 1; }

void Test::update() {
    const float t = Time::time();
    const std::int64_t ms = Clock::utcMilliseconds();
    if (t > mNext) {
        mVal2 += 1;
        mNext = t + 1.0f;
    }
    if (ms > mNext2) {
        mNext2 = ms + 1000;
        mVal3 += 1;
    }
}

void Test::onGUI() {
    GUI::label(std::to_string(val0()) + " " + std::to_string(mVal1) + " " + std::to_string(mVal2) + " " +
               std::to_string(mVal3));
}

ENGINE_TYPE(Test, engine::Behaviour) {
    t.property("mVal0", &Test::val0, &Test::setVal0);
    t.field("mVal1", &Test::mVal1).field("mVal2", &Test::mVal2).field("mVal3", &Test::mVal3);
    t.field("mNext", &Test::mNext).field("mNext2", &Test::mNext2);
    // A thread handle has no value to show: by name it reads whether a worker is running.
    t.property("mThread", &Test::workerRunning).property("workerRunning", &Test::workerRunning);
    t.op("Increm1", &Test::Increm1);
}
