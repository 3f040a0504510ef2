/*
 * Goes through the type registry from the type name to its static instance field and on to the
 * operation, ending quietly at a missing step; a call that fails is logged.
 */
#include "mission/click.h"

#include "platform/engine.h"

void playClick() {
    using namespace engine;
    const TypeInfo* type = Registry::instance().find("SoundManager");
    if (!type) return;
    const FieldInfo* instance = type->field("instance");
    if (!instance || !instance->isStatic) return;
    const Value value = instance->get(nullptr);
    auto* manager = dynamic_cast<Component*>(value.asObject());
    if (!manager) return;
    const TypeInfo* actual = Registry::instance().typeOf(*manager);
    // The object's own type is preferred, with the named type as fallback.
    const OperationInfo* op = (actual ? actual : type)->operation("playGenralButtonSound", 0);
    if (!op) return;
    std::string error;
    if (!Registry::call(*manager, *op, {}, nullptr, error)) Debug::logError("click: " + error);
}
