// A WAV file as a sound asset.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "tests/fuzz/fuzz_files.h"

// loadFrom takes a path, so the bytes pass through one scratch file that each input overwrites.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::scratch() / "clip.wav";
    fuzz::writeFile(file, data, size);
    std::string error;
    engine::AudioClip::loadFrom(file, error);
    return 0;
}
