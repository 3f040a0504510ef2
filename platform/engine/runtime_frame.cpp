// The phases of a frame, in the order Engine::frame runs them.

#include <algorithm>

#include "platform/engine/runtime.h"

namespace engine::detail {

// Replays the events queued since the last call, in arrival order, into held state plus one-frame
// down and up flags. A press and release queued together leave keyHeld false but both keyDown and
// keyUp true, so a quick tap is still seen.
void Runtime::sampleInput() {
    keyDown.fill(false);
    keyUp.fill(false);
    for (auto [code, press] : pendingKeys) {
        if (code < 0 || code >= KeyCode::MaxCode) continue;
        auto i = static_cast<std::size_t>(code);
        if (press && !keyHeld[i]) keyHeld[i] = keyDown[i] = true;
        else if (!press && keyHeld[i]) {
            keyHeld[i] = false;
            keyUp[i] = true;
        }
    }
    pendingKeys.clear();

    mouseDelta = pendingMouseMotion;
    // Without a new position the old one stays, whereas motion and scroll fall back to zero.
    if (pendingMousePosition) mousePosition = *pendingMousePosition;
    mouseScroll = pendingScroll;
    pendingMousePosition.reset();
    pendingMouseMotion = {0, 0};
    pendingScroll = 0;

    padDown.fill(false);
    padUp.fill(false);
    auto setButton = [&](std::size_t i, bool press) {
        if (press && !padHeld[i]) padHeld[i] = padDown[i] = true;
        else if (!press && padHeld[i]) {
            padHeld[i] = false;
            padUp[i] = true;
        }
    };
    for (const PadEvent& e : pendingPad) {
        switch (e.kind) {
            case PadEvent::Kind::Connected:
                gamepadConnected = e.value != 0;
                // Losing the pad releases its held buttons through setButton, so padUp reports
                // them; later axis and button events are dropped until it connects again.
                if (!gamepadConnected) {
                    gamepadAxes.fill(0);
                    for (std::size_t i = 0; i < padHeld.size(); ++i) setButton(i, false);
                }
                break;
            case PadEvent::Kind::Axis:
                if (gamepadConnected) gamepadAxes[static_cast<std::size_t>(e.index)] = e.value;
                break;
            case PadEvent::Kind::Button:
                if (gamepadConnected) setButton(static_cast<std::size_t>(e.index), e.value != 0);
                break;
        }
    }
    pendingPad.clear();
}

void Runtime::runFixedSteps() {
    // With an empty accumulator, a deltaTime of 0.05 runs two steps and carries 0.01 over to the
    // next frame.
    fixedAccumulator += deltaTime;
    int steps = 0;
    // Spend at most a third of a second of game time on catching up, as frame hitches would
    // otherwise snowball.
    while (fixedAccumulator + gameEpsilon() >= kFixedStep && steps < 17) {
        fixedAccumulator -= kFixedStep;
        ++steps;
        inFixedStep = true;
        forEachWithHook(FrameHook::FixedUpdate, [](Component* c) {
            if (c->started_ && c->enabledCalled_ && !c->destroyRequested_)
                callGameCode(c, "fixedUpdate", [&] { c->fixedUpdate(); });
        });
        for (auto& s : systems) s->fixedStep(kFixedStep);
        inFixedStep = false;
    }
    // At the cap, 17 steps of 0.02 s, the remaining backlog is dropped instead of being carried
    // over.
    if (steps == 17) fixedAccumulator = 0;
}

void Runtime::runStartAndUpdate() {
    // Indexed, with the size read again each round, because start() may enable further components
    // and so append to this list.
    for (std::size_t i = 0; i < pendingStart.size(); ++i) {
        Component* c = pendingStart[i];
        if (!c || c->started_) continue;
        if (!c->enabledCalled_) continue;  // started when it is next enabled
        // Marked and taken off the list before the call: enableComponent then won't queue it
        // again, and no stale pointer stays behind if start() destroys its own component.
        c->started_ = true;
        c->pendingStart_ = false;
        pendingStart[i] = nullptr;
        callGameCode(c, "start", [&] { c->start(); });
    }
    std::erase_if(pendingStart, [](Component* c) { return c == nullptr || c->started_; });
    for (Component* c : pendingStart) c->pendingStart_ = true;

    forEachWithHook(FrameHook::Update, [](Component* c) {
        if (c->started_ && c->enabledCalled_ && !c->destroyRequested_) callGameCode(c, "update", [&] { c->update(); });
    });
}

void Runtime::runInvokes() {
    // Entries numbered from here on wait for a later pass.
    std::uint64_t passSeq = invokeSeq;
    // The list is searched afresh each round, as the operation called may change it. The bound
    // ends a pass that would otherwise go on too long; what is still due waits.
    for (int guard = 0; guard < 10000; ++guard) {
        auto best = invokes.end();
        for (auto it = invokes.begin(); it != invokes.end(); ++it) {
            if (it->seq >= passSeq || it->due > time + gameEpsilon()) continue;
            if (best == invokes.end() || it->due < best->due || (it->due == best->due && it->seq < best->seq)) best = it;
        }
        if (best == invokes.end()) return;
        InvokeEntry entry = *best;
        // Counting on from the due time avoids drift: due 1.0 with interval 0.1 at time 1.25 runs
        // for 1.0, 1.1 and 1.2 and leaves 1.3.
        if (entry.interval > 0) best->due += entry.interval;
        else invokes.erase(best);
        auto* owner = dynamic_cast<Component*>(lookupObject(entry.owner));
        if (!owner) continue;
        const OperationInfo* op = owner->type().operation(entry.name, 0);
        if (!op) continue;
        std::string err;
        Registry::call(*owner, *op, {}, nullptr, err);
    }
}

void Runtime::runLateUpdate() {
    forEachWithHook(FrameHook::LateUpdate, [](Component* c) {
        if (c->started_ && c->enabledCalled_ && !c->destroyRequested_) callGameCode(c, "lateUpdate", [&] { c->lateUpdate(); });
    });
    for (auto& s : systems) s->lateStep(deltaTime);
}

void Runtime::runGUI() {
    guiLabels.clear();
    forEachWithHook(FrameHook::OnGUI, [](Component* c) {
        if (c->started_ && c->enabledCalled_ && !c->destroyRequested_) callGameCode(c, "onGUI", [&] { c->onGUI(); });
    });
}

void Runtime::endOfFrame() {
    // Destroy what is due, in request order.
    std::vector<PendingDestroy> due;
    // Due entries leave the queue before hooks run, so an onDestroy may change pendingDestroys
    // freely.
    std::erase_if(pendingDestroys, [&](const PendingDestroy& p) {
        if (p.due > time + gameEpsilon()) return false;
        due.push_back(p);
        return true;
    });
    for (const PendingDestroy& p : due) {
        // Looked up just before use, since destroying a parent earlier in this list may already
        // have taken its child.
        Object* o = lookupObject(p.object);
        if (auto* go = dynamic_cast<GameObject*>(o)) destroyNow(*go);
        else if (auto* c = dynamic_cast<Component*>(o)) destroyComponentNow(*c);
    }
    if (!due.empty()) {
        compactComponents();
    }

    if (pendingLoad) {
        PendingLoad& load = *pendingLoad;
        if (!load.async) {
            std::string err;
            auto next = buildScene(load.buildIndex, err);
            // Cleared before activation, so a load requested while the new scene comes up is not
            // wiped here.
            pendingLoad.reset();
            if (next) activateScene(std::move(next));
            else error(err);
        } else if (!load.prepared) {
            std::string err;
            load.prepared = buildScene(load.buildIndex, err);
            if (!load.prepared) {
                error(err);
                // A failed load also counts as done, or its waiters would wait forever; the
                // current scene stays.
                load.async->done = true;
                pendingLoad.reset();
            } else {
                // Built but dormant: activation follows at the end of the next frame.
                load.async->progress = 0.9f;
            }
        } else {
            // Both are taken out first because the reset destroys what `load` refers to.
            auto async = load.async;
            auto next = std::move(load.prepared);
            pendingLoad.reset();
            activateScene(std::move(next));
            async->progress = 1;
            async->done = true;
        }
    }
    if (quitRequested && !quitDone) finishQuit();
}

void Runtime::finishQuit() {
    // Set first so the hooks run once. They need an active object but not an enabled component.
    quitDone = true;
    forEachWithHook(FrameHook::OnApplicationQuit, [](Component* c) {
        if (c->awoken_ && c->gameObject().activeInHierarchy())
            callGameCode(c, "onApplicationQuit", [&] { c->onApplicationQuit(); });
    });
    if (config.trace.quit) config.trace.quit();
}

}  // namespace engine::detail
