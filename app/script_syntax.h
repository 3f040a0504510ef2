#pragma once
// The words of a play-script line: tokens, literal values and target/object references.
// Nothing here knows the engine, so a line can be checked before anything runs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// One word of a line as written, quotes and brackets included.
struct Token {
    std::string text;
    std::size_t begin = 0;  ///< Offset of the first character in the line.
    std::size_t end = 0;    ///< Offset one past the last character.
};

/// Splits a line at whitespace outside double quotes and brackets. A `#` that begins a word
/// outside quotes starts a comment, so `Type#1` stays one word. False with `error` on an open
/// quote or an unbalanced bracket.
bool splitLine(std::string_view line, std::vector<Token>& tokens, std::string& error);

/// Reads a double-quoted text with `\"`, `\\`, `\n` and `\t` escapes.
bool unquote(std::string_view quoted, std::string& out, std::string& error);

/// A value as a script writes it, before it meets a field's type.
struct Literal {
    enum class Kind { Number, Text, Bool, None, Tuple, List, Object, Word };
    Kind kind = Kind::None;
    std::string text;  ///< Number and Word as written, Text unescaped, Object the reference after `@`.
    double number = 0;
    bool integral = false;         ///< A Number without fraction or exponent that fits 64 bits.
    bool wholeForm = false;        ///< A Number written as digits alone (with a sign), whatever its size.
    std::int64_t integer = 0;      ///< Set when integral.
    bool boolean = false;
    std::vector<Literal> items;    ///< Tuple `(a, b, c)` and List `[a, b]` elements.
};

/// How deep tuples and lists may nest in one value.
inline constexpr std::size_t kMaxValueDepth = 32;

/// Parses one value: a number, `"text"`, `true`/`false`, `none`, `(x, y, z)`, `[a, b]`,
/// `@OBJECT`, or any other text as a Word (how objects print: `Player active`). Tuples and lists
/// nest at most kMaxValueDepth deep; the text is read once from left to right.
bool parseLiteral(std::string_view text, Literal& out, std::string& error);

/// Parses a number the way scripts write them: decimal, optional sign, fraction and exponent,
/// `inf` and `nan`.
bool parseNumber(std::string_view text, double& out);

/// Where a reference starts.
struct RefHead {
    enum class Kind {
        Path,  ///< `/a/b/c` from the scene root.
        Name,  ///< `"Start Button"`: the first object of that name.
        Tag,   ///< `tag:Player`: the first object with that tag.
        Word,  ///< `Word` or `Word#K`: a type if one is registered under it, else an object name.
    };
    Kind kind = Kind::Word;
    std::string text;
    std::optional<std::size_t> index;  ///< `#K` after a Word.
};

/// One step after the head.
struct RefStep {
    enum class Kind {
        Field,      ///< `.name`
        Element,    ///< `.K`, the K-th element of a list
        Component,  ///< `:Type` or `:Type#K`
    };
    Kind kind = Kind::Field;
    std::string name;
    std::size_t index = 0;
};

struct Reference {
    RefHead head;
    std::vector<RefStep> steps;
};

/// Parses TARGET, TARGET.FIELD and OBJECT forms into a head and its steps.
bool parseReference(std::string_view text, Reference& out, std::string& error);

}  // namespace app
