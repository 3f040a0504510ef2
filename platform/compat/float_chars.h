#pragma once
// Shortest round-trip printing and plain decimal reading of float and double, in the forms
// std::to_chars and std::from_chars give them, for a standard library that has only the integer
// forms (libc++ 13, the web build's). Built on the C library's correctly rounded printf and
// strtod, so it is slow next to the real thing but exact; the native tests compare it with the
// standard library over many values, and platform/compat/web/charconv puts it into std.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>

namespace gb_compat {

struct WriteResult {
    char* ptr;
    bool ok;  ///< false: the text did not fit; ptr is then last.
};

enum class ReadStatus { Ok, Invalid, OutOfRange };

struct ReadResult {
    const char* ptr;
    ReadStatus status;
};

namespace detail {

inline float readBack(const char* text, float) { return std::strtof(text, nullptr); }
inline double readBack(const char* text, double) { return std::strtod(text, nullptr); }

/// The decimal digits (no point, no trailing zeros) and exponent of `value` (> 0, finite) as
/// d.ddd × 10^exponent, the fewest digits that read back as `value`, the nearest such when
/// several have as few.
template <class F>
void shortestDigits(F value, std::string& digits, int& exponent) {
    constexpr int maxDigits = std::numeric_limits<F>::max_digits10;
    char buf[64];
    for (int count = 1; count <= maxDigits; ++count) {
        std::snprintf(buf, sizeof buf, "%.*e", count - 1, static_cast<double>(value));
        // buf is d[.ddd]e±XX: the nearest number of `count` digits. Next to a power of two the
        // gap below is half the gap above, so the nearest may miss while a neighbour one unit
        // in the last place away still reads back.
        const char* e = std::strchr(buf, 'e');
        std::string mantissa;
        for (const char* p = buf; p < e; ++p)
            if (*p != '.') mantissa += *p;
        const int exp10 = std::atoi(e + 1);
        std::string best;
        int bestExp = 0;
        long double bestDistance = 0;
        for (int step : {0, -1, 1}) {
            std::string candidate = mantissa;
            int candidateExp = exp10;
            if (step != 0) {
                // Add or take one unit in the last place of the decimal digits.
                int i = static_cast<int>(candidate.size()) - 1;
                if (step > 0) {
                    while (i >= 0 && candidate[i] == '9') candidate[i--] = '0';
                    if (i < 0) {
                        candidate.insert(candidate.begin(), '1');
                        candidate.pop_back();
                        ++candidateExp;
                    } else {
                        ++candidate[i];
                    }
                } else {
                    while (i >= 0 && candidate[i] == '0') candidate[i--] = '9';
                    if (i < 0) continue;
                    --candidate[i];
                    if (candidate[0] == '0') {
                        if (candidate.size() == 1) continue;
                        candidate.erase(candidate.begin());
                        candidate += '9';
                        --candidateExp;
                    }
                }
            }
            std::string text = candidate.substr(0, 1) + "." + candidate.substr(1) + "e" + std::to_string(candidateExp);
            if (readBack(text.c_str(), F{}) != value) continue;
            if (step == 0) {  // The nearest of them all: nothing can beat it, a tie keeps it.
                best = candidate;
                bestExp = candidateExp;
                break;
            }
            const long double distance =
                std::fabs(std::strtold(text.c_str(), nullptr) - static_cast<long double>(value));
            if (best.empty() || distance < bestDistance) {
                best = candidate;
                bestExp = candidateExp;
                bestDistance = distance;
            }
        }
        if (!best.empty()) {
            while (best.size() > 1 && best.back() == '0') best.pop_back();
            digits = best;
            exponent = bestExp;
            return;
        }
    }
    // Unreachable: max_digits10 digits always read back.
    digits = "0";
    exponent = 0;
}

inline WriteResult put(char* first, char* last, const std::string& text) {
    if (static_cast<std::size_t>(last - first) < text.size()) return {last, false};
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), true};
}

inline bool lowerEquals(const char* p, const char* last, const char* word) {
    for (; *word; ++p, ++word)
        if (p == last || (*p | 0x20) != *word) return false;
    return true;
}

}  // namespace detail

/// As std::to_chars(first, last, value): the shorter of plain and scientific notation (plain on a
/// tie) of the shortest digits that read back exactly.
template <class F>
WriteResult shortestToChars(char* first, char* last, F value) {
    std::string text = std::signbit(value) ? "-" : "";
    if (std::isnan(value)) return detail::put(first, last, text + "nan");
    value = std::fabs(value);
    if (std::isinf(value)) return detail::put(first, last, text + "inf");
    if (value == 0) return detail::put(first, last, text + "0");

    std::string digits;
    int exponent = 0;
    detail::shortestDigits(value, digits, exponent);
    const int count = static_cast<int>(digits.size());

    std::string scientific = digits.substr(0, 1);
    if (count > 1) scientific += "." + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += exp;

    std::string fixed;
    if (exponent < 0) {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (exponent + 1 >= count) {
        // A whole number prints exactly, not as its shortest digits padded with zeros.
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value));
        fixed = whole;
    } else {
        fixed = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    return detail::put(first, last, text + (fixed.size() <= scientific.size() ? fixed : scientific));
}

/// As std::from_chars(first, last, value) in the general format: an optional minus, then digits
/// with an optional point and exponent, or inf, infinity, nan, nan(chars); no plus, no spaces, no
/// hex. On failure `value` is left as it was.
template <class F>
ReadResult decimalFromChars(const char* first, const char* last, F& value) {
    const char* p = first;
    const bool minus = p != last && *p == '-';
    if (minus) ++p;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isNanChar = [&](char c) { return isDigit(c) || c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); };

    if (detail::lowerEquals(p, last, "inf")) {
        p += detail::lowerEquals(p, last, "infinity") ? 8 : 3;
        value = minus ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
        return {p, ReadStatus::Ok};
    }
    if (detail::lowerEquals(p, last, "nan")) {
        p += 3;
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && isNanChar(*q)) ++q;
            if (q != last && *q == ')') p = q + 1;
        }
        value = minus ? -std::numeric_limits<F>::quiet_NaN() : std::numeric_limits<F>::quiet_NaN();
        return {p, ReadStatus::Ok};
    }

    const char* start = p;
    bool anyDigit = false, nonZero = false;
    while (p != last && isDigit(*p)) {
        anyDigit = true;
        nonZero |= *p != '0';
        ++p;
    }
    if (p != last && *p == '.') {
        ++p;
        while (p != last && isDigit(*p)) {
            anyDigit = true;
            nonZero |= *p != '0';
            ++p;
        }
    }
    if (!anyDigit) return {first, ReadStatus::Invalid};
    if (p != last && (*p | 0x20) == 'e') {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && isDigit(*q)) {
            while (q != last && isDigit(*q)) ++q;
            p = q;
        }
    }

    std::string text(minus ? "-" : "");
    text.append(start, p);
    errno = 0;
    const F read = detail::readBack(text.c_str(), F{});
    if (std::isinf(read) || (read == 0 && nonZero)) return {p, ReadStatus::OutOfRange};
    value = read;
    return {p, ReadStatus::Ok};
}

}  // namespace gb_compat
