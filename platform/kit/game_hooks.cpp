/*
 * Holds one shared set of hooks, built on the first call.
 */
#include "platform/shooter_kit.h"

namespace kit {

GameHooks& gameHooks() {
    static GameHooks hooks;
    return hooks;
}

}  // namespace kit
