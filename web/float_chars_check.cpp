// Prints std::to_chars of many floats and doubles, and what std::from_chars reads back from
// those texts and from texts at the edges of the grammar. Built natively (the standard
// library's own) and for node (the web build's, platform/compat/web/charconv), the two outputs
// must be the same: web/test_node_plays.sh compares them.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

template <class F>
std::string print(F value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

template <class F, class Bits>
void read(const std::string& text) {
    F value = 7;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The error by name: errno values differ between the C libraries.
    const char* error = ec == std::errc()                      ? "ok"
                        : ec == std::errc::invalid_argument    ? "invalid"
                        : ec == std::errc::result_out_of_range ? "out-of-range"
                                                               : "other";
    std::printf("read \"%s\" -> %s %d %llx\n", text.c_str(), error, static_cast<int>(end - text.data()),
                static_cast<unsigned long long>(std::isnan(value) ? Bits{1} : std::bit_cast<Bits>(value)));
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::mt19937_64 rng(20270102);
    for (int i = 0; i < count; ++i) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        const double d = std::bit_cast<double>(static_cast<std::uint64_t>(rng()));
        // Game-sized values as well as any bit pattern: positions, times, fractions.
        const float g = static_cast<float>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 1000.0f;
        for (const std::string& text : {print(f), print(g)}) {
            std::printf("%s\n", text.c_str());
            read<float, std::uint32_t>(text);
        }
        const std::string text = print(d);
        std::printf("%s\n", text.c_str());
        read<double, std::uint64_t>(text);
    }
    for (const char* text : {"",         "-",
                             ".",        "+1",
                             " 1",       "1e",
                             "1e+",      "1e-2x",
                             ".5",       "5.",
                             "inf",      "-INF",
                             "infinity", "infin",
                             "nan",      "-nan",
                             "nan(12)",  "nan(",
                             "0x10",     "1e400",
                             "-1e400",   "1e-400",
                             "1e-310",   "1e-46",
                             "1e-39",    "3.4028236e38",
                             "000123",   "12abc",
                             "e5",       "2.4703282292062328e-324"}) {
        read<float, std::uint32_t>(text);
        read<double, std::uint64_t>(text);
    }
    return 0;
}
