/*
 * Prints a table of values twice, once exactly with app::printValue and once rounded with
 * app::printRounded, and compares both strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/script_values.h"

namespace {

using engine::Value;

TEST(ScriptValues, RoundedPrintKeepsFixedDecimals) {
    struct Case {
        Value value;
        const char* exact;
        const char* rounded;
    };
    const Case cases[] = {
        {Value::ofFloat(1.5f), "1.5", "1.5"},
        {Value::ofDouble(123.456789), "123.456789", "123.457"},
        {Value::ofDouble(-0.005), "-0.005", "-0.005"},
        {Value::ofFloat(0.0004f), "4e-04", "0"},
        {Value::ofFloat(-0.0004f), "-4e-04", "0"},
        {Value::ofFloat(-0.0f), "-0", "0"},
        {Value::ofDouble(1e20), "1e+20", "1e+20"},
        {Value::ofDouble(std::nan("")), "nan", "nan"},
        {Value::ofInt(-7), "-7", "-7"},
        {Value::ofVector3({1.23456f, 0, -2}), "(1.23456, 0, -2)", "(1.235, 0, -2)"},
        {Value::ofColor({0.1f, 0.2f, 0.3f, 1}), "(0.1, 0.2, 0.3, 1)", "(0.1, 0.2, 0.3, 1)"},
        {Value::ofList({Value::ofFloat(0.1f), Value::ofText("a")}), "[0.1, \"a\"]", "[0.1, \"a\"]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::printValue(c.value), c.exact);
        // Three decimals are an upper bound, not padding: 123.456789 becomes 123.457 while 1.5
        // stays 1.5. Whatever rounds to zero loses its sign, so -0.0004 prints as 0, and vector
        // components are rounded one by one.
        EXPECT_EQ(app::printRounded(c.value, 3), c.rounded) << c.exact;
    }
}

}  // namespace
