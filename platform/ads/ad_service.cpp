#include "platform/ads.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/engine.h"

namespace ads {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr std::uintmax_t kMaxConfigBytes = 64 * 1024;

const char* positionName(BannerPosition p) { return p == BannerPosition::Top ? "top" : "bottom"; }

// Messages name keys and positions only: the file holds network ids, and none may reach a log.
std::optional<std::string> readDocument(const fs::path& file, Json& out) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return "file not found";
    if (!fs::is_regular_file(file, ec)) return "not a regular file";
    if (fs::file_size(file, ec) > kMaxConfigBytes) return "the file is larger than 64 KiB";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "the file cannot be opened";
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        out = Json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const Json::parse_error& e) {
        return "not valid JSON (at byte " + std::to_string(e.byte) + ")";
    }
    return std::nullopt;
}

bool isPlainName(const std::string& key) {
    if (key.empty() || key.size() > 64) return false;
    for (unsigned char c : key)
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

}  // namespace

AdService& AdService::instance() {
    static AdService service;
    return service;
}

void AdService::trace(std::string_view line) {
    if (trace_) {
        trace_(line);
        return;
    }
    std::cout << line << std::endl;
}

void AdService::setTrace(std::function<void(std::string_view)> hook) { trace_ = std::move(hook); }

void AdService::reset() {
    initialised_ = false;
    bannerShowing_ = false;
    bannerPosition_ = BannerPosition::Top;
    interstitialsShown_ = 0;
    adsEnabled_ = true;
    networks_.clear();
}

std::vector<std::string> AdService::configuredNetworks() const {
    std::vector<std::string> names;
    for (const Network& n : networks_) names.push_back(n.name);
    return names;
}

void AdService::readConfiguration() {
    const fs::path file = engine::Assets::dataRoot() / "config" / "ads.json";
    Json document;
    std::optional<std::string> problem = readDocument(file, document);
    bool enabled = true;
    std::vector<Network> networks;
    if (!problem && !document.is_object()) problem = "the file must hold one object";
    if (!problem) {
        for (const auto& [key, value] : document.items()) {
            if (key == "showAds") {
                if (!value.is_boolean()) { problem = "\"showAds\" must be true or false"; break; }
                enabled = value.get<bool>();
            } else if (key == "networks") {
                if (!value.is_object()) { problem = "\"networks\" must be an object"; break; }
                for (const auto& [name, ids] : value.items()) {
                    const std::string shown = isPlainName(name) ? "\"" + name + "\"" : "a network";
                    if (!ids.is_object()) { problem = "network " + shown + " must be an object of texts"; break; }
                    Network network{name, {}};
                    for (const auto& [idName, id] : ids.items()) {
                        if (!id.is_string()) { problem = "an id of network " + shown + " is not a text"; break; }
                        network.ids.emplace_back(idName, id.get<std::string>());
                    }
                    if (problem) break;
                    networks.push_back(std::move(network));
                }
                if (problem) break;
            } else {
                problem = isPlainName(key) ? "unknown entry \"" + key + "\"" : "an unknown entry";
                break;
            }
        }
    }
    if (problem) {
        engine::Debug::logWarning("ad service: " + file.generic_string() + ": " + *problem +
                                  "; ads run with the default settings");
        return;
    }
    adsEnabled_ = enabled;
    networks_ = std::move(networks);
}

void AdService::initialise() {
    trace("ad: initialise");
    if (initialised_) return;
    readConfiguration();
    initialised_ = true;
}

void AdService::showInterstitial() {
    trace("ad: show interstitial");
    if (!initialised_ || !adsEnabled_) return;
    ++interstitialsShown_;
}

void AdService::showBanner(BannerPosition position, BannerSize) {
    // Smart is the only size, so the size needs no lookup.
    trace(std::string("ad: show banner ") + positionName(position) + " smart");
    if (!initialised_ || !adsEnabled_) return;
    bannerShowing_ = true;
    bannerPosition_ = position;
}

void AdService::hideBanner() {
    trace("ad: hide banner");
    bannerShowing_ = false;
}

}  // namespace ads
