#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fixtures/run_play.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A recorded play of a real level: level 1 walked and shot through the input layer, with state
// hashes along the way. Twice in one process, so that nothing one engine leaves behind changes
// what the next one plays.
TEST(GoldenTrace, Level1WalkAndShootPlaysAsRecorded) {
    const fs::path golden = fs::path(GB_SOURCE_DIR) / "tests/golden";
    const std::string script = readFile(golden / "level1_walk_shoot.play");
    const std::string recorded = readFile(golden / "level1_walk_shoot.out");
    ASSERT_FALSE(script.empty());
    ASSERT_NE(recorded.find("hash = "), std::string::npos);
    app::PlayOptions options;
    options.dataRoot = GB_SOURCE_DIR;
    for (int run = 1; run <= 2; ++run) {
        app_test::Outcome o = app_test::runScript(script, options);
        EXPECT_EQ(o.code, 0) << "run " << run << ": " << o.err;
        EXPECT_EQ(o.out, recorded) << "run " << run
                                   << ": the play no longer gives its recorded trace; if the change is meant, "
                                      "re-record it with scripts/record_golden and review the difference";
    }
}

}  // namespace
