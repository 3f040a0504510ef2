/*
 * Drives the game from boot to the last level by looking at the scene and its panels once per
 * frame and pressing what they offer. Brain is a small state machine: beforeFrame() picks menu or
 * gameplay handling by scene, startLevel() opens a level, play() hands the frame to LevelPlayer,
 * and end() reports the result and moves on or finishes. runAutoplay() sets up the engine and
 * store around it and steps both in fixed frames. beforeFrame() has to run ahead of the engine's
 * frame, so that its input is there when that frame reads it.
 */
#include "app/bot/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#include "app/bot/level_player.h"
#include "platform/ads.h"
#include "platform/minimap.h"
#include "platform/shooter_kit.h"

namespace app {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr int kLevels = 10;
constexpr int kGameplayScene = 1;
constexpr int kMenuScene = 0;
constexpr int kPrivacyScene = 3;
/// Real seconds between two presses of the menus, about as quick as a person's hand.
constexpr double kClickPause = 0.35;
/// Real seconds of play after which a level that has not ended counts as stuck; far beyond any
/// countdown, cut scene or panel of the game.
constexpr double kStuckSeconds = 900;

}  // namespace

// Seconds are rounded to whole ones: level 3 completed in 83.6 s with 7 kills and 64 hit points
// gives "level 3 complete in 84 s, 7 kills, hp 64".
std::string resultLine(const LevelResult& r) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f", r.seconds);
    std::string line = "level " + std::to_string(r.level) + (r.complete ? " complete" : " failed") + " in " + seconds +
                       " s, " + std::to_string(r.kills) + " kills, hp " + std::to_string(r.hp);
    if (!r.why.empty()) line += " (" + r.why + ")";
    return line;
}

class Autoplayer::Brain {
public:
    Brain(AutoplayOptions options, std::function<void(const LevelResult&)> onLevel)
        : options_(std::move(options)), onLevel_(std::move(onLevel)) {
        // With level 4 asked for, first and last are both 4, so one completion ends the run; with
        // none the run goes from 1 to kLevels.
        level_ = options_.level.value_or(1);
        lastLevel_ = options_.level.value_or(kLevels);
    }

    void beforeFrame(double realSeconds) {
        if (finished_) return;
        clock_ += realSeconds;
        engine::Scene& scene = engine::Engine::current().scene();
        // Done before the click pause is checked, so no held key or LevelPlayer of an old scene
        // lasts into another one.
        if (scene.buildIndex() != kGameplayScene) {
            levelPlayer_.reset();
            releaseAll();
        }
        // The pause holds back presses only: after a click at 10.0 s panels are left alone until
        // 10.35 s, but a live level is still played on each frame between.
        if (clock_ < nextClick_) {
            if (scene.buildIndex() == kGameplayScene && playing_) play(realSeconds);
            return;
        }
        switch (scene.buildIndex()) {
            case kPrivacyScene: click(scene, "/Canvas/continue"); break;
            case kMenuScene: menu(scene); break;
            case kGameplayScene: gameplay(scene, realSeconds); break;
            default: break;  // the splash and the opening cut scenes run by themselves
        }
        // levelClock_ moves at a level's start and at its end, so time spent in menus between
        // levels counts towards the limit too.
        if (clock_ - levelClock_ > kStuckSeconds) end(false, "stuck");
    }

    bool finished() const { return finished_; }
    // A run cut short before the bot finished, such as by the game quitting, also gives 1.
    int exitCode() const { return failed_ || !finished_ ? 1 : 0; }

private:
    // ---- menus and panels: pressed through the UI's pointer as a finger would

    bool shown(engine::Scene& scene, const char* path) const {
        GameObject* o = scene.findByPath(path);
        return o && o->activeInHierarchy();
    }

    // Only an accepted press starts the pause. A missing, inactive or refusing button returns
    // false and is tried again on the next frame.
    bool click(engine::Scene& scene, const char* path) {
        GameObject* o = scene.findByPath(path);
        auto* button = o ? o->getComponent<engine::Button>() : nullptr;
        if (!button || !o->activeInHierarchy() || !button->press()) return false;
        nextClick_ = clock_ + kClickPause;
        return true;
    }

    void menu(engine::Scene& scene) {
        if (shown(scene, "/Canvas/exitPanel")) {
            click(scene, "/Canvas/exitPanel/no");
        } else if (shown(scene, "/Canvas/levelSelectionPanel")) {
            // Choosing takes two presses: with level_ 3 and pickedLevel_ 0 it presses levels/3
            // first, and start only once the pause is over.
            if (pickedLevel_ != level_) {
                std::string path = "/Canvas/levelSelectionPanel/levels/" + std::to_string(level_);
                if (click(scene, path.c_str())) pickedLevel_ = level_;
            } else {
                click(scene, "/Canvas/levelSelectionPanel/start");
            }
        } else if (shown(scene, "/Canvas/itemSelectionPanel")) {
            click(scene, "/Canvas/itemSelectionPanel/select");
        } else if (shown(scene, "/Canvas/mainMenuPanel")) {
            click(scene, "/Canvas/mainMenuPanel/play");
        }
    }

    void gameplay(engine::Scene& scene, double realSeconds) {
        if (shown(scene, "/Canvas/objectivPanel")) {
            releaseAll();
            // The level goes live only if the press was accepted; otherwise the panel is met again
            // next frame.
            if (click(scene, "/Canvas/objectivPanel/skip")) startLevel();
            return;
        }
        if (shown(scene, "/Canvas/tutorialPanal")) {
            releaseAll();
            click(scene, "/Canvas/tutorialPanal/ok");
            return;
        }
        if (shown(scene, "/Canvas/rateUsPanel")) {
            click(scene, "/Canvas/rateUsPanel/no");
            return;
        }
        if (shown(scene, "/Canvas/failPanel")) {
            releaseAll();
            // The panel stays up for many frames; playing_ is cleared by end(), so the level is
            // reported once. An empty reason stands for a failure without a death seen.
            if (playing_) end(false, deathSeen_ ? "killed" : "");
            return;
        }
        if (shown(scene, "/Canvas/successPanel")) {
            releaseAll();
            if (playing_) end(true, "");
            // end() may just have finished the run, in which case next is not pressed. Zero
            // matches no level, so a level selection met afterwards is picked afresh.
            if (!finished_ && click(scene, "/Canvas/successPanel/next")) pickedLevel_ = 0;
            return;
        }
        if (playing_) play(realSeconds);
    }

    void startLevel() {
        playing_ = true;
        deathSeen_ = false;
        levelClock_ = clock_;
        pickedLevel_ = 0;
        levelStartTime_ = engine::Time::timeAsDouble();
        // A new LevelPlayer for each level, so kills and remembered enemies start from nothing.
        levelPlayer_ = std::make_unique<LevelPlayer>(options_.shootCivilians);
        if (options_.onLevelLive) options_.onLevelLive();
    }

    void play(double realSeconds) {
        if (!levelPlayer_) return;
        levelPlayer_->think(realSeconds);
        // Latched here because play() no longer runs once the fail panel shows, and end() needs
        // the answer then.
        if (levelPlayer_->playerDead()) deathSeen_ = true;
        // Has to stay the last step: end() destroys levelPlayer_.
        if (levelPlayer_->shotBystander()) end(false, "shot a bystander");
    }

    void end(bool complete, std::string why) {
        LevelResult r;
        r.level = level_;
        r.complete = complete;
        r.seconds = engine::Time::timeAsDouble() - levelStartTime_;
        // Read before the reset below, which drops the counts with the LevelPlayer.
        r.kills = levelPlayer_ ? levelPlayer_->kills() : 0;
        r.hp = levelPlayer_ ? levelPlayer_->hitPoints() : 0;
        r.why = std::move(why);
        playing_ = false;
        releaseAll();
        levelPlayer_.reset();
        if (onLevel_) onLevel_(r);
        // Restarts the stuck timer, which also keeps beforeFrame() from ending the same level a
        // second time as stuck.
        levelClock_ = clock_;
        if (!complete) {
            // One failed level stops the whole run; later levels are not tried.
            failed_ = true;
            finished_ = true;
        } else if (level_ >= lastLevel_) {
            finished_ = true;
        } else {
            ++level_;
        }
    }

    void releaseAll() {
        if (engine::Engine::exists()) kit::PlayerInput::current().release(kit::InputSource::Script);
    }

    AutoplayOptions options_;
    std::function<void(const LevelResult&)> onLevel_;
    std::unique_ptr<LevelPlayer> levelPlayer_;
    int level_ = 1, lastLevel_ = kLevels, pickedLevel_ = 0;
    double clock_ = 0, nextClick_ = 0, levelClock_ = 0;
    double levelStartTime_ = 0;  ///< Game time when the objective closed: the countdown runs on it.
    bool playing_ = false, finished_ = false, failed_ = false, deathSeen_ = false;
};

Autoplayer::Autoplayer(AutoplayOptions options, std::function<void(const LevelResult&)> onLevel)
    : brain_(std::make_unique<Brain>(std::move(options), std::move(onLevel))) {}
// Defined here, where Brain is complete, since the unique_ptr must be able to delete it.
Autoplayer::~Autoplayer() = default;
void Autoplayer::beforeFrame(double realSeconds) { brain_->beforeFrame(realSeconds); }
bool Autoplayer::finished() const { return brain_->finished(); }
int Autoplayer::exitCode() const { return brain_->exitCode(); }

void prepareStore(const AutoplayOptions& options) {
    if (!options.level) {
        engine::Prefs::deleteAll();
        return;
    }
    // Only ever raises the stored value: for level 4 a stored 2 becomes 4, while a stored 7 stays.
    if (engine::Prefs::getInt("totallevels") < *options.level) engine::Prefs::setInt("totallevels", *options.level);
}

int runAutoplay(const AutoplayOptions& autoplay, const PlayOptions& play, std::ostream& out, std::ostream& err) {
    bool quit = false;
    engine::EngineConfig config;
    config.dataRoot = play.dataRoot;
    config.seed = play.seed;
    // Silenced so that `out` carries nothing but the result lines; errors still go to `err`.
    config.trace.log = [](std::string_view) {};
    config.trace.sceneLoaded = [](int, std::string_view) {};
    config.trace.url = [](std::string_view) {};
    config.trace.urlRefused = [](std::string_view) {};
    config.trace.quit = [&quit] { quit = true; };
    config.trace.error = [&err](std::string_view text) { err << "error: " << text << '\n'; };
    engine::DateTime start = play.clockStart;
    // Both clocks count from the given start by the engine's own time, not the machine's date: 2.5
    // s in, the UTC one reads the start plus 2500 ms.
    config.localClock = [start] { return addSeconds(start, engine::Time::realtimeAsDouble()); };
    config.utcClock = [start] {
        return toUnixMilliseconds(start) + static_cast<std::int64_t>(engine::Time::realtimeAsDouble() * 1000);
    };
    engine::Engine engine(config);
    engine::Prefs::openFile(play.prefsFile);
    ads::AdService::instance().setTrace([](std::string_view) {});

    Autoplayer bot(autoplay, [&out](const LevelResult& r) { out << resultLine(r) << std::endl; });
    // Needs the store opened above, and comes before the scene loads so that the scene finds the
    // prepared progress.
    prepareStore(autoplay);
    std::string error;
    // One level starts from the menu; every level from the first boot of a fresh install.
    bool loaded = engine.loadSceneNow(autoplay.level ? kMenuScene : kPrivacyScene, error);
    int code = 1;
    if (!loaded) {
        err << "gatebreak: " << error << '\n';
        code = kPlayBadScript;
    } else {
        // A fixed step whatever the machine's speed: 50 fps gives 0.02 s to bot and engine alike.
        const double frame = 1.0 / play.fps;
        while (!bot.finished() && !quit) {
            bot.beforeFrame(frame);
            engine.frame(frame);
        }
        code = bot.exitCode();
    }
    // Reached after a failed load as well, so the trace and the store are released on both paths.
    ads::AdService::instance().setTrace({});
    engine::Prefs::closeFile();
    return code;
}

}  // namespace app
