#include "platform/engine/runtime.h"

namespace engine {

bool Button::press() {
    if (!isActiveAndEnabled() || !interactable) return false;
    auto& rt = detail::requireRuntime();
    std::vector<UiCall> calls = onClick;  // a handler may rebind or destroy this button
    for (const UiCall& call : calls) {
        GameObject* target = call.target.get();
        if (!target) continue;
        std::size_t argCount = call.arg.kind == Value::Kind::None ? 0 : 1;
        std::span<const Value> args(&call.arg, argCount);
        Object* receiver = nullptr;
        const OperationInfo* op = nullptr;
        for (auto& c : target->components())
            if ((op = c->type().operation(call.operation, argCount))) {
                receiver = c.get();
                break;
            }
        if (!op)
            if (const TypeInfo* goType = Registry::instance().find(typeid(GameObject)))
                if ((op = goType->operation(call.operation, argCount))) receiver = target;
        if (!op) {
            rt.error("button " + gameObject().path() + ": " + target->path() + " has no operation " + call.operation);
            continue;
        }
        std::string err;
        if (!Registry::call(*receiver, *op, args, nullptr, err))
            rt.error("button " + gameObject().path() + ": " + err);
    }
    return true;
}

}  // namespace engine
