#include "app/script_text.h"

namespace app {

namespace {

// Length of the UTF-8 sequence of a printable character at text[i], or 0 when the bytes there
// are a control character (C0, DEL or C1), an overlong form, a surrogate or no UTF-8 at all.
std::size_t printableLength(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    if (b >= 0x20 && b < 0x7f) return 1;
    std::size_t len = b >= 0xf0 && b <= 0xf4 ? 4 : b >= 0xe0 ? (b < 0xf0 ? 3 : 0) : b >= 0xc2 ? 2 : 0;
    if (len == 0 || i + len > text.size()) return 0;
    char32_t cp = b & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || cp < 0xa0) return 0;
    return len;
}

}  // namespace

std::string escapedExcerpt(std::string_view text, std::size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::string piece;
        std::size_t len = printableLength(text, i);
        if (len > 0) {
            piece.assign(text.substr(i, len));
        } else {
            unsigned char b = static_cast<unsigned char>(text[i]);
            len = 1;
            if (b == '\n') piece = "\\n";
            else if (b == '\r') piece = "\\r";
            else if (b == '\t') piece = "\\t";
            else piece = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
        }
        if (out.size() + piece.size() > limit) return out + "...";
        out += piece;
        i += len;
    }
    return out;
}

}  // namespace app
