/*
 * Keeps an animator's named parameters in one list and counts the changes made to it, so that a
 * reader can compare a number instead of every value. The setters share one lookup that adds an
 * absent name or reports a clash of types, while the getters only look and fall back to 0 or
 * false. Further down, the list is turned into the generic Value form of scene files and back.
 * Decoding is strict and replaces the caller's list only once the whole input has passed. The type
 * registration at the end ties both halves to scene data.
 */
#include <algorithm>
#include <cmath>

#include "platform/engine/runtime.h"

namespace engine {

namespace {

const char* typeWord(AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Int: return "int";
        case AnimatorParameterType::Float: return "float";
        case AnimatorParameterType::Bool: return "bool";
        case AnimatorParameterType::Trigger: return "trigger";
    }
    return "int";
}

bool typeFromWord(std::string_view word, AnimatorParameterType& out) {
    // Trying each type against typeWord keeps the spelling in one place, so reading and writing
    // cannot drift apart. A new type must be added to this list as well as to the switch. On no
    // match `out` keeps its old value.
    for (auto type : {AnimatorParameterType::Int, AnimatorParameterType::Float, AnimatorParameterType::Bool,
                      AnimatorParameterType::Trigger})
        if (word == typeWord(type)) {
            out = type;
            return true;
        }
    return false;
}

}  // namespace

const AnimatorParameter* AnimatorState::find(std::string_view name) const {
    for (const auto& p : parameters)
        if (p.name == name) return &p;
    return nullptr;
}

AnimatorParameter* Animator::find(std::string_view name) {
    for (auto& p : parameters_)
        if (p.name == name) return &p;
    return nullptr;
}

const AnimatorParameter* Animator::find(std::string_view name) const {
    for (const auto& p : parameters_)
        if (p.name == name) return &p;
    return nullptr;
}

AnimatorParameter* Animator::writable(std::string_view name, AnimatorParameterType type) {
    if (AnimatorParameter* p = find(name)) {
        if (p->type == type) return p;
        Debug::logError("animator " + gameObject().path() + ": parameter " + std::string(name) + " is " +
                        typeWord(p->type) + ", not " + typeWord(type));
        return nullptr;
    }
    AnimatorParameter added;
    added.name = std::string(name);
    added.type = type;
    parameters_.push_back(std::move(added));
    // Adding counts as a change by itself. setInteger on a new name with value 5 therefore raises
    // the counter by 2, but with value 0 only by 1, because the new parameter already holds 0.
    ++changeCount_;
    // The pointer goes into the vector, so the next add or setParameters may invalidate it. The
    // setters use it at once and never keep it.
    return &parameters_.back();
}

void Animator::setInteger(std::string_view name, int value) {
    if (AnimatorParameter* p = writable(name, AnimatorParameterType::Int); p && p->intValue != value) {
        p->intValue = value;
        ++changeCount_;
    }
}

void Animator::setFloat(std::string_view name, float value) {
    if (AnimatorParameter* p = writable(name, AnimatorParameterType::Float); p && p->floatValue != value) {
        p->floatValue = value;
        ++changeCount_;
    }
}

void Animator::setBool(std::string_view name, bool value) {
    if (AnimatorParameter* p = writable(name, AnimatorParameterType::Bool); p && p->boolValue != value) {
        p->boolValue = value;
        ++changeCount_;
    }
}

void Animator::setTrigger(std::string_view name) {
    // Firing a trigger that is still set does nothing, so two fires before a consume are seen as
    // one.
    if (AnimatorParameter* p = writable(name, AnimatorParameterType::Trigger); p && !p->boolValue) {
        p->boolValue = true;
        ++changeCount_;
    }
}

void Animator::resetTrigger(std::string_view name) {
    // Goes through writable like the other setters, so resetting an undeclared trigger adds it,
    // unset.
    if (AnimatorParameter* p = writable(name, AnimatorParameterType::Trigger); p && p->boolValue) {
        p->boolValue = false;
        ++changeCount_;
    }
}

bool Animator::consumeTrigger(std::string_view name) {
    // Uses find rather than writable: asking for an absent name or one of another type must
    // neither add a parameter nor log an error.
    AnimatorParameter* p = find(name);
    if (!p || p->type != AnimatorParameterType::Trigger || !p->boolValue) return false;
    p->boolValue = false;
    ++changeCount_;
    return true;
}

int Animator::getInteger(std::string_view name) const {
    const AnimatorParameter* p = find(name);
    // The type is checked before the value is read, because each type uses only its own value
    // member and the others just hold their defaults.
    return p && p->type == AnimatorParameterType::Int ? p->intValue : 0;
}

float Animator::getFloat(std::string_view name) const {
    const AnimatorParameter* p = find(name);
    return p && p->type == AnimatorParameterType::Float ? p->floatValue : 0.0f;
}

bool Animator::getBool(std::string_view name) const {
    const AnimatorParameter* p = find(name);
    return p && p->type == AnimatorParameterType::Bool && p->boolValue;
}

bool Animator::isTriggerSet(std::string_view name) const {
    const AnimatorParameter* p = find(name);
    return p && p->type == AnimatorParameterType::Trigger && p->boolValue;
}

bool Animator::hasParameter(std::string_view name) const { return find(name) != nullptr; }

void Animator::setParameters(std::vector<AnimatorParameter> declared) {
    std::vector<AnimatorParameter> unique;
    for (auto& p : declared) {
        auto same = std::find_if(unique.begin(), unique.end(), [&](const AnimatorParameter& u) { return u.name == p.name; });
        // A repeated name overwrites the earlier entry where it stands: a=1, b=2, a=3 becomes a=3,
        // b=2, with the first one's position and the last one's type and value.
        if (same != unique.end()) *same = std::move(p);
        else unique.push_back(std::move(p));
    }
    parameters_ = std::move(unique);
    // Counted once for the whole replacement and without comparing, so setting an identical list
    // still looks like a change to readers.
    ++changeCount_;
}

Value FieldCodec<std::vector<AnimatorParameter>>::get(const std::vector<AnimatorParameter>& params) {
    std::vector<Value> items;
    for (const auto& p : params) {
        Value entry;
        entry.kind = Value::Kind::Map;
        entry.map.emplace_back("name", Value::ofText(p.name));
        entry.map.emplace_back("type", Value::ofText(typeWord(p.type)));
        switch (p.type) {
            case AnimatorParameterType::Int: entry.map.emplace_back("value", Value::ofInt(p.intValue)); break;
            case AnimatorParameterType::Float: entry.map.emplace_back("value", Value::ofFloat(p.floatValue)); break;
            case AnimatorParameterType::Bool:
            case AnimatorParameterType::Trigger: entry.map.emplace_back("value", Value::ofBool(p.boolValue)); break;
        }
        items.push_back(std::move(entry));
    }
    return Value::ofList(std::move(items));
}

namespace {

// Fills `out` step by step, so after a failure it may be half written; the caller passes a fresh
// parameter and drops it on error.
bool decodeParameter(const Value& v, AnimatorParameter& out, std::string& error) {
    if (v.kind != Value::Kind::Map) {
        error = "expected {\"name\": text, \"type\": int|float|bool|trigger, \"value\": default}";
        return false;
    }
    const Value* name = v.find("name");
    const Value* type = v.find("type");
    const Value* value = v.find("value");
    // Unknown keys are looked for before missing ones, so a misspelt "nmae" is reported by that
    // spelling and not as a missing name.
    for (const auto& [key, item] : v.map)
        if (key != "name" && key != "type" && key != "value") {
            error = "unknown key \"" + key + "\"";
            return false;
        }
    if (!name || name->kind != Value::Kind::Text || name->text.empty()) {
        error = "\"name\" must be a non-empty text";
        return false;
    }
    out.name = name->text;
    if (!type || type->kind != Value::Kind::Text || !typeFromWord(type->text, out.type)) {
        error = "parameter " + out.name + ": \"type\" must be int, float, bool or trigger";
        return false;
    }
    // Without a value the parameter keeps the 0 / false it was constructed with.
    if (!value) return true;
    std::string why;
    bool ok = false;
    switch (out.type) {
        case AnimatorParameterType::Int: {
            DecodeContext none;
            ok = FieldCodec<int>::set(out.intValue, *value, none, why);
            break;
        }
        case AnimatorParameterType::Float: {
            double d = 0;
            ok = detail::decodeNumber(*value, d, why) && std::isfinite(d);
            if (ok) out.floatValue = static_cast<float>(d);
            else why = "expected a finite number";
            break;
        }
        case AnimatorParameterType::Bool:
        case AnimatorParameterType::Trigger:
            ok = value->kind == Value::Kind::Bool;
            if (ok) out.boolValue = value->boolean;
            else why = "expected true or false";
            break;
    }
    if (!ok) error = "parameter " + out.name + ": \"value\": " + why;
    return ok;
}

}  // namespace

bool FieldCodec<std::vector<AnimatorParameter>>::set(std::vector<AnimatorParameter>& out, const Value& v,
                                                      const DecodeContext&, std::string& error) {
    if (v.kind != Value::Kind::List) {
        error = "expected a list of parameters";
        return false;
    }
    // Built aside and moved into `out` only at the end, so a bad element leaves the old list as it
    // was.
    std::vector<AnimatorParameter> params;
    for (std::size_t i = 0; i < v.list.size(); ++i) {
        AnimatorParameter p;
        std::string why;
        if (!decodeParameter(v.list[i], p, why)) {
            // Each level puts its place in front, giving for example: element 2: parameter Speed:
            // "value": expected a finite number.
            error = "element " + std::to_string(i) + ": " + why;
            return false;
        }
        // A repeated name is an error here, whereas setParameters quietly lets the last one win.
        for (const auto& earlier : params)
            if (earlier.name == p.name) {
                error = "element " + std::to_string(i) + ": parameter " + p.name + " is declared twice";
                return false;
            }
        params.push_back(std::move(p));
    }
    out = std::move(params);
    return true;
}

}  // namespace engine

using engine::Animator;

ENGINE_TYPE(Animator, engine::Behaviour) {
    // Loading goes through setParameters, so a scene's list replaces all parameters instead of
    // merging with them.
    t.property("parameters", &Animator::parameters, &Animator::setParameters);
    t.property("changeCount", &Animator::changeCount);
    t.op("setTrigger", &Animator::setTrigger);
    t.op("resetTrigger", &Animator::resetTrigger);
    t.op("setInteger", &Animator::setInteger);
    t.op("setFloat", &Animator::setFloat);
    t.op("setBool", &Animator::setBool);
}
