/*
 * Connects the C++ frame loop to the browser through small JavaScript functions: one suspends the
 * program until an animation frame, one reads the page's insets, one manages the wake lock. The
 * lock's state stays in Module.gbWake between calls, because the browser answers a request only
 * after the call has returned.
 */
#include "app/web/web_frame.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, gb_web_wait_for_animation_frame, (), {
    return Asyncify.handleSleep(function(wakeUp) { requestAnimationFrame(function() { wakeUp(); }); });
});

// The page (gatebreak-page.js) keeps Module.gbSafeInsets up to date: top, right, bottom, left.
EM_JS(double, gb_web_safe_inset, (int side), {
    var insets = Module.gbSafeInsets;
    var value = insets ? Number(insets[side]) : 0;
    return isFinite(value) && value > 0 ? value : 0;
});

EM_JS(void, gb_web_keep_awake, (int awake), {
    var w = Module.gbWake || (Module.gbWake = {lock: null, asking: false, wanted: false, retryAt: 0, requests: 0});
    w.wanted = !!awake;
    if (!awake) {
        if (w.lock) {
            var held = w.lock;
            w.lock = null;
            held.release().catch(function() {});
        }
        return;
    }
    if (w.lock || w.asking || !navigator.wakeLock || document.visibilityState !== 'visible' ||
        performance.now() < w.retryAt)
        return;
    w.asking = true;
    w.requests++;
    navigator.wakeLock.request('screen').then(function(lock) {
        w.asking = false;
        // The wish may have changed while the request was pending, so a lock granted too late is
        // given back at once.
        if (!w.wanted) {
            lock.release().catch(function() {});
            return;
        }
        w.lock = lock;
        // Clearing the field lets a later call ask again; the comparison keeps an old lock's event
        // from clearing a newer one.
        lock.addEventListener('release', function() { if (w.lock === lock) w.lock = null; });
    }, function() {
        w.asking = false;
        // In milliseconds: calls in the next 5 s return early instead of asking every frame.
        w.retryAt = performance.now() + 5000;
    });
});
// clang-format on

namespace app::web {

void waitForNextFrame() {
    // The node runner is built without Asyncify and never opens a window.
    if (emscripten_has_asyncify()) gb_web_wait_for_animation_frame();
}

// At scale 3, insets of 47 top and 34 bottom turn 1170 × 2532 into {0, 141, 1170, 2289}. Insets
// that would leave no width or height are ignored.
engine::Rect safeArea(int pixelWidth, int pixelHeight, float pixelsPerCssPixel) {
    const float width = static_cast<float>(pixelWidth), height = static_cast<float>(pixelHeight);
    auto inset = [&](int side) { return static_cast<float>(gb_web_safe_inset(side)) * pixelsPerCssPixel; };
    const float top = inset(0), right = inset(1), bottom = inset(2), left = inset(3);
    if (left + right >= width || top + bottom >= height) return {0, 0, width, height};
    return {left, top, width - left - right, height - top - bottom};
}

void keepScreenAwake(bool awake) { gb_web_keep_awake(awake ? 1 : 0); }

}  // namespace app::web
