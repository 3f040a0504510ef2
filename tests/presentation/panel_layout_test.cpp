// The real scenes' panels laid out on a desktop window, a phone and an old 4:3 screen: within a
// panel (and the rate-us prompt over the success panel) no text, button or picture lies over
// another, every button is wholly on screen, and the HUD's corners keep clear of the countdown,
// the kill count, the minimap, the pause button and the touch controls' buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine.h"

using namespace engine;

namespace {

struct Part {
    std::string path;
    Rect rect;
    bool button;
};

std::string pathOf(const GameObject& go) {
    std::string path;
    for (const Transform* t = &go.transform(); t; t = t->parent()) path = "/" + t->gameObject().name() + path;
    return path;
}

bool hasGraphic(const GameObject& go) {
    return go.getComponent<Image>() || go.getComponent<Text>() || go.getComponent<Button>();
}

/// What a player sees as separate things on `panel`: its active children with a button, a text
/// or a picture, looking inside a child that only holds others (a box, a grid).
void collectParts(const GameObject& panel, std::vector<Part>& out) {
    for (const Transform* child : panel.transform().children()) {
        const GameObject& go = child->gameObject();
        if (!go.activeSelf()) continue;
        const bool button = go.getComponent<Button>() != nullptr;
        const bool container = !button && !go.getComponent<Text>() && !child->children().empty();
        if (container) {
            collectParts(go, out);
            continue;
        }
        if (!hasGraphic(go)) continue;
        Rect r;
        if (UI::screenRect(go, r)) out.push_back({pathOf(go), r, button});
    }
}

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void expectApart(const std::vector<Part>& parts, Vector2 screen) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Rect& r = parts[i].rect;
        if (parts[i].button) {
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= screen.x + 0.01f && r.y + r.height <= screen.y + 0.01f)
                << parts[i].path << " is not wholly on screen";
        }
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(overlap(r, parts[j].rect)) << parts[i].path << " lies over " << parts[j].path;
    }
}

const Vector2 kScreens[] = {{1280, 720}, {844, 390}, {1024, 768}};

class PanelLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        NavMesh::setCacheFolder(std::filesystem::temp_directory_path() / "gatebreak_panel_layout_navmesh");
        NavMesh::setCacheEnabled(true);
    }
    static void TearDownTestSuite() {
        NavMesh::setCacheFolder({});
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / "gatebreak_panel_layout_navmesh");
    }

    PanelLayout() {
        EngineConfig config;
        config.dataRoot = GB_SOURCE_DIR;
        engine = std::make_unique<Engine>(config);
        Prefs::deleteAll();
        Prefs::setInt("levelno", 1);
    }

    GameObject& load(int buildIndex) {
        std::string error;
        EXPECT_TRUE(engine->loadSceneNow(buildIndex, error)) << error;
        engine->frame(1.0 / 60);
        return *engine->scene().findByPath("/Canvas");
    }
    GameObject* find(const std::string& path) { return engine->scene().findByPath(path); }

    /// Shows only `shown` of the canvas's panels, and the parts they show.
    std::vector<Part> partsOf(GameObject& canvas, const std::vector<std::string>& panels,
                              const std::vector<std::string>& shown) {
        for (const std::string& name : panels) find("/Canvas/" + name)->setActive(false);
        std::vector<Part> parts;
        for (const std::string& name : shown) {
            GameObject* panel = find("/Canvas/" + name);
            panel->setActive(true);
            // A panel drawn over another is one card of its own there.
            if (panel->getComponent<RectTransform>()) {
                Rect card;
                if (UI::screenRect(*panel, card)) parts.push_back({pathOf(*panel), card, false});
            } else {
                collectParts(*panel, parts);
            }
        }
        (void)canvas;
        return parts;
    }

    std::unique_ptr<Engine> engine;
};

TEST_F(PanelLayout, GameplayPanelsKeepTheirPartsApart) {
    GameObject& canvas = load(1);
    const std::vector<std::string> panels = {"objectivPanel", "pausePanel",  "successPanel",
                                             "failPanel",     "rateUsPanel", "tutorialPanal"};
    const std::vector<std::vector<std::string>> shown = {
        {"objectivPanel"}, {"pausePanel"},    {"successPanel"},
        {"failPanel"},     {"tutorialPanal"}, {"successPanel", "rateUsPanel"},
    };
    find("/Canvas/failPanel/reason")->getComponent<Text>()->text = "You were killed";
    for (Vector2 screen : kScreens) {
        UI::setScreenSize(screen.x, screen.y);
        for (const auto& set : shown) {
            SCOPED_TRACE(set.back() + " at " + std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
            const std::vector<Part> parts = partsOf(canvas, panels, set);
            EXPECT_GE(parts.size(), 2u);
            expectApart(parts, screen);
            if (set.size() == 2) {
                // The card itself keeps its own parts apart too.
                std::vector<Part> card;
                collectParts(*find("/Canvas/rateUsPanel"), card);
                expectApart(card, screen);
            }
        }
    }
}

TEST_F(PanelLayout, TheHudKeepsClearOfThePlayTimeControls) {
    load(1);
    find("/Canvas/objectivPanel")->setActive(false);
    for (const char* group : {"/Canvas/hud/health", "/Canvas/hud/ammo"}) find(group)->setActive(true);
    const char* parts[] = {
        "/Canvas/hud/health",
        "/Canvas/hud/ammo",
        "/Canvas/pauseBtn",
        "/Canvas/timerPanal",
        "/Canvas/limitShow",
        "/Canvas/minimapTarget",
        "/Canvas/crosshair",
        "/Canvas/hud/ammoCue",
        "/Canvas/playerControls/moveStick",
        "/Canvas/playerControls/fireBtn",
        "/Canvas/playerControls/reloadBtn",
        "/Canvas/playerControls/jumpBtn",
        "/Canvas/playerControls/crouchBtn",
        "/Canvas/playerControls/leanLeftBtn",
        "/Canvas/playerControls/leanRightBtn",
        "/Canvas/playerControls/switchWeaponBtn",
    };
    for (Vector2 screen : kScreens) {
        UI::setScreenSize(screen.x, screen.y);
        SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
        std::vector<Part> placed;
        for (const char* path : parts) {
            GameObject* go = find(path);
            ASSERT_NE(go, nullptr) << path;
            go->setActive(true);  // as each shows in play
            Rect r;
            ASSERT_TRUE(UI::screenRect(*go, r)) << path;
            placed.push_back({path, r, true});
        }
        // Only the HUD's own parts are checked against the rest; the controls are not this test's.
        for (std::size_t i = 0; i < 2; ++i) {
            const Rect& r = placed[i].rect;
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= screen.x + 0.01f && r.y + r.height <= screen.y + 0.01f)
                << placed[i].path << " is not wholly on screen";
            for (std::size_t j = 0; j < placed.size(); ++j) {
                if (j == i) continue;
                EXPECT_FALSE(overlap(r, placed[j].rect)) << placed[i].path << " lies over " << placed[j].path;
            }
        }
    }
}

TEST_F(PanelLayout, MenuPanelsKeepTheirPartsApart) {
    GameObject& canvas = load(0);
    const std::vector<std::string> panels = {"mainMenuPanel", "itemSelectionPanel", "levelSelectionPanel", "exitPanel"};
    for (Vector2 screen : kScreens) {
        UI::setScreenSize(screen.x, screen.y);
        for (const std::string& panel : panels) {
            SCOPED_TRACE(panel + " at " + std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
            const std::vector<Part> parts = partsOf(canvas, panels, {panel});
            EXPECT_GE(parts.size(), 2u);
            expectApart(parts, screen);
        }
    }
}

}  // namespace
