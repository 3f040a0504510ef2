/*
 * Turns engine values into text and compares them with parsed script literals. Both printing entry
 * points share one recursive printer, with a negative decimal count meaning exact output;
 * containers are walked here, while the remaining exact forms come from the engine's formatter.
 * Comparison switches on the value's kind and recurses through lists. It calls the exact printer
 * when the script wrote a bare word, so changing the printed form also changes which words match.
 */
#include "app/script_values.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "app/script_resolve.h"

namespace app {

using engine::Object;
using engine::Value;

// `from_chars` rejects a leading plus, so it is removed first. The whole text must be consumed:
// `1.5x` stops at the `x` and gives false, though `out` has already been written by then. Empty
// text and numbers outside float range also give false.
bool parseFloatText(std::string_view text, float& out) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

namespace {

// Null when the value holds no object or one of another type, so callers can test the result
// directly.
const engine::Text* textElement(const Value& v) { return dynamic_cast<const engine::Text*>(v.asObject()); }

}  // namespace

namespace {

// `decimals` < 0 prints numbers exactly; otherwise rounded to that many decimals.
std::string print(const Value& v, int decimals);

std::string printFixed(double x, int decimals) {
    if (!std::isfinite(x)) return engine::formatDouble(x);
    double scale = std::pow(10.0, decimals);
    // Past 2^53 there are no fractions to round, and llround would overflow.
    if (!(std::fabs(x * scale) < 0x1p53)) return engine::formatDouble(x);
    // Working on a scaled integer keeps the digits exact from here on. With two decimals, -0.25
    // becomes -25 and 1.5 becomes 150. Halves round away from zero.
    std::int64_t n = std::llround(x * scale);
    // Tiny negatives end here too, so `-0` is never printed for them.
    if (n == 0) return "0";
    std::string digits = std::to_string(n < 0 ? -n : n);
    // Pads with zeros until one digit is left for the whole part: `25` at two decimals becomes
    // `025`, which splits into `0` and `25`.
    if (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    std::string text = n < 0 ? "-" : "";
    text += digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    std::string fraction = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

std::string printFloats(const Value& v, std::size_t count, int decimals) {
    std::string out = "(";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += printFixed(v.vec[static_cast<int>(i)], decimals);
    }
    return out + ")";
}

std::string print(const Value& v, int decimals) {
    using K = Value::Kind;
    switch (v.kind) {
        case K::Object:
            // Wrapped as a text value so that it gets the same formatting as an ordinary text
            // field.
            if (const engine::Text* t = textElement(v)) return engine::formatValue(Value::ofText(t->text));
            break;
        case K::List: {
            std::string out = "[";
            for (std::size_t i = 0; i < v.list.size(); ++i) {
                if (i) out += ", ";
                out += print(v.list[i], decimals);
            }
            return out + "]";
        }
        case K::Map: {
            std::string out = "{";
            for (std::size_t i = 0; i < v.map.size(); ++i) {
                if (i) out += ", ";
                out += v.map[i].first + ": " + print(v.map[i].second, decimals);
            }
            return out + "}";
        }
        case K::Float:
        case K::Double:
            if (decimals >= 0) return printFixed(v.number, decimals);
            break;
        case K::Vector3:
            if (decimals >= 0) return printFloats(v, 3, decimals);
            break;
        case K::Quaternion:
        case K::Color:
            if (decimals >= 0) return printFloats(v, 4, decimals);
            break;
        default: break;
    }
    return engine::formatValue(v);
}

}  // namespace

std::string printValue(const Value& v) { return print(v, -1); }

std::string printRounded(const Value& v, int decimals) { return print(v, decimals); }

namespace {

bool sameNumber(const Value& v, const Literal& w) {
    if (w.kind != Literal::Kind::Number) return false;
    switch (v.kind) {
        // Whole numbers compare as 64-bit integers, because a double cannot hold every one above
        // 2^53. A literal such as `3.0` is not integral and compares as a double.
        case Value::Kind::Int: return w.integral ? w.integer == v.integer : w.number == static_cast<double>(v.integer);
        case Value::Kind::Float: {
            float f = 0;
            // The literal is read again as a float, since 0.1 as a double differs from 0.1 stored
            // as a float and widened.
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
    // Comes before the switch because a word can match a value of any kind by its exact printed
    // form. For a map this is the only way to match.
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
            // Tested before the text comparison, so a bare `active` asks about the object's flag
            // even on a text element, while a quoted `"active"` is compared with the text shown.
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
