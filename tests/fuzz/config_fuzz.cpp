// A configuration file under config/, read into values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "tests/fuzz/fuzz_files.h"

// The static engine is built on the first input and reused, with the scratch folder as its data
// root. Each input overwrites the file that Config::read then finds by bare name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto root = fuzz::scratch() / "configroot";
    static engine::Engine engine([&] {
        engine::EngineConfig config;
        config.dataRoot = root;
        return config;
    }());
    fuzz::writeFile(root / "config" / "fuzz.json", data, size);
    engine::Value value;
    std::string error;
    engine::Config::read("fuzz.json", value, error);
    return 0;
}
