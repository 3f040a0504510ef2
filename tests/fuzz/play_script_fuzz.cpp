// Play-script lines through the parser: words, literal values and object references. Nothing
// runs, so only the parsing is under test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/script_syntax.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::text(data, size);
    std::vector<app::Token> tokens;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        std::string error;
        // The line whole too, unsplit: the splitter refuses brackets that do not match, but
        // the literal reader must stand on its own.
        app::Literal whole;
        app::parseLiteral(line, whole, error);
        tokens.clear();
        if (!app::splitLine(line, tokens, error)) continue;
        for (const app::Token& token : tokens) {
            app::Literal literal;
            app::parseLiteral(token.text, literal, error);
            app::Reference reference;
            app::parseReference(token.text, reference, error);
            std::string unquoted;
            app::unquote(token.text, unquoted, error);
        }
    }
    return 0;
}
