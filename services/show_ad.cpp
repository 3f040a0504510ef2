/*
 * Sends both requests back to back to the one shared ad service.
 */
#include "services/show_ad.h"

#include "platform/ads.h"

void ShowAd::start() {
    auto& service = ads::AdService::instance();
    service.showInterstitial();
    service.showBanner(ads::BannerPosition::Top, ads::BannerSize::Smart);
}

ENGINE_TYPE(ShowAd, engine::Behaviour) {}
