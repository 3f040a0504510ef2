#pragma once
// The page's frame: the browser shows a frame only when the loop gives control back, and the
// display's refresh (requestAnimationFrame) says when the next one is due. The desktop loop runs
// unchanged under Asyncify and waits here once a frame instead of the desktop's frame cap.

namespace app::web {

/// Returns at the display's next refresh (at once outside a page); the browser runs meanwhile.
/// A hidden page gets no refresh, so the game stands still until it is shown again.
void waitForNextFrame();

}  // namespace app::web
