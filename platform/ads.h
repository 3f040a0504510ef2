#pragma once
// The local ad service: the four operations the game uses of an ad mediation service.
// It talks to no network. Each request is traced as one line ("ad: initialise", ...), and its
// state (initialised, banner showing, interstitials shown) is what the desktop build draws as a
// placeholder interstitial and banner.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ads {

enum class BannerPosition { Top, Bottom };
enum class BannerSize { Smart };

class AdService {
public:
    /// The one process-wide service, created on first use; it outlives scene loads.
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

    bool initialised() const { return initialised_; }
    bool bannerShowing() const { return bannerShowing_; }
    BannerPosition bannerPosition() const { return bannerPosition_; }
    /// Interstitials actually shown (requests that found no ad ready are not counted).
    int interstitialsShown() const { return interstitialsShown_; }
    /// The configuration's own decision whether ads may be shown; no game operation changes it.
    bool adsEnabled() const { return adsEnabled_; }
    /// Names of the networks the configuration lists, in file order. Their ids are kept but
    /// never handed out or written anywhere.
    std::vector<std::string> configuredNetworks() const;

    /// Receives each trace line, "ad: ..." without a line break. An empty hook restores the
    /// default: the line on standard output, flushed.
    void setTrace(std::function<void(std::string_view)> hook);

    /// Back to the state of a fresh process (not initialised, no banner, nothing shown, the
    /// configuration unread); the trace hook stays. For tests.
    void reset();

private:
    struct Network {
        std::string name;
        std::vector<std::pair<std::string, std::string>> ids;
    };

    AdService() = default;
    void trace(std::string_view line);
    void readConfiguration();

    std::function<void(std::string_view)> trace_;
    bool initialised_ = false;
    bool bannerShowing_ = false;
    BannerPosition bannerPosition_ = BannerPosition::Top;
    int interstitialsShown_ = 0;
    bool adsEnabled_ = true;
    std::vector<Network> networks_;
};

}  // namespace ads
