// An animation clip's JSON text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "tests/fuzz/fuzz_files.h"

// Parses the bytes straight from memory and drops the result, since bad text is an expected
// outcome.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    engine::AnimationClip::parse(fuzz::text(data, size), "fuzz.json", error);
    return 0;
}
