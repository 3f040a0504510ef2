#pragma once
// Turns a parsed reference (`Type#1.field`, `/a/b:Type.list.0`, `tag:Player`) into the live
// object or field it names in the active scene.

#include <cstddef>
#include <string>
#include <vector>

#include "app/script_syntax.h"
#include "platform/engine.h"

namespace app {

/// Why a reference did not resolve. Unknown names can never resolve (a typo in a type or field
/// name); missing ones might once the game has moved on (an object not loaded yet, a field that
/// is still none), which matters to `until`.
enum class ResolveFailure { None, Unknown, Missing };

/// A field reached by a reference: enough to read it and to write it back.
struct FieldPlace {
    engine::Object* owner = nullptr;  ///< Null for a static field.
    const engine::FieldInfo* field = nullptr;
    std::vector<std::size_t> elements;  ///< List elements below the field, outermost first.
    bool inMap = false;                 ///< Reached through a map entry, so it cannot be written.
    engine::Value value;                ///< As read.
};

struct Resolved {
    enum class Kind {
        Object,  ///< A game object or a component.
        Static,  ///< A type whose static fields come next.
        Field,   ///< A field value (or an element of one).
    };
    Kind kind = Kind::Object;
    engine::Object* object = nullptr;
    const engine::TypeInfo* type = nullptr;
    FieldPlace place;
};

class Resolver {
public:
    explicit Resolver(engine::Scene& scene) : scene_(scene) {}

    /// Resolves `ref`; false with `error` and failure() set when it names nothing live.
    bool resolve(const Reference& ref, Resolved& out, std::string& error);
    /// Resolves a reference that must name a field.
    bool resolveField(const Reference& ref, FieldPlace& out, std::string& error);
    /// Resolves a reference that must name a game object or a component (a field holding one
    /// counts too).
    bool resolveObject(const Reference& ref, engine::Object*& out, std::string& error);
    ResolveFailure failure() const { return failure_; }

    /// The game object a resolved object stands for: itself, or a component's owner.
    static engine::GameObject* gameObjectOf(engine::Object* object);

private:
    bool resolveHead(const Reference& ref, Resolved& out, std::string& error);
    bool resolveWord(const Reference& ref, Resolved& out, std::string& error);
    bool step(const RefStep& s, const std::string& before, Resolved& cur, std::string& error);
    bool stepField(const RefStep& s, const std::string& before, Resolved& cur, std::string& error);
    bool stepElement(const RefStep& s, const std::string& before, Resolved& cur, std::string& error);
    bool stepComponent(const RefStep& s, Resolved& cur, std::string& error);
    /// The k-th instance of `type` in scene order, inactive objects included.
    engine::Object* nthInScene(const engine::TypeInfo& type, std::size_t k, std::size_t& found) const;
    engine::GameObject* firstNamed(const std::string& name) const;
    engine::GameObject* firstTagged(const std::string& tag) const;
    bool fail(ResolveFailure why, std::string message, std::string& error);

    engine::Scene& scene_;
    ResolveFailure failure_ = ResolveFailure::None;
};

}  // namespace app
