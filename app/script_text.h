#pragma once
// Text that came from outside the program (a script line, a link a game opened) shown on one
// line of a trace or a terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

/// How much of a script line or a link a trace or a message shows.
inline constexpr std::size_t kEchoLimit = 200;

/// `text` made safe to print on one line: control characters and bytes that are not UTF-8
/// become `\n`, `\r`, `\t` or `\xNN` (backslashes stay as they are); printable UTF-8 stays. At
/// most `limit` bytes of the result are kept, cut between characters, and "..." marks a cut.
std::string escapedExcerpt(std::string_view text, std::size_t limit = kEchoLimit);

}  // namespace app
