#include "platform/engine.h"
#include "platform/engine/data_files.h"

namespace engine {

namespace {

// Ordered: a map keeps the file's order, so readers see entries (and report mistakes) as written.
using Json = detail::DataJson;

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
    // Configuration holds network ids and signatures, so messages show no key and no value.
    const detail::JsonReadRules rules{maxBytes, /*allowComments=*/true, /*quoteContent=*/false};
    Json document;
    if (!detail::readJsonFile(file, rules, document, error)) return false;
    out = toValue(document);
    return true;
}

}  // namespace engine
