// A scene file as the loader reads it from scenes/.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "platform/engine/scene_loader.h"
#include "tests/fuzz/fuzz_files.h"

// One engine serves all inputs, and each is loaded into a new scene. The shared data root lets
// asset and prefab references in the input resolve to the project's files.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::Engine engine([] {
        engine::EngineConfig config;
        config.dataRoot = fuzz::dataRoot();
        return config;
    }());
    const auto file = fuzz::dataRoot() / "scenes" / "fuzz.json";
    fuzz::writeFile(file, data, size);
    std::string error;
    engine::detail::loadSceneFile(file, fuzz::dataRoot(), engine.newScene("Fuzz"), error);
    return 0;
}
