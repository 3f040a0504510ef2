// The ad service on screen: placeholders built from engine UI objects, kept across scene loads.

#include <cmath>
#include <cstdio>

#include "platform/ads.h"
#include "platform/engine.h"

namespace ads {

/// The interstitial placeholder's own script: counts down in real time (play is paused behind
/// it), then lets its close button close it.
class AdPlaceholder : public engine::Behaviour {
public:
    double shownFor = 0;  ///< Real seconds on screen.
    engine::Ref<engine::Button> closeButton;
    engine::Ref<engine::Text> closeLabel;

    void update() override;
    void close() { AdService::instance().closeInterstitial(); }
};

namespace {

using namespace engine;

constexpr int kInterstitialSortOrder = 100;
constexpr int kBannerSortOrder = 90;
constexpr float kBannerHeight = 90;  ///< Reference pixels of a 1080-high screen.

struct Screen {
    bool onScreen = false;
    bool interstitial = false;     ///< Showing, whether or not its objects live (a scene load).
    float pausedFrom = 1;          ///< The time scale play had when the interstitial came.
    std::uint64_t pauseWrite = 0;  ///< Time::timeScaleWrites right after the ad's own pause.
    double shownFor = 0;
    Ref<GameObject> interstitialRoot, bannerRoot;
    bool systemAdded = false;
};

Screen& screen() { return perEngine<Screen>(); }

GameObject* uiObject(const std::string& name, Transform* parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 size,
                     Vector2 position) {
    GameObject* go = GameObject::create(name, parent);
    auto* rect = go->addComponent<RectTransform>();
    rect->anchorMin = anchorMin;
    rect->anchorMax = anchorMax;
    rect->sizeDelta = size;
    rect->anchoredPosition = position;
    return go;
}

Text* label(GameObject* go, const std::string& text, int size, Color color) {
    auto* t = go->addComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->alignment = TextAlignment::MiddleCenter;
    return t;
}

GameObject* rootCanvas(const std::string& name, int sortOrder) {
    GameObject* root = GameObject::create(name);
    auto* canvas = root->addComponent<Canvas>();
    canvas->matchWidthOrHeight = 1;
    canvas->sortOrder = sortOrder;
    return root;
}

void buildInterstitial() {
    Screen& s = screen();
    GameObject* root = rootCanvas("AdInterstitial", kInterstitialSortOrder);
    // The cover takes every pointer: nothing behind the ad can be pressed.
    root->addComponent<Image>()->color = Color{0.03f, 0.03f, 0.05f, 0.96f};
    Transform* at = &root->transform();
    label(uiObject("title", at, {0.5f, 0.5f}, {0.5f, 0.5f}, {1400, 120}, {0, 260}), "Advertisement", 72,
          Color{0.95f, 0.85f, 0.4f, 1});
    GameObject* frame = uiObject("frame", at, {0.5f, 0.5f}, {0.5f, 0.5f}, {1100, 360}, {0, 0});
    frame->addComponent<Image>()->color = Color{0.16f, 0.2f, 0.28f, 1};
    label(uiObject("body", &frame->transform(), {0, 0}, {1, 1}, {0, 0}, {0, 0}),
          "Your ad here: the local ad service shows a placeholder", 36, Color{0.85f, 0.88f, 0.92f, 1});
    GameObject* close = uiObject("close", at, {0.5f, 0.5f}, {0.5f, 0.5f}, {420, 110}, {0, -300});
    close->addComponent<Image>()->color = Color{0.18f, 0.42f, 0.78f, 1};
    auto* button = close->addComponent<Button>();
    button->interactable = false;
    button->onClick.push_back(UiCall{root, "close", {}});
    GameObject* closeText = uiObject("label", &close->transform(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto* placeholder = root->addComponent<AdPlaceholder>();
    placeholder->shownFor = s.shownFor;
    placeholder->closeButton = button;
    placeholder->closeLabel = label(closeText, "", 40, Color{1, 1, 1, 1});
    placeholder->update();
    s.interstitialRoot = root;
}

void buildBanner() {
    GameObject* root = rootCanvas("AdBanner", kBannerSortOrder);
    GameObject* strip =
        uiObject("strip", &root->transform(), {0, 1}, {1, 1}, {0, kBannerHeight}, {0, -kBannerHeight / 2});
    auto* image = strip->addComponent<Image>();
    image->color = Color{0.93f, 0.93f, 0.9f, 0.92f};
    // Drawn over the top of the screen, but never in the way of the game's own buttons there.
    image->raycastTarget = false;
    label(uiObject("text", &strip->transform(), {0, 0}, {1, 1}, {0, 0}, {0, 0}), "Advertisement: banner", 34,
          Color{0.2f, 0.2f, 0.25f, 1});
    screen().bannerRoot = root;
}

void destroyRoot(Ref<GameObject>& root) {
    if (root) destroy(root.get());
    root = nullptr;
}

/// A scene load takes every object with it; what the service shows comes back in the new scene.
class AdScreenSystem final : public System {
public:
    void sceneLoaded(Scene&) override {
        Screen& s = screen();
        if (!s.onScreen) return;
        if (s.interstitial && !s.interstitialRoot) buildInterstitial();
        if (AdService::instance().bannerShowing() && !s.bannerRoot) buildBanner();
    }
};

}  // namespace

void AdPlaceholder::update() {
    shownFor += Time::unscaledDeltaTime();
    screen().shownFor = shownFor;
    const double left = AdService::kCloseAfterSeconds - shownFor;
    const bool closable = left <= 0;
    if (closeButton) closeButton->interactable = closable;
    if (!closeLabel) return;
    char text[32];
    if (closable) std::snprintf(text, sizeof text, "Close");
    else std::snprintf(text, sizeof text, "Close in %d", static_cast<int>(std::ceil(left)));
    if (closeLabel->text != text) closeLabel->text = text;
}

void AdService::setOnScreen(bool on) {
    Screen& s = screen();
    s.onScreen = on;
    if (on && !s.systemAdded && Engine::exists()) {
        Engine::current().addSystem(std::make_unique<AdScreenSystem>());
        s.systemAdded = true;
    }
    if (!on) {
        destroyRoot(s.interstitialRoot);
        destroyRoot(s.bannerRoot);
    }
}

bool AdService::onScreen() const { return screen().onScreen; }

bool AdService::interstitialShowing() const { return screen().interstitial; }

bool AdService::closeInterstitial() {
    Screen& s = screen();
    if (!s.interstitial || s.shownFor < kCloseAfterSeconds) return false;
    s.interstitial = false;
    destroyRoot(s.interstitialRoot);
    // Whatever set the time scale meanwhile keeps it (a pause panel opened behind the ad by a
    // lost focus stays paused); only the ad's own pause is lifted.
    if (Time::timeScaleWrites() == s.pauseWrite) Time::setTimeScale(s.pausedFrom);
    return true;
}

void AdService::showOnScreen(bool interstitial) {
    Screen& s = screen();
    if (!s.onScreen || !Engine::exists()) return;
    if (!interstitial) {
        if (!s.bannerRoot) buildBanner();
        return;
    }
    if (s.interstitial) return;  // one at a time, as a network serves them
    s.interstitial = true;
    s.shownFor = 0;
    s.pausedFrom = Time::timeScale();
    Time::setTimeScale(0);
    s.pauseWrite = Time::timeScaleWrites();
    buildInterstitial();
}

void AdService::hideOnScreen() { destroyRoot(screen().bannerRoot); }

ENGINE_TYPE(AdPlaceholder, engine::Behaviour) { t.op("close", &AdPlaceholder::close); }

}  // namespace ads
