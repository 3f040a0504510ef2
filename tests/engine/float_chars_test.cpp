// The web build's float printing and reading (platform/compat/float_chars.h) against the
// standard library's std::to_chars and std::from_chars, over values chosen where shortest
// printing goes wrong (powers of two, ties between notations, the ends of the range) and many
// random bit patterns.
#include "platform/compat/float_chars.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives the reference text. Without a format argument std::to_chars picks the shortest text that
// reads back to the same value. 64 bytes are ample: the longest such double text has 24
// characters, as in -2.2250738585072014e-308. No terminator is written, so the string is built
// from the end pointer.
template <class F>
std::string standardText(F value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

template <class F>
std::string compatText(F value) {
    char buf[64];
    auto [end, ok] = gb_compat::shortestToChars(buf, buf + sizeof buf, value);
    // Not fatal, so the text is still returned and compared by the caller.
    EXPECT_TRUE(ok);
    return std::string(buf, end);
}

template <class F>
std::vector<F> chosenValues() {
    using L = std::numeric_limits<F>;
    // Held as long double so one table serves both types, with the rounding to F left to the cast
    // below. 16777217 thus becomes 16777216 as a float but stays exact as a double.
    const long double chosen[] = {0,
                                  1,
                                  -1,
                                  0.5,
                                  0.1L,
                                  1e-6L,
                                  100000,
                                  100001,
                                  123456,
                                  1e-4L,
                                  1e-3L,
                                  12000,
                                  1.5e-5L,
                                  1.0L / 3,
                                  2.0L / 3,
                                  9.5L,
                                  0.3L,
                                  2.675L,
                                  16777216,
                                  16777217,
                                  1e10L,
                                  1e15L,
                                  1e16L,
                                  1e21L,
                                  1e22L,
                                  9007199254740992.0L,
                                  123456789012.0L};
    // Negative zero needs its own entry, since the 0 in the table is positive and the two print
    // differently. min() is the smallest normal value, while denorm_min() is the smallest above
    // zero.
    std::vector<F> values = {-F{0}, L::max(), L::lowest(), L::min(), L::denorm_min(), L::epsilon()};
    for (long double v : chosen) values.push_back(static_cast<F>(v));
    // Walks the powers of two with both neighbours, because below a power of two the gap between
    // values is half the gap above it. For float, e starts at -149, where 2^-150 rounds to zero
    // and its upper neighbour is denorm_min; it ends at 128, giving 2^127.
    for (int e = L::min_exponent - L::digits; e <= L::max_exponent; ++e) {
        F p = std::ldexp(static_cast<F>(1), e - 1);
        values.push_back(p);
        values.push_back(std::nextafter(p, L::infinity()));
        values.push_back(std::nextafter(p, static_cast<F>(0)));
    }
    // These exponents span the float range: 1e-45 rounds to the smallest float above zero, and
    // 1e38 is the last power of ten below the float maximum.
    for (int e = -45; e <= 38; ++e) {
        F p = static_cast<F>(std::pow(10.0L, e));
        values.push_back(p);
        values.push_back(std::nextafter(p, L::infinity()));
        values.push_back(std::nextafter(p, static_cast<F>(0)));
    }
    for (int i = 0; i < 4000; ++i) values.push_back(static_cast<F>(i) / 1000);
    return values;
}

// Bits must be as wide as F, or bit_cast won't compile. Drawing raw bit patterns spreads the
// values over all exponents, subnormals included, instead of crowding them into one range.
// Infinities and NaNs are dropped and drawn again, so the result always holds count finite values.
// The fixed seed makes a failure repeatable.
template <class F, class Bits>
std::vector<F> randomValues(int count) {
    std::mt19937_64 rng(20270102);
    std::vector<F> values;
    while (static_cast<int>(values.size()) < count) {
        F v = std::bit_cast<F>(static_cast<Bits>(rng()));
        if (std::isfinite(v)) values.push_back(v);
    }
    return values;
}

// Compares text, not value, so the choice between plain and exponent notation must agree too. The
// && raises the count only on a mismatch; the first ten are reported one by one and the rest show
// only in the final total.
template <class F>
void expectSamePrinting(const std::vector<F>& values) {
    int mismatches = 0;
    for (F v : values) {
        std::string want = standardText(v), got = compatText(v);
        if (want != got && ++mismatches <= 10) ADD_FAILURE() << "printing " << want << " gave " << got;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FloatChars, PrintsFloatsAsTheStandardLibrary) {
    expectSamePrinting(chosenValues<float>());
    expectSamePrinting(randomValues<float, std::uint32_t>(100000));
}

TEST(FloatChars, PrintsDoublesAsTheStandardLibrary) {
    expectSamePrinting(chosenValues<double>());
    expectSamePrinting(randomValues<double, std::uint64_t>(50000));
}

TEST(FloatChars, SaysWhenTheTextDoesNotFit) {
    char buf[4];
    // 0.125 needs five characters and the buffer holds four. 0.25 fills it exactly, so a full
    // buffer counts as success and no room is kept for a terminator.
    EXPECT_FALSE(gb_compat::shortestToChars(buf, buf + sizeof buf, 0.125f).ok);
    EXPECT_TRUE(gb_compat::shortestToChars(buf, buf + sizeof buf, 0.25f).ok);
}

template <class F>
void expectSameReading(const std::string& text) {
    // Both start at the same odd value because std::from_chars leaves its output untouched on
    // failure. A compat reader that wrote something before failing would no longer match the 7.
    F want = 7, got = 7;
    auto standard = std::from_chars(text.data(), text.data() + text.size(), want);
    auto compat = gb_compat::decimalFromChars(text.data(), text.data() + text.size(), got);
    const std::errc compatEc = compat.status == gb_compat::ReadStatus::Ok           ? std::errc()
                               : compat.status == gb_compat::ReadStatus::OutOfRange ? std::errc::result_out_of_range
                                                                                    : std::errc::invalid_argument;
    EXPECT_EQ(static_cast<int>(compatEc), static_cast<int>(standard.ec)) << '"' << text << '"';
    // Compares how much text was consumed. For "1e+" the exponent is incomplete, so reading stops
    // after the 1 at offset 1; when nothing matches, the pointer stays at the start.
    EXPECT_EQ(compat.ptr - text.data(), standard.ptr - text.data()) << '"' << text << '"';
    // NaN gets its own branch, checking only that both are NaN with the same sign.
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << '"' << text << '"';
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << '"' << text << '"';
    } else {
        // Shortest text differs for different finite values, so equal text means equal values, and
        // a failure prints readable numbers.
        EXPECT_EQ(standardText(got), standardText(want)) << '"' << text << '"';
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << '"' << text << '"';
    }
}

TEST(FloatChars, ReadsAsTheStandardLibrary) {
    // Several entries sit at rounding limits. 3.4028235e38 rounds to the largest float, while
    // 3.4028236e38 lies past the halfway point and overflows it. The two texts near 2.47e-324 fall
    // on either side of half the smallest double, and the last entry is just below the point where
    // a double overflows. Others test where reading stops: "0x10" yields 0 and stops at the x, and
    // "+1" and " 1" are refused.
    const std::vector<std::string> texts = {"0",
                                            "-0",
                                            "1",
                                            "-1.5",
                                            ".5",
                                            "5.",
                                            ".",
                                            "-",
                                            "",
                                            "+1",
                                            " 1",
                                            "1e5",
                                            "1e",
                                            "1e+",
                                            "1e-2x",
                                            "1E3",
                                            "2.5e-3",
                                            "inf",
                                            "-inf",
                                            "INF",
                                            "infinity",
                                            "Infinity",
                                            "infin",
                                            "nan",
                                            "-nan",
                                            "nan(123)",
                                            "nan(",
                                            "nan(1",
                                            "nanx",
                                            "0x10",
                                            "1e400",
                                            "-1e400",
                                            "1e-400",
                                            "1e-310",
                                            "1e-46",
                                            "1e-39",
                                            "3.4028235e38",
                                            "3.4028236e38",
                                            "3.5e38",
                                            "0.000",
                                            "000123",
                                            "1.2.3",
                                            "12abc",
                                            "e5",
                                            "-.e1",
                                            "0.1e-0",
                                            "4.9406564584124654e-324",
                                            "2.4703282292062327e-324",
                                            "2.4703282292062328e-324",
                                            "179769313486231580793728971405301e276"};
    for (const auto& t : texts) {
        expectSameReading<float>(t);
        expectSameReading<double>(t);
    }
    // Feeds the reader the standard library's own shortest text, which carries just enough digits
    // to pick out one value, so a slightly wrong rounding gives a neighbour.
    for (float v : randomValues<float, std::uint32_t>(20000)) expectSameReading<float>(standardText(v));
    for (double v : randomValues<double, std::uint64_t>(20000)) expectSameReading<double>(standardText(v));
    // Long mantissas round once, correctly.
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) {
        // Builds texts such as 417.30457891822951063487e-12. Two 32-bit numbers give up to 20
        // fraction digits, more than a double can hold. The exponent runs from -40 to 39, so some
        // texts overflow a float; the cast to int comes before the subtraction because the
        // remainder is unsigned and would wrap below zero.
        std::string t = std::to_string(rng() % 1000) + "." + std::to_string(rng()) + std::to_string(rng()) + "e" +
                        std::to_string(static_cast<int>(rng() % 80) - 40);
        expectSameReading<float>(t);
        expectSameReading<double>(t);
    }
}

}  // namespace
