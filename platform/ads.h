#pragma once
// The local ad service: the four operations the game uses of an ad mediation service.
// It talks to no network. Each request is traced as one line ("ad: initialise", ...). On screen
// (the desktop window switches that on; headless runs never do) it also shows what it serves as
// engine UI objects of its own: an interstitial as a full-screen placeholder that holds play
// paused until the player closes it, and the banner as a strip.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ads {

enum class BannerPosition { Top, Bottom };
enum class BannerSize { Smart };

class AdService {
public:
    /// The one service, created on first use; it outlives scene loads. Its state (initialised,
    /// banner, interstitials, configuration) belongs to the running engine, so each engine starts
    /// from a fresh process's state; the trace hook is the process's.
    static AdService& instance();

    /// Reads config/ads.json under the engine's data root (first call only) and makes
    /// interstitials and banners ready. Later calls are traced and change nothing.
    void initialise();
    /// Requests a full-screen ad and returns at once. Before initialise, or with ads switched
    /// off in the configuration, nothing is shown (a real mediation service has no ad loaded
    /// then), but the request is still traced so play scripts see it.
    void showInterstitial();
    /// Requests a banner and returns at once; a banner already showing moves to `position`.
    /// Like an interstitial, nothing shows before initialise or with ads switched off.
    void showBanner(BannerPosition position, BannerSize size);
    /// Removes a banner that is showing; harmless when none is.
    void hideBanner();

    bool initialised() const { return state().initialised; }
    bool bannerShowing() const { return state().bannerShowing; }
    BannerPosition bannerPosition() const { return state().bannerPosition; }
    /// Interstitials actually shown (requests that found no ad ready are not counted).
    int interstitialsShown() const { return state().interstitialsShown; }
    /// The configuration's own decision whether ads may be shown; no game operation changes it.
    bool adsEnabled() const { return state().adsEnabled; }
    /// Names of the networks the configuration lists, in file order. Their ids are kept but
    /// never handed out or written anywhere.
    std::vector<std::string> configuredNetworks() const;

    /// Shows ads as UI objects in the active scene from now on (the window's choice; off by
    /// default, so headless runs create nothing and their traces and scenes stay the same). It
    /// belongs to the running engine, like the rest of the state.
    void setOnScreen(bool on);
    bool onScreen() const;
    /// An interstitial placeholder covers the screen, play paused behind it.
    bool interstitialShowing() const;
    /// Real seconds an interstitial shows before its close button can be pressed.
    static constexpr double kCloseAfterSeconds = 3;
    /// What the placeholder's close button does: closes it and gives play back the time scale
    /// it had, once kCloseAfterSeconds have passed (before that, nothing). True when it closed.
    bool closeInterstitial();

    /// Receives each trace line, "ad: ..." without a line break. An empty hook restores the
    /// default: the line on standard output, flushed.
    void setTrace(std::function<void(std::string_view)> hook);

    /// Back to the state of a fresh process (not initialised, no banner, nothing shown, the
    /// configuration unread); the trace hook stays. A new engine starts so by itself.
    void reset();

private:
    struct Network {
        std::string name;
        std::vector<std::pair<std::string, std::string>> ids;
    };

    struct State {
        bool initialised = false;
        bool bannerShowing = false;
        BannerPosition bannerPosition = BannerPosition::Top;
        int interstitialsShown = 0;
        bool adsEnabled = true;
        std::vector<Network> networks;
    };

    AdService() = default;
    static State& state();
    void trace(std::string_view line);
    void readConfiguration();
    /// The placeholders on screen (platform/ads/ad_screen.cpp); nothing unless onScreen().
    void showOnScreen(bool interstitial);
    void hideOnScreen();

    std::function<void(std::string_view)> trace_;
};

}  // namespace ads
