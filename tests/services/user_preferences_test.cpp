/*
 * Checks how a tag, "ZAN" or "KO", selects which of a component's profile fields are copied into
 * the static texts of UserPreferences. Waking a profile reads config/publisher_profiles.json from
 * the engine's data root, stores "ZAN" in the preferences and applies it, while SetAdIds and
 * SetStoreLinks apply a given tag on demand. A table of member pointers pairs each static with its
 * two source fields, so most tests loop over it. The statics outlive engines and components, so
 * they are filled with a marker text before each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/engine.h"
#include "services/user_preferences.h"

namespace {

namespace fs = std::filesystem;
using engine::Engine;
using engine::EngineConfig;
using engine::Prefs;

const fs::path kFixtureRoot = fs::path(GB_SOURCE_DIR) / "tests/services/fixtures/profiles";
// Index 0 is what the ZAN Android field holds once the fixture file is read. All four share the
// prefix "5e1f", which lets a test search a message for any of them at once.
const std::vector<std::string> kFixtureSignatures = {
    "5e1f0000000000000000000000000000000a11ce", "5e1f0000000000000000000000000000000b0b00",
    "5e1f00000000000000000000000000000000105a", "5e1f00000000000000000000000000000000105b"};

// One static text and the two instance fields that can feed it. The target is a plain pointer
// because it is static; zan and ko are member pointers and need a component, as in p->*c.zan. The
// name labels failures and builds distinct test values.
struct CopiedText {
    const char* staticName;
    std::string* target;
    std::string UserPreferences::*zan;
    std::string UserPreferences::*ko;
};

// The copy map: which Android field of each profile reaches which static.
const std::vector<CopiedText> kCopies = {
    {"vantorGameId", &UserPreferences::vantorGameId, &UserPreferences::vantorGameId_Android_ZAN,
     &UserPreferences::vantorGameId_Android_KO},
    {"admobBannerId", &UserPreferences::admobBannerId, &UserPreferences::admobBannerId_Android_ZAN,
     &UserPreferences::admobBannerId_Android_KO},
    {"admobInterstitialId", &UserPreferences::admobInterstitialId, &UserPreferences::admobInterstitialId_Android_ZAN,
     &UserPreferences::admobInterstitialId_Android_KO},
    {"chartboostAppId", &UserPreferences::chartboostAppId, &UserPreferences::chartboostAppId_Android_ZAN,
     &UserPreferences::chartboostAppId_Android_KO},
    {"chartboostAppSignature", &UserPreferences::chartboostAppSignature,
     &UserPreferences::chartboostAppSignature_Android_ZAN, &UserPreferences::chartboostAppSignature_Android_KO},
    {"adcolonyAppId", &UserPreferences::adcolonyAppId, &UserPreferences::adcolonyAppId_Android_ZAN,
     &UserPreferences::adcolonyAppId_Android_KO},
    {"adcolonyZoneId", &UserPreferences::adcolonyZoneId, &UserPreferences::adColonyZoneId_Android_ZAN,
     &UserPreferences::adColonyZoneId_Android_KO},
};
// Kept apart from kCopies because SetStoreLinks copies this and kRateUs, while SetAdIds copies the
// rest; tests check that neither call touches the other's group.
const CopiedText kMoreApps{"moreAppsLink", &UserPreferences::moreAppsLink, &UserPreferences::moreAppsLink_Android_ZAN,
                           &UserPreferences::moreAppsLink_Android_KO};
const CopiedText kRateUs{"rateUsLink", &UserPreferences::rateUsLink, &UserPreferences::rateUsLink_Android_ZAN,
                         &UserPreferences::rateUsLink_Android_KO};

// Joins both groups, 7 ad texts and 2 store links, for tests where the split does not matter.
std::vector<CopiedText> allCopies() {
    std::vector<CopiedText> all = kCopies;
    all.push_back(kMoreApps);
    all.push_back(kRateUs);
    return all;
}

// Gives every static the same text. A marker such as "before" tells an untouched static from one
// that received an empty text.
void setStatics(const std::string& text) {
    for (const CopiedText& c : allCopies()) *c.target = text;
}

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Splits at newlines without an empty entry for a final one: "a\n" gives one line, and so does
// "a". An empty line in the middle is kept, so "a\n\nb" gives three.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

class UserPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { setStatics("before"); }
    void TearDown() override {
        engine_.reset();
        if (!tempRoot_.empty()) fs::remove_all(tempRoot_);
    }

    // Replaces any earlier engine and clears the stored preferences, so no tag carries over from a
    // previous test or loop pass. With captureErrors false no error callback is set and reports go
    // to standard error.
    void startEngine(const fs::path& root, bool captureErrors = true) {
        EngineConfig config;
        config.dataRoot = root;
        if (captureErrors) config.trace.error = [this](std::string_view e) { errors_.emplace_back(e); };
        engine_.emplace(config);
        Prefs::deleteAll();
    }

    /// A data root of its own per test, so each one's file problem is reported afresh.
    fs::path freshRoot() {
        static int count = 0;
        tempRoot_ = fs::temp_directory_path() /
                    ("gb_profiles_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
        fs::remove_all(tempRoot_);
        fs::create_directories(tempRoot_);
        return tempRoot_;
    }

    /// A profile object the loader has made but not yet woken, as a scene file leaves it.
    UserPreferences* dormantProfile() {
        engine::GameObject* go = engine_->scene().createObject("Profile");
        return go->addComponent<UserPreferences>();
    }

    // Waking reads the profile file and applies "ZAN", so a test that wants another tag in force
    // has to set it after this call.
    UserPreferences* wokenProfile() {
        UserPreferences* p = dormantProfile();
        engine_->awaken(p->gameObject());
        return p;
    }

    std::optional<Engine> engine_;
    std::vector<std::string> errors_;
    fs::path tempRoot_;
};

TEST_F(UserPreferencesTest, OnlyTheExactTagsZanAndKoApplyAProfile) {
    struct Case {
        std::string tag;
        const char* profile;  // nullptr: nothing changes
    };
    const Case cases[] = {{"ZAN", "ZAN"}, {"KO", "KO"},   {"zan", nullptr},  {"Zan", nullptr},  {"ko", nullptr},
                          {"kO", nullptr}, {"", nullptr}, {" ZAN", nullptr}, {"ZAN ", nullptr}, {"ZANKO", nullptr},
                          {"OTHER", nullptr}};
    startEngine(kFixtureRoot);
    UserPreferences* p = dormantProfile();
    // Each field gets its own value, such as "ko:admobBannerId", so a copy from the wrong field or
    // the wrong profile cannot pass unnoticed.
    for (const CopiedText& c : allCopies()) {
        p->*c.zan = std::string("zan:") + c.staticName;
        p->*c.ko = std::string("ko:") + c.staticName;
    }
    for (const Case& tc : cases) {
        SCOPED_TRACE("tag \"" + tc.tag + "\"");
        setStatics("before");
        p->SetAdIds(tc.tag);
        for (const CopiedText& c : kCopies) {
            // Wrapping "ZAN" in a std::string compares characters, not addresses. For tag "KO" the
            // banner text must be "ko:admobBannerId"; for " ZAN" it must still be "before".
            const std::string want = tc.profile ? (tc.profile == std::string("ZAN") ? p->*c.zan : p->*c.ko) : "before";
            EXPECT_EQ(*c.target, want) << c.staticName;
        }
        EXPECT_EQ(UserPreferences::moreAppsLink, "before") << "ad ids only";
        EXPECT_EQ(UserPreferences::rateUsLink, "before") << "ad ids only";

        // Restores the marker so that this half sees only what SetStoreLinks writes.
        setStatics("before");
        p->SetStoreLinks(tc.tag);
        for (const CopiedText& c : {kMoreApps, kRateUs}) {
            const std::string want = tc.profile ? (tc.profile == std::string("ZAN") ? p->*c.zan : p->*c.ko) : "before";
            EXPECT_EQ(*c.target, want) << c.staticName;
        }
        for (const CopiedText& c : kCopies) EXPECT_EQ(*c.target, "before") << "store links only: " << c.staticName;
    }
}

TEST_F(UserPreferencesTest, IosFieldsNeverReachTheStatics) {
    startEngine(kFixtureRoot);
    UserPreferences* p = dormantProfile();
    // The profile is not woken, so its other fields are still empty. Any "ios" found in a static
    // could only have come from these fields.
    p->vantorGameId_iOS_ZAN = p->admobBannerId_iOS_ZAN = p->admobInterstitialId_iOS_ZAN = "ios";
    p->chartboostAppId_iOS_ZAN = p->chartboostAppSignature_iOS_ZAN = p->moreAppsLink_iOS_ZAN = "ios";
    p->rateUsLink_iOS_ZAN = p->vantorGameId_iOS_KO = p->admobBannerId_iOS_KO = p->admobInterstitialId_iOS_KO = "ios";
    p->chartboostAppId_iOS_KO = p->chartboostAppSignature_iOS_KO = p->moreAppsLink_iOS_KO = "ios";
    p->rateUsLink_iOS_KO = "ios";
    for (const char* tag : {"ZAN", "KO"}) {
        // SetUp left "before" in the statics, so the first pass also shows that an empty field is
        // copied and not skipped.
        p->SetAdIds(tag);
        p->SetStoreLinks(tag);
        // The Android fields are empty, so every static is a plain copy of an empty text.
        for (const CopiedText& c : allCopies()) EXPECT_EQ(*c.target, "") << tag << " " << c.staticName;
    }
}

TEST_F(UserPreferencesTest, WakingStoresZanAndAppliesItOverAnyEarlierTag) {
    for (const char* stored : {"", "KO", "zan"}) {
        SCOPED_TRACE(std::string("stored \"") + stored + "\"");
        startEngine(kFixtureRoot);
        // The empty entry stands for no stored tag at all, since the key is then not written.
        if (*stored) Prefs::setString("UserPref", stored);
        setStatics("before");
        // The statics are reset just before this, so what follows is the work of this waking and
        // not of the previous pass.
        UserPreferences* p = wokenProfile();
        EXPECT_EQ(Prefs::getString("UserPref"), "ZAN");
        EXPECT_EQ(p->GetUserPreferences(), "ZAN");
        EXPECT_EQ(UserPreferences::vantorGameId, "vantorGameId-android-zan");
        EXPECT_EQ(UserPreferences::adcolonyZoneId, "adColonyZoneId-android-zan");
        EXPECT_EQ(UserPreferences::chartboostAppSignature, kFixtureSignatures[0]);
        EXPECT_EQ(UserPreferences::moreAppsLink, "https://example.com/zan/more");
        EXPECT_EQ(UserPreferences::rateUsLink, "https://example.com/zan/rate");
        // Covers the whole map, but would also pass if both sides were empty; the literal values
        // above prove that the file was really read.
        for (const CopiedText& c : allCopies()) EXPECT_EQ(*c.target, p->*c.zan) << c.staticName;
        // The KO data is read too, ready for a KO tag.
        EXPECT_EQ(p->rateUsLink_Android_KO, "market://details?id=ko.rate");
        EXPECT_EQ(p->rateUsLink_iOS_KO, "rateUsLink-ios-ko");
        EXPECT_TRUE(errors_.empty());
    }
}

TEST_F(UserPreferencesTest, KoAppliesWhenItIsTheStoredTagAtTheMomentOfReading) {
    startEngine(kFixtureRoot);
    UserPreferences* p = wokenProfile();
    // Has to follow the waking, which would overwrite an earlier "KO" with "ZAN". Storing the tag
    // is separate from applying it, hence the two calls below.
    p->SetUserPreferences("KO");
    p->SetAdIds(p->GetUserPreferences());
    p->SetStoreLinks(p->GetUserPreferences());
    for (const CopiedText& c : allCopies()) EXPECT_EQ(*c.target, p->*c.ko) << c.staticName;
    EXPECT_EQ(UserPreferences::rateUsLink, "market://details?id=ko.rate");
}

TEST_F(UserPreferencesTest, SceneValuesWinOverTheProfileFile) {
    startEngine(kFixtureRoot);
    std::string error;
    ASSERT_TRUE(engine_->loadSceneNow("Profile", error)) << error;
    auto* p = engine::findObjectOfType<UserPreferences>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->rateUsLink_Android_ZAN, "https://example.com/scene/rate");
    EXPECT_EQ(UserPreferences::rateUsLink, "https://example.com/scene/rate");
    EXPECT_EQ(UserPreferences::moreAppsLink, "https://example.com/zan/more");
    EXPECT_EQ(Prefs::getString("UserPref"), "ZAN");
}

TEST_F(UserPreferencesTest, SignaturesAreNotReachableByName) {
    startEngine(kFixtureRoot);
    UserPreferences* p = wokenProfile();
    // Makes sure a signature is loaded; otherwise finding none in the printed fields would prove
    // nothing.
    ASSERT_EQ(UserPreferences::chartboostAppSignature, kFixtureSignatures[0]);

    const engine::TypeInfo* type = engine::Registry::instance().find("UserPreferences");
    ASSERT_NE(type, nullptr);
    for (const char* name : {"rateUsLink", "moreAppsLink", "vantorGameId", "adcolonyZoneId",
                             "rateUsLink_Android_ZAN", "adColonyZoneId_Android_KO", "chartboostAppId_iOS_KO"})
        EXPECT_NE(type->field(name), nullptr) << name;
    for (const char* name : {"SetUserPreferences", "GetUserPreferences", "SetAdIds", "SetStoreLinks"})
        EXPECT_NE(type->operation(name), nullptr) << name;
    // Goes through every registered field, not just the names listed above, and looks for a
    // signature in both its name and its printed value.
    for (const engine::FieldInfo& f : type->fields) {
        EXPECT_EQ(f.name.find("Signature"), std::string::npos) << f.name;
        const std::string printed = engine::formatValue(f.get(p));
        for (const std::string& sig : kFixtureSignatures) EXPECT_EQ(printed.find(sig), std::string::npos) << f.name;
    }

    std::string error;
    // A scene that sets a signature field must fail to load, with an error that names the field
    // but does not show its value.
    EXPECT_FALSE(engine_->loadSceneNow("SignatureInScene", error));
    EXPECT_NE(error.find("chartboostAppSignature_Android_ZAN"), std::string::npos) << error;
    EXPECT_EQ(error.find("5e1f"), std::string::npos) << error;
}

TEST_F(UserPreferencesTest, ABadOrMissingProfileFileLeavesTheTextsEmptyAndSaysSoOnce) {
    // Embedded in several of the broken files to check that reports do not repeat their contents.
    const std::string sig = "5e1f00000000000000000000000000000000bad1";
    struct Case {
        const char* what;
        std::optional<std::string> file;  // nullopt: no file at all
    };
    // In "a value not a text" the signature entry is well formed, yet it is expected to stay
    // empty: one bad entry drops the whole file.
    const Case cases[] = {
        {"absent", std::nullopt},
        {"empty", ""},
        {"not JSON", R"({"chartboostAppSignature_Android_ZAN": ")" + sig + R"(" "rateUsLink_Android_ZAN": "x"})"},
        {"cut short", R"({"chartboostAppSignature_Android_ZAN": ")" + sig},
        {"not an object", R"(["rateUsLink_Android_ZAN", ")" + sig + R"("])"},
        {"a value not a text", R"({"chartboostAppSignature_Android_ZAN": ")" + sig + R"(", "rateUsLink_Android_ZAN": 7})"},
        {"a signature pasted as a key", R"({")" + sig + R"(": "rateUsLink_Android_ZAN"})"},
        {"a misspelt field", R"({"rateUsLink_Android_ZN": "https://example.com/r"})"},
        {"a folder in its place", std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        const fs::path root = freshRoot();
        const fs::path file = root / "config/publisher_profiles.json";
        if (tc.file) write(file, *tc.file);
        // This case has no text to write; a directory takes the file's path, so the path exists
        // but cannot be read as a file.
        if (std::string(tc.what) == "a folder in its place") fs::create_directories(file);
        startEngine(root, /*captureErrors=*/false);

        // Capturing starts after the engine is up, so the output holds only what the two wakings
        // write.
        testing::internal::CaptureStderr();
        UserPreferences* first = wokenProfile();
        // A second profile meets the same bad file and must stay silent, which keeps the total at
        // one line.
        UserPreferences* second = wokenProfile();
        const std::string err = testing::internal::GetCapturedStderr();

        const auto errLines = lines(err);
        ASSERT_EQ(errLines.size(), 1u) << err;
        EXPECT_NE(errLines[0].find("publisher_profiles.json"), std::string::npos) << err;
        EXPECT_EQ(err.find(sig), std::string::npos) << err;
        for (UserPreferences* p : {first, second}) {
            const engine::TypeInfo& type = p->type();
            for (const engine::FieldInfo& f : type.fields) {
                // Statics are shared and not fields of this profile; they are checked once after
                // the loop.
                if (f.isStatic) continue;
                // formatValue puts texts in quotes, so an empty one prints as two quote marks.
                EXPECT_EQ(engine::formatValue(f.get(p)), "\"\"") << f.name;
            }
            // Checked directly because signature fields are not registered and the loop above
            // cannot reach them.
            EXPECT_EQ(p->chartboostAppSignature_Android_ZAN, "");
        }
        // The tag is stored and applied even when the file fails, so the statics become empty
        // rather than keeping "before".
        EXPECT_EQ(Prefs::getString("UserPref"), "ZAN");
        for (const CopiedText& c : allCopies()) EXPECT_EQ(*c.target, "") << c.staticName;
        engine_.reset();
        // TearDown removes the last root again, which does nothing once the folder is gone.
        fs::remove_all(root);
    }
}

TEST_F(UserPreferencesTest, TheShippedProfilesHoldPlaceholdersOfTheRightShape) {
    startEngine(GB_SOURCE_DIR);
    UserPreferences* p = wokenProfile();
    // The streamed part is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    // True for an empty text too, which is why each use is paired with a length check.
    auto allOf = [](const std::string& s, const char* chars) {
        return s.find_first_not_of(chars) == std::string::npos;
    };
    for (const char* tag : {"ZAN", "KO"}) {
        SCOPED_TRACE(tag);
        p->SetAdIds(tag);
        p->SetStoreLinks(tag);
        EXPECT_EQ(UserPreferences::vantorGameId.size(), 7u);
        EXPECT_TRUE(allOf(UserPreferences::vantorGameId, "0123456789"));
        EXPECT_EQ(UserPreferences::admobBannerId.size(), 38u);
        EXPECT_EQ(UserPreferences::admobInterstitialId.size(), 38u);
        EXPECT_EQ(UserPreferences::chartboostAppId.size(), 24u);
        EXPECT_TRUE(allOf(UserPreferences::chartboostAppId, "0123456789abcdef"));
        EXPECT_EQ(UserPreferences::chartboostAppSignature.size(), 40u);
        EXPECT_TRUE(allOf(UserPreferences::chartboostAppSignature, "0123456789abcdef"));
        EXPECT_EQ(UserPreferences::adcolonyAppId.size(), 21u);
        EXPECT_EQ(UserPreferences::adcolonyZoneId.size(), 20u);
        // The same text for both tags; the link handler test for PromotionScript expects exactly
        // this text to be refused.
        EXPECT_EQ(UserPreferences::moreAppsLink, "Moreapp link Paste here");
        EXPECT_EQ(UserPreferences::rateUsLink, "Rateapp link Paste here");
    }
    EXPECT_EQ(p->vantorGameId_iOS_ZAN, "");
    EXPECT_EQ(p->rateUsLink_iOS_KO, "");
}

}  // namespace
