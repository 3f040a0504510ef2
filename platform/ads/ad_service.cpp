/*
 * Answers ad requests from state kept per engine. A show request is traced first, then checked
 * against that state, and only then recorded and passed to the on-screen placeholders. Until
 * initialise has run, a show request leaves nothing but its trace line. Configuration is taken
 * whole or not at all: one bad entry leaves the earlier settings in force.
 */
#include "platform/ads.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "platform/engine.h"

namespace ads {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxConfigBytes = 64 * 1024;

const char* positionName(BannerPosition p) { return p == BannerPosition::Top ? "top" : "bottom"; }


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

AdService::State& AdService::state() { return engine::perEngine<State>(); }

// Replaces the State alone; the trace hook is a member of the service itself and so survives.
void AdService::reset() { state() = State{}; }

std::vector<std::string> AdService::configuredNetworks() const {
    std::vector<std::string> names;
    for (const Network& n : state().networks) names.push_back(n.name);
    return names;
}

void AdService::readConfiguration() {
    using engine::Value;
    // Messages name entries by their position (from 1), never by their text: the file holds
    // network ids and signatures, and one pasted as a key reads like any other name.
    const fs::path file = engine::Assets::dataRoot() / "config" / "ads.json";
    Value document;
    std::string error;
    std::optional<std::string> problem;
    if (!engine::Config::read("ads.json", document, error, kMaxConfigBytes)) problem = error;
    bool enabled = true;
    // Results gather in locals and reach the state only at the end, so a problem halfway through
    // the file cannot leave half its networks behind.
    std::vector<Network> networks;
    if (!problem && document.kind != Value::Kind::Map) problem = "the file must hold one object";
    if (!problem) {
        std::size_t entry = 0;
        for (const auto& [key, value] : document.map) {
            ++entry;
            if (key == "showAds") {
                if (value.kind != Value::Kind::Bool) { problem = "\"showAds\" must be true or false"; break; }
                enabled = value.boolean;
            } else if (key == "networks") {
                if (value.kind != Value::Kind::Map) { problem = "\"networks\" must be an object"; break; }
                for (const auto& [name, ids] : value.map) {
                    // Earlier networks are already in the list, so with two stored this one is
                    // "network 3".
                    const std::string shown = "network " + std::to_string(networks.size() + 1);
                    if (ids.kind != Value::Kind::Map) { problem = shown + " of \"networks\" must be an object of texts"; break; }
                    Network network{name, {}};
                    for (const auto& [idName, id] : ids.map) {
                        if (id.kind != Value::Kind::Text) {
                            problem = "id " + std::to_string(network.ids.size() + 1) + " of " + shown + " is not a text";
                            break;
                        }
                        network.ids.emplace_back(idName, id.text);
                    }
                    // A break leaves just the innermost loop, so each level tests the problem
                    // again; without this, a network with a bad id would still be stored.
                    if (problem) break;
                    networks.push_back(std::move(network));
                }
                if (problem) break;
            } else {
                problem = "entry " + std::to_string(entry) + " is unknown (the file holds \"showAds\" and \"networks\")";
                break;
            }
        }
    }
    if (problem) {
        engine::Debug::logWarning("ad service: " + file.generic_string() + ": " + *problem +
                                  "; ads run with the default settings");
        return;
    }
    state().adsEnabled = enabled;
    state().networks = std::move(networks);
}

void AdService::initialise() {
    trace("ad: initialise");
    if (state().initialised) return;
    readConfiguration();
    // Set even when the configuration was rejected, so a bad file is reported once and not read
    // again by later calls.
    state().initialised = true;
}

void AdService::showInterstitial() {
    trace("ad: show interstitial");
    if (!state().initialised || !state().adsEnabled) return;
    // Counted here and not on screen, so headless runs count too.
    ++state().interstitialsShown;
    showOnScreen(true);
}

void AdService::showBanner(BannerPosition position, BannerSize) {
    // Smart is the only size, so the size needs no lookup.
    trace(std::string("ad: show banner ") + positionName(position) + " smart");
    State& s = state();
    if (!s.initialised || !s.adsEnabled) return;
    // Recorded even when nothing is drawn; the scene-load handler reads this flag to rebuild the
    // banner in a new scene.
    s.bannerShowing = true;
    s.bannerPosition = position;
    showOnScreen(false);
}

void AdService::hideBanner() {
    trace("ad: hide banner");
    // Needs no initialise check: with no banner this clears a flag that is already false, and
    // there is no root to destroy.
    state().bannerShowing = false;
    hideOnScreen();
}

}  // namespace ads
