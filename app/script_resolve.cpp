/*
 * Walks a parsed reference through the live scene: the head picks a starting object or a type,
 * then each step moves on to a field value, a map entry, a list element or a component. The
 * current position is one Resolved record that resolveHead fills and step rewrites, so a step sees
 * just what the one before it left. resolveField and resolveObject run the same walk and then
 * check what kind of thing it ended on. A stage that fails records a ResolveFailure and a message
 * through fail and returns false, which stops the walk.
 */
#include "app/script_resolve.h"

namespace app {

using engine::Component;
using engine::FieldInfo;
using engine::GameObject;
using engine::Object;
using engine::Registry;
using engine::TypeInfo;
using engine::Value;

namespace {

// Built by appending: g++ 12 misreports `"x" + std::string` as an overlapping copy.
std::string headText(const RefHead& head) {
    std::string text;
    switch (head.kind) {
        case RefHead::Kind::Path: text = head.text; break;
        case RefHead::Kind::Name: text.append("\"").append(head.text).append("\""); break;
        case RefHead::Kind::Tag: text.append("tag:").append(head.text); break;
        case RefHead::Kind::Word: text = head.text; break;
    }
    // The head's index is optional, so a written `#0` is kept: `Type#0` prints as `Type#0`, a bare
    // `Type` as `Type`.
    if (head.index) text.append("#").append(std::to_string(*head.index));
    return text;
}

std::string stepText(const RefStep& s) {
    std::string text;
    switch (s.kind) {
        case RefStep::Kind::Field: text.append(".").append(s.name); break;
        case RefStep::Kind::Element: text.append(".").append(std::to_string(s.index)); break;
        case RefStep::Kind::Component:
            text.append(":").append(s.name);
            // A step holds a plain number here, so zero covers both no index and `#0`; `:Type#0`
            // prints as `:Type`.
            if (s.index) text.append("#").append(std::to_string(s.index));
            break;
    }
    return text;
}

const TypeInfo* gameObjectType() { return Registry::instance().find(typeid(GameObject)); }

// Counts the instances of `type` an object holds: the object itself (for GameObject), then its
// components in order.
Object* nthOn(GameObject& go, const TypeInfo& type, std::size_t& k) {
    // k is counted down in place, so the caller can carry what is left to the next object. With k
    // = 2 on an object holding two matches, the result is null and k is 0, and the next object's
    // first match is then taken.
    if (type.isInstance && type.isInstance(&go)) {
        if (k == 0) return &go;
        --k;
    }
    for (auto& c : go.components()) {
        if (!c->type().isA(type)) continue;
        if (k == 0) return c.get();
        --k;
    }
    return nullptr;
}

}  // namespace

// A null object fails both casts and gives null, so the result of a lookup can be passed straight
// in and tested once.
GameObject* Resolver::gameObjectOf(Object* object) {
    if (auto* go = dynamic_cast<GameObject*>(object)) return go;
    if (auto* c = dynamic_cast<Component*>(object)) return &c->gameObject();
    return nullptr;
}

// Returns false so that a caller can record the reason, set the message and leave in one
// statement.
bool Resolver::fail(ResolveFailure why, std::string message, std::string& error) {
    failure_ = why;
    error = std::move(message);
    return false;
}

Object* Resolver::nthInScene(const TypeInfo& type, std::size_t k, std::size_t& found) const {
    std::size_t remaining = k;
    for (GameObject* go : scene_.allObjects())
        if (Object* o = nthOn(*go, type, remaining)) return o;
    // Set only when the search fails, for the message. With k = 5 and two instances in the scene,
    // remaining ends at 3 and found is 2.
    found = k - remaining;
    return nullptr;
}

GameObject* Resolver::firstNamed(const std::string& name) const { return scene_.findByName(name, true); }

GameObject* Resolver::firstTagged(const std::string& tag) const {
    for (GameObject* go : scene_.allObjects())
        if (go->compareTag(tag)) return go;
    return nullptr;
}

bool Resolver::resolve(const Reference& ref, Resolved& out, std::string& error) {
    // Failure and result are both reset first, so a resolver can be used again without the last
    // reference showing through.
    failure_ = ResolveFailure::None;
    out = Resolved{};
    if (!resolveHead(ref, out, error)) return false;
    // Grows by one step after that step has succeeded, so an error names the part that did
    // resolve. If the last step of `/a/b:Type.list.7` is out of range, the message speaks of
    // `/a/b:Type.list`.
    std::string before = headText(ref.head);
    for (const RefStep& s : ref.steps) {
        if (!step(s, before, out, error)) return false;
        before += stepText(s);
    }
    return true;
}

bool Resolver::resolveField(const Reference& ref, FieldPlace& out, std::string& error) {
    Resolved r;
    if (!resolve(ref, r, error)) return false;
    // Static cannot arrive here, because resolveWord picks it only when a field step follows and
    // that step turns it into a Field. What is left is an object.
    if (r.kind != Resolved::Kind::Field) {
        std::string text = headText(ref.head);
        for (const RefStep& s : ref.steps) text += stepText(s);
        return fail(ResolveFailure::Unknown, text + " names an object, not a field", error);
    }
    out = std::move(r.place);
    return true;
}

bool Resolver::resolveObject(const Reference& ref, Object*& out, std::string& error) {
    Resolved r;
    if (!resolve(ref, r, error)) return false;
    std::string text = headText(ref.head);
    for (const RefStep& s : ref.steps) text += stepText(s);
    if (r.kind == Resolved::Kind::Object) {
        out = r.object;
        return true;
    }
    if (r.place.value.kind != Value::Kind::Object)
        return fail(ResolveFailure::Unknown, text + " is " + engine::formatValue(r.place.value) + ", not an object", error);
    // The field's value has to be looked up to get a live object. Testing gameObjectOf instead of
    // the pointer alone also turns down an object that is neither a game object nor a component.
    Object* o = engine::detail::lookupObject(r.place.value.object);
    if (!gameObjectOf(o)) return fail(ResolveFailure::Missing, text + " is none", error);
    out = o;
    return true;
}

bool Resolver::resolveHead(const Reference& ref, Resolved& out, std::string& error) {
    const RefHead& head = ref.head;
    GameObject* go = nullptr;
    switch (head.kind) {
        case RefHead::Kind::Path:
            go = scene_.findByPath(head.text);
            // A head that finds nothing is Missing, not Unknown, since an object with that path,
            // name or tag may still appear.
            if (!go) return fail(ResolveFailure::Missing, "no object at " + head.text, error);
            break;
        case RefHead::Kind::Name:
            go = firstNamed(head.text);
            if (!go) return fail(ResolveFailure::Missing, "no object named \"" + head.text + "\"", error);
            break;
        case RefHead::Kind::Tag:
            go = firstTagged(head.text);
            if (!go) return fail(ResolveFailure::Missing, "no object tagged " + head.text, error);
            break;
        case RefHead::Kind::Word: return resolveWord(ref, out, error);
    }
    out.kind = Resolved::Kind::Object;
    out.object = go;
    return true;
}

// A registered type wins over an object of the same name: `Type.field`, `Type#K`. Anything
// else is an object name, as in `Player:Health.hp`.
bool Resolver::resolveWord(const Reference& ref, Resolved& out, std::string& error) {
    const RefHead& head = ref.head;
    const TypeInfo* type = Registry::instance().find(head.text);
    const RefStep* next = ref.steps.empty() ? nullptr : &ref.steps.front();
    if (type) {
        // The type itself is the target only for an unindexed word followed by one of its static
        // fields. Any other form needs an instance, so `Type#1.field` fails when there is no
        // second instance, even if the field is static.
        if (!head.index && next && next->kind == RefStep::Kind::Field) {
            const FieldInfo* f = type->field(next->name);
            if (f && f->isStatic) {
                out.kind = Resolved::Kind::Static;
                out.type = type;
                return true;
            }
        }
        std::size_t k = head.index.value_or(0), found = 0;
        Object* o = nthInScene(*type, k, found);
        if (!o) {
            if (!head.index) return fail(ResolveFailure::Missing, "no " + type->name + " in the scene", error);
            return fail(ResolveFailure::Missing,
                        "no " + headText(head) + ": the scene has " + std::to_string(found) + " " + type->name, error);
        }
        out.kind = Resolved::Kind::Object;
        out.object = o;
        return true;
    }
    // An index counts instances of a type, so an indexed word that names no type cannot fall back
    // to an object name.
    if (head.index) return fail(ResolveFailure::Unknown, "unknown type " + head.text, error);
    if (next && next->kind == RefStep::Kind::Field) {
        // The word could still be an object's name, but a game object has just the fields of its
        // registered type. If the field is not among them, no object that loads later can help, so
        // the answer is Unknown instead of Missing.
        const TypeInfo* goType = gameObjectType();
        if (!goType || !goType->field(next->name))
            return fail(ResolveFailure::Unknown, "unknown type " + head.text, error);
    }
    GameObject* go = firstNamed(head.text);
    if (!go) return fail(ResolveFailure::Missing, "no type or object named " + head.text, error);
    out.kind = Resolved::Kind::Object;
    out.object = go;
    return true;
}

bool Resolver::step(const RefStep& s, const std::string& before, Resolved& cur, std::string& error) {
    switch (s.kind) {
        case RefStep::Kind::Field: return stepField(s, before, cur, error);
        case RefStep::Kind::Element: return stepElement(s, before, cur, error);
        case RefStep::Kind::Component: {
            // A component step needs an object to search, so a field that holds one is followed
            // first. The pointer is taken before cur is reset, because the reset discards the
            // value it came from.
            if (cur.kind == Resolved::Kind::Field) {
                if (cur.place.value.kind != Value::Kind::Object)
                    return fail(ResolveFailure::Unknown, before + " does not hold an object", error);
                Object* o = engine::detail::lookupObject(cur.place.value.object);
                if (!gameObjectOf(o)) return fail(ResolveFailure::Missing, before + " is none", error);
                cur = Resolved{};
                cur.object = o;
            }
            return stepComponent(s, cur, error);
        }
    }
    return false;
}

bool Resolver::stepField(const RefStep& s, const std::string& before, Resolved& cur, std::string& error) {
    if (cur.kind == Resolved::Kind::Static) {
        FieldPlace place;
        // resolveWord chose Static after finding this same field on this type, so the lookup
        // succeeds and the read needs no instance.
        place.field = cur.type->field(s.name);
        place.value = place.field->get(nullptr);
        cur = Resolved{};
        cur.kind = Resolved::Kind::Field;
        cur.place = std::move(place);
        return true;
    }
    if (cur.kind == Resolved::Kind::Field) {
        const Value& v = cur.place.value;
        if (v.kind == Value::Kind::Map) {
            const Value* entry = v.find(s.name);
            if (!entry) return fail(ResolveFailure::Unknown, before + " has no entry " + s.name, error);
            // entry points into the value that is about to be replaced, so it is copied out before
            // the assignment.
            Value copy = *entry;
            // Stays set through further map entries and list elements, and is cleared when the
            // walk moves on to another object.
            cur.place.inMap = true;
            cur.place.value = std::move(copy);
            return true;
        }
        if (v.kind != Value::Kind::Object)
            return fail(ResolveFailure::Unknown, before + " does not hold an object", error);
        Object* o = engine::detail::lookupObject(v.object);
        if (!o) return fail(ResolveFailure::Missing, before + " is none", error);
        cur = Resolved{};
        cur.object = o;
    }
    Object* owner = cur.object;
    const TypeInfo* type = nullptr;
    // A component reports its own type, a game object uses the registered GameObject type, and
    // other objects are looked up in the registry. The last two can give null, which is caught
    // below.
    if (auto* c = dynamic_cast<Component*>(owner)) type = &c->type();
    else if (dynamic_cast<GameObject*>(owner)) type = gameObjectType();
    else type = Registry::instance().typeOf(*owner);
    if (!type) return fail(ResolveFailure::Unknown, before + " has no registered fields", error);
    const FieldInfo* f = type->field(s.name);
    if (!f) return fail(ResolveFailure::Unknown, type->name + " has no field " + s.name, error);
    FieldPlace place;
    // A static field reached through an instance drops the owner, so it reads the same as one
    // reached through its type.
    place.owner = f->isStatic ? nullptr : owner;
    place.field = f;
    place.value = f->get(place.owner);
    cur = Resolved{};
    cur.kind = Resolved::Kind::Field;
    cur.place = std::move(place);
    return true;
}

bool Resolver::stepElement(const RefStep& s, const std::string& before, Resolved& cur, std::string& error) {
    if (cur.kind != Resolved::Kind::Field || cur.place.value.kind != Value::Kind::List)
        return fail(ResolveFailure::Unknown, before + " is not a list", error);
    std::vector<Value>& items = cur.place.value.list;
    // Missing, because the list may have grown by the next try.
    if (s.index >= items.size())
        return fail(ResolveFailure::Missing,
                    before + " has " + std::to_string(items.size()) + " element(s), no " + std::to_string(s.index), error);
    // The element lives inside the list it replaces, so it is moved out first; assigning it
    // directly would overwrite its own container.
    Value element = std::move(items[s.index]);
    cur.place.value = std::move(element);
    // Records the way back to the element for a write: `.grid.2.0` leaves elements as 2, 0 below
    // the field `grid`.
    cur.place.elements.push_back(s.index);
    return true;
}

bool Resolver::stepComponent(const RefStep& s, Resolved& cur, std::string& error) {
    const TypeInfo* type = Registry::instance().find(s.name);
    if (!type) return fail(ResolveFailure::Unknown, "unknown type " + s.name, error);
    // Starting from the owner lets a step go from one component to a sibling, as in `Player:A:B`.
    GameObject* go = gameObjectOf(cur.object);
    if (!go) return fail(ResolveFailure::Missing, "the object is gone", error);
    // nthOn counts its argument down, and the message below still needs the index as written.
    std::size_t k = s.index;
    Object* o = nthOn(*go, *type, k);
    if (!o) {
        std::string what = s.index ? type->name + "#" + std::to_string(s.index) : type->name;
        return fail(ResolveFailure::Missing, "object " + go->path() + " has no " + what, error);
    }
    cur = Resolved{};
    cur.object = o;
    return true;
}

}  // namespace app
