/*
 * Runs play scripts given as text and compares the trace, the error output and the exit code with
 * what is expected. PlayProbe and PlayHealth are registered by name, so the fixture scenes can
 * hold them and script lines can read their fields and call their operations; what they log comes
 * back as "log:" lines. Most scripts go through play(), either from the tables of good and bad
 * lines or from single tests of clocks, seeds, limits, hashes and escaping. Exit code 0 means the
 * script ran, 1 that an expect or until failed, and 2 that a line could not be carried out.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/play_script.h"
#include "fixtures/run_play.h"

using namespace engine;

namespace {

// Scene order in fixtures/play/scenes/arena.json: Alpha, Beta (inactive, two probes), Gate Keeper.
struct PlayProbe : Behaviour {
    int count = 0;
    float ratio = 0.5f;
    // A double next to the float ratio, so that the two precisions can be told apart: 1e300 is
    // accepted here and refused for ratio.
    double precise = 0.25;
    std::string label;
    bool flag = false;
    // Off by default, so that key events are logged only by a probe whose script turned this on.
    bool listen = false;
    Vector3 offset{0, 0, 0};
    Color tint{1, 1, 1, 1};
    Ref<GameObject> target;
    // Prints as the object it sits on ("Beta inactive"), yet a path can go on through it to the
    // component's fields: buddy.count reads 2.
    Ref<PlayProbe> buddy;
    // A reference to a Text prints as the text it shows, not as an object name. To compare its
    // object's state, a script expects just active or inactive.
    Ref<Text> caption;
    std::vector<Ref<Text>> captions;
    std::vector<int> numbers;
    std::vector<std::string> names;
    // Counts this probe's own updates. It reads 1 directly after a load, because the load command
    // runs one frame.
    int frames = 0;
    float quitAfter = 0;  ///< Game seconds after which update asks to quit; 0 never.
    bool quitInAwake = false;
    // Shared by the probes of the whole process. SetForms leaves 12 here while CallClickDamage
    // counts three bumps and expects 3, so a run has to begin with the value set back to 0.
    static int total;

    // Asks to quit while the scene is still loading. In the Doomed scene the trace then ends with
    // "quit" and has no "scene:" line.
    void awake() override {
        if (quitInAwake) Application::quit();
    }
    void update() override {
        ++frames;
        if (listen && Input::getKeyDown(KeyCode::Escape)) Debug::log(name() + " back down");
        if (listen && Input::getKeyUp(KeyCode::Escape)) Debug::log(name() + " back up");
        if (quitAfter > 0 && Time::time() >= quitAfter) Application::quit();
    }
    // Shows in the trace who was told of the quit: Alpha and then Gate Keeper, in scene order,
    // while the two probes on the inactive Beta stay silent.
    void onApplicationQuit() override { Debug::log(name() + " saves"); }

    // Changes the instance and the static together, while add() changes only the instance. In
    // CallClickDamage, count goes from 1 through three bumps and an add of 5 to 9, and total ends
    // at 3.
    void bump() {
        ++count;
        ++total;
    }
    void add(int n) { count += n; }
    void say(std::string text) { Debug::log(text); }
    void pick(GameObject* o) { target = o; }
    void quit() { Application::quit(); }
    void open(std::string url) { Application::openURL(url); }
    // The switch waits for the next frame: in TraceEvents the scene command still prints scene 0
    // right after this call, and scene 1 after "frames 1".
    void next() { SceneManager::loadScene(1); }
    // Index 99 is not in the fixture's build list, so the load fails with an engine error and the
    // current scene stays.
    void lost() { SceneManager::loadScene(99); }
    // Draws from the engine's random source, which makes the trace depend on the run's seed.
    void roll() { Debug::log("roll " + std::to_string(Random::range(0, 1000000))); }
    // Logs the local date and the UTC milliseconds on one line, so that one check covers both
    // clocks. The zero-padded text takes 23 characters, well within the buffer.
    void now() {
        DateTime t = Clock::localNow();
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, t.millisecond);
        Debug::log(std::string(text) + " utc " + std::to_string(Clock::utcMilliseconds()));
    }
};
int PlayProbe::total = 0;

// Adds nothing of its own, so that lookups by base type can be tested: PlayProbe#3 and
// PlayProbeChild name the same component on Gate Keeper, and both read a count of 7.
struct PlayProbeChild : PlayProbe {};

// The receiver for the damage command, which looks for a component with an ApplyDamage operation.
// PlayProbe has none, so damaging Alpha is an error.
struct PlayHealth : Behaviour {
    float hp = 0;
    void applyDamage(float amount) {
        hp -= amount;
        Debug::log(name() + " hp " + formatFloat(hp));
    }
};

}  // namespace

// These strings are the names that scene files, scripts and error messages use, so renaming one
// breaks the fixtures and the expected traces even if the C++ member keeps its name.
ENGINE_TYPE(PlayProbe, Behaviour) {
    t.field("count", &PlayProbe::count);
    t.field("ratio", &PlayProbe::ratio);
    t.field("precise", &PlayProbe::precise);
    t.field("label", &PlayProbe::label);
    t.field("flag", &PlayProbe::flag);
    t.field("listen", &PlayProbe::listen);
    t.field("offset", &PlayProbe::offset);
    t.field("tint", &PlayProbe::tint);
    t.field("target", &PlayProbe::target);
    t.field("buddy", &PlayProbe::buddy);
    t.field("caption", &PlayProbe::caption);
    t.field("captions", &PlayProbe::captions);
    t.field("numbers", &PlayProbe::numbers);
    t.field("names", &PlayProbe::names);
    t.field("frames", &PlayProbe::frames);
    t.field("quitAfter", &PlayProbe::quitAfter);
    t.field("quitInAwake", &PlayProbe::quitInAwake);
    t.staticField("total", &PlayProbe::total);
    // The method's signature decides what a call may pass: Add without an argument is refused with
    // "takes 1 argument(s), got 0", and Add "x" because the text is no whole number.
    t.op("Bump", &PlayProbe::bump);
    t.op("Add", &PlayProbe::add);
    t.op("Say", &PlayProbe::say);
    t.op("Pick", &PlayProbe::pick);
    t.op("Quit", &PlayProbe::quit);
    t.op("Open", &PlayProbe::open);
    t.op("Next", &PlayProbe::next);
    t.op("Lost", &PlayProbe::lost);
    t.op("Roll", &PlayProbe::roll);
    t.op("Now", &PlayProbe::now);
}
ENGINE_TYPE(PlayProbeChild, PlayProbe) {}
ENGINE_TYPE(PlayHealth, Behaviour) {
    t.field("hp", &PlayHealth::hp);
    t.op("ApplyDamage", &PlayHealth::applyDamage);
}

namespace {

using app_test::fixtureOptions;
using app_test::Outcome;

// The options are taken by value, so a test can change its copy without touching the next run.
Outcome play(const std::string& script, app::PlayOptions options = fixtureOptions()) {
    return app_test::runScript(script, options);
}

// One script with its whole expected trace. The trace has to match exactly, while errHas only has
// to occur somewhere in the error output.
struct Case {
    const char* name;
    const char* script;
    const char* out;
    int code = 0;
    // The empty default is found in any string, so such a case does not check the error output.
    // CallClickDamage sets it with exit code 0, since a click on a locked button is reported there
    // and the script goes on.
    const char* errHas = "";
};

// Googletest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PlayScriptCase : public ::testing::TestWithParam<Case> {};

TEST_P(PlayScriptCase, PrintsTraceAndExits) {
    const Case& c = GetParam();
    Outcome o = play(c.script);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.code, c.code);
    EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
}

const Case kCases[] = {
    {"TargetForms",
     R"(load Arena
print PlayProbe.count
print PlayProbe#1.count
print PlayProbe#3.count
print PlayProbeChild.count
print Beta:PlayProbe#1.count
print /World/Alpha:PlayProbe.label
print "Gate Keeper":PlayHealth.hp
print /World/"Gate Keeper":PlayHealth.hp
print tag:Boss:PlayHealth.hp
print PlayProbe.target
print PlayProbe.target:PlayProbe#1.count
print PlayProbe.buddy.count
print PlayProbe.numbers.2
print PlayProbe.names.1
print PlayProbe.total
print Beta.activeSelf
print Beta:GameObject.name
print Beta:Transform.position
print Start:Button.onClick.0.operation
)",
     R"(scene: 0 Arena
PlayProbe.count = 1
PlayProbe#1.count = 2
PlayProbe#3.count = 7
PlayProbeChild.count = 7
Beta:PlayProbe#1.count = 3
/World/Alpha:PlayProbe.label = "alpha"
"Gate Keeper":PlayHealth.hp = 100
/World/"Gate Keeper":PlayHealth.hp = 100
tag:Boss:PlayHealth.hp = 100
PlayProbe.target = Beta inactive
PlayProbe.target:PlayProbe#1.count = 3
PlayProbe.buddy.count = 2
PlayProbe.numbers.2 = 3
PlayProbe.names.1 = "say \"hi\""
PlayProbe.total = 0
Beta.activeSelf = false
Beta:GameObject.name = "Beta"
Beta:Transform.position = (1, 2, 3)
Start:Button.onClick.0.operation = "Bump"
)"},
    {"ValueForms",
     R"(load Arena
set PlayProbe.ratio 0.000001
print PlayProbe.ratio
print PlayProbe.precise
print PlayProbe.flag
print PlayProbe.offset
print PlayProbe.tint
print PlayProbe#1.target
print PlayProbe.buddy
print PlayProbe.numbers
print PlayProbe.names
print Start:Button.onClick
)",
     R"(scene: 0 Arena
PlayProbe.ratio = 1e-06
PlayProbe.precise = 0.25
PlayProbe.flag = false
PlayProbe.offset = (0, 0, 0)
PlayProbe.tint = (1, 1, 1, 1)
PlayProbe#1.target = none
PlayProbe.buddy = Beta inactive
PlayProbe.numbers = [1, 2, 3]
PlayProbe.names = ["a b", "say \"hi\""]
Start:Button.onClick = [{target: Alpha active, operation: "Bump"}]
)"},
    {"ExpectComparesByMeaning",
     R"(load Arena
set PlayProbe.ratio 0.000001
expect PlayProbe.ratio 1e-06
expect PlayProbe.ratio 0.000001
expect PlayProbe.ratio 1.0e-6
set PlayProbe.ratio 0.1
expect PlayProbe.ratio 0.10000000149011612
expect PlayProbe.count 1.0
expect PlayProbe.precise 0.25
expect PlayProbe.offset (0,0,0)
expect PlayProbe.label "alpha"
expect PlayProbe.target Beta inactive
expect PlayProbe.target inactive
expect PlayProbe.buddy inactive
expect PlayProbe#1.target none
expect PlayProbe.numbers [1,2,  3]
expect PlayProbe.names ["a b", "say \"hi\""]
expect Alpha:GameObject.activeSelf true
)",
     "scene: 0 Arena\n"},
    {"TextElementsPrintAsTheirText",
     R"(load Arena
print PlayProbe.caption
print PlayProbe.caption.text
print PlayProbe.captions
print PlayProbe#1.caption
print PlayProbe.target
expect PlayProbe.caption "2:0"
expect PlayProbe.caption active
expect PlayProbe.captions ["2:0", "say \"go\""]
expect PlayProbe.captions.1 inactive
expect PlayProbe#1.caption none
set /UI/Score:Text.text "2:1"
until PlayProbe.caption "2:1" 1
set PlayProbe.caption @/UI/Hint
print PlayProbe.caption
expect PlayProbe.caption "2:1"
)",
     R"(scene: 0 Arena
PlayProbe.caption = "2:0"
PlayProbe.caption.text = "2:0"
PlayProbe.captions = ["2:0", "say \"go\""]
PlayProbe#1.caption = none
PlayProbe.target = Beta inactive
PlayProbe.caption = "say \"go\""
line 16: expect failed: PlayProbe.caption = "say \"go\"", wanted "2:1"
)",
     1},
    {"SetForms",
     R"(load Arena
set PlayProbe.count 5
set PlayProbe.label "two words"
set PlayProbe.flag true
set PlayProbe.offset (1.5, -2, 3)
set PlayProbe.tint (1, 0, 0)
set PlayProbe.target @/UI/Start
set PlayProbe.buddy none
set PlayProbe.numbers [4, 5]
set PlayProbe.numbers.1 9
set PlayProbe.total 12
set Beta.activeSelf true
set Beta:Transform.localPosition (0, 0, 1)
print PlayProbe.count
print PlayProbe.label
print PlayProbe.flag
print PlayProbe.offset
print PlayProbe.tint
print PlayProbe.target
print PlayProbe.buddy
print PlayProbe.numbers
print PlayProbe.total
active Beta
print Beta:Transform.position
)",
     R"(scene: 0 Arena
PlayProbe.count = 5
PlayProbe.label = "two words"
PlayProbe.flag = true
PlayProbe.offset = (1.5, -2, 3)
PlayProbe.tint = (1, 0, 0, 1)
PlayProbe.target = Start active
PlayProbe.buddy = none
PlayProbe.numbers = [4, 9]
PlayProbe.total = 12
Beta active
Beta:Transform.position = (0, 0, 1)
)"},
    {"CallClickDamage",
     R"(load Arena
call PlayProbe.Bump
call Alpha.Bump
call PlayProbe.Add 5
call PlayProbe.Say "hello there"
call PlayProbe.Pick @"Gate Keeper"
call Beta.SetActive true
click Start
click Locked
print PlayProbe.count
print PlayProbe.total
print PlayProbe.target
active Beta
damage "Gate Keeper" 30
damage tag:Boss 0.5
)",
     R"(scene: 0 Arena
log: hello there
PlayProbe.count = 9
PlayProbe.total = 3
PlayProbe.target = Gate Keeper active
Beta active
log: Gate Keeper hp 70
log: Gate Keeper hp 69.5
)",
     0, "line 9: click Locked: the button is inactive or not interactable"},
    {"TimeAdvancesInWholeFrames",
     R"(load Arena
print PlayProbe.frames
run 0.5
print PlayProbe.frames
frames 4
print PlayProbe.frames
timescale 0
timescale
run 0.1
print PlayProbe.frames
until PlayProbe.frames 50 1
print PlayProbe.frames
timescale 2
timescale
)",
     R"(scene: 0 Arena
PlayProbe.frames = 1
PlayProbe.frames = 31
PlayProbe.frames = 35
timescale = 0
PlayProbe.frames = 41
PlayProbe.frames = 50
timescale = 2
)"},
    {"KeyTapIsDownThenUp",
     R"(load Arena
set PlayProbe.listen true
key 27 tap
frames 3
key 27 down
frames 1
key 27 up
frames 1
)",
     R"(scene: 0 Arena
log: Alpha back down
log: Alpha back up
log: Alpha back down
log: Alpha back up
)"},
    {"PrefsRoundTrip",
     R"(prefs get level
prefs set level 3
prefs set volume 0.25
prefs set "player name" "Ann \"A\""
prefs get level
prefs get volume
prefs get "player name"
prefs clear
prefs get level
)",
     R"(prefs level = none
prefs level = 3
prefs volume = 0.25
prefs "player name" = "Ann \"A\""
prefs level = none
)"},
    {"TraceEvents",
     R"(load Arena
call PlayProbe.Open "https://example.com/gatebreak"
call PlayProbe.Open "file:///etc/passwd"
call PlayProbe.Next
scene
frames 1
scene
until Room:PlayProbe.label "second" 1
load "Second Room"
)",
     R"(scene: 0 Arena
url: https://example.com/gatebreak
url refused: file:///etc/passwd
scene = 0 Arena
scene: 1 Second Room
scene = 1 Second Room
scene: 1 Second Room
)"},
    {"QuitFromAButtonEndsTheScript",
     "load Arena\nclick Exit\nprint PlayProbe.count\n",
     "scene: 0 Arena\nlog: Alpha saves\nlog: Gate Keeper saves\nquit\n"},
    {"QuitMidRunEndsTheScript",
     "load Arena\nset PlayProbe.quitAfter 0.25\nrun 10\nprint PlayProbe.count\n",
     "scene: 0 Arena\nlog: Alpha saves\nlog: Gate Keeper saves\nquit\n"},
    {"QuitWhileASceneWakesEndsTheTraceThere",
     "load Doomed\nscene\n",
     "log: Doomed saves\nquit\n"},
    {"CommentsAndIndexes",
     R"(# a whole-line comment
load Arena   # trailing comment
print PlayProbe#1.count # the second probe
   
set PlayProbe.label "a # b" # a comment after a text
print PlayProbe.label
)",
     R"(scene: 0 Arena
PlayProbe#1.count = 2
PlayProbe.label = "a # b"
)"},
    {"FailedExpectNamesItsLine",
     "load Arena\n# two\nexpect PlayProbe.count 2\nprint PlayProbe.count\n",
     "scene: 0 Arena\nline 3: expect failed: PlayProbe.count = 1, wanted 2\n", 1,
     "line 3: expect failed: PlayProbe.count = 1, wanted 2"},
    {"ExpectUsesTheFieldsPrecision",
     "load Arena\nset PlayProbe.ratio 0.1\nexpect PlayProbe.ratio 0.1000001\n",
     "scene: 0 Arena\nline 3: expect failed: PlayProbe.ratio = 0.1, wanted 0.1000001\n", 1},
    {"TextElementIsNotComparedInTheObjectForm",
     "load Arena\nexpect PlayProbe.caption Score active\n",
     "scene: 0 Arena\nline 2: expect failed: PlayProbe.caption = \"2:0\", wanted Score active\n", 1},
    {"ActiveAgainstAnObjectIsItsOwnFlag",
     "load Arena\nexpect PlayProbe.target active\n",
     "scene: 0 Arena\nline 2: expect failed: PlayProbe.target = Beta inactive, wanted active\n", 1},
    {"UntilTimesOut",
     "load Arena\nuntil PlayProbe.count 5 0.5\nprint PlayProbe.count\n",
     "scene: 0 Arena\nline 2: until failed after 0.5 s: PlayProbe.count = 1, wanted 5\n", 1},
    {"UntilTimesOutWaitingForAnObject",
     "load Arena\nuntil Room:PlayProbe.count 1 0.1\n",
     "scene: 0 Arena\nline 2: until failed after 0.1 s: no type or object named Room, wanted 1\n", 1},
};

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Play, PlayScriptCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Malformed lines and unknown names stop the run with exit 2 and a message naming the line;
// the lines before it have run.
struct BadCase {
    const char* line;
    const char* problem;
};

class BadLine : public ::testing::TestWithParam<BadCase> {};

// The bad line stands between a load and a print. The load's trace line shows that earlier lines
// ran, and the absence of the print's shows that the run stopped.
TEST_P(BadLine, ExitsTwoNamingTheLine) {
    const BadCase& c = GetParam();
    Outcome o = play(std::string("load Arena\n") + c.line + "\nprint PlayProbe.count\n");
    // The echo can be compared with the raw line because the table's lines are short and hold no
    // control characters. Long and unprintable lines have a test of their own.
    std::string message = std::string("line 2: ") + c.line + ": " + c.problem;
    EXPECT_EQ(o.out, "scene: 0 Arena\n" + message + "\n");
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
}

// Several entries sit just outside a limit: 2147483648 is one more than a stored 32-bit integer
// can hold, 1e39 lies above the float maximum of about 3.4e38, and 100.5 is past the highest time
// scale. Whole numbers are first held to 64 bits, which is the limit the messages for count and
// Add name. A known type without an instance or field gets a different message from an unknown
// type, so the wording matters here.
const BadCase kBadLines[] = {
    {"jump 3", "unknown command jump"},
    {"print \"open", "unterminated quote"},
    {"set PlayProbe.offset (1, 2", "missing )"},
    {"print Nope.count", "unknown type Nope"},
    {"print Nope#1.count", "unknown type Nope"},
    {"print PlayProbe.nope", "PlayProbe has no field nope"},
    {"print PlayProbe#9.count", "no PlayProbe#9: the scene has 4 PlayProbe"},
    {"print Alpha:PlayHealth.hp", "object /World/Alpha has no PlayHealth"},
    {"print PlayProbe.numbers.7", "PlayProbe.numbers has 3 element(s), no 7"},
    {"print PlayProbe#1.target.name", "PlayProbe#1.target is none"},
    {"print Alpha", "Alpha names an object, not a field"},
    {"active Nobody", "no type or object named Nobody"},
    {"active /World/Nobody", "no object at /World/Nobody"},
    {"expect PlayProbe.count", "usage: expect TARGET.FIELD VALUE"},
    {"set PlayProbe.count \"ten\"", "expected a number"},
    {"set PlayProbe.label ten", "expected a number, \"text\", true/false, (x, y, z), [a, b], @OBJECT or none, got ten"},
    {"set Alpha.activeInHierarchy false", "Alpha.activeInHierarchy is read-only"},
    {"call PlayProbe.Add", "Add takes 1 argument(s), got 0"},
    {"call PlayProbe.Fly", "no operation Fly on PlayProbe"},
    {"call PlayProbe.Add \"x\"", "operation Add: expected a whole number"},
    {"click Alpha", "Alpha has no Button"},
    {"damage Alpha 5", "object /World/Alpha has no component that takes ApplyDamage"},
    {"run -1", "expected seconds (0 or more), got -1"},
    {"run 1e9", "at most 86400 seconds per command"},
    {"frames x", "expected a frame count, got x"},
    {"until PlayProbe.count 1 soon", "expected seconds (0 or more), got soon"},
    {"until PlayProbe.nope 1 1", "PlayProbe has no field nope"},
    {"key 27 sideways", "expected down, up or tap, got sideways"},
    {"key 600 down", "expected a key code 0..511, got 600"},
    {"timescale -1", "expected a time scale 0..100, got -1"},
    {"timescale 100.5", "expected a time scale 0..100, got 100.5"},
    {"timescale 1e300", "expected a time scale 0..100, got 1e300"},
    {"set PlayProbe.offset (nan, 0, 0)", "expected a finite number, got nan"},
    {"set Beta:Transform.position (0, -inf, 0)", "expected a finite number, got -inf"},
    {"set Beta:Transform.position (1e300, 0, 0)", "expected a number within float range, got 1e300"},
    {"set PlayProbe.tint (1, 1e39, 0)", "expected a number within float range, got 1e39"},
    {"set PlayProbe.ratio 1e300", "expected a number within float range, got 1e300"},
    {"set PlayProbe.ratio inf", "expected a finite number, got inf"},
    {"set PlayProbe.precise nan", "expected a finite number, got nan"},
    {"set PlayProbe.count 1e300", "expected a whole number within 64 bits, got 1e300"},
    {"set PlayProbe.count 99999999999999999999", "expected a whole number within 64 bits, got 99999999999999999999"},
    {"set PlayProbe.numbers [1, -1e19]", "expected a whole number within 64 bits, got -1e19"},
    {"call PlayProbe.Add 1e300", "expected a whole number within 64 bits, got 1e300"},
    {"prefs set levelno 99999999999999999999", "integer out of range: 99999999999999999999 (stored integers have 32 bits)"},
    {"prefs set levelno 2147483648", "integer out of range: 2147483648 (stored integers have 32 bits)"},
    {"prefs set levelno -2147483649", "integer out of range: -2147483649 (stored integers have 32 bits)"},
    {"prefs set k", "usage: prefs get KEY | prefs set KEY VALUE | prefs clear"},
    {"prefs", "usage: prefs get KEY | prefs set KEY VALUE | prefs clear"},
    {"scene 1", "usage: scene"},
    {"hash now", "usage: hash"},
    {"call PlayProbe.Add 1 2", "usage: call TARGET.OPERATION [ARG]"},
    {"prefs set k yes", "expected an integer, a number or \"text\", got yes"},
    {"load 9", "no scene with build index 9"},
    {"load Broken", "scenes/broken.json: /Bad: component PlayProbe: field \"nosuchfield\" is not a field of PlayProbe"},
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.line; }

INSTANTIATE_TEST_SUITE_P(Play, BadLine, ::testing::ValuesIn(kBadLines), [](const auto& info) {
    // Test names cannot hold the quotes and brackets of these lines, so only the command word is
    // used, and the index makes it unique: "jump 3" at index 0 becomes jump0. Without a space,
    // strcspn returns the full length and the whole line is the word.
    std::string command(info.param.line, std::strcspn(info.param.line, " "));
    return command + std::to_string(info.index);
});

// Before a load the scene has build index -1. PlayProbe is registered, so the message says that
// the scene has none of it, not that the type is unknown.
TEST(PlayScript, NothingIsLoadedUntilTheScriptSays) {
    Outcome o = play("scene\nprint PlayProbe.count\n");
    EXPECT_EQ(o.out, "scene = -1 Untitled\nline 2: print PlayProbe.count: no PlayProbe in the scene\n");
    EXPECT_EQ(o.code, 2);
}

// The script itself did nothing wrong, so a failed scene switch leaves the exit code at 0 and the
// trace without a mark.
TEST(PlayScript, EngineErrorsGoToStandardErrorOnly) {
    Outcome o = play("load Arena\ncall PlayProbe.Lost\nframes 1\n");
    EXPECT_EQ(o.out, "scene: 0 Arena\n");
    EXPECT_EQ(o.err, "error: load scene: no scene with build index 99\n");
    EXPECT_EQ(o.code, 0);
}

TEST(PlayScript, FramesFollowTheFrameRate) {
    app::PlayOptions options = fixtureOptions();
    options.fps = 10;
    // At 10 frames a second the load gives 1 frame and "run 1" gives 10 more, hence 11. Reaching
    // 15 takes 4 frames or 0.4 s, inside the 0.5 s allowed.
    Outcome o = play("load Arena\nrun 1\nprint PlayProbe.frames\nuntil PlayProbe.frames 15 0.5\n", options);
    EXPECT_EQ(o.out, "scene: 0 Arena\nPlayProbe.frames = 11\n");
    EXPECT_EQ(o.code, 0);
}

TEST(PlayScript, SameScriptAndSeedGiveTheSameTrace) {
    // Mixes random rolls, frames, a click and a clock reading, so a trace that drew on real time
    // or on leftovers from the first run would differ the second time.
    const std::string script =
        "load Arena\ncall PlayProbe.Roll\nrun 0.3\ncall PlayProbe.Roll\nclick Start\n"
        "call PlayProbe.Roll\nprint PlayProbe.frames\ncall PlayProbe.Now\n";
    Outcome first = play(script), second = play(script);
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.err, second.err);

    // Guards against a seed that is ignored: the equal traces above would also come from a fixed
    // sequence.
    app::PlayOptions reseeded = fixtureOptions();
    reseeded.seed = 2;
    EXPECT_NE(play(script, reseeded).out, first.out);
}

TEST(PlayScript, HeadlessClockStartsAtTheGivenTimeAndFollowsFrames) {
    app::PlayOptions options = fixtureOptions();
    options.clockStart = *app::parseClock("2026-02-28 23:59:59");
    Outcome o = play("call PlayProbe.Now\n", options);
    EXPECT_EQ(o.code, 2) << "no probe before a load";
    // One frame is 16.67 ms and is cut to 016, not rounded. Adding 1.5 s gives 1516.67 ms after
    // 23:59:59, which is 00:00:00.516 on 1 March, as 2026 has no 29 February.
    o = play("load Arena\ncall PlayProbe.Now\nrun 1.5\ncall PlayProbe.Now\n", options);
    // 2026-02-28 23:59:59 UTC is 1772323199 s after 1970; the load ran one frame of 1/60 s.
    EXPECT_EQ(o.out,
              "scene: 0 Arena\n"
              "log: 2026-02-28 23:59:59.016 utc 1772323199016\n"
              "log: 2026-03-01 00:00:00.516 utc 1772323200516\n");
}

// The parser is strict: fields have two digits, hours end at 23 and nothing may follow the
// seconds. Either a space or a T may stand between date and time.
TEST(PlayScript, ClockTextsAndDateArithmetic) {
    EXPECT_FALSE(app::parseClock("2025-02-29 00:00:00")) << "not a leap year";
    EXPECT_FALSE(app::parseClock("2026-01-01 24:00:00"));
    EXPECT_FALSE(app::parseClock("2026-1-01 12:00:00"));
    EXPECT_FALSE(app::parseClock("2026-01-01 12:00:00 "));
    ASSERT_TRUE(app::parseClock("2024-02-29T23:59:59"));
    // 1.25 s after 23:59:59 is 00:00:00.250 of the next day, which after 29 February is 1 March.
    DateTime t = app::addSeconds(*app::parseClock("2024-02-29T23:59:59"), 1.25);
    EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}),
              std::vector<int>({2024, 3, 1, 0, 0, 0, 250}));
    // 86401.5 s is one day and 1.5 s: first 1 January 23:59:59, then 2 January 00:00:00.500,
    // carried across the year's end.
    t = app::addSeconds(*app::parseClock("2025-12-31 23:59:59"), 86401.5);
    EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}),
              std::vector<int>({2026, 1, 2, 0, 0, 0, 500}));
    // One day of 86400 s and 1 s more make 86401 s, or 86401000 ms.
    EXPECT_EQ(app::toUnixMilliseconds(*app::parseClock("1970-01-02 00:00:01")), 86401000);
}

TEST(PlayScript, DeeplyNestedValuesAreRefusedNotRecursedInto) {
    // The line has 12 + 60000 bytes, which is under the 65536-byte line limit, so it is the
    // nesting check that must refuse it. A parser that recursed once per bracket without a bound
    // could exhaust the stack.
    Outcome o = play("prefs set k " + std::string(30000, '[') + std::string(30000, ']') + "\nprefs get k\n");
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.out.find(": values nest at most 32 deep\n"), std::string::npos) << o.out.substr(0, 200);
}

// A stream that never ends a line, like `--script /dev/zero`.
class EndlessZeros : public std::streambuf {
    char zeros_[4096] = {};

protected:
    // The stream calls this when its buffer is used up. It hands out the same 4096 bytes again and
    // does not return end of file, so a reader that waits for a line break would not finish.
    int_type underflow() override {
        setg(zeros_, zeros_, zeros_ + sizeof zeros_);
        return traits_type::to_int_type(zeros_[0]);
    }
};

TEST(PlayScript, ALineLongerThanTheCapEndsTheRunWithoutReadingOn) {
    EndlessZeros zeros;
    std::istream in(&zeros);
    std::ostringstream out, err;
    EXPECT_EQ(app::runPlayScript(in, false, fixtureOptions(), out, err), 2);
    // The echo is limited to 200 characters after escaping. A zero byte takes four of them as
    // \x00, so 50 zero bytes fill it.
    std::string shown;
    while (shown.size() + 4 <= 200) shown += "\\x00";
    EXPECT_EQ(out.str(), "line 1: " + shown + "...: the line is longer than 65536 bytes\n");

    // A line of exactly the cap is read; one byte more is not.
    Outcome o = play("load Arena\n#" + std::string(65535, 'a') + "\n" + std::string(65537, 'b') + "\nscene\n");
    // The accepted second line is a comment, so it leaves no trace, and the scene command after
    // the refused third line does not run.
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "scene: 0 Arena\nline 3: " + std::string(200, 'b') + "...: the line is longer than 65536 bytes\n");
}

TEST(PlayScript, BadLinesAreEchoedBoundedAndEscaped) {
    struct Case {
        std::string line;
        std::string message;
    };
    // The first literal is split after \x1b because the compiler would otherwise read the 7 as
    // another hex digit. Valid UTF-8 such as the accented letter passes unchanged, while a stray
    // 0xff byte, the control character encoded as c2 9b and the tab are escaped. In the third case
    // "jump " and 195 x make up the 200 characters shown.
    std::vector<Case> cases = {
        {"frames \x1b" "7\x07", "line 2: frames \\x1b7\\x07: expected a frame count, got \\x1b7\\x07"},
        {"jump \"caf\xc3\xa9\" \xff\xc2\x9b\t.", "line 2: jump \"caf\xc3\xa9\" \\xff\\xc2\\x9b\\t.: unknown command jump"},
        {"jump " + std::string(10000, 'x'), "line 2: jump " + std::string(195, 'x') + "...: unknown command jump"},
    };
    // An unknown command appears twice, in the echo cut at 200 and again in the problem text, so
    // the message as a whole needs its own limit. It is filled with x up to 4096 characters and
    // then gets the dots.
    std::string echoed = "line 2: " + std::string(200, 'x') + "...: unknown command ";
    cases.push_back({std::string(10000, 'x'), echoed + std::string(4096 - echoed.size(), 'x') + "..."});
    for (const Case& c : cases) {
        Outcome o = play("load Arena\n" + c.line + "\nscene\n");
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.out, "scene: 0 Arena\n" + c.message + "\n");
        EXPECT_EQ(o.err, c.message + "\n");
    }
}

// The accepted side of the limits that the bad lines overstep: the largest float, both ends of the
// 32-bit integers, and time scales 0 and 100. The value -1e-30 must also survive and not be
// printed as 0.
TEST(PlayScript, NumbersAtTheEdgesOfTheirRangesAreKept) {
    Outcome o = play("load Arena\n"
                     "set PlayProbe.ratio -3.4028235e38\nprint PlayProbe.ratio\n"
                     "set PlayProbe.precise 1e300\nprint PlayProbe.precise\n"
                     "set Beta:Transform.position (3.4e38, 0, -1e-30)\nprint Beta:Transform.position\n"
                     "timescale 100\ntimescale\ntimescale 0\ntimescale\n"
                     "prefs set a 2147483647\nprefs set b -2147483648\nprefs get a\nprefs get b\n");
    EXPECT_EQ(o.out, "scene: 0 Arena\n"
                     "PlayProbe.ratio = -3.4028235e+38\n"
                     "PlayProbe.precise = 1e+300\n"
                     "Beta:Transform.position = (3.4e+38, 0, -1e-30)\n"
                     "timescale = 100\ntimescale = 0\n"
                     "prefs a = 2147483647\nprefs b = -2147483648\n");
    EXPECT_EQ(o.code, 0) << o.err;
}

// The state hash follows what a play changes, at the state's precision and no finer.
TEST(PlayScript, HashFollowsTheSceneState) {
    // Runs a new play that hashes before and after the given commands and returns both trace
    // lines. The other lines of the trace, such as the scene line, are skipped.
    auto hashes = [](const std::string& changes) {
        Outcome o = play("load Arena\nhash\n" + changes + "hash\n");
        EXPECT_EQ(o.code, 0) << o.out;
        std::istringstream lines(o.out);
        std::string line, before, after;
        while (std::getline(lines, line)) {
            if (!line.starts_with("hash = ")) continue;
            // "hash = " has 7 characters and the hash itself has 16.
            EXPECT_EQ(line.size(), 7u + 16u) << line;
            (before.empty() ? before : after) = line;
        }
        return std::pair(before, after);
    };
    auto [first, same] = hashes("");
    EXPECT_EQ(first, same);
    EXPECT_EQ(first, hashes("").first) << "a new engine on the same scene";
    // Moving by 0.0001 must leave the hash alone, while 0.01 in the list below must change it, so
    // tiny position differences do not make two plays count as different.
    EXPECT_EQ(hashes("set Beta:Transform.position (1, 2, 3.0001)\n").second, first);
    // Each entry touches another kind of state: a position, an active flag, a component field, a
    // shown text and the passing of a frame.
    const char* changes[] = {
        "set Beta:Transform.position (1, 2, 3.01)\n",
        "set Beta.activeSelf true\n",
        "set PlayProbe.count 2\n",
        "set /UI/Score:Text.text \"2:1\"\n",
        "frames 1\n",
    };
    for (const char* change : changes) EXPECT_NE(hashes(change).second, first) << change;
}

TEST(PlayScript, LinksAreTracedEscapedAndBounded) {
    // The doubled backslash reaches the script as \n, and the script's own text parser turns it
    // into a real line break. The trace has to escape it again, or the rest of the link would
    // start a line that looks like an accepted url.
    Outcome o = play("load Arena\n"
                     "call PlayProbe.Open \"file:///x\\nurl: file:///etc/passwd\"\n"
                     "call PlayProbe.Open \"https://example.com/" + std::string(1000, 'a') + "\"\n"
                     "call PlayProbe.Open \"file:///" + std::string(10000, 'b') + "\"\n");
    EXPECT_EQ(o.out, "scene: 0 Arena\n"
                     "url refused: file:///x\\nurl: file:///etc/passwd\n"
                     "url: https://example.com/" + std::string(200 - 20, 'a') + "...\n"
                     "url refused: file:///" + std::string(200 - 8, 'b') + "...\n");
}

TEST(PlayScript, NamesFromDataCannotForgeTraceLines) {
    // A scene name from the build list and an object name from a scene, each with a line break
    // and the start of another trace line in it.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("gb_forged_names_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "scenes");
    std::ofstream(root / "scenes/build.json")
        << R"({"scenes": [{"index": 0, "name": "Yard\nad: show interstitial", "file": "scenes/yard.json"}]})";
    // The raw literal leaves the escapes to the JSON parser, so the object's name really holds a
    // carriage return, a line break and the DEL character. The probe's target is the path of its
    // own object, so that print shows that name.
    std::ofstream(root / "scenes/yard.json") << R"({"objects": [
        {"name": "Post\r\nquit\u007f", "components": [{"type": "PlayProbe", "target": "/Post\r\nquit\u007f"}]}
    ]})";
    app::PlayOptions options;
    options.dataRoot = root;
    Outcome o = play("load 0\n"
                     "scene\n"
                     "print PlayProbe.target\n"
                     "call PlayProbe.Say \"said\\nurl: https://x\\tz\"\n"
                     "call PlayProbe.Say \"plain text, \\\"quoted\\\" and \\\\ slashed: caf\u00e9\"\n",
                     options);
    // The outcome already holds the output, so the folder can go before the checks.
    std::filesystem::remove_all(root);
    EXPECT_EQ(o.code, 0) << o.err;
    // Only control characters are escaped, DEL as \x7f. Quotes, backslashes and the accented
    // letter in a log line stay as they are.
    EXPECT_EQ(o.out, "scene: 0 Yard\\nad: show interstitial\n"
                     "scene = 0 Yard\\nad: show interstitial\n"
                     "PlayProbe.target = Post\\r\\nquit\\x7f active\n"
                     "log: said\\nurl: https://x\\tz\n"
                     "log: plain text, \"quoted\" and \\ slashed: caf\u00e9\n");
}

TEST(PlayScript, PrefsPersistInTheGivenFile) {
    auto file = std::filesystem::path(testing::TempDir()) / "play_script_prefs.json";
    // A file left by an earlier run must not supply the value that the second play is meant to
    // read from the first.
    std::filesystem::remove(file);
    app::PlayOptions options = fixtureOptions();
    options.prefsFile = file;
    // The two plays are separate runs that share only the file, so the value read back must have
    // been written to disk.
    EXPECT_EQ(play("prefs set level 4\n", options).code, 0);
    EXPECT_EQ(play("prefs get level\n", options).out, "prefs level = 4\n");
    std::filesystem::remove(file);
}

// Types register before main, so the clash is made in the child process the death test runs; the
// run must end with the engine's message and exit 2 before any scene or trace.
struct ClashingProbe : Behaviour {};

TEST(PlayScriptDeathTest, ARegistryClashEndsTheRunWithItsMessageAndExitTwo) {
    // The pattern is matched against the child's standard error, so the child copies its captured
    // trace there, and the empty brackets prove that nothing was traced. The clash stays in the
    // child and the parent's registry is untouched. The ".*" before each type name allows for the
    // text that the compiler's type names carry in front.
    EXPECT_EXIT(
        {
            Registry::instance().add("PlayProbe", typeid(ClashingProbe), typeid(Behaviour));
            app_test::Outcome o = app_test::runScript("load arena\nscene\n");
            std::cerr << o.err << "stdout: [" << o.out << "]\n";
            std::exit(o.code);
        },
        ::testing::ExitedWithCode(2),
        "play: engine: cannot start, the type registry has clashes:\n"
        "  type name \"PlayProbe\" is registered by both .*PlayProbe and .*ClashingProbe\n"
        "stdout: \\[\\]");
}

}  // namespace

