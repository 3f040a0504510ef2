// The application facade: links (only web and store links open) and quitting.

#include <algorithm>
#include <cctype>
#include <iostream>

#include "platform/engine/runtime.h"

namespace engine {

namespace {
detail::Runtime* rt() { return detail::runtime(); }
}  // namespace

namespace {
// Accepts only http, https, market and itms-apps links. Whitespace, control characters, quotes,
// backslashes and backticks are refused wherever they stand, before the scheme is looked at.
bool isWebOrStoreLink(std::string_view url) {
    if (url.empty() || url.size() > 4096) return false;
    for (unsigned char ch : url)
        if (ch <= 0x20 || ch == 0x7f || ch == '"' || ch == '\\' || ch == '`') return false;
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string_view rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.starts_with("//") && rest[2] != '/';
    if (scheme == "market" || scheme == "itms-apps") return rest.starts_with("//") && rest.size() > 2;
    return false;
}
}  // namespace

// A refused link is only traced or printed and never reaches config.openUrl; an accepted one is
// traced first, then opened if a handler is set.
void Application::openURL(std::string_view url) {
    auto* r = rt();
    if (!r) return;
    if (!isWebOrStoreLink(url)) {
        if (r->config.trace.urlRefused) r->config.trace.urlRefused(url);
        else std::cout << "url refused: " << url << '\n';
        return;
    }
    if (r->config.trace.url) r->config.trace.url(url);
    else std::cout << "url: " << url << '\n';
    if (r->config.openUrl) r->config.openUrl(url);
}

// Repeated calls change nothing. Inside a frame only the flag is set, so finishQuit() does not run
// under code that is still stepping.
void Application::quit() {
    auto* r = rt();
    if (!r || r->quitRequested) return;
    r->quitRequested = true;
    if (!r->inFrame) r->finishQuit();
}

bool Application::isQuitRequested() { return rt() && rt()->quitRequested; }

}  // namespace engine
