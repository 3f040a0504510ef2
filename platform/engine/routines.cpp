/*
 * Runs coroutines for behaviours and queues their delayed calls. A co_await inside a routine
 * becomes a RoutineWait that says what it waits for; the scheduler copies it into the routine's
 * slot on suspension and tests it in runRoutines. Slots are reused, so a RoutineRef pairs an index
 * with a generation, and index 0 never counts as running. Starting a routine runs it at once up to
 * its first wait, while stopping one that is executing is put off until it suspends. Delayed calls
 * are queued and cancelled by owner id.
 */
#include <exception>

#include "platform/engine/runtime.h"

namespace engine {


// Awaiters ------------------------------------------------------------------------------------------

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitForSeconds w) {
    detail::RoutineWait wait;
    wait.kind = detail::RoutineWait::Kind::GameTime;
    // The deadline is fixed when the wait begins: 0.5 seconds awaited at game time 2.0 gives 2.5,
    // and routineReady compares the clock with that. Game time follows the time scale, unlike the
    // realtime variant below.
    wait.until = Time::timeAsDouble() + w.seconds;
    return {this, wait, false};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitForSecondsRealtime w) {
    detail::RoutineWait wait;
    wait.kind = detail::RoutineWait::Kind::RealTime;
    wait.until = Time::realtimeAsDouble() + w.seconds;
    return {this, wait, false};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(NextFrame) {
    detail::RoutineWait wait;
    wait.kind = detail::RoutineWait::Kind::NextFrame;
    return {this, wait, false};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(RoutineRef r) {
    detail::RoutineWait wait;
    wait.kind = detail::RoutineWait::Kind::Routine;
    wait.routineIndex = r.index;
    wait.routineGeneration = r.generation;
    // True when the awaited routine is already over, in which case there is nothing to wait for. A
    // reference with index 0 counts as over.
    return {this, wait, !r.running()};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(const AsyncOperation& op) {
    detail::RoutineWait wait;
    wait.kind = detail::RoutineWait::Kind::Async;
    wait.async = op.state();
    return {this, wait, op.isDone()};
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(o.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

bool RoutineRef::running() const {
    auto* rt = detail::runtime();
    return rt && rt->routineRunning(index, generation);
}

// Scheduler -----------------------------------------------------------------------------------------

namespace detail {

// A routine told to stop counts as ended even while its last stretch of code still runs. The
// generation check rejects references to a slot that has since been freed or reused.
bool Runtime::routineRunning(std::uint32_t index, std::uint32_t generation) const {
    if (index == 0 || index >= routines.size()) return false;
    const RoutineSlot& s = routines[index];
    return s.used && s.generation == generation && !s.stopRequested;
}

RoutineRef Runtime::startRoutine(Behaviour& owner, Routine routine, std::string name) {
    if (!routine.valid()) return {};
    if (!owner.gameObject().activeInHierarchy()) {
        error("routine " + (name.empty() ? std::string("(unnamed)") : name) + " cannot start: " +
              owner.gameObject().path() + " is inactive");
        return {};
    }
    std::uint32_t index;
    if (!freeRoutineSlots.empty()) {
        index = freeRoutineSlots.back();
        freeRoutineSlots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(routines.size());
        routines.emplace_back();
    }
    RoutineSlot& slot = routines[index];
    slot.used = true;
    slot.handle = routine.release();
    slot.owner = owner.id();
    slot.name = std::move(name);
    slot.stopRequested = false;
    slot.wait = {};
    // Taken before the first resume, because a routine that finishes at once raises the slot's
    // generation, and slot may dangle once the vector grows.
    RoutineRef ref{index, slot.generation};
    resumeRoutine(index);
    return ref;
}

void Runtime::resumeRoutine(std::uint32_t index) {
    {
        RoutineSlot& slot = routines[index];
        slot.executing = true;
        slot.wait = {};
        slot.handle.promise().wait = {};
        auto handle = slot.handle;
        handle.resume();
    }
    // The slot vector may have grown while the routine ran.
    RoutineSlot& slot = routines[index];
    slot.executing = false;
    if (std::exception_ptr thrown = std::exchange(slot.handle.promise().exception, nullptr)) {
        std::string where = slot.name.empty() ? std::string("routine") : "routine " + slot.name;
        reportGameException(lookupObject(slot.owner), where, thrown);
    }
    // Covers a routine that ran to its end and one stopped while executing; executing is already
    // false, so this call does free the slot.
    if (slot.handle.done() || slot.stopRequested) {
        stopRoutine(index);
        return;
    }
    slot.wait = slot.handle.promise().wait;
    slot.suspendedFrame = frameCount;
}

void Runtime::stopRoutine(std::uint32_t index) {
    RoutineSlot& slot = routines[index];
    if (!slot.used) return;
    if (slot.executing) {
        // Stopped from inside itself: it ends at its next wait.
        slot.stopRequested = true;
        return;
    }
    // The slot is made reusable before the frame is destroyed, since destructors of the routine's
    // locals may start or stop other routines. Raising the generation, say from 4 to 5, makes
    // older references to this index read as not running.
    auto handle = std::exchange(slot.handle, {});
    slot.used = false;
    slot.stopRequested = false;
    slot.name.clear();
    slot.wait = {};
    ++slot.generation;
    freeRoutineSlots.push_back(index);
    if (handle) handle.destroy();
}

void Runtime::stopRoutinesOf(ObjectId owner) {
    for (std::uint32_t i = 1; i < routines.size(); ++i)
        if (routines[i].used && routines[i].owner == owner) stopRoutine(i);
}

bool Runtime::routineReady(const RoutineSlot& slot) const {
    using K = RoutineWait::Kind;
    const RoutineWait& w = slot.wait;
    // Keeps a frame or timed wait from ending in the frame it began: suspended in frame 10, the
    // routine is first eligible in frame 11.
    bool earlierFrame = slot.suspendedFrame < frameCount;
    switch (w.kind) {
        case K::None: return earlierFrame;
        case K::NextFrame: return earlierFrame;
        case K::GameTime: return earlierFrame && time + gameEpsilon() >= w.until;
        case K::RealTime: return earlierFrame && realtime + realEpsilon() >= w.until;
        // There is no frame check here, so a waiting routine can go on in the frame in which the
        // awaited one ended.
        case K::Routine: return !routineRunning(w.routineIndex, w.routineGeneration);
        case K::Async: return !w.async || w.async->done;
    }
    return false;
}

void Runtime::runRoutines() {
    // One pass over every routine, then further passes only for routines whose awaited routine
    // ended during this frame, so a chain of nested routines unwinds in the same frame.
    bool first = true;
    // Later passes matter when the waiter has the lower index: slot 2 waiting on slot 5 was
    // already passed over when 5 ended. The cap of 64 keeps routines that go on starting and
    // awaiting others from holding the frame forever.
    for (int pass = 0; pass < 64; ++pass) {
        bool resumed = false;
        for (std::uint32_t i = 1; i < routines.size(); ++i) {
            RoutineSlot& slot = routines[i];
            if (!slot.used || slot.executing || slot.stopRequested) continue;
            if (!first && slot.wait.kind != RoutineWait::Kind::Routine) continue;
            if (!routineReady(slot)) continue;
            resumeRoutine(i);
            resumed = true;
        }
        first = false;
        if (!resumed) break;
    }
}

}  // namespace detail

// Behaviour: routines and invokes ---------------------------------------------------------------------

RoutineRef Behaviour::startRoutine(Routine routine, std::string name) {
    return detail::requireRuntime().startRoutine(*this, std::move(routine), std::move(name));
}

RoutineRef Behaviour::startRoutine(std::string_view registeredName) {
    auto& rt = detail::requireRuntime();
    const RoutineInfo* info = type().routine(registeredName);
    if (!info) {
        rt.error("no routine named " + std::string(registeredName) + " on " + type().name);
        return {};
    }
    return rt.startRoutine(*this, info->make(this), std::string(registeredName));
}

void Behaviour::stopRoutine(std::string_view name) {
    auto& rt = detail::requireRuntime();
    for (std::uint32_t i = 1; i < rt.routines.size(); ++i) {
        auto& s = rt.routines[i];
        // Unnamed routines are skipped, so an empty name matches nothing.
        if (s.used && s.owner == id() && !s.name.empty() && s.name == name) rt.stopRoutine(i);
    }
}

void Behaviour::stopRoutine(RoutineRef routine) {
    auto& rt = detail::requireRuntime();
    // The owner check keeps one behaviour from stopping another's routine through a reference it
    // holds.
    if (rt.routineRunning(routine.index, routine.generation) && rt.routines[routine.index].owner == id())
        rt.stopRoutine(routine.index);
}

void Behaviour::stopAllRoutines() { detail::requireRuntime().stopRoutinesOf(id()); }

int Behaviour::routineCount(std::string_view name) const {
    const auto& rt = detail::requireRuntime();
    int count = 0;
    for (std::uint32_t i = 1; i < rt.routines.size(); ++i)
        if (rt.routines[i].owner == id() && rt.routines[i].name == name && rt.routineRunning(i, rt.routines[i].generation))
            ++count;
    return count;
}

void Behaviour::invoke(std::string name, float delay) { invokeRepeating(std::move(name), delay, -1); }

// Queues an entry for an operation that takes no arguments. An unknown name is reported as an
// error, whereas an inactive object drops the request silently. Calling again adds a second entry
// and does not replace the first.
void Behaviour::invokeRepeating(std::string name, float first, float every) {
    auto& rt = detail::requireRuntime();
    if (!type().operation(name, 0)) {
        rt.error("invoke: " + type().name + " has no operation " + name);
        return;
    }
    if (!gameObject().activeInHierarchy()) return;
    detail::InvokeEntry e;
    e.owner = id();
    e.name = std::move(name);
    // A negative delay is raised to 0: first = -2 at time 5 is due at 5.
    e.due = rt.time + std::max(0.0f, first);
    e.interval = every;
    e.seq = rt.invokeSeq++;
    rt.invokes.push_back(std::move(e));
}

void Behaviour::cancelInvoke() { detail::requireRuntime().cancelInvokesOf(id()); }

void Behaviour::cancelInvoke(std::string_view name) {
    std::erase_if(detail::requireRuntime().invokes,
                  [&](const detail::InvokeEntry& e) { return e.owner == id() && e.name == name; });
}

bool Behaviour::isInvoking(std::string_view name) const {
    for (const auto& e : detail::requireRuntime().invokes)
        if (e.owner == id() && e.name == name) return true;
    return false;
}

bool Behaviour::isInvoking() const {
    for (const auto& e : detail::requireRuntime().invokes)
        if (e.owner == id()) return true;
    return false;
}

}  // namespace engine
