#pragma once
// Routines: C++20 coroutines owned by a behaviour, what they wait for, and operations that
// complete over several frames.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace engine {

class AsyncOperation;
struct RoutineRef;

namespace detail {
struct AsyncState {
    float progress = 0;  ///< 0..1
    bool done = false;
};
struct RoutineWait {
    enum class Kind { None, GameTime, RealTime, NextFrame, Routine, Async };
    Kind kind = Kind::None;
    double until = 0;  ///< GameTime / RealTime deadline in seconds.
    std::uint32_t routineIndex = 0, routineGeneration = 0;
    std::shared_ptr<AsyncState> async;
};
}  // namespace detail

/// Wait in game seconds: stands still at time scale 0, stretches below 1.
struct WaitForSeconds { double seconds; };
/// Wait in real seconds, whatever the time scale.
struct WaitForSecondsRealtime { double seconds; };
/// Wait until the next frame.
struct NextFrame {};

inline WaitForSeconds waitForSeconds(double s) { return {s}; }
inline WaitForSecondsRealtime waitForSecondsRealtime(double s) { return {s}; }
inline NextFrame nextFrame() { return {}; }

/// A handle to a started routine; awaiting it waits until that routine has ended (finished or
/// been stopped). A waiter whose awaited routine is stopped by anything else (stopped by name,
/// all its owner's routines stopped, its object deactivated or destroyed) is not stopped with
/// it: it resumes in the routine phase of the frame in which the other routine ended (a destroy
/// ends it at the end of a frame, so the waiter resumes in the next one).
struct RoutineRef {
    std::uint32_t index = 0, generation = 0;
    /// True while the routine has neither finished nor been stopped.
    bool running() const;
    explicit operator bool() const { return running(); }
};

/// An operation that completes over several frames (a background scene load). A routine that
/// awaits a load which replaces its own scene never resumes: it ends with its owner when the old
/// scene is destroyed. A load that fails (or is superseded) completes, and the waiter resumes.
class AsyncOperation {
public:
    AsyncOperation() = default;
    explicit AsyncOperation(std::shared_ptr<detail::AsyncState> s) : state_(std::move(s)) {}
    float progress() const { return state_ ? state_->progress : 1.0f; }
    bool isDone() const { return !state_ || state_->done; }
    const std::shared_ptr<detail::AsyncState>& state() const { return state_; }

private:
    std::shared_ptr<detail::AsyncState> state_;
};

/// Return type of a routine. Starting one (Behaviour::startRoutine) runs its first pass at
/// once, up to its first wait.
class Routine {
public:
    struct promise_type {
        detail::RoutineWait wait;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        /// Keeps the exception: the scheduler reports it and ends the routine.
        void unhandled_exception() noexcept { exception = std::current_exception(); }
        std::exception_ptr exception;

        struct Awaiter {
            promise_type* promise;
            detail::RoutineWait wait;
            bool ready;
            bool await_ready() const noexcept { return ready; }
            void await_suspend(std::coroutine_handle<>) noexcept { promise->wait = wait; }
            void await_resume() const noexcept {}
        };
        Awaiter await_transform(WaitForSeconds w);
        Awaiter await_transform(WaitForSecondsRealtime w);
        Awaiter await_transform(NextFrame);
        Awaiter await_transform(RoutineRef r);
        Awaiter await_transform(const AsyncOperation& op);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    ~Routine();
    /// Gives up ownership of the coroutine frame (the scheduler takes it).
    Handle release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

}  // namespace engine
