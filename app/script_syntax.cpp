#include "app/script_syntax.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace app {

namespace {

// Plain comparisons do not depend on the locale and accept negative char values, which
// std::isspace does not. `\r` counts as a space, so a line that ends in `\r\n` leaves nothing
// behind in its last token.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

// Characters that end a bare object name, so `Name:Type.field` splits where a reader expects.
bool endsBareName(char c) {
    return isSpace(c) || c == '/' || c == '.' || c == ':' || c == '#' || c == '"' || c == '(' || c == ')' ||
           c == '[' || c == ']' || c == ',' || c == '@';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Length of the quoted text starting at s[0] == '"', closing quote included; 0 if it never closes.
std::size_t quotedLength(std::string_view s) {
    for (std::size_t i = 1; i < s.size(); ++i) {
        // An escaped character is stepped over, so `\"` does not close the text: `"a\"b" c` gives
        // 6. A backslash as the very last character leaves the text unclosed.
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (s[i] == '"') return i + 1;
    }
    return 0;
}

bool parseIndex(std::string_view text, std::size_t& pos, std::size_t& out, std::string& error) {
    std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    if (pos == start) {
        error = "expected an index after # in " + std::string(text);
        return false;
    }
    // The range holds at least one digit and nothing else, so what can fail here is a number that
    // does not fit std::size_t.
    auto [end, ec] = std::from_chars(text.data() + start, text.data() + pos, out);
    if (ec != std::errc() || end != text.data() + pos) {
        error = "index too large in " + std::string(text);
        return false;
    }
    return true;
}

// A bare name or a quoted one; quoted names may hold spaces and the characters that end bare ones.
bool readName(std::string_view text, std::size_t& pos, std::string& out, std::string& error) {
    if (pos < text.size() && text[pos] == '"') {
        std::size_t len = quotedLength(text.substr(pos));
        if (len == 0) {
            error = "unterminated quote in " + std::string(text);
            return false;
        }
        if (!unquote(text.substr(pos, len), out, error)) return false;
        pos += len;
        // A bare name cannot be empty, since its scan has to move, and quoted names are held to
        // the same rule.
        if (out.empty()) {
            error = "empty object name in " + std::string(text);
            return false;
        }
        return true;
    }
    // Takes whatever is not a delimiter, so bare object names may hold characters that identifiers
    // cannot, such as `-` or a leading digit.
    std::size_t start = pos;
    while (pos < text.size() && !endsBareName(text[pos])) ++pos;
    if (pos == start) {
        error = "expected a name in " + std::string(text);
        return false;
    }
    out.assign(text.substr(start, pos - start));
    return true;
}

bool readIdentifier(std::string_view text, std::size_t& pos, std::string& out) {
    // Leaves pos and out alone on failure and sets no message; the caller knows whether a field or
    // a type was expected.
    if (pos >= text.size() || !isIdentStart(text[pos])) return false;
    std::size_t start = pos;
    while (pos < text.size() && isIdentChar(text[pos])) ++pos;
    out.assign(text.substr(start, pos - start));
    return true;
}

}  // namespace

bool splitLine(std::string_view line, std::vector<Token>& tokens, std::string& error) {
    tokens.clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && isSpace(line[i])) ++i;
        // `#` opens a comment only where a token would start, so the one inside `Type#1` stays
        // part of its token.
        if (i >= n || line[i] == '#') break;
        std::size_t start = i;
        std::string open;  // brackets still open, innermost last
        // Runs to the first space outside quotes and brackets: `set a (1, 2) # x` gives `set`, `a`
        // and `(1, 2)`.
        while (i < n) {
            char c = line[i];
            if (c == '"') {
                // Quoted text is jumped over whole, so spaces and brackets inside it neither end
                // the token nor touch the stack. It may also sit in the middle of a token, as in
                // `"My Door":Type`.
                std::size_t len = quotedLength(line.substr(i));
                if (len == 0) {
                    error = "unterminated quote";
                    return false;
                }
                i += len;
                continue;
            }
            if (c == '(' || c == '[') {
                open += c;
            } else if (c == ')' || c == ']') {
                // The closing bracket has to match the innermost open one, so `([)]` is refused at
                // the `)`.
                char want = c == ')' ? '(' : '[';
                if (open.empty() || open.back() != want) {
                    error = std::string("unmatched ") + c;
                    return false;
                }
                open.pop_back();
            } else if (isSpace(c) && open.empty()) {
                break;
            }
            ++i;
        }
        if (!open.empty()) {
            error = std::string("missing ") + (open.back() == '(' ? ')' : ']');
            return false;
        }
        // Quotes and escapes stay in the token text for the later parsers. The two numbers are its
        // start and the position just past its end in the line.
        tokens.push_back({std::string(line.substr(start, i - start)), start, i});
    }
    return true;
}

bool unquote(std::string_view quoted, std::string& out, std::string& error) {
    // The length test makes sure that the first quote to close is also the last character. It
    // refuses `"a"b"`, which closes early, and `"a\"`, whose final quote is escaped.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"' || quotedLength(quoted) != quoted.size()) {
        error = "malformed text " + std::string(quoted);
        return false;
    }
    out.clear();
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // Cannot run past the end: a backslash just before the final quote would have escaped it
        // and been refused above.
        char e = quoted[++i];
        switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            default:
                error = std::string("unknown escape \\") + e + " in " + std::string(quoted);
                return false;
        }
    }
    return true;
}

bool parseNumber(std::string_view text, double& out) {
    // std::from_chars does not accept a leading plus, so it is removed here. `+-5` is refused
    // separately, because removing the plus would leave a valid `-5`.
    bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    bool minus = !text.empty() && text.front() == '-';
    if (plus && minus) return false;
    // A number starts with a digit or a point, or is inf/nan: "e5" and "infinity" are words.
    std::string_view body = minus ? text.substr(1) : text;
    if (body.empty()) return false;
    if (!(isDigit(body.front()) || body.front() == '.' || body == "inf" || body == "nan")) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text has to be used up, so `1.5m` is not a number, though out already holds 1.5 by
    // then. A value out of range, such as `1e999`, fails as well.
    return ec == std::errc() && end == text.data() + text.size();
}

namespace {

// Reads a value in one pass from left to right: brackets recurse (at most kMaxValueDepth deep),
// everything else is an atom that ends at its level's comma or closing bracket.
class LiteralReader {
public:
    LiteralReader(std::string_view text, std::string& error) : text_(text), error_(error) {}

    // Needs trimmed, non-empty text, which parseLiteral provides; front and back depend on it.
    bool whole(Literal& out) {
        char first = text_.front();
        if (first != '(' && first != '[') return atom(text_, out);
        if (text_.back() != closerOf(first)) return malformed(0);
        if (!brackets(out, 1)) return false;
        // Matching first and last brackets do not prove a single value: `(1)(2)` passes that test,
        // but reading stops at position 3 of 6.
        return pos_ == text_.size() || malformed(0);
    }

private:
    static char closerOf(char open) { return open == '(' ? ')' : ']'; }

    // At an opening bracket: its items up to the matching closing one, which is consumed.
    bool brackets(Literal& out, std::size_t depth) {
        if (depth > kMaxValueDepth) {
            error_ = "values nest at most " + std::to_string(kMaxValueDepth) + " deep";
            return false;
        }
        const std::size_t start = pos_;
        const char close = closerOf(text_[pos_++]);
        out.kind = close == ')' ? Literal::Kind::Tuple : Literal::Kind::List;
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == close) {
            ++pos_;
            return true;
        }
        while (true) {
            skipSpace();
            if (pos_ >= text_.size()) return malformed(start);
            if (text_[pos_] == ',' || text_[pos_] == close) {
                error_ = "empty element in " + std::string(spanFrom(start));
                return false;
            }
            Literal item;
            const std::size_t itemStart = pos_;
            if (text_[pos_] == '(' || text_[pos_] == '[') {
                if (!brackets(item, depth + 1)) return false;
                skipSpace();
            } else {
                std::size_t end = 0;
                if (!atomEnd(end)) return false;
                const std::string_view text = trim(text_.substr(itemStart, end - itemStart));
                // Only a closer of the other kind ends an atom before it starts: `(]`.
                if (text.empty()) return malformed(start);
                if (!atom(text, item)) return false;
                pos_ = end;
            }
            out.items.push_back(std::move(item));
            if (pos_ >= text_.size()) return malformed(start);
            char c = text_[pos_++];
            if (c == close) return true;
            if (c != ',') return malformed(itemStart);
        }
    }

    // Where an atom that starts at pos_ ends: the comma or closing bracket of its own level.
    // Brackets inside it (a word such as `a(b, c)`) are only counted, never parsed.
    bool atomEnd(std::size_t& end) {
        // A comma separates items only at nest 0, so in `a(b, c), d` the atom ends at the second
        // comma.
        std::size_t nest = 0;
        for (std::size_t i = pos_; i < text_.size(); ++i) {
            char c = text_[i];
            if (c == '"') {
                std::size_t len = quotedLength(text_.substr(i));
                if (len == 0) {
                    error_ = "unterminated quote";
                    return false;
                }
                // One less than the length, because the loop's own ++i steps over the closing
                // quote.
                i += len - 1;
            } else if (c == '(' || c == '[') {
                ++nest;
            } else if (c == ')' || c == ']') {
                if (nest == 0) {
                    end = i;
                    return true;
                }
                --nest;
            } else if (c == ',' && nest == 0) {
                end = i;
                return true;
            }
        }
        // With no comma or bracket left the atom runs to the end, and brackets then reports the
        // value as malformed because nothing closes it.
        end = text_.size();
        return true;
    }

    // A value without brackets of its own: a text, an object, a number, a word.
    bool atom(std::string_view text, Literal& out) {
        // The order decides the kind: quotes and `@` come first, so `"none"` stays a text, then
        // the reserved words, then numbers, and whatever is left is a word.
        char first = text.front();
        if (first == '"') {
            out.kind = Literal::Kind::Text;
            return unquote(text, out.text, error_);
        }
        if (first == '@') {
            out.kind = Literal::Kind::Object;
            out.text = std::string(trim(text.substr(1)));
            if (out.text.empty()) {
                error_ = "expected an object after @";
                return false;
            }
            return true;
        }
        // Kept for bools, none and numbers too, so the text as written is at hand beside the
        // parsed value.
        out.text = std::string(text);
        if (text == "true" || text == "false") {
            out.kind = Literal::Kind::Bool;
            out.boolean = text == "true";
            return true;
        }
        if (text == "none") {
            out.kind = Literal::Kind::None;
            return true;
        }
        if (parseNumber(text, out.number)) {
            out.kind = Literal::Kind::Number;
            std::string_view digits = text.front() == '+' ? text.substr(1) : text;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out.integer);
            // An integer has to use up all the digits: `7` is integral, while `2.0` stops at the
            // point and is a number only.
            out.integral = ec == std::errc() && end == digits.data() + digits.size();
            std::string_view body = digits.starts_with('-') ? digits.substr(1) : digits;
            // Looks at the form alone, digits after an optional sign. A whole number too large for
            // integer is therefore wholeForm but not integral, which tells it apart from a
            // fraction.
            out.wholeForm = std::all_of(body.begin(), body.end(), isDigit);
            return true;
        }
        out.kind = Literal::Kind::Word;
        return true;
    }

    // Returns false so it can end a condition or a return statement. Position 0 quotes the whole
    // text, a later one just the part that starts there.
    bool malformed(std::size_t start) {
        error_ = "malformed value " + std::string(start == 0 ? text_ : spanFrom(start));
        return false;
    }

    // The bracketed value that opens at `start`, for a message; scanned again only on an error.
    std::string_view spanFrom(std::size_t start) const {
        std::size_t nest = 0;
        for (std::size_t i = start; i < text_.size(); ++i) {
            char c = text_[i];
            if (c == '"') {
                std::size_t len = quotedLength(text_.substr(i));
                // An unclosed quote hides the closing bracket, so the message shows the rest of
                // the text.
                if (len == 0) break;
                i += len - 1;
            } else if (c == '(' || c == '[') {
                ++nest;
            } else if ((c == ')' || c == ']') && --nest == 0) {
                return text_.substr(start, i + 1 - start);
            }
        }
        return text_.substr(start);
    }

    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }

    // A view and a reference, so the reader must not outlive the text or the error string it was
    // given.
    std::string_view text_;
    std::string& error_;
    // Moved on by brackets and skipSpace. atom works on the view it is handed and leaves this
    // alone, so brackets sets it past the atom afterwards.
    std::size_t pos_ = 0;
};

}  // namespace

bool parseLiteral(std::string_view raw, Literal& out, std::string& error) {
    std::string_view text = trim(raw);
    out = Literal{};
    if (text.empty()) {
        error = "missing value";
        return false;
    }
    return LiteralReader(text, error).whole(out);
}

bool parseReference(std::string_view text, Reference& out, std::string& error) {
    out = Reference{};
    std::size_t pos = 0;
    if (text.empty()) {
        error = "missing target";
        return false;
    }
    RefHead& head = out.head;
    if (text.front() == '/') {
        head.kind = RefHead::Kind::Path;
        // Each segment is read as a name of its own and joined without its quotes: `/a/"b c"`
        // becomes `/a/b c`.
        while (pos < text.size() && text[pos] == '/') {
            ++pos;
            std::string segment;
            if (!readName(text, pos, segment, error)) return false;
            head.text += "/" + segment;
        }
    } else if (text.starts_with("tag:")) {
        // Tested before the plain word, which would otherwise read `tag:Player` as an object `tag`
        // with a component step `Player`.
        head.kind = RefHead::Kind::Tag;
        pos = 4;
        if (!readName(text, pos, head.text, error)) return false;
    } else if (text.front() == '"') {
        head.kind = RefHead::Kind::Name;
        if (!readName(text, pos, head.text, error)) return false;
    } else {
        head.kind = RefHead::Kind::Word;
        if (!readName(text, pos, head.text, error)) return false;
        // An index is read only after a word. Behind a path, a tag or a quoted name the `#`
        // reaches the loop below and is reported as unexpected.
        if (pos < text.size() && text[pos] == '#') {
            ++pos;
            std::size_t k = 0;
            if (!parseIndex(text, pos, k, error)) return false;
            head.index = k;
        }
    }

    while (pos < text.size()) {
        char c = text[pos++];
        RefStep step;
        if (c == '.') {
            // Identifiers cannot start with a digit, so one character decides: `.list.0` becomes a
            // Field step `list` and an Element step 0.
            if (pos < text.size() && isDigit(text[pos])) {
                step.kind = RefStep::Kind::Element;
                if (!parseIndex(text, pos, step.index, error)) return false;
            } else if (readIdentifier(text, pos, step.name)) {
                step.kind = RefStep::Kind::Field;
            } else {
                error = "expected a field name or an index after . in " + std::string(text);
                return false;
            }
        } else if (c == ':') {
            step.kind = RefStep::Kind::Component;
            if (!readIdentifier(text, pos, step.name)) {
                error = "expected a type name after : in " + std::string(text);
                return false;
            }
            if (pos < text.size() && text[pos] == '#') {
                ++pos;
                if (!parseIndex(text, pos, step.index, error)) return false;
            }
        } else {
            error = "unexpected " + std::string(1, c) + " in " + std::string(text);
            return false;
        }
        out.steps.push_back(std::move(step));
    }
    return true;
}

}  // namespace app
