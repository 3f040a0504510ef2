#pragma once
// The page's frame: the browser shows a frame only when the loop gives control back, and the
// display's refresh (requestAnimationFrame) says when the next one is due. The desktop loop runs
// unchanged under Asyncify and waits here once a frame instead of the desktop's frame cap.

#include "platform/engine.h"

namespace app::web {

/// Returns at the display's next refresh (at once outside a page); the browser runs meanwhile.
/// A hidden page gets no refresh, so the game stands still until it is shown again.
void waitForNextFrame();

/// The page's safe area in the canvas's pixels: the drawable less the insets the page measured
/// from CSS env(safe-area-inset-*) (a notch, rounded corners, a home bar), `pixelsPerCssPixel`
/// turning them into drawable pixels. The whole drawable where the browser reports none.
engine::Rect safeArea(int pixelWidth, int pixelHeight, float pixelsPerCssPixel);

/// Holds a screen wake lock (navigator.wakeLock) while `awake`, and lets it go otherwise. Call
/// every frame: the browser drops the lock when the page is hidden and this asks again once it
/// shows. Where the browser has no wake lock, or refuses it, nothing happens (it asks again a
/// few seconds after a refusal).
void keepScreenAwake(bool awake);

}  // namespace app::web
