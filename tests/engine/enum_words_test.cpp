/*
 * Checks that enum fields are read from and printed as words, a word standing for the number of
 * its position in the list. A shared template drives FieldCodec through accepted and refused
 * values, and one test hands it three enums with their words in numeric order. The other tests pin
 * the exact error sentence and look up registered fields to compare their type names.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/engine.h"

namespace {

using namespace engine;

// The words must be complete, non-empty and in enum order from 0, because position is the expected
// number. A failed ASSERT leaves only this call, so the caller still goes on to its next enum.
template <class E>
void expectWordsRoundTrip(std::initializer_list<std::string_view> words) {
    int i = 0;
    for (std::string_view word : words) {
        SCOPED_TRACE(std::string(word));
        E value{};
        std::string error;
        ASSERT_TRUE(FieldCodec<E>::set(value, Value::ofText(std::string(word)), {}, error)) << error;
        EXPECT_EQ(static_cast<int>(value), i);
        EXPECT_EQ(formatValue(FieldCodec<E>::get(value)), std::string("\"").append(word).append("\""));
        // Files written before the words spell the value's number.
        E fromNumber{};
        ASSERT_TRUE(FieldCodec<E>::set(fromNumber, Value::ofInt(i), {}, error)) << error;
        EXPECT_EQ(fromNumber, value);
        ++i;
    }
    // By now i equals the word count, so it is the first number past the end: 4 for the four fill
    // methods.
    for (const Value& bad : {Value::ofInt(i), Value::ofInt(-1), Value::ofText("Nowhere"), Value::ofBool(true),
                             Value::ofFloat(1.5f)}) {
        SCOPED_TRACE(formatValue(bad));
        // Starting from 1 rather than 0 lets a refusal that resets the value to zero show up.
        E value = static_cast<E>(1);
        std::string error;
        EXPECT_FALSE(FieldCodec<E>::set(value, bad, {}, error));
        EXPECT_EQ(static_cast<int>(value), 1) << "a refused value changes nothing";
        EXPECT_NE(error.find(std::string(*words.begin())), std::string::npos) << error;
    }
}

TEST(EnumWords, EachChoiceReadsAndPrintsItsWord) {
    expectWordsRoundTrip<ImageFillMethod>({"whole", "horizontal", "vertical", "radial"});
    expectWordsRoundTrip<TextAlignment>({"upperLeft", "upperCenter", "upperRight", "middleLeft", "middleCenter",
                                         "middleRight", "lowerLeft", "lowerCenter", "lowerRight"});
    expectWordsRoundTrip<CapsuleDirection>({"x", "y", "z"});
}

TEST(EnumWords, ErrorNamesEveryAllowedWord) {
    ImageFillMethod method{};
    std::string error;
    ASSERT_FALSE(FieldCodec<ImageFillMethod>::set(method, Value::ofText("diagonal"), {}, error));
    EXPECT_EQ(error, R"(expected "whole", "horizontal", "vertical" or "radial")");
    CapsuleDirection direction{};
    ASSERT_FALSE(FieldCodec<CapsuleDirection>::set(direction, Value::ofText("w"), {}, error));
    EXPECT_EQ(error, R"(expected "x", "y" or "z")");
}

TEST(EnumWords, RegisteredFieldsUseTheWordTables) {
    struct Case {
        const char* type;
        const char* field;
        const char* typeName;
    };
    for (const Case& c : {Case{"Image", "fillMethod", "fill method"}, Case{"Text", "alignment", "text alignment"},
                          Case{"CapsuleCollider", "direction", "capsule direction"}}) {
        SCOPED_TRACE(c.field);
        const TypeInfo* type = Registry::instance().find(c.type);
        // Stops the test before the null pointer would be dereferenced on the next line.
        ASSERT_NE(type, nullptr);
        const FieldInfo* field = type->field(c.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->typeName, c.typeName);
    }
}

}  // namespace
