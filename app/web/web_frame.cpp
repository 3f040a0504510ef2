#include "app/web/web_frame.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, gb_web_wait_for_animation_frame, (), {
    return Asyncify.handleSleep(function(wakeUp) { requestAnimationFrame(function() { wakeUp(); }); });
});
// clang-format on

namespace app::web {

void waitForNextFrame() {
    // The node runner is built without Asyncify and never opens a window.
    if (emscripten_has_asyncify()) gb_web_wait_for_animation_frame();
}

}  // namespace app::web
