/*
 * Runs script values through app::parseLiteral and checks both outcomes: the tree built from good
 * text and the exact message for bad text. Good results are flattened by a recursive helper into
 * one string, so a nested value is compared in a single step. Failures are matched word for word,
 * which makes the wording of the messages part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/script_syntax.h"

namespace {

using app::Literal;

// A literal written back in a canonical form, so one string states a whole parse tree.
std::string shape(const Literal& l) {
    switch (l.kind) {
        // The order matters: integral is asked first, so "whole:" marks only numbers written as
        // integers that are not flagged integral, such as twenty nines. 1e20 has a whole value but
        // not that form, and stays "num:".
        case Literal::Kind::Number: return (l.integral ? "int:" : l.wholeForm ? "whole:" : "num:") + l.text;
        case Literal::Kind::Text: return "text:" + l.text;
        case Literal::Kind::Bool: return l.boolean ? "true" : "false";
        case Literal::Kind::None: return "none";
        case Literal::Kind::Object: return "@" + l.text;
        case Literal::Kind::Word: return "word:" + l.text;
        case Literal::Kind::Tuple:
        case Literal::Kind::List: {
            std::string out = l.kind == Literal::Kind::Tuple ? "(" : "[";
            for (std::size_t i = 0; i < l.items.size(); ++i) {
                // Items are joined with a bar because words and texts may hold commas: [a(b, c),
                // d] becomes [word:a(b, c)|word:d], which shows two items, not three.
                if (i) out += '|';
                out += shape(l.items[i]);
            }
            return out + (l.kind == Literal::Kind::Tuple ? ")" : "]");
        }
    }
    // Reached only if the kind matches none of the cases above, so a new kind shows up as a
    // mismatch.
    return "?";
}

TEST(ScriptSyntax, LiteralsParseIntoTheirForms) {
    struct Case {
        const char* text;
        const char* shape;
    };
    const Case cases[] = {
        {"12", "int:12"},
        {" -3 ", "int:-3"},
        {"+4", "int:+4"},
        {"0.5", "num:0.5"},
        {"1e-06", "num:1e-06"},
        {"99999999999999999999", "whole:99999999999999999999"},
        {"-99999999999999999999", "whole:-99999999999999999999"},
        {"1e20", "num:1e20"},
        {"-inf", "num:-inf"},
        {"\"a, b\"", "text:a, b"},
        {"\"say \\\"hi\\\"\"", "text:say \"hi\""},
        {"true", "true"},
        {"none", "none"},
        {"Beta inactive", "word:Beta inactive"},
        {"a, b", "word:a, b"},
        {"@/UI/Start", "@/UI/Start"},
        {"@\"Gate Keeper\"", "@\"Gate Keeper\""},
        {"(1, -2,3)", "(int:1|int:-2|int:3)"},
        {"()", "()"},
        {"[ ]", "[]"},
        {"[1, [2, (3, 4)], \"x,]\"]", "[int:1|[int:2|(int:3|int:4)]|text:x,]]"},
        {"[Beta inactive, none]", "[word:Beta inactive|none]"},
        {"[a(b, c), d]", "[word:a(b, c)|word:d]"},
        {"[@/a/b, @\"c, d\"]", "[@/a/b|@\"c, d\"]"},
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
         "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[int:1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"},
    };
    for (const Case& c : cases) {
        Literal l;
        std::string error;
        // Stops the test at the first refusal, since there would be no tree worth comparing.
        ASSERT_TRUE(app::parseLiteral(c.text, l, error)) << c.text << ": " << error;
        EXPECT_EQ(shape(l), c.shape) << c.text;
    }
}

TEST(ScriptSyntax, MalformedLiteralsSayWhy) {
    struct Case {
        std::string text;
        const char* error;
    };
    // Errors quote the innermost piece at fault: [1, (2, ]) ] is reported as (2, ]. The last rows
    // go far past the limit of 32, and the one with a single closer shows that depth is reported
    // ahead of the missing brackets.
    const Case cases[] = {
        {"", "missing value"},
        {"[1,]", "empty element in [1,]"},
        {"[, 1]", "empty element in [, 1]"},
        {"(1, 2", "malformed value (1, 2"},
        // A closer of the other kind ends no atom: nothing may be read as an empty value.
        {"((])", "malformed value (]"},
        {"[(], 1]", "malformed value (]"},
        {"[1, (2, ]) ]", "malformed value (2, ]"},
        {"\"a\" b", "malformed text \"a\" b"},
        {"\"a\\q\"", "unknown escape \\q in \"a\\q\""},
        {"@", "expected an object after @"},
        {"[\"open]", "unterminated quote"},
        {std::string(33, '[') + std::string(33, ']'), "values nest at most 32 deep"},
        {std::string(30000, '[') + std::string(30000, ']'), "values nest at most 32 deep"},
        {std::string(200000, '(') + ")", "values nest at most 32 deep"},
    };
    for (const Case& c : cases) {
        Literal l;
        std::string error;
        // Inputs run to 200000 characters, so only the first 40 go into a failure message.
        EXPECT_FALSE(app::parseLiteral(c.text, l, error)) << c.text.substr(0, 40);
        EXPECT_EQ(error.substr(0, 80), c.error) << c.text.substr(0, 40);
    }
}

}  // namespace
