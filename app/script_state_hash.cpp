/*
 * Writes a live scene out as indented text and hashes that text byte by byte, so two states can be
 * compared by one number and, when the numbers differ, by reading the two texts.
 */
#include "app/script_state_hash.h"

#include <vector>

#include "app/script_values.h"

namespace app {

namespace {

// Base type first, so a field reads in the order its class was built.
void appendFields(std::string& out, engine::Object* owner, const engine::TypeInfo& type, std::string_view indent) {
    std::vector<const engine::TypeInfo*> chain;
    for (const engine::TypeInfo* t = &type; t; t = t->base()) chain.push_back(t);
    for (auto t = chain.rbegin(); t != chain.rend(); ++t) {
        for (const engine::FieldInfo& field : (*t)->fields) {
            // A static value belongs to the type, not to this object, and would repeat under every
            // instance.
            if (field.isStatic) continue;
            out.append(indent).append(field.name).append(" = ");
            out.append(printRounded(field.get(owner), kStateDecimals)).append("\n");
        }
    }
}

}  // namespace

std::string sceneStateText(engine::Scene& scene) {
    std::string out = "scene " + std::to_string(scene.buildIndex()) + " " + scene.name() + "\n";
    const engine::TypeInfo* objectType = engine::Registry::instance().find(typeid(engine::GameObject));
    for (engine::GameObject* go : scene.allObjects()) {
        out.append(go->path()).append("\n");
        if (objectType) appendFields(out, go, *objectType, "  ");
        for (const auto& component : go->components()) {
            out.append("  :").append(component->type().name).append("\n");
            appendFields(out, component.get(), component->type(), "    ");
        }
    }
    return out;
}

std::uint64_t stateHash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Reading bytes as unsigned keeps values from 0x80 up from being sign-extended into the high
    // bits, which would make the hash depend on the platform's char. The multiplication wraps
    // modulo 2^64.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace app
