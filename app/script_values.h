#pragma once
// How a play script sees a field's value: the printed form of `print`, and the comparison of
// `expect` and `until` with what the script wrote.

#include <string>
#include <string_view>

#include "app/script_syntax.h"
#include "platform/engine.h"

namespace app {

/// The engine's printed form, except that a text element (a UI `Text`) stands for the text it
/// shows: `"2:0"` rather than `Timer active`. Lists and maps print their elements the same way.
std::string printValue(const engine::Value& v);

/// Like printValue, but every float, double and vector component rounded to `decimals` places
/// (`1.5`, `-0.25`, `0`), so the text does not hang on the last bits of a computation, which may
/// differ between machines and compilers. [Limit: decimals 0..9]
std::string printRounded(const engine::Value& v, int decimals);

/// Compares a value with what the script wrote, by meaning rather than by letter: numbers at the
/// value's own precision, texts after their escapes, `active`/`inactive` against an object's own
/// flag, a text element against its text.
bool sameValue(const engine::Value& v, const Literal& wanted);

/// Reads a float the way scripts write it (a leading `+` allowed), rounding to the nearest float.
bool parseFloatText(std::string_view text, float& out);

}  // namespace app
