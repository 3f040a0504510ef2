#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/engine/data_files.h"

namespace engine {

namespace {

// Ordered: a map keeps the file's order, so readers see entries (and report mistakes) as written.
using Json = nlohmann::ordered_json;

constexpr int kMaxDepth = 32;

Value toValue(const Json& j) {
    switch (j.type()) {
        case Json::value_t::boolean: return Value::ofBool(j.get<bool>());
        case Json::value_t::number_integer: return Value::ofInt(j.get<std::int64_t>());
        case Json::value_t::number_unsigned: return Value::ofDouble(j.get<double>());
        case Json::value_t::number_float: return Value::ofDouble(j.get<double>());
        case Json::value_t::string: return Value::ofText(j.get<std::string>());
        case Json::value_t::array: {
            std::vector<Value> items;
            for (const auto& e : j) items.push_back(toValue(e));
            return Value::ofList(std::move(items));
        }
        case Json::value_t::object: {
            Value v;
            v.kind = Value::Kind::Map;
            for (const auto& [k, e] : j.items()) v.map.emplace_back(k, toValue(e));
            return v;
        }
        default: return {};
    }
}

}  // namespace

bool Config::read(std::string_view name, Value& out, std::string& error, std::size_t maxBytes) {
    namespace fs = std::filesystem;
    if (name.empty() || name.find("..") != std::string_view::npos || name.front() == '/') {
        error = "configuration name must stay inside config/";
        return false;
    }
    const fs::path file = Assets::dataRoot() / "config" / name;
    std::string text;
    if (!detail::readBoundedFile(file, maxBytes, text, error)) return false;
    bool tooDeep = false;
    auto guard = [&](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDepth) tooDeep = true;
        return !tooDeep;
    };
    Json document = Json::parse(text, guard, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (tooDeep) {
        error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
    }
    if (document.is_discarded()) {
        // The parser's own message quotes the text around the fault, which may be a secret.
        error = "not valid JSON";
        return false;
    }
    out = toValue(document);
    return true;
}

}  // namespace engine
