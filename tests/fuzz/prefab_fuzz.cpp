// A prefab as instantiate builds it from scenes/prefabs/, nested prefabs included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "platform/engine/scene_loader.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::Engine engine([] {
        engine::EngineConfig config;
        config.dataRoot = fuzz::dataRoot();
        return config;
    }());
    // The prefabs folder holds copies, while assets are linked, so this write stays out of the
    // project's own folder. Each input is then built by name into a new scene of the one static
    // engine.
    fuzz::writeFile(fuzz::dataRoot() / "scenes" / "prefabs" / "fuzz.json", data, size);
    std::string error;
    engine::detail::buildPrefab("fuzz", fuzz::dataRoot(), engine.newScene("Fuzz"), nullptr, error);
    return 0;
}
