/*
 * Keeps a list of character references on a scene object that find() looks up by name. Entries are
 * weeded out on reading: live() skips references that no longer resolve, and the list itself keeps
 * them.
 */
#include <algorithm>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

// Duplicates are not checked for; remove() erases all entries for a character at once.
void NpcRegistry::add(NpcAi* npc) { npcs.emplace_back(npc); }

bool NpcRegistry::remove(NpcAi* npc) {
    // Stops a null argument from matching entries that are themselves empty.
    if (!npc) return false;
    const auto before = npcs.size();
    std::erase_if(npcs, [npc](const Ref<NpcAi>& entry) { return entry == npc; });
    return npcs.size() != before;
}

std::vector<NpcAi*> NpcRegistry::live() const {
    std::vector<NpcAi*> out;
    for (const Ref<NpcAi>& entry : npcs)
        if (NpcAi* npc = entry.get()) out.push_back(npc);
    return out;
}

NpcRegistry* NpcRegistry::find() {
    GameObject* manager = GameObject::find(kObjectName);
    return manager ? manager->getComponent<NpcRegistry>() : nullptr;
}

ENGINE_TYPE(NpcRegistry, Behaviour) {
    t.field("npcs", &NpcRegistry::npcs);
    t.op("add", &NpcRegistry::add).op("remove", &NpcRegistry::remove);
}

}  // namespace kit
