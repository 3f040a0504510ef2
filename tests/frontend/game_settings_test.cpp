/*
 * Checks that player settings survive a round trip through the preferences store, that damaged
 * stored values are discarded, and that stored values reach the audio groups, the display, the
 * main camera and the settings panel. The tests write through settings::Values or straight into
 * Prefs, then reopen the store, start a scene or press buttons, and read the outcome back from the
 * engine. Prefs, Display, AudioVolumes, Time and Input are static and shared by the code under
 * test and the checks, so table rows that need a clean slate clear it themselves. Complaints about
 * bad values are counted through the trace.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/frontend_trace.h"
#include "frontend/game_settings.h"
#include "frontend/settings_store.h"
#include "platform/shooter_kit.h"

using namespace engine;
using namespace frontend_test;
using settings::Id;

namespace {

namespace fs = std::filesystem;

/// An engine over the project's data with a store file of its own, emptied for each test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { store = openTestStore("settings_store"); }
    void TearDown() override { closeTestStore(store); }
    // Closes and reopens the same path, so values read afterwards must have made it into the file
    // and not just into memory.
    void reopenStore() {
        Prefs::closeFile();
        Prefs::openFile(store);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    // What should be applied has to be stored before this call, because the one frame run here is
    // where the new component starts.
    GameSettings* makeSettings() {
        auto* s = GameObject::create("Settings")->addComponent<GameSettings>();
        frames(1);
        return s;
    }
    long warningsAbout(const std::string& key) const { return trace.errorsAbout(key); }

    fs::path store;
    // Must stay above engine: members are built in this order and the engine's initialiser calls
    // trace.config(). Destruction runs the other way round, so the trace outlives the engine.
    Trace trace;
    Engine engine{trace.config(sourceRoot())};
};

TEST_F(SettingsTest, ChangedSettingsComeBackFromTheStoreAndLeaveTheProgressKeysAlone) {
    // Four keys that are no settings, written first so that both the saving and the later
    // resetAll() have something they could damage.
    Prefs::setInt("levelno", 4);
    Prefs::setInt("totallevels", 6);
    Prefs::setInt("Gun", 2);
    Prefs::setString("UserPref", "ZAN");
    // The telling rows are those where value and kept differ: 0.74 comes back as 0.7, 87.4 as 87,
    // and 9 as 5, which is a limit and not a rounding. The rows that store 0 check through isSet()
    // that a zero still counts as set.
    const struct {
        Id id;
        float value, kept;  ///< As set, and as it comes back (snapped to its step).
    } cases[] = {
        {Id::MasterVolume, 0.3f, 0.3f},
        {Id::MusicVolume, 0.0f, 0.0f},
        {Id::EffectsVolume, 0.74f, 0.7f},
        {Id::MouseSensitivity, 2.5f, 2.5f},
        {Id::ControllerSensitivity, 9, 5},
        {Id::InvertTouch, 1, 1},
        {Id::FieldOfView, 87.4f, 87},
        {Id::Fullscreen, 1, 1},
        {Id::WindowWidth, 1600, 1600},
        {Id::WindowHeight, 900, 900},
        {Id::FrameCap, 144, 144},
        {Id::Vsync, 0, 0},
        {Id::ResolutionScale, 0.75f, 0.75f},
        {Id::Captions, 0, 0},
    };
    settings::Values values = settings::Values::load();
    // No separate save follows, so change() itself must have put each value in the store before it
    // is reopened.
    for (const auto& c : cases) values.change(c.id, c.value);
    reopenStore();
    // A second object, so the checks cannot be met by values that the first one still holds.
    settings::Values back = settings::Values::load();
    for (const auto& c : cases) {
        SCOPED_TRACE(settings::keyOf(c.id));
        EXPECT_FLOAT_EQ(back.get(c.id), c.kept);
        EXPECT_TRUE(back.isSet(c.id));
    }
    // VoiceVolume is left out of the table to stand for a setting nobody touched: get() gives the
    // default 1 while isSet() stays false.
    EXPECT_FLOAT_EQ(back.get(Id::VoiceVolume), 1) << "never set: the default";
    EXPECT_FALSE(back.isSet(Id::VoiceVolume));
    EXPECT_EQ(Prefs::getInt("levelno"), 4);
    EXPECT_EQ(Prefs::getInt("totallevels"), 6);
    EXPECT_EQ(Prefs::getInt("Gun"), 2);
    EXPECT_EQ(Prefs::getString("UserPref"), "ZAN");
    EXPECT_TRUE(trace.errors.empty());

    back.resetAll();
    reopenStore();
    // Looks at the kind of the key and not at its value: a reset that wrote the defaults into the
    // store would pass a check of values but leave the keys set.
    for (const auto& c : cases) EXPECT_EQ(Prefs::kind(settings::keyOf(c.id)), Prefs::Kind::None);
    EXPECT_EQ(Prefs::getInt("levelno"), 4) << "a reset of the settings is not a reset of the game";
}

TEST_F(SettingsTest, ADamagedValueFallsBackToItsDefaultWithOneWarningAndNothingElseIsLost) {
    // The writers go straight to Prefs because change() adjusts what it is given, as the 9 kept as
    // 5 in the test above shows, and so could not store a bad value. The rows cover numbers out of
    // range, text in place of a number, and a fraction where a whole number belongs.
    const struct {
        const char* what;
        Id id;
        std::function<void(const std::string&)> write;
    } cases[] = {
        {"a volume above 1", Id::MasterVolume, [](const std::string& k) { Prefs::setFloat(k, 1.5f); }},
        {"a negative volume", Id::MusicVolume, [](const std::string& k) { Prefs::setFloat(k, -0.1f); }},
        {"a text", Id::VoiceVolume, [](const std::string& k) { Prefs::setString(k, "loud"); }},
        {"a sensitivity of 0", Id::MouseSensitivity, [](const std::string& k) { Prefs::setFloat(k, 0); }},
        {"a toggle of 2", Id::InvertMouse, [](const std::string& k) { Prefs::setInt(k, 2); }},
        {"a fraction for a whole number", Id::FieldOfView, [](const std::string& k) { Prefs::setFloat(k, 75.5f); }},
        {"a field of view of 200", Id::FieldOfView, [](const std::string& k) { Prefs::setInt(k, 200); }},
        {"a window too small", Id::WindowWidth, [](const std::string& k) { Prefs::setInt(k, 10); }},
        {"a negative frame cap", Id::FrameCap, [](const std::string& k) { Prefs::setInt(k, -30); }},
        {"a resolution scale of 4", Id::ResolutionScale, [](const std::string& k) { Prefs::setFloat(k, 4); }},
        {"captions as text", Id::Captions, [](const std::string& k) { Prefs::setString(k, "on"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::deleteAll();
        // The error count below is for one row alone; without this the second row would find 2
        // errors instead of 1.
        trace.errors.clear();
        Prefs::setInt("levelno", 7);
        Prefs::setInt("PolicyAgreed", 1);
        // The healthy neighbour must differ from the damaged setting, so a row for EffectsVolume
        // would use VoiceVolume instead.
        const Id other = c.id == Id::EffectsVolume ? Id::VoiceVolume : Id::EffectsVolume;
        Prefs::setFloat(settings::keyOf(other), 0.4f);
        const std::string key = settings::keyOf(c.id);
        c.write(key);
        reopenStore();

        settings::Values values = settings::Values::load();
        EXPECT_FLOAT_EQ(values.get(c.id), settings::setting(c.id).defaultValue);
        // Together with the next check: exactly one error in total, and it is the one that names
        // the damaged key.
        EXPECT_EQ(trace.errors.size(), 1u);
        EXPECT_EQ(warningsAbout(key), 1);
        EXPECT_EQ(Prefs::kind(key), Prefs::Kind::None) << "the damaged value is dropped";
        EXPECT_FLOAT_EQ(values.get(other), 0.4f);
        EXPECT_EQ(Prefs::getInt("levelno"), 7);
        EXPECT_EQ(Prefs::getInt("PolicyAgreed"), 1);
        // The first load removed the bad key, so a second one finds nothing left to complain about
        // and the count stays at 1.
        settings::Values::load();
        EXPECT_EQ(trace.errors.size(), 1u) << "said once, not at every scene";
    }
}

TEST_F(SettingsTest, VolumesAndTheWindowAreAppliedWhenTheSceneStarts) {
    const struct {
        Id id;
        float value;
        std::function<float()> applied;
    } cases[] = {
        {Id::MasterVolume, 0.5f, [] { return AudioVolumes::volume(AudioGroup::Master); }},
        {Id::EffectsVolume, 0.2f, [] { return AudioVolumes::volume(AudioGroup::Effects); }},
        {Id::VoiceVolume, 0.7f, [] { return AudioVolumes::volume(AudioGroup::Voice); }},
        {Id::MusicVolume, 0.1f, [] { return AudioVolumes::volume(AudioGroup::Music); }},
        {Id::ResolutionScale, 0.5f, [] { return Display::resolutionScale(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(settings::keyOf(c.id));
        Prefs::deleteAll();
        // Stored before the scene and its GameSettings exist, so the value has to arrive through
        // the component's start.
        settings::Values().change(c.id, c.value);
        engine.newScene();
        Display::take();
        makeSettings();
        EXPECT_FLOAT_EQ(c.applied(), c.value);
    }

    // The window is asked for only what the player has set, so it stays as it was opened.
    Prefs::deleteAll();
    engine.newScene();
    // Takes the pending display request and drops it, so that one left by the rows above is not
    // mistaken for one made by this scene.
    Display::take();
    makeSettings();
    DisplayRequest untouched = Display::take();
    EXPECT_FALSE(untouched.fullscreen || untouched.windowWidth || untouched.frameCap || untouched.vsync ||
                 untouched.resolutionScale);
    settings::Values().change(Id::FrameCap, 60);
    settings::Values().change(Id::Fullscreen, 1);
    // The request was last taken into untouched, so the next take() shows only what has been asked
    // for since then.
    engine.newScene();
    makeSettings();
    DisplayRequest set = Display::take();
    EXPECT_EQ(set.frameCap, 60);
    EXPECT_EQ(set.fullscreen, true);
    EXPECT_FALSE(set.vsync || set.windowWidth);
}

TEST_F(SettingsTest, FieldOfViewSensitivityAndEachSourcesInvertReachTheMainCamera) {
    settings::Values stored;
    // The three sensitivities differ, and only the mouse is left without invert, so a value that
    // went to the wrong source would show up in the checks.
    stored.change(Id::MouseSensitivity, 2);
    stored.change(Id::TouchSensitivity, 0.5f);
    stored.change(Id::ControllerSensitivity, 3);
    stored.change(Id::InvertController, 1);
    stored.change(Id::InvertTouch, 1);
    stored.change(Id::FieldOfView, 80);
    makeSettings();
    // Created after the settings component, so the values must also reach a camera that appears
    // later.
    auto* camera = GameObject::create("MainCamera")->addComponent<kit::CameraControl>();
    frames(1);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 80);
    EXPECT_FLOAT_EQ(camera->viewFieldOfView, 80) << "the view shows it, not aiming";
    EXPECT_FLOAT_EQ(camera->mouseSensitivity, 2);
    EXPECT_FLOAT_EQ(camera->touchSensitivity, 0.5f);
    EXPECT_FLOAT_EQ(camera->controllerSensitivity, 3);
    EXPECT_TRUE(camera->invertController);
    EXPECT_TRUE(camera->invertTouch);
    EXPECT_FALSE(camera->invertMouse);
    EXPECT_FALSE(camera->invertY) << "the scene's own invert is not the settings'";
    // Each source looks up by one degree on its own, then the mouse and the controller, or the
    // mouse and the touch pad, together: every source turns its own way in the same frame.
    const struct {
        std::vector<kit::InputSource> sources;
        // The sum over the row's sources. Mouse and controller give 2 - 3 = -1; one invert flag
        // shared by the whole frame would give -5 or 5 instead.
        float pitchChange;  ///< Degrees up: +sensitivity, or -sensitivity where inverted.
    } cases[] = {
        {{kit::InputSource::KeyboardMouse}, 2},
        {{kit::InputSource::Controller}, -3},
        {{kit::InputSource::Touch}, -0.5f},
        {{kit::InputSource::KeyboardMouse, kit::InputSource::Controller}, 2 - 3},
        {{kit::InputSource::KeyboardMouse, kit::InputSource::Touch}, 2 - 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitchChange);
        // The rows share one camera and its pitch carries over, moving by 2, then -3, then -0.5,
        // so only the difference within a row is compared.
        const float pitchBefore = camera->pitch;
        for (kit::InputSource source : c.sources) kit::PlayerInput::current().addLook(source, {0, 1});
        frames(1);
        EXPECT_NEAR(camera->pitch - pitchBefore, c.pitchChange, 1e-4f);
    }
}

/// The menu scene as shipped: its Settings button and panel.
TEST_F(SettingsTest, ThePanelStepsASettingSavesItAndShowsIt) {
    std::string error;
    ASSERT_TRUE(engine.loadSceneNow(0, error)) << error;
    frames(1);
    Scene& scene = SceneManager::activeScene();
    // Goes through Button::press(), so a button that cannot be pressed fails here with its reason.
    // ASSERT leaves only the lambda: after a failure the test carries on with the checks that
    // follow.
    auto press = [&](const std::string& path) {
        GameObject* go = scene.findByPath(path);
        ASSERT_NE(go, nullptr) << path;
        ASSERT_TRUE(go->getComponent<Button>()->press()) << go->getComponent<Button>()->pressBlocker();
        frames(1);
    };
    auto shown = [&](const std::string& row) {
        return scene.findByPath("/Settings/panel/rows/" + row + "/value")->getComponent<Text>()->text;
    };
    GameObject* panel = scene.findByPath("/Settings/panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->activeSelf());
    press("/Canvas/mainMenuPanel/settings");
    EXPECT_TRUE(panel->activeSelf());

    // The rows run in order on one panel and build on each other: the second "less" takes the
    // master volume from 90% to 80%, and frameCap goes from Off to 30 fps and back. Reordering
    // them changes the expected texts.
    const struct {
        std::string row, arrow, shown;
        std::string key;
        float stored;
    } cases[] = {
        {"masterVolume", "less", "90%", "settings.masterVolume", 0.9f},
        {"masterVolume", "less", "80%", "settings.masterVolume", 0.8f},
        {"musicVolume", "more", "90%", "settings.musicVolume", 0.9f},
        {"invertMouse", "more", "On", "settings.invertMouse", 1},
        {"invertMouse", "less", "Off", "settings.invertMouse", 0},
        {"fieldOfView", "more", "65\u00b0", "settings.fieldOfView", 65},
        {"frameCap", "more", "30 fps", "settings.frameCap", 30},
        {"frameCap", "less", "Off", "settings.frameCap", 0},
        {"windowSize", "more", "1600x900", "settings.windowWidth", 1600},
        {"mouseSensitivity", "more", "1.1", "settings.mouseSensitivity", 1.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row + " " + c.arrow);
        press("/Settings/panel/rows/" + c.row + "/" + c.arrow);
        EXPECT_EQ(shown(c.row), c.shown);
        // A setting may be stored as a float or as an int, so the kind found in the store picks
        // the getter.
        const float stored = Prefs::kind(c.key) == Prefs::Kind::Float ? Prefs::getFloat(c.key)
                                                                      : static_cast<float>(Prefs::getInt(c.key));
        EXPECT_FLOAT_EQ(stored, c.stored);
    }
    EXPECT_FLOAT_EQ(AudioVolumes::volume(AudioGroup::Master), 0.8f) << "applied at once";

    press("/Settings/panel/defaults");
    EXPECT_EQ(shown("masterVolume"), "100%");
    EXPECT_EQ(Prefs::kind("settings.masterVolume"), Prefs::Kind::None);
    DisplayRequest reset = Display::take();
    // The windowSize step had moved the width to 1600, so 1280 here has to come from the defaults
    // button.
    EXPECT_EQ(reset.windowWidth, 1280) << "the defaults put the window back too";
    press("/Settings/panel/back");
    EXPECT_FALSE(panel->activeSelf());

    // Opened over a pause, it goes when play resumes behind it; opened in the menu, it stays.
    Time::setTimeScale(0);
    // press() runs a frame while the time scale is 0, so the panel sees that it was opened in a
    // stopped game. Setting the scale to 1 is the resume.
    press("/Canvas/mainMenuPanel/settings");
    ASSERT_TRUE(panel->activeSelf());
    Time::setTimeScale(1);
    frames(1);
    EXPECT_FALSE(panel->activeSelf());
    press("/Canvas/mainMenuPanel/settings");
    // Ten frames at scale 1 leave the panel open, so it is the change from stopped to running that
    // closes it, not running time as such.
    frames(10);
    EXPECT_TRUE(panel->activeSelf());
    // front() is evaluated only when the check fails, which means the list is not empty by then.
    EXPECT_TRUE(trace.errors.empty()) << trace.errors.front();
}

TEST_F(SettingsTest, AControllerWorksThePanelWhileItIsOpen) {
    std::string error;
    ASSERT_TRUE(engine.loadSceneNow(0, error)) << error;
    Input::setGamepadConnected(true);
    frames(2);
    // Press and release each get a frame of their own, so the next tap counts as a new press.
    auto tap = [&](int button) {
        Input::pressGamepadButton(button);
        frames(1);
        Input::releaseGamepadButton(button);
        frames(1);
    };
    Scene& scene = SceneManager::activeScene();
    // Pressed directly and not with the pad, so the focus found below was set by opening the panel
    // and not by steering there.
    ASSERT_TRUE(scene.findByPath("/Canvas/mainMenuPanel/settings")->getComponent<Button>()->press());
    frames(2);
    // The panel's first button takes the focus: the master volume's "<".
    ASSERT_NE(PadNavigation::focused(), nullptr);
    EXPECT_EQ(PadNavigation::focused()->gameObject().path(), "/Settings/panel/rows/masterVolume/less");
    tap(GamepadButton::South);
    // An exact comparison: one step down from 1 must store the very float 0.9f, and the step back
    // up must land on 1 again.
    EXPECT_EQ(Prefs::getFloat("settings.masterVolume"), 0.9f);
    tap(GamepadButton::DpadRight);
    ASSERT_NE(PadNavigation::focused(), nullptr);
    EXPECT_EQ(PadNavigation::focused()->gameObject().path(), "/Settings/panel/rows/masterVolume/more");
    tap(GamepadButton::South);
    EXPECT_EQ(Prefs::getFloat("settings.masterVolume"), 1.0f);
}

}  // namespace
