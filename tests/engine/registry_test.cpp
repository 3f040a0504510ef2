/*
 * Exercises the engine's type registry, value formatting, buttons, link opening, random numbers
 * and key input through gtest. A sample component, Fields, is registered with named fields and
 * operations, and the registry tests reach it through those names: values are decoded into its
 * fields, formatted back to text, or converted into operation arguments. Tests that use game
 * objects build an Engine first, since objects are created through static calls that take no
 * engine. The last two tests provoke name clashes, one in a local registry and one in a child
 * process, so the shared registry stays free of them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"

using namespace engine;

namespace {

// Holds one member for each kind of value the codecs are tested on, with initial values the tests
// rely on. The operations write what they received into lastCall, so a test can tell both that a
// call ran and how its argument was converted.
struct Fields : Behaviour {
    int count = 3;
    float speed = 0.5f;
    std::string label = "a \"b\"";
    Vector3 spot{1, 2.5f, -3};
    Ref<GameObject> other;
    std::vector<Ref<GameObject>> many;
    static Ref<Fields> instance;
    std::string lastCall;
    // A null button is recorded as "null" instead of being dereferenced.
    void choose(GameObject* button) { lastCall = button ? button->name() : "null"; }
    void named(std::string text) { lastCall = text; }
    void amount(int n) { lastCall = std::to_string(n); }
};
Ref<Fields> Fields::instance;

}  // namespace

// The strings given here are the keys the tests look up, so renaming one breaks those lookups at
// run time, not at compile time. lastCall is left out because the tests read it directly.
ENGINE_TYPE(Fields, Behaviour) {
    t.field("count", &Fields::count).field("speed", &Fields::speed).field("label", &Fields::label);
    t.field("spot", &Fields::spot).field("other", &Fields::other).field("many", &Fields::many);
    t.staticField("instance", &Fields::instance);
    t.op("choose", &Fields::choose).op("named", &Fields::named).op("amount", &Fields::amount);
}

namespace {

// Looks the field up by the object's run-time type and formats its current value. The type pointer
// is used unchecked, so the object's type must be registered. The const_cast is there because get
// takes a non-const pointer even for reading.
std::string print(const Object& o, const char* field) {
    const FieldInfo* f = Registry::instance().typeOf(o)->field(field);
    return f ? formatValue(f->get(const_cast<Object*>(&o))) : "no such field";
}

TEST(ValueFormat, PrintsEachKindInItsPlayScriptForm) {
    Engine engine;
    GameObject* go = GameObject::create("Door");
    go->setActive(false);
    // The floats pin down short output: 0.1f must print as "0.1", not as the longer digits it has
    // once widened to double. A transform prints as the game object that owns it, and a null
    // object as "none".
    const std::pair<Value, std::string> cases[] = {
        {Value::ofInt(-12), "-12"},
        {Value::ofFloat(2.0f), "2"},
        {Value::ofFloat(0.5f), "0.5"},
        {Value::ofFloat(0.000001f), "1e-06"},
        {Value::ofFloat(0.1f), "0.1"},
        {Value::ofDouble(0.1), "0.1"},
        {Value::ofBool(true), "true"},
        {Value::ofText("2:1"), "\"2:1\""},
        {Value::ofVector3({1, 2.5f, -3}), "(1, 2.5, -3)"},
        {Value::ofObject(go), "Door inactive"},
        {Value::ofObject(&go->transform()), "Door inactive"},
        {Value::ofObject(nullptr), "none"},
        {Value::ofList({Value::ofInt(1), Value::ofText("x")}), "[1, \"x\"]"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatValue(value), text);
}

TEST(Registry, FieldsReadAndWriteThroughCodecs) {
    Engine engine;
    GameObject* a = GameObject::create("A");
    GameObject* b = GameObject::create("B");
    auto* f = a->addComponent<Fields>();
    const TypeInfo& type = f->type();
    // Text written to an object field is treated as a path, and this callback resolves it starting
    // from A. That is why "/B" finds the root object B and "." gives A itself.
    DecodeContext ctx{a, &a->scene(), [&](std::string_view p, std::string& err) {
                          return resolvePath(a->scene(), a, p, err);
                      }};
    std::string err;
    EXPECT_TRUE(type.field("other")->set(f, Value::ofText("/B"), ctx, err)) << err;
    EXPECT_EQ(f->other.get(), b);
    // One list may mix paths and direct object values; both end up as references in the same
    // vector.
    EXPECT_TRUE(type.field("many")->set(f, Value::ofList({Value::ofText("."), Value::ofObject(b)}), ctx, err)) << err;
    EXPECT_EQ(print(*f, "many"), "[A active, B active]");
    EXPECT_EQ(print(*f, "label"), "\"a \\\"b\\\"\"");

    struct Bad {
        const char* field;
        Value value;
        const char* error;
    };
    // Each row fails for its own reason: text is not parsed as a number, 2.5 has a fraction, 1LL
    // << 40 is 1099511627776 and does not fit an int, and a one-element list cannot fill a vector.
    const Bad bad[] = {
        {"count", Value::ofText("3"), "expected a number"},
        {"count", Value::ofDouble(2.5), "whole number"},
        {"count", Value::ofInt(1LL << 40), "range"},
        {"spot", Value::ofList({Value::ofInt(1)}), "3 numbers"},
        {"other", Value::ofText("/Nowhere"), "no object at /Nowhere"},
        {"label", Value::ofInt(1), "expected a text"},
    };
    for (const Bad& c : bad) {
        // Cleared so that a message left by the previous row cannot satisfy the check below.
        err.clear();
        EXPECT_FALSE(type.field(c.field)->set(f, c.value, ctx, err)) << c.field;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.field << ": " << err;
    }
    EXPECT_EQ(print(*f, "count"), "3");  // failed sets leave the field alone
}

TEST(Registry, StaticFieldsAndBaseLookups) {
    Engine engine;
    auto* f = GameObject::create("A")->addComponent<Fields>();
    Fields::instance = f;
    const TypeInfo* type = Registry::instance().find("Fields");
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->field("instance")->isStatic);
    // A static field belongs to no object, so get is given a null pointer.
    EXPECT_EQ(formatValue(type->field("instance")->get(nullptr)), "A active");
    EXPECT_NE(type->field("enabled"), nullptr);  // from Behaviour
    EXPECT_TRUE(type->isA("Behaviour"));
    // Replacing the scene must make the static reference read as empty, although nothing here
    // resets Fields::instance.
    engine.newScene();
    EXPECT_EQ(formatValue(type->field("instance")->get(nullptr)), "none");
}

TEST(Registry, CallConvertsArgumentsOrSaysWhy) {
    Engine engine;
    GameObject* go = GameObject::create("Level3");
    auto* f = go->addComponent<Fields>();
    std::string err;
    Value arg = Value::ofObject(go);
    EXPECT_TRUE(Registry::call(*f, *f->type().operation("choose"), {&arg, 1}, nullptr, err));
    EXPECT_EQ(f->lastCall, "Level3");
    arg = Value::ofInt(7);
    EXPECT_TRUE(Registry::call(*f, *f->type().operation("amount"), {&arg, 1}, nullptr, err));
    EXPECT_EQ(f->lastCall, "7");
    arg = Value::ofDouble(7.5);
    EXPECT_FALSE(Registry::call(*f, *f->type().operation("amount"), {&arg, 1}, nullptr, err));
    EXPECT_FALSE(Registry::call(*f, *f->type().operation("named"), {}, nullptr, err));
    EXPECT_NE(err.find("takes 1 argument"), std::string::npos);

    // A whole-number argument is the operation's 32-bit int or refused, never wrapped (a button's
    // or a clip event's argument comes from data).
    struct Case {
        Value arg;
        const char* called;  ///< nullptr: refused.
    };
    // The accepted rows are the two ends of the 32-bit range, -2147483648 to 2147483647, and the
    // refused ones include the values one step outside. 4294967297 is 2^32 + 1, which would turn
    // into 1 if its upper bits were simply dropped.
    const Case cases[] = {
        {Value::ofInt(2147483647), "2147483647"}, {Value::ofInt(-2147483648LL), "-2147483648"},
        {Value::ofDouble(-2147483648.0), "-2147483648"}, {Value::ofInt(4294967297LL), nullptr},
        {Value::ofInt(2147483648LL), nullptr},      {Value::ofInt(-2147483649LL), nullptr},
        {Value::ofDouble(1e300), nullptr},          {Value::ofDouble(-1e300), nullptr},  // past every integer
        {Value::ofDouble(2147483648.0), nullptr},   {Value::ofDouble(std::nan("")), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(formatValue(c.arg));
        // With lastCall emptied first, a refused row also proves that amount never ran.
        f->lastCall.clear();
        err.clear();
        EXPECT_EQ(Registry::call(*f, *f->type().operation("amount"), {&c.arg, 1}, nullptr, err), c.called != nullptr);
        EXPECT_EQ(f->lastCall, c.called ? c.called : "");
        if (!c.called) {
            // rfind with position 0 matches only at the start of the string, so this is a prefix
            // test.
            EXPECT_EQ(err.rfind("operation amount: expected a whole number", 0), 0u) << err;
        }
    }
}

TEST(Button, PressRunsBoundCallsOnlyWhenActiveAndInteractable) {
    Engine engine;
    GameObject* target = GameObject::create("Manager");
    auto* f = target->addComponent<Fields>();
    GameObject* go = GameObject::create("Start");
    auto* button = go->addComponent<Button>();
    // A binding holds the target object, the operation's registered name and the argument to pass.
    button->onClick.push_back({target, "named", Value::ofText("store link")});
    EXPECT_TRUE(button->press());
    EXPECT_EQ(f->lastCall, "store link");
    f->lastCall.clear();
    button->interactable = false;
    EXPECT_FALSE(button->press());
    // Restored so that the inactive object is the sole reason for the next refusal.
    button->interactable = true;
    go->setActive(false);
    EXPECT_FALSE(button->press());
    EXPECT_TRUE(f->lastCall.empty());
}

TEST(Application, OpensOnlyWebAndStoreLinks) {
    std::vector<std::string> opened, refused;
    EngineConfig config;
    // The hooks capture the vectors by reference and are set before the engine is built from the
    // config. The vectors are declared first, so they outlive the engine.
    config.trace.url = [&](std::string_view u) { opened.emplace_back(u); };
    config.trace.urlRefused = [&](std::string_view u) { refused.emplace_back(u); };
    Engine engine(config);
    const char* good[] = {"https://example.com/privacy", "http://example.com", "market://details?id=com.x",
                          "itms-apps://itunes.apple.com/app/id1"};
    // Covers text without a scheme, schemes outside the accepted set, an empty string, a space
    // inside an otherwise valid address and a missing host.
    const char* bad[] = {"Rateapp link Paste here", "file:///etc/passwd", "javascript:alert(1)", "",
                         "https://a.com/x y", "https:///nohost", "sh -c 'rm -rf /'", "intent://x#Intent;end"};
    for (const char* u : good) Application::openURL(u);
    for (const char* u : bad) Application::openURL(u);
    EXPECT_EQ(opened.size(), std::size(good));
    EXPECT_EQ(refused.size(), std::size(bad));
}

TEST(Random, SeededAndWithinItsRanges) {
    std::vector<int> first;
    for (int run = 0; run < 2; ++run) {
        // Each pass builds a new engine with the same seed, so the second pass must repeat the
        // first one's draws exactly.
        Engine engine(EngineConfig{.dataRoot = {}, .seed = 42, .trace = {}, .localClock = {}, .utcClock = {}, .openUrl = {}});
        std::vector<int> draws;
        bool sawTop = false;
        for (int i = 0; i < 2000; ++i) {
            int r = Random::range(0, 3);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, 3);
            // Without this, a generator that never reached 2, the highest value below the
            // exclusive bound, would still pass the range checks.
            sawTop |= r == 2;
            float v = Random::value();
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            draws.push_back(r);
        }
        EXPECT_TRUE(sawTop);
        // Equal bounds leave no value below the upper one, and the bound itself is returned.
        EXPECT_EQ(Random::range(5, 5), 5);
        if (run == 0) first = draws;
        else EXPECT_EQ(draws, first);
    }
}

TEST(Input, KeysGoDownHoldAndGoUpFrameByFrame) {
    Engine engine;
    // The press is queued before the frame that reports it. Down holds for that one frame, while
    // getKey stays true until the release is processed by a later frame.
    Input::pressKey(KeyCode::Escape);
    engine.frame(1.0 / 60);
    EXPECT_TRUE(Input::getKeyDown(27));
    EXPECT_TRUE(Input::getKey(27));
    engine.frame(1.0 / 60);
    EXPECT_FALSE(Input::getKeyDown(27));
    EXPECT_TRUE(Input::getKey(27));
    Input::releaseKey(KeyCode::Escape);
    engine.frame(1.0 / 60);
    EXPECT_TRUE(Input::getKeyUp(27));
    EXPECT_FALSE(Input::getKey(27));
}

}  // namespace

namespace kitside {
// Shares its unqualified name with the struct in gameside, yet the two are distinct types with
// different typeid values, which is what makes a name clash possible.
struct Weapon : Behaviour {};
}  // namespace kitside
namespace gameside {
struct Weapon : Behaviour {};
}  // namespace gameside

namespace {

TEST(Registry, TwoTypesUnderOneNameAreRecordedNamingBothAndTheFirstKeepsTheName) {
    // A local registry keeps these deliberate clashes out of the shared one, which is expected to
    // have no problems at the end of the test.
    Registry registry;
    TypeInfo& first = registry.add("Weapon", typeid(kitside::Weapon), typeid(Behaviour));
    registry.add("Weapon", typeid(gameside::Weapon), typeid(Behaviour));
    registry.add("Sidearm", typeid(kitside::Weapon), typeid(Behaviour));
    EXPECT_EQ(registry.find("Weapon"), &first);
    EXPECT_EQ(first.cppName, "kitside::Weapon");
    EXPECT_EQ(registry.problems(),
              (std::vector<std::string>{
                  "type name \"Weapon\" is registered by both kitside::Weapon and gameside::Weapon",
                  "kitside::Weapon is registered twice, as \"Weapon\" and as \"Sidearm\""}));
    // gtest evaluates the streamed message only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(Registry::instance().problems().empty()) << Registry::instance().problems().front();
}

TEST(RegistryDeathTest, AClashInTheRegistryStopsTheFirstEngineWithBothNames) {
    // The statement runs in a child process, so the clashing entries added to the shared registry
    // vanish with it.
    EXPECT_EXIT(
        {
            Registry::instance().add("Weapon", typeid(kitside::Weapon), typeid(Behaviour));
            Registry::instance().add("Weapon", typeid(gameside::Weapon), typeid(Behaviour));
            try {
                Engine engine;
            } catch (const std::logic_error& e) {
                // EXPECT_EXIT matches its pattern against stderr, so the exception text has to be
                // written there. Exit code 3 marks the expected throw, and 0 an engine that
                // started despite the clash.
                std::fputs(e.what(), stderr);
                std::exit(3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "type name \"Weapon\" is registered by both kitside::Weapon and gameside::Weapon");
}

}  // namespace
