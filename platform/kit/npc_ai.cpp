#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

ENGINE_TYPE(NpcAi, Behaviour) {
    t.field("isCivilian", &NpcAi::isCivilian).field("followOnUse", &NpcAi::followOnUse);
}

}  // namespace kit
