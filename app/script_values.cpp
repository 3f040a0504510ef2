#include "app/script_values.h"

#include <charconv>
#include <cstddef>

#include "app/script_resolve.h"

namespace app {

using engine::Object;
using engine::Value;

bool parseFloatText(std::string_view text, float& out) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

namespace {

const engine::Text* textElement(const Value& v) { return dynamic_cast<const engine::Text*>(v.asObject()); }

}  // namespace

std::string printValue(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Object:
            if (const engine::Text* t = textElement(v)) return engine::formatValue(Value::ofText(t->text));
            break;
        case Value::Kind::List: {
            std::string out = "[";
            for (std::size_t i = 0; i < v.list.size(); ++i) out += (i ? ", " : "") + printValue(v.list[i]);
            return out + "]";
        }
        case Value::Kind::Map: {
            std::string out = "{";
            for (std::size_t i = 0; i < v.map.size(); ++i)
                out += (i ? ", " : "") + v.map[i].first + ": " + printValue(v.map[i].second);
            return out + "}";
        }
        default: break;
    }
    return engine::formatValue(v);
}

namespace {

bool sameNumber(const Value& v, const Literal& w) {
    if (w.kind != Literal::Kind::Number) return false;
    switch (v.kind) {
        case Value::Kind::Int: return w.integral ? w.integer == v.integer : w.number == static_cast<double>(v.integer);
        case Value::Kind::Float: {
            float f = 0;
            return parseFloatText(w.text, f) && f == static_cast<float>(v.number);
        }
        case Value::Kind::Double: return w.number == v.number;
        default: return false;
    }
}

bool sameFloats(const Value& v, const Literal& w, std::size_t count) {
    if (w.kind != Literal::Kind::Tuple || w.items.size() != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        float f = 0;
        if (w.items[i].kind != Literal::Kind::Number || !parseFloatText(w.items[i].text, f)) return false;
        if (f != v.vec[static_cast<int>(i)]) return false;
    }
    return true;
}

}  // namespace

bool sameValue(const Value& v, const Literal& w) {
    using K = Value::Kind;
    if (w.kind == Literal::Kind::Word && printValue(v) == w.text) return true;
    switch (v.kind) {
        case K::None: return w.kind == Literal::Kind::None;
        case K::Bool: return w.kind == Literal::Kind::Bool && w.boolean == v.boolean;
        case K::Int:
        case K::Float:
        case K::Double: return sameNumber(v, w);
        case K::Text: return w.kind == Literal::Kind::Text && w.text == v.text;
        case K::Vector3: return sameFloats(v, w, 3);
        case K::Quaternion:
        case K::Color: return sameFloats(v, w, 4);
        case K::Object: {
            Object* o = v.asObject();
            engine::GameObject* go = Resolver::gameObjectOf(o);
            if (w.kind == Literal::Kind::None) return go == nullptr;
            if (w.kind == Literal::Kind::Word && (w.text == "active" || w.text == "inactive"))
                return go && go->activeSelf() == (w.text == "active");
            if (const engine::Text* t = textElement(v)) return w.kind == Literal::Kind::Text && w.text == t->text;
            return false;
        }
        case K::List:
            if (w.kind != Literal::Kind::List || w.items.size() != v.list.size()) return false;
            for (std::size_t i = 0; i < v.list.size(); ++i)
                if (!sameValue(v.list[i], w.items[i])) return false;
            return true;
        case K::Map: return false;
    }
    return false;
}

}  // namespace app
