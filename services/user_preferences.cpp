#include "services/user_preferences.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>


namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxProfileFileBytes = 64 * 1024;
constexpr const char* kProfileFile = "publisher_profiles.json";

struct ProfileField {
    const char* name;
    std::string UserPreferences::*member;
    /// App signatures are credentials: kept out of the name registry so that no scene, button
    /// or play-script console can read them back, and never named with a value in a message.
    bool credential = false;
};

#define GB_PROFILE_FIELD(name) ProfileField{#name, &UserPreferences::name}
#define GB_PROFILE_CREDENTIAL(name) ProfileField{#name, &UserPreferences::name, true}

constexpr std::array kProfileFields{
    GB_PROFILE_FIELD(vantorGameId_Android_ZAN),
    GB_PROFILE_FIELD(admobBannerId_Android_ZAN),
    GB_PROFILE_FIELD(admobInterstitialId_Android_ZAN),
    GB_PROFILE_FIELD(chartboostAppId_Android_ZAN),
    GB_PROFILE_CREDENTIAL(chartboostAppSignature_Android_ZAN),
    GB_PROFILE_FIELD(vantorGameId_iOS_ZAN),
    GB_PROFILE_FIELD(admobBannerId_iOS_ZAN),
    GB_PROFILE_FIELD(admobInterstitialId_iOS_ZAN),
    GB_PROFILE_FIELD(chartboostAppId_iOS_ZAN),
    GB_PROFILE_CREDENTIAL(chartboostAppSignature_iOS_ZAN),
    GB_PROFILE_FIELD(moreAppsLink_Android_ZAN),
    GB_PROFILE_FIELD(rateUsLink_Android_ZAN),
    GB_PROFILE_FIELD(moreAppsLink_iOS_ZAN),
    GB_PROFILE_FIELD(rateUsLink_iOS_ZAN),
    GB_PROFILE_FIELD(adcolonyAppId_Android_ZAN),
    GB_PROFILE_FIELD(adColonyZoneId_Android_ZAN),
    GB_PROFILE_FIELD(vantorGameId_Android_KO),
    GB_PROFILE_FIELD(admobBannerId_Android_KO),
    GB_PROFILE_FIELD(admobInterstitialId_Android_KO),
    GB_PROFILE_FIELD(chartboostAppId_Android_KO),
    GB_PROFILE_CREDENTIAL(chartboostAppSignature_Android_KO),
    GB_PROFILE_FIELD(adcolonyAppId_Android_KO),
    GB_PROFILE_FIELD(adColonyZoneId_Android_KO),
    GB_PROFILE_FIELD(vantorGameId_iOS_KO),
    GB_PROFILE_FIELD(admobBannerId_iOS_KO),
    GB_PROFILE_FIELD(admobInterstitialId_iOS_KO),
    GB_PROFILE_FIELD(chartboostAppId_iOS_KO),
    GB_PROFILE_CREDENTIAL(chartboostAppSignature_iOS_KO),
    GB_PROFILE_FIELD(moreAppsLink_Android_KO),
    GB_PROFILE_FIELD(rateUsLink_Android_KO),
    GB_PROFILE_FIELD(moreAppsLink_iOS_KO),
    GB_PROFILE_FIELD(rateUsLink_iOS_KO),
};

#undef GB_PROFILE_FIELD
#undef GB_PROFILE_CREDENTIAL

const ProfileField* profileField(const std::string& name) {
    for (const ProfileField& f : kProfileFields)
        if (name == f.name) return &f;
    return nullptr;
}

/// A key is echoed in a message only when it looks like a field name; anything else might be
/// an id or a signature pasted in the wrong place.
std::string describeKey(const std::string& key) {
    bool nameLike = !key.empty() && key.size() <= 64 && std::islower(static_cast<unsigned char>(key[0])) &&
                    key.find('_') != std::string::npos;
    for (unsigned char c : key)
        if (!std::isalnum(c) && c != '_') nameLike = false;
    return nameLike ? "entry \"" + key + "\"" : "an entry";
}

/// Reads the profile texts by field name. The problem it returns never quotes a value.
std::optional<std::string> readProfileFile(std::map<std::string, std::string>& out) {
    engine::Value document;
    std::string problem;
    if (!engine::Config::read(kProfileFile, document, problem, kMaxProfileFileBytes)) return problem;
    if (document.kind != engine::Value::Kind::Map) return "the file must hold one object of texts by field name";
    std::map<std::string, std::string> texts;
    for (const auto& [key, value] : document.map) {
        if (!profileField(key)) return "unknown " + describeKey(key);
        if (value.kind != engine::Value::Kind::Text) return describeKey(key) + " is not a text";
        texts.emplace(key, value.text);
    }
    out = std::move(texts);
    return std::nullopt;
}

/// Each file's problem is told once per process, however many scenes hold a profile object.
void reportOnce(const fs::path& file, const std::string& problem) {
    static std::set<std::string> reported;
    if (!reported.insert(file.generic_string()).second) return;
    engine::Debug::logWarning("publisher profiles: " + file.generic_string() + ": " + problem +
                              "; the ad ids and store links stay empty");
}

}  // namespace

std::string UserPreferences::vantorGameId;
std::string UserPreferences::admobBannerId;
std::string UserPreferences::admobInterstitialId;
std::string UserPreferences::chartboostAppId;
std::string UserPreferences::chartboostAppSignature;
std::string UserPreferences::adcolonyAppId;
std::string UserPreferences::adcolonyZoneId;
std::string UserPreferences::moreAppsLink;
// Starts as the more-apps placeholder, not the rate-us one: that is how the game has always
// initialised it, and any applied profile overwrites it before a rate-us button can read it.
std::string UserPreferences::rateUsLink = "Moreapp link Paste here";

void UserPreferences::SetUserPreferences(std::string _user) { engine::Prefs::setString("UserPref", _user); }

std::string UserPreferences::GetUserPreferences() { return engine::Prefs::getString("UserPref"); }

namespace {

/// Which per-profile text each static takes: (static, from ZAN, from KO).
struct ProfileCopy {
    std::string* target;
    std::string UserPreferences::*zan;
    std::string UserPreferences::*ko;
};

const ProfileCopy kAdIdCopies[] = {
    {&UserPreferences::vantorGameId, &UserPreferences::vantorGameId_Android_ZAN, &UserPreferences::vantorGameId_Android_KO},
    {&UserPreferences::admobBannerId, &UserPreferences::admobBannerId_Android_ZAN, &UserPreferences::admobBannerId_Android_KO},
    {&UserPreferences::admobInterstitialId, &UserPreferences::admobInterstitialId_Android_ZAN,
     &UserPreferences::admobInterstitialId_Android_KO},
    {&UserPreferences::chartboostAppId, &UserPreferences::chartboostAppId_Android_ZAN, &UserPreferences::chartboostAppId_Android_KO},
    {&UserPreferences::chartboostAppSignature, &UserPreferences::chartboostAppSignature_Android_ZAN,
     &UserPreferences::chartboostAppSignature_Android_KO},
    {&UserPreferences::adcolonyAppId, &UserPreferences::adcolonyAppId_Android_ZAN, &UserPreferences::adcolonyAppId_Android_KO},
    {&UserPreferences::adcolonyZoneId, &UserPreferences::adColonyZoneId_Android_ZAN, &UserPreferences::adColonyZoneId_Android_KO},
};

const ProfileCopy kStoreLinkCopies[] = {
    {&UserPreferences::moreAppsLink, &UserPreferences::moreAppsLink_Android_ZAN, &UserPreferences::moreAppsLink_Android_KO},
    {&UserPreferences::rateUsLink, &UserPreferences::rateUsLink_Android_ZAN, &UserPreferences::rateUsLink_Android_KO},
};

/// Tags match whole and case-sensitively, "ZAN" first; any other tag copies nothing.
template <std::size_t N>
void applyProfile(const UserPreferences& profile, const std::string& tag, const ProfileCopy (&copies)[N]) {
    for (const ProfileCopy& c : copies) {
        if (tag == "ZAN") *c.target = profile.*c.zan;
        else if (tag == "KO") *c.target = profile.*c.ko;
    }
}

}  // namespace

void UserPreferences::SetAdIds(std::string _userPref) { applyProfile(*this, _userPref, kAdIdCopies); }

void UserPreferences::SetStoreLinks(std::string _userPref) { applyProfile(*this, _userPref, kStoreLinkCopies); }

void UserPreferences::fillFromProfileFile() {
    const fs::path file = engine::Assets::dataRoot() / "config" / kProfileFile;
    std::map<std::string, std::string> texts;
    if (auto problem = readProfileFile(texts)) {
        reportOnce(file, *problem);
        return;
    }
    // The loader has set the scene's values by now; an empty text is one the scene left alone.
    for (const ProfileField& f : kProfileFields) {
        std::string& value = this->*f.member;
        if (!value.empty()) continue;
        if (auto it = texts.find(f.name); it != texts.end()) value = it->second;
    }
}

void UserPreferences::awake() {
    fillFromProfileFile();
    SetUserPreferences(kBuildProfile);
    SetAdIds(GetUserPreferences());
    SetStoreLinks(GetUserPreferences());
}

ENGINE_TYPE(UserPreferences, engine::Behaviour) {
    for (const ProfileField& f : kProfileFields)
        if (!f.credential) t.field(f.name, f.member);
    // chartboostAppSignature is left out on purpose, like the per-profile signature fields.
    t.staticField("vantorGameId", &UserPreferences::vantorGameId);
    t.staticField("admobBannerId", &UserPreferences::admobBannerId);
    t.staticField("admobInterstitialId", &UserPreferences::admobInterstitialId);
    t.staticField("chartboostAppId", &UserPreferences::chartboostAppId);
    t.staticField("adcolonyAppId", &UserPreferences::adcolonyAppId);
    t.staticField("adcolonyZoneId", &UserPreferences::adcolonyZoneId);
    t.staticField("moreAppsLink", &UserPreferences::moreAppsLink);
    t.staticField("rateUsLink", &UserPreferences::rateUsLink);
    t.op("SetUserPreferences", &UserPreferences::SetUserPreferences);
    t.op("GetUserPreferences", &UserPreferences::GetUserPreferences);
    t.op("SetAdIds", &UserPreferences::SetAdIds);
    t.op("SetStoreLinks", &UserPreferences::SetStoreLinks);
}
