#pragma once
// The publisher-profile object: picks the build's profile and copies its Android ad ids and
// store links into process-wide statics that the menu and the gameplay panels read.

#include <string>

#include "platform/engine.h"

class UserPreferences : public engine::Behaviour {
public:
    // Per-profile texts. Their values come from config/publisher_profiles.json under the data
    // root; a scene may set any of them, and a value the scene set wins over the file's.
    std::string vantorGameId_Android_ZAN;
    std::string admobBannerId_Android_ZAN;
    std::string admobInterstitialId_Android_ZAN;
    std::string chartboostAppId_Android_ZAN;
    std::string chartboostAppSignature_Android_ZAN;
    std::string vantorGameId_iOS_ZAN;
    std::string admobBannerId_iOS_ZAN;
    std::string admobInterstitialId_iOS_ZAN;
    std::string chartboostAppId_iOS_ZAN;
    std::string chartboostAppSignature_iOS_ZAN;
    std::string moreAppsLink_Android_ZAN;
    std::string rateUsLink_Android_ZAN;
    std::string moreAppsLink_iOS_ZAN;
    std::string rateUsLink_iOS_ZAN;
    std::string adcolonyAppId_Android_ZAN;
    std::string adColonyZoneId_Android_ZAN;

    std::string vantorGameId_Android_KO;
    std::string admobBannerId_Android_KO;
    std::string admobInterstitialId_Android_KO;
    std::string chartboostAppId_Android_KO;
    std::string chartboostAppSignature_Android_KO;
    std::string adcolonyAppId_Android_KO;
    std::string adColonyZoneId_Android_KO;
    std::string vantorGameId_iOS_KO;
    std::string admobBannerId_iOS_KO;
    std::string admobInterstitialId_iOS_KO;
    std::string chartboostAppId_iOS_KO;
    std::string chartboostAppSignature_iOS_KO;
    std::string moreAppsLink_Android_KO;
    std::string rateUsLink_Android_KO;
    std::string moreAppsLink_iOS_KO;
    std::string rateUsLink_iOS_KO;

    // The applied profile, shared by the whole process and kept across scene loads.
    static std::string vantorGameId;
    static std::string admobBannerId;
    static std::string admobInterstitialId;
    static std::string chartboostAppId;
    static std::string chartboostAppSignature;
    static std::string adcolonyAppId;
    static std::string adcolonyZoneId;
    static std::string moreAppsLink;
    static std::string rateUsLink;

    /// The profile tag this build writes.
    static constexpr const char* kBuildProfile = "ZAN";

    /// Stores `_user` under "UserPref".
    void SetUserPreferences(std::string _user);
    /// The tag stored under "UserPref", empty when none is.
    std::string GetUserPreferences();
    /// Copies the Android ids of the "ZAN" or "KO" profile into the statics; any other tag
    /// (compared exactly, letter case included) changes nothing.
    void SetAdIds(std::string _userPref);
    /// Copies the Android store links of "ZAN" or "KO" into `moreAppsLink` and `rateUsLink`.
    void SetStoreLinks(std::string _userPref);

    void awake() override;

private:
    void fillFromProfileFile();
};
