/*
 * Checks that engines in one process do not leak state into one another: registered statics,
 * cached assets, random numbers, object ids and per-engine tables. runOn builds an engine on a
 * data root, loads its scene, runs a frame and returns plain values that outlive the engine; the
 * main test does this on two roots in turn and compares the results. The other tests put state in
 * place with no engine running and look at it again while one runs and after it is gone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/engine.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

/// The smallest asset: a text file's contents.
struct Note : Asset {
    std::string text;
    static std::unique_ptr<Asset> loadFrom(const fs::path& file, std::string& error) {
        std::ifstream in(file);
        if (!in) {
            error = "cannot open " + file.string();
            return nullptr;
        }
        auto note = std::make_unique<Note>();
        std::ostringstream all;
        // Inserting an empty file's buffer sets the failbit on `all`, yet str() still gives empty
        // text, so an empty note loads without an error.
        all << in.rdbuf();
        note->text = all.str();
        return note;
    }
};

struct Keeper : Behaviour {
    static inline Ref<Keeper> instance;
    static inline int budget = 3;
    void awake() override { instance = this; }
};

}  // namespace

// Names the two statics to the engine; runOn counts on a new engine finding instance empty and
// budget back at 3.
ENGINE_TYPE(Keeper, Behaviour) {
    t.staticField("instance", &Keeper::instance);
    t.staticField("budget", &Keeper::budget);
}

namespace {

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

/// A data root whose scene "Level" and asset "notes/a.txt" both carry `word`.
fs::path makeRoot(const std::string& word) {
    fs::path root = fs::temp_directory_path() / ("gb_engine_tables_" + std::to_string(::getpid()) + "_" + word);
    fs::remove_all(root);
    write(root / "scenes/build.json", R"({"scenes": [{"index": 0, "name": "Level", "file": "scenes/level.json"}]})");
    write(root / "scenes/level.json",
          R"({"objects": [{"name": ")" + word + R"(", "components": [{"type": "Keeper"}]}]})");
    write(root / "assets/notes/a.txt", word);
    return root;
}

// Holds the keeper as an id, not a pointer, because it is compared after the engine and its
// objects are gone.
struct EngineRun {
    std::string note, firstObject;
    ObjectId keeper;
    float random = 0;
};

EngineRun runOn(const fs::path& root) {
    EngineConfig config;
    config.dataRoot = root;
    Engine engine(config);
    EXPECT_FALSE(Keeper::instance) << "a static handle from an earlier engine must not reach this one";
    EXPECT_EQ(Keeper::budget, 3);
    std::string error;
    EXPECT_TRUE(engine.loadSceneNow(0, error)) << error;
    Note* note = Assets::load<Note>("notes/a.txt", error);
    EXPECT_TRUE(note) << error;
    Keeper::budget = 0;  // spent by this engine only
    engine.frame(1.0 / 60);
    // Copies the texts while the engine still lives, and draws the random number at the same point
    // of each run so the two can be compared.
    return {note ? note->text : "", engine.scene().rootObjects().front()->name(), Keeper::instance.id(), Random::value()};
}

TEST(EngineTables, TwoEnginesOnTwoDataRootsInOneProcessEachSeeOnlyTheirOwn) {
    fs::path red = makeRoot("red"), blue = makeRoot("blue");
    EngineRun first = runOn(red);
    EngineRun second = runOn(blue);
    EXPECT_EQ(first.note, "red");
    EXPECT_EQ(second.note, "blue") << "the asset cache must not hand back the clip of another data root";
    EXPECT_EQ(first.firstObject, "red");
    EXPECT_EQ(second.firstObject, "blue");
    // The same seed gives the same numbers: the second engine's generator starts afresh.
    EXPECT_EQ(first.random, second.random);
    // Each engine numbers its own objects; the id tells them apart even in the same slot.
    EXPECT_EQ(first.keeper.index, second.keeper.index);
    // The indexes match but the whole ids must not, or a handle kept from the first engine could
    // reach an object of the second.
    EXPECT_NE(first.keeper, second.keeper);
    EXPECT_EQ(detail::lookupObject(second.keeper), nullptr);
    fs::remove_all(red);
    fs::remove_all(blue);
}

TEST(EngineTables, ObjectsMadeOutsideAnEngineStayReachableWhileOneRuns) {
    Scene loose("Loose", -1);
    GameObject* go = loose.createObject("Lone");
    Ref<GameObject> ref = go;
    {
        Engine engine;
        EXPECT_EQ(ref.get(), go);
        Ref<GameObject> inside = engine.scene().createObject("Inside");
        EXPECT_NE(inside.id(), ref.id());
        EXPECT_TRUE(inside);
    }
    EXPECT_EQ(ref.get(), go);
}

// The copies are given 5 and 7 and a new one starts at 0, so a mix-up shows by its value; 5 must
// come back once both engines are gone.
TEST(EngineTables, LayerStateKeptPerEngineStartsAfreshWithEachEngine) {
    struct Counter {
        int value = 0;
    };
    perEngine<Counter>().value = 5;  // the process-wide copy, no engine running
    {
        Engine engine;
        EXPECT_EQ(perEngine<Counter>().value, 0);
        perEngine<Counter>().value = 7;
    }
    {
        Engine engine;
        EXPECT_EQ(perEngine<Counter>().value, 0);
    }
    EXPECT_EQ(perEngine<Counter>().value, 5);
}

}  // namespace
