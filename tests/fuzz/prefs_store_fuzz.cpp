// The progress store's file, read at start-up; a damaged one is moved aside and the store
// starts empty, so each input gets a fresh folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/engine/prefs_store.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = fuzz::scratch() / "prefs";
    std::filesystem::remove_all(folder);
    fuzz::writeFile(folder / "prefs.json", data, size);
    engine::PrefsStore store(folder / "prefs.json");
    store.getInt("levelno");
    store.getString("");
    return 0;
}
