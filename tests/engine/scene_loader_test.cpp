/*
 * Exercises the scene loader through detail::loadSceneFile, detail::buildPrefab,
 * detail::readBuildList and the reflected field setters. Good input comes from the fixture folder
 * or the project itself, while bad input is written into a scratch data root, and each refusal is
 * checked by a part of its error text. LoaderProbe is the component those files name: its
 * registered fields give the loader one target for every conversion and reference the tests need.
 * The tests built on SceneLoaderTest share the global awake counter, which has to be reset before
 * each of them. Scene loads go into a newly made scene, and the lookup helpers then search the
 * engine's current scene.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/engine/scene_loader.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Counts awake() calls over all probes. It is a global because the loader creates the probes
// itself, so a test has no instance to ask beforehand.
int gProbeAwakes = 0;

// Holds one member for each kind of value the tests write: three integer types with different
// ranges, a float, a text, a vector, single references to an object, a transform and another
// probe, and a list of references. A new kind of field needs a member here and a line in the
// registration below.
struct LoaderProbe : Behaviour {
    int count = 0;
    std::int64_t wide = 0;
    std::uint8_t small = 0;
    float speed = 0;
    std::string label;
    Vector3 offset{0, 0, 0};
    Ref<GameObject> target;
    Ref<Transform> anchor;
    Ref<LoaderProbe> peer;
    std::vector<Ref<GameObject>> targets;
    // Registered as a static field, so that a scene file naming it can be refused for being static
    // and not for being unknown.
    static int shared;
    // A getter with no setter, registered as a property, which gives the tests a read-only name to
    // assign to.
    int fixed() const { return 1; }
    void awake() override { ++gProbeAwakes; }
};
int LoaderProbe::shared = 0;

}  // namespace

// The texts given here are the keys used in the JSON files and the names quoted in error messages,
// so renaming one breaks both the fixtures and the expected texts.
ENGINE_TYPE(LoaderProbe, Behaviour) {
    t.field("count", &LoaderProbe::count);
    t.field("wide", &LoaderProbe::wide);
    t.field("small", &LoaderProbe::small);
    t.field("speed", &LoaderProbe::speed);
    t.field("label", &LoaderProbe::label);
    t.field("offset", &LoaderProbe::offset);
    t.field("target", &LoaderProbe::target);
    t.field("anchor", &LoaderProbe::anchor);
    t.field("peer", &LoaderProbe::peer);
    t.field("targets", &LoaderProbe::targets);
    t.staticField("shared", &LoaderProbe::shared);
    t.property("fixed", &LoaderProbe::fixed);
}

namespace {

// Used as a data root: scene files and prefabs are found below its scenes/ folder, and error
// messages give paths relative to it.
const fs::path kFixtureRoot = fs::path(GB_SOURCE_DIR) / "tests/fixtures/scenes";
const fs::path kProjectRoot = GB_SOURCE_DIR;

/// A scratch data root holding the fixture's prefabs, for files a test writes itself.
class TempDataRoot {
public:
    // Builds the folder from the process id and the test's name, so test processes running side by
    // side don't collide. Two instances inside one test would get the same path, and the second
    // would wipe the first, so a test should hold only one. The scenes folder must exist before
    // the prefabs are copied into it.
    TempDataRoot() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterized test contains a slash. Left in, it would split the folder
        // name in two, and the destructor would remove only the inner folder.
        std::replace(name.begin(), name.end(), '/', '_');
        root_ = fs::temp_directory_path() / ("gb_scene_loader_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(root_);
        fs::create_directories(root_ / "scenes");
        fs::copy(kFixtureRoot / "scenes/prefabs", root_ / "scenes/prefabs", fs::copy_options::recursive);
    }
    ~TempDataRoot() {
        // The overload taking an error code doesn't report failures by throwing; an exception
        // leaving a destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Replaces any earlier content of the same file, which lets a loop reuse one name. The stream
    // is a temporary, so the file is closed by the end of the statement and a loader called next
    // reads the full text. Binary mode keeps the bytes as given.
    void write(const std::string& relative, const std::string& text) const {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }
    const fs::path& path() const { return root_; }

private:
    fs::path root_;
};

class SceneLoaderTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, but the global counter outlives it and
    // would carry over awakes from an earlier test.
    void SetUp() override { gProbeAwakes = 0; }

    // Throws on a missing object because an ASSERT can't be used in a function that returns a
    // value. GoogleTest reports the exception as a failure of the running test, and the message
    // names the path.
    GameObject& at(std::string_view path) {
        GameObject* go = engine_.scene().findByPath(path);
        if (!go) throw std::runtime_error("no object at " + std::string(path));
        return *go;
    }
    // k counts only the LoaderProbe components on the object, in the order getComponents returns
    // them. For example, probe("/Later", 1) is the second probe there, whatever other components
    // the object has.
    LoaderProbe& probe(std::string_view path, std::size_t k = 0) {
        auto probes = at(path).getComponents<LoaderProbe>();
        if (k >= probes.size()) throw std::runtime_error("no probe " + std::to_string(k) + " at " + std::string(path));
        return *probes[k];
    }
    // Makes a new scene for each call, so objects from a previous load can't satisfy a lookup or
    // add to a count. The data root is passed along with the full file path because prefabs are
    // looked up from the root, not from the scene file's folder.
    bool load(const fs::path& dataRoot, const std::string& file, std::string& error) {
        return detail::loadSceneFile(dataRoot / file, dataRoot, engine_.newScene("Test"), error);
    }

    Engine engine_;
};

// Allows an absolute difference of 1e-4 per component, since a rotated vector carries float
// rounding. A failure is reported at a line in this helper, not at the call.
void expectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Checks one fixture from end to end: the tree, the transform values, the plain fields, the
// references, and that nothing awakes during the load. The four objects are /Hub, /Hub/Arm, /Later
// and /Later/Child, of which two are roots.
TEST_F(SceneLoaderTest, LoadsTreeFieldsAndEveryKindOfReference) {
    std::string error;
    ASSERT_TRUE(load(kFixtureRoot, "scenes/hub.json", error)) << error;
    Scene& scene = engine_.scene();
    ASSERT_EQ(scene.rootObjects().size(), 2u);
    EXPECT_EQ(scene.objectCount(), 4u);

    GameObject& hub = at("/Hub");
    EXPECT_EQ(hub.tag(), "Respawn");
    EXPECT_EQ(hub.layer(), 3);
    expectNear(hub.transform().localPosition(), {1, 2, 3});
    // Tests the rotation by its effect: forward (0, 0, 1) must turn to (1, 0, 0). Comparing
    // quaternion components would be stricter than needed, since q and -q are the same rotation.
    expectNear(hub.transform().localRotation() * Vector3(0, 0, 1), {1, 0, 0});
    expectNear(hub.transform().localScale(), {2, 2, 2});
    EXPECT_FALSE(at("/Hub/Arm").activeSelf());
    EXPECT_EQ(at("/Later").tag(), "Untagged");

    LoaderProbe& p = probe("/Hub");
    EXPECT_EQ(p.count, 7);
    EXPECT_EQ(p.speed, 1.5f);
    EXPECT_EQ(p.label, "hub");
    expectNear(p.offset, {1, 0, -1});
    // The target lies under the other root, so this holds only if references are bound once the
    // objects they name exist.
    EXPECT_EQ(p.target.get(), &at("/Later/Child")) << "forward reference";
    EXPECT_EQ(p.anchor.get(), &at("/Hub/Arm").transform());
    // /Later carries two probes. This reference must reach the first and the one from /Later/Child
    // the second, so a lookup by type alone would fail one of the two checks.
    EXPECT_EQ(p.peer.get(), &probe("/Later", 0));
    ASSERT_EQ(p.targets.size(), 3u);
    EXPECT_EQ(p.targets[0].get(), &at("/Later"));
    EXPECT_EQ(p.targets[1].get(), &hub);
    EXPECT_EQ(p.targets[2].get(), &at("/Hub/Arm"));

    LoaderProbe& arm = probe("/Hub/Arm");
    EXPECT_FALSE(arm.enabled()) << "a field of the base type";
    EXPECT_EQ(arm.target.get(), &hub);
    EXPECT_EQ(arm.anchor.get(), &at("/Hub/Arm").transform());
    EXPECT_EQ(arm.peer.get(), &p);
    EXPECT_EQ(probe("/Later/Child").peer.get(), &probe("/Later", 1));

    EXPECT_EQ(gProbeAwakes, 0) << "loaded objects stay dormant until awakened";
    // Awakening is a separate step done root by root after the load. Only a rise above zero is
    // required, so this doesn't settle whether the probe on the inactive /Hub/Arm awakes.
    for (GameObject* root : scene.rootObjects()) engine_.awaken(*root);
    EXPECT_GT(gProbeAwakes, 0);
}

// Loads a scene with two instances of one turret prefab and compares reference targets by address.
// A loader that bound a prefab's inner paths once for all instances would make both turrets point
// at the same barrel and fail here. The plain values show which settings come from the prefab and
// which from the scene.
TEST_F(SceneLoaderTest, EachPrefabInstanceRefersInsideItself) {
    std::string error;
    ASSERT_TRUE(load(kFixtureRoot, "scenes/level.json", error)) << error;

    GameObject& a = at("/Turret A");
    EXPECT_EQ(a.layer(), 8) << "kept from the prefab";
    expectNear(a.transform().localPosition(), {5, 0, 0});
    EXPECT_EQ(probe("/Turret A").count, 10);
    EXPECT_EQ(probe("/Turret A").target.get(), &at("/Turret A/Barrel"));
    EXPECT_EQ(probe("/Turret A").anchor.get(), &at("/Turret A/Barrel").transform());
    EXPECT_EQ(probe("/Turret A").peer.get(), &probe("/Turret A/Barrel"));
    EXPECT_EQ(probe("/Turret A/Barrel").label, "a");
    EXPECT_EQ(probe("/Turret A/Barrel").count, 2);
    EXPECT_EQ(probe("/Turret A/Barrel").target.get(), &a);

    GameObject& b = at("/Turret B");
    EXPECT_EQ(b.tag(), "Enemy");
    expectNear(b.transform().localPosition(), {0, 1, 0});
    EXPECT_EQ(probe("/Turret B").count, 1);
    EXPECT_EQ(probe("/Turret B").target.get(), &at("/Turret B/Barrel"));
    EXPECT_EQ(probe("/Turret B").peer.get(), &probe("/Turret B/Barrel"));
    // Index 1 is the probe beyond the one with count 1 checked above, so the added component must
    // come after the existing one and leave it unchanged.
    EXPECT_EQ(probe("/Turret B", 1).count, 99) << "extra component on the instance root";
    EXPECT_EQ(probe("/Turret B", 1).target.get(), &at("/Turret B/Flag"));
    EXPECT_EQ(probe("/Turret B/Barrel").count, 20);
    EXPECT_EQ(probe("/Turret B/Barrel").label, "barrel");
    // This reference leaves its own instance: the barrel of Turret B points at Turret A. Binding
    // it to the root of its own instance would give b and fail.
    EXPECT_EQ(probe("/Turret B/Barrel").target.get(), &a);

    // Left keeps the binding to its own barrel while Right points at its sibling, so an override
    // on one nested instance must not reach the other.
    EXPECT_EQ(probe("/Pair/Left").target.get(), &at("/Pair/Left/Barrel"));
    EXPECT_EQ(probe("/Pair/Right").target.get(), &at("/Pair/Left")) << "the nested instance's override wins";
    expectNear(at("/Pair/Right").transform().localPosition(), {2, 0, 0});
    EXPECT_EQ(probe("/Pair/Left/Barrel").label, "barrel");
    EXPECT_EQ(probe("/Pair/Right/Barrel").label, "right");

    // The same prefab without an override is refused in RejectsBadFilesNamingFileObjectAndReason,
    // because no /Player exists. It loads here, so the replaced path must not be looked up as
    // well.
    EXPECT_EQ(probe("/Sentry").target.get(), &at("/Sentry")) << "the override replaces the prefab's /Player";
}

// Calls buildPrefab directly, first below a parent, then as a scene root, then with a prefab that
// fails, and last with names that must be refused. The same scene is used throughout, so each step
// adds to what the earlier ones left.
TEST_F(SceneLoaderTest, BuildPrefabMakesADormantInstanceOrLeavesNothing) {
    Scene& scene = engine_.newScene("Test");
    GameObject* holder = scene.createObject("Holder");
    std::string error;
    GameObject* turret = detail::buildPrefab("turret", kFixtureRoot, scene, &holder->transform(), error);
    ASSERT_NE(turret, nullptr) << error;
    EXPECT_EQ(turret->transform().parent(), &holder->transform());
    EXPECT_EQ(probe("/Holder/Turret").target.get(), &at("/Holder/Turret/Barrel"));
    EXPECT_EQ(gProbeAwakes, 0);

    // A null parent puts the instance at the top of the scene, so its path is /Turret and not
    // /Holder/Turret.
    GameObject* root = detail::buildPrefab("turret", kFixtureRoot, scene, nullptr, error);
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(root->transform().parent(), nullptr);
    EXPECT_EQ(probe("/Turret").target.get(), &at("/Turret/Barrel"));

    // Taken just before the failing build. The bad field sits on the child /Broken/Part, so
    // objects made before the failure have to be removed again for the count to match. The
    // holder's one remaining child is the turret built first.
    const std::size_t before = scene.objectCount();
    EXPECT_EQ(detail::buildPrefab("broken", kFixtureRoot, scene, &holder->transform(), error), nullptr);
    // Compared in full, not by a part: the object path starts at the prefab's own root and doesn't
    // include the holder.
    EXPECT_EQ(error, "scenes/prefabs/broken.json: /Broken/Part: component LoaderProbe: field \"cuont\" is not a field of LoaderProbe");
    EXPECT_EQ(scene.objectCount(), before);
    EXPECT_EQ(holder->transform().childCount(), 1);

    // "../prefabs/turret" would lead back to a real prefab file, so the refusal must come from the
    // form of the name and not from a missing file. The empty name is refused the same way. A
    // space is allowed, as the "bad json" row in the next test shows.
    for (const char* name : {"../prefabs/turret", "/etc/passwd", "turret.json", ""}) {
        // Without this, text left by an earlier name could satisfy the search below.
        error.clear();
        EXPECT_EQ(detail::buildPrefab(name, kFixtureRoot, scene, nullptr, error), nullptr) << name;
        EXPECT_NE(error.find("is not a plain name"), std::string::npos) << error;
    }
}

// Joins n copies with commas and leaves none at the end, ready to stand between JSON brackets: "."
// in quotes with n = 3 gives ".",".",".", and n = 0 gives an empty text.
std::string repeated(const std::string& item, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out;
}

/// A prefab that stacks `levels` objects and ends in `innermost`.
std::string tower(int levels, const std::string& innermost) {
    // L0 is the outermost object and `innermost` the only child of the last one. With levels = 2
    // the result is L0 holding L1 holding `innermost`. Each level adds two JSON levels, one for
    // the object and one for its children list.
    std::string out;
    for (int i = 0; i < levels; ++i) out += "{\"name\": \"L" + std::to_string(i) + "\", \"children\": [";
    out += innermost;
    for (int i = 0; i < levels; ++i) out += "]}";
    return out;
}

// `fields` is raw JSON placed after the "type" key and a comma, so it needs at least one key with
// its value and no comma at the end. The object is named Canvas, which is why the expected
// messages say /Canvas.
std::string withProbe(const std::string& fields) {
    return R"({"objects": [{"name": "Canvas", "components": [{"type": "LoaderProbe", )" + fields + "}]}]}";
}

// Writes each case to the same scenes/bad.json, loads it, and requires both a refusal and the
// expected text somewhere in the error. Messages run from the file to the object path and then the
// reason, with "-" where no object is concerned and an index such as [0] for an object without a
// name.
TEST_F(SceneLoaderTest, RejectsBadFilesNamingFileObjectAndReason) {
    // `expected` is a part of the message, not all of it. `prefabs` maps a prefab name without its
    // extension to the file's text; its default lets most rows leave it out.
    struct Case {
        std::string text;
        std::string expected;
        std::map<std::string, std::string> prefabs = {};
    };
    // Four prefabs of 20 stacked objects, each ending in an instance of the next and the last in
    // one more object, give 4 * 20 + 1 = 81 levels, over the limit of 64. A single file nests only
    // 2 * 20 + 1 = 41 JSON levels, so it is the object limit across prefabs that is reached, not
    // the JSON one.
    std::map<std::string, std::string> towers;
    for (int i = 0; i < 4; ++i)
        towers["tower_" + std::to_string(i)] =
            tower(20, i < 3 ? "{\"prefab\": \"tower_" + std::to_string(i + 1) + "\"}" : "{\"name\": \"Top\"}");
    // One crowd is 50001 objects, the parent and its children. Two make 100002, just over the
    // limit of 100000, while each children list stays well below the separate limit on list
    // elements.
    const std::string crowd = R"({"name": "x", "children": [)" + repeated(R"({"name": "o"})", 50000) + "]}";

    // The rows on limits are built to break one rule at a time. The list has 100001 elements and
    // the long text is 1 MiB plus one byte, both in files far below 8 MiB. The oversized file is a
    // valid scene followed by 8 MiB of spaces, which JSON allows, so only its size can be refused.
    const std::vector<Case> cases = {
        {R"({"objects": [)", "scenes/bad.json: -: not valid JSON: parse error at line 1"},
        {R"([{"name": "Canvas"}])", "scenes/bad.json: -: the file must hold a JSON object"},
        {R"({"objs": []})", "scenes/bad.json: -: unknown key \"objs\""},
        {R"({})", "scenes/bad.json: -: missing \"objects\""},
        {R"({"objects": [], "objects": []})", "scenes/bad.json: -: key \"objects\" appears twice"},
        {R"({"objects": [{"name": "Canvas", "children": [{"layer": 5}]}]})",
         "scenes/bad.json: /Canvas/[0]: object has no \"name\""},
        {R"({"objects": [{"name": ""}]})", "scenes/bad.json: /[0]: \"name\" must be a non-empty text"},
        {R"({"objects": [{"name": "Canvas", "postion": [0, 0, 0]}]})", "scenes/bad.json: /Canvas: unknown key \"postion\""},
        {R"({"objects": [{"name": "Canvas", "override": {}}]})", "scenes/bad.json: /Canvas: unknown key \"override\""},
        {R"({"objects": [{"name": "Canvas", "layer": 32}]})",
         "scenes/bad.json: /Canvas: \"layer\" must be a whole number 0..31, not 32"},
        {R"({"objects": [{"name": "Canvas", "layer": 2.5}]})", "/Canvas: \"layer\" must be a whole number 0..31, not 2.5"},
        {R"({"objects": [{"name": "Canvas", "scale": [1, 1]}]})", "/Canvas: \"scale\" must be 3 finite numbers"},
        {R"({"objects": [{"name": "Canvas", "components": [{"type": "Nope"}]}]})",
         "scenes/bad.json: /Canvas: unknown component type \"Nope\""},
        {R"({"objects": [{"name": "Canvas", "components": [{"type": "Transform"}]}]})",
         "scenes/bad.json: /Canvas: Transform is not allowed in \"components\""},
        {R"({"objects": [{"name": "Canvas", "children": [{"name": "Pause", "components": [{"type": "Button", "onClik": []}]}]}]})",
         "scenes/bad.json: /Canvas/Pause: component Button: field \"onClik\" is not a field of Button"},
        {withProbe(R"("count": "seven")"), "scenes/bad.json: /Canvas: component LoaderProbe: field \"count\": expected a number"},
        {withProbe(R"("shared": 1)"), "/Canvas: component LoaderProbe: field \"shared\" of LoaderProbe is static"},
        {withProbe(R"("fixed": 1)"), "/Canvas: component LoaderProbe: field \"fixed\" of LoaderProbe is read-only"},
        {withProbe(R"("target": "/Nowhere")"),
         "scenes/bad.json: /Canvas: component LoaderProbe: field \"target\": no object at /Nowhere"},
        {withProbe(R"("peer": "/Canvas:Button")"), "/Canvas: component LoaderProbe: field \"peer\": object /Canvas has no Button"},
        {withProbe(R"("targets": [".", "./Missing"])"), "field \"targets\": element 1: no object at ./Missing"},
        {withProbe(R"("targets": [)" + repeated(R"(".")", 100001) + "]"),
         "scenes/bad.json: -: a list or object has more than 100000 elements"},
        {withProbe(R"("label": ")" + std::string((1u << 20) + 1, 'x') + "\""),
         "scenes/bad.json: -: a text is longer than 1 MiB"},
        {R"({"objects": [{"prefab": "ghost"}]})", "scenes/bad.json: /[0]: prefab \"ghost\" not found (scenes/prefabs/ghost.json)"},
        {R"({"objects": [{"prefab": "../x", "name": "Evil"}]})", "scenes/bad.json: /Evil: prefab name \"../x\" is not a plain name"},
        {R"({"objects": [{"prefab": "/etc/passwd"}]})", "prefab name \"/etc/passwd\" is not a plain name"},
        {R"({"objects": [{"prefab": "cycle_a", "name": "Loop"}]})",
         "scenes/bad.json: /Loop: in scenes/prefabs/cycle_a.json: /A/[0]: in scenes/prefabs/cycle_b.json: /B/[0]: "
         "prefab cycle: cycle_a -> cycle_b -> cycle_a"},
        {R"({"objects": [{"prefab": "broken", "name": "Holder"}]})",
         "scenes/bad.json: /Holder: in scenes/prefabs/broken.json: /Broken/Part: component LoaderProbe: "
         "field \"cuont\" is not a field of LoaderProbe"},
        {R"({"objects": [{"prefab": "sentry"}]})",
         "in scenes/prefabs/sentry.json: /Sentry: component LoaderProbe: field \"target\": no object at /Player"},
        {R"({"objects": [{"prefab": "turret", "name": "T", "override": {"Nozzle:LoaderProbe": {"count": 1}}}]})",
         "scenes/bad.json: /T: override \"Nozzle:LoaderProbe\": the instance has no child \"Nozzle\""},
        {R"({"objects": [{"prefab": "turret", "name": "T", "override": {"LoaderProbe#1": {"count": 1}}}]})",
         "/T: override \"LoaderProbe#1\": object /T has no component LoaderProbe#1"},
        {R"({"objects": [{"prefab": "turret", "name": "T", "override": {"LoaderProbe": {"cont": 1}}}]})",
         "/T: override \"LoaderProbe\": field \"cont\" is not a field of LoaderProbe"},
        {R"({"objects": [{"prefab": "bad json"}]})", "in scenes/prefabs/bad json.json: -: not valid JSON",
         {{"bad json", "{\"name\": "}}},
        {R"({"objects": [{"prefab": "tower_0"}]})", "objects nested deeper than 64 levels", towers},
        {R"({"objects": [)" + crowd + "," + crowd + "]}", "the scene would hold more than 100000 objects"},
        {std::string(100000, '['), "scenes/bad.json: -: JSON nested deeper than 64 levels"},
        {R"({"objects": []})" + std::string((8u << 20), ' '), "scenes/bad.json: -: the file is larger than 8 MiB"},
    };

    // Shared by all rows, so a prefab written for one row stays for the later ones and prefab
    // names in the table must not clash. The copied fixture prefabs serve the rows on turret,
    // broken, sentry and the cycle.
    TempDataRoot root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        for (const auto& [name, text] : c.prefabs) root.write("scenes/prefabs/" + name + ".json", text);
        root.write("scenes/bad.json", c.text);
        std::string error;
        EXPECT_FALSE(load(root.path(), "scenes/bad.json", error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// Tests the range check twice: once from a file, then directly on the reflected setter. The second
// way is needed for NaN and infinity, which JSON has no way to write.
TEST_F(SceneLoaderTest, WholeNumberFieldsCheckTheRangeBeforeConverting) {
    // A number the size of a 121-digit fontSize never reaches a conversion it would overflow.
    TempDataRoot root;
    // Gives a 1 followed by 120 zeros. It is valid JSON and fits a double, so it must be the
    // field's range check that refuses it.
    root.write("scenes/bad.json", withProbe("\"count\": 1" + std::string(120, '0')));
    std::string error;
    EXPECT_FALSE(load(root.path(), "scenes/bad.json", error));
    EXPECT_NE(error.find("field \"count\": expected a whole number in range"), std::string::npos) << error;

    // `expected` matters only in accepted rows; refused rows must keep the value set before the
    // call.
    struct Case {
        const char* field;
        Value value;
        bool accepted;
        std::int64_t expected = 0;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows sit on both sides of each type's limits. 2147483648.0 is one past the largest
    // 32-bit value. 5000000000 cut down to 32 bits would become 705032704, a plausible number, so
    // the check must come before narrowing. The largest 64-bit value rounds up to 2^63 as a
    // double, so the upper bound has to exclude 2^63, while -2^63 is exact and allowed.
    const std::vector<Case> cases = {
        {"count", Value::ofDouble(1e300), false},
        {"count", Value::ofDouble(-1e300), false},
        {"count", Value::ofDouble(nan), false},
        {"count", Value::ofDouble(inf), false},
        {"count", Value::ofDouble(-inf), false},
        {"count", Value::ofDouble(2.5), false},
        {"count", Value::ofDouble(2147483648.0), false},
        {"count", Value::ofDouble(-2147483649.0), false},
        {"count", Value::ofDouble(2147483647.0), true, 2147483647},
        {"count", Value::ofDouble(-2147483648.0), true, -2147483648LL},
        {"count", Value::ofInt(-5000000000), false},
        {"count", Value::ofInt(5000000000), false},
        {"count", Value::ofInt(-7), true, -7},
        {"wide", Value::ofDouble(9223372036854775808.0), false},  // 2^63: one past the largest
        {"wide", Value::ofDouble(-9223372036854775808.0), true, std::numeric_limits<std::int64_t>::min()},
        {"small", Value::ofDouble(256.0), false},
        {"small", Value::ofDouble(-1.0), false},
        {"small", Value::ofInt(-1), false},
        {"small", Value::ofInt(255), true, 255},
    };
    engine_.newScene("Codec");
    LoaderProbe* p = engine_.scene().createObject("P", nullptr)->addComponent<LoaderProbe>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + formatValue(c.value));
        // No accepted row expects 11, so a setter that reports success without writing fails just
        // as one that writes a refused value does.
        p->count = 11;
        p->wide = 11;
        p->small = 11;
        std::string why;
        EXPECT_EQ(p->type().field(c.field)->set(p, c.value, {}, why), c.accepted) << why;
        // Reads back through the same reflection, where all three integer types arrive in
        // `integer`, even if the value was given as a double.
        const Value now = p->type().field(c.field)->get(p);
        EXPECT_EQ(now.integer, c.accepted ? c.expected : 11) << "a refused value changes nothing";
    }
}

TEST_F(SceneLoaderTest, FloatFieldsAndVectorsRefuseWhatAFloatCannotHold) {
    // 1e300 into a float would be an undefined conversion; NaN and infinity would spread
    // through every position computed from them.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* field;
        Value value;
        bool accepted;
    };
    // A float reaches about 3.4028e38, so -3.4e38 fits and -1e39 doesn't. In the first refused
    // vector a valid 1 comes before 1e300: a setter that stored elements as it went would leave x
    // at 1, so all three must be checked before the first is written.
    const std::vector<Case> cases = {
        {"speed", Value::ofDouble(1e300), false},
        {"speed", Value::ofDouble(-1e39), false},
        {"speed", Value::ofDouble(nan), false},
        {"speed", Value::ofDouble(inf), false},
        {"speed", Value::ofDouble(3.5), true},
        {"speed", Value::ofDouble(-3.4e38), true},
        {"offset", Value::ofList({Value::ofDouble(1), Value::ofDouble(1e300), Value::ofDouble(0)}), false},
        {"offset", Value::ofList({Value::ofDouble(nan), Value::ofDouble(0), Value::ofDouble(0)}), false},
        {"offset", Value::ofList({Value::ofDouble(1), Value::ofDouble(2), Value::ofDouble(3)}), true},
    };
    engine_.newScene("Codec");
    LoaderProbe* p = engine_.scene().createObject("P", nullptr)->addComponent<LoaderProbe>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + formatValue(c.value));
        p->speed = 11;
        p->offset = {11, 11, 11};
        std::string why;
        EXPECT_EQ(p->type().field(c.field)->set(p, c.value, {}, why), c.accepted) << why;
        // Both fields are compared whichever one was set. For accepted rows only the setter's
        // result is checked, not the stored value.
        if (!c.accepted) {
            EXPECT_EQ(p->speed, 11.0f) << "a refused value changes nothing";
            EXPECT_EQ(p->offset, Vector3(11, 11, 11)) << "a refused value changes nothing";
        }
    }
}

// Entries must come out in index order with `file` still relative to the data root. A caller has
// to join it with the root before loading, as the project scene test below does.
TEST(BuildListTest, ReadsTheListSortedByIndex) {
    std::vector<detail::BuildEntry> entries;
    std::string error;
    ASSERT_TRUE(detail::readBuildList(kFixtureRoot, entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_EQ(entries[0].name, "Hub");
    EXPECT_EQ(entries[0].file, fs::path("scenes/hub.json"));
    EXPECT_EQ(entries[1].index, 1);
    EXPECT_EQ(entries[1].name, "Level");
    EXPECT_EQ(entries[1].file, fs::path("scenes/level.json"));
}

// Each row is the text between the brackets of the "scenes" list. Errors about one entry name its
// position in the list, such as scenes[2], which may differ from the index it declares.
TEST(BuildListTest, RejectsBadLists) {
    struct Case {
        std::string scenes;
        std::string expected;
    };
    // In the first row two entries use the indexes 0 and 2. Two entries must run 0..1, so 1 is
    // reported missing. The last row leaves the brackets empty, and an empty list is refused too.
    const std::vector<Case> cases = {
        {R"({"index": 0, "name": "A", "file": "scenes/a.json"}, {"index": 2, "name": "B", "file": "scenes/b.json"})",
         "scenes/build.json: -: index 1 is missing (indexes run 0..1 without gaps)"},
        {R"({"index": 0, "name": "A", "file": "scenes/a.json"}, {"index": 1, "name": "B", "file": "scenes/b.json"},
            {"index": 1, "name": "C", "file": "scenes/c.json"})",
         "scenes/build.json: scenes[2]: index 1 is already used by scenes[1]"},
        {R"({"index": 0, "name": "A", "file": "scenes/a.json"}, {"index": 1, "name": "A", "file": "scenes/b.json"})",
         "scenes/build.json: scenes[1]: name \"A\" is already used by scenes[0]"},
        {R"({"index": -1, "name": "A", "file": "scenes/a.json"})", "scenes[0]: \"index\" must be a whole number from 0"},
        {R"({"index": 0, "name": "A", "file": "scenes/ghost.json"})", "scenes[0]: file scenes/ghost.json not found"},
        {R"({"index": 0, "name": "A", "file": "scenes/fifo.json"})",
         "scenes[0]: file scenes/fifo.json is a FIFO, not a scene file"},
        {R"({"index": 0, "name": "A", "file": "scenes/folder.json"})",
         "scenes[0]: file scenes/folder.json is a folder, not a scene file"},
        {R"({"index": 0, "name": "A", "file": "../outside.json"})", "scenes[0]: file \"../outside.json\" must lie inside the data root"},
        {R"({"index": 0, "name": "A", "file": "/etc/hostname"})", "must lie inside the data root"},
        {R"({"index": 0, "name": "A", "file": "scenes/a.json", "idx": 0})", "scenes[0]: unknown key \"idx\""},
        {R"({"index": 0, "file": "scenes/a.json"})", "scenes[0]: \"name\" must be a non-empty text"},
        {"", "scenes/build.json: -: \"scenes\" must be a non-empty list"},
    };
    TempDataRoot root;
    // These files have to exist, or a row about indexes or names could fail for a missing file
    // instead of its own reason.
    for (const char* file : {"scenes/a.json", "scenes/b.json", "scenes/c.json"}) root.write(file, R"({"objects": []})");
    // Opening a FIFO for reading waits until something opens it for writing. The kind of file must
    // be checked before opening, or this test would hang.
    ASSERT_EQ(::mkfifo((root.path() / "scenes/fifo.json").c_str(), 0600), 0);
    fs::create_directories(root.path() / "scenes/folder.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        root.write("scenes/build.json", "{\"scenes\": [" + c.scenes + "]}");
        // Starts with one entry so the checks below can show that a refused list leaves the
        // caller's vector as it was.
        std::vector<detail::BuildEntry> entries{{7, "kept", "scenes/kept.json"}};
        std::string error;
        EXPECT_FALSE(detail::readBuildList(root.path(), entries, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "kept");
    }
}

// The build list itself in a FIFO's or a folder's place is named for what it is, never opened.
TEST(BuildListTest, ABuildListThatIsNoFileSaysWhatItIs) {
    TempDataRoot root;
    const fs::path list = root.path() / "scenes/build.json";
    // Pairs the words expected in the message with a function that puts such a thing in the list's
    // place. A failed ASSERT inside the lambda leaves only the lambda, and the loop goes on.
    const std::pair<const char*, std::function<void()>> places[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }},
        {"a folder", [&] { fs::create_directories(list); }},
    };
    for (const auto& [kind, make] : places) {
        SCOPED_TRACE(kind);
        // Clears what the previous round made, since mkfifo fails on a path that exists. In the
        // first round nothing is there, which remove_all accepts.
        fs::remove_all(list);
        make();
        std::vector<detail::BuildEntry> entries;
        std::string error;
        EXPECT_FALSE(detail::readBuildList(root.path(), entries, error));
        EXPECT_NE(error.find(std::string("scenes/build.json: -: not a regular file (") + kind + ")"), std::string::npos)
            << error;
    }
}

// The project's own scenes read their assets from the project, not from this suite's engine.
TEST(ProjectScenes, EveryProjectSceneOfTheBuildListLoads) {
    EngineConfig config;
    config.dataRoot = kProjectRoot;
    Engine engine_(config);
    std::vector<detail::BuildEntry> entries;
    std::string error;
    ASSERT_TRUE(detail::readBuildList(kProjectRoot, entries, error)) << error;
    // Listed in index order, the order readBuildList returns. Adding, renaming or moving a project
    // scene in the build list means changing this list as well.
    const std::vector<std::string> names = {"MainMenu", "Gameplay", "CutScenes", "Privacy", "Splash", "Diagnostics"};
    ASSERT_EQ(entries.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(entries[i].name, names[i]);
        Scene& scene = engine_.newScene(entries[i].name, entries[i].index);
        // Stops at the first scene that doesn't load; the trace above names it and the error gives
        // the reason.
        ASSERT_TRUE(detail::loadSceneFile(kProjectRoot / entries[i].file, kProjectRoot, scene, error)) << error;
        EXPECT_FALSE(scene.rootObjects().empty());
    }
}

}  // namespace
