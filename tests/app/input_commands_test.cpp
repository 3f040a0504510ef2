/*
 * Plays short scripts of move, look and input lines in the Arena scene and checks the trace and
 * the exit code. Well-formed lines print nothing of their own and let the script go on, while a
 * malformed one ends it with code 2.
 */
#include <gtest/gtest.h>

#include "fixtures/run_play.h"

namespace {

using app_test::Outcome;

Outcome play(const std::string& script) { return app_test::runScript(script); }

TEST(InputCommands, WellFormedLinesRunOn) {
    Outcome o = play("load Arena\nmove 0.5 -1\nlook -30 12.5\ninput fire down\ninput fire up\ninput jump tap\n"
                     "frames 2\nmove 0 0\nscene\n");
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.out, "scene: 0 Arena\nscene = 0 Arena\n");
}

TEST(InputCommands, MalformedLinesExitTwoNamingTheLine) {
    struct Case {
        const char* line;
        const char* problem;
    };
    // The words nan and inf, which common number parsers accept, are refused here as not being
    // numbers. Action names are matched by case, so Fire is unknown although fire is in the list.
    const Case cases[] = {
        {"move 1", "usage: move X Y"},
        {"move 0 2", "expected a walk direction with X and Y in -1..1, got 0 2"},
        {"move x 0", "expected a number, got x"},
        {"move nan 0", "expected a number, got nan"},
        {"look 10", "usage: look DX DY"},
        {"look 10 inf", "expected a number, got inf"},
        {"input fire", "usage: input ACTION down|up|tap"},
        {"input fire sideways", "expected down, up or tap, got sideways"},
        {"input Fire down",
         "unknown action Fire (one of fire, aim, reload, jump, crouch, sprint, leanLeft, leanRight, nextWeapon, "
         "previousWeapon, use)"},
    };
    for (const Case& c : cases) {
        Outcome o = play(std::string("load Arena\n") + c.line + "\nscene\n");
        std::string message = std::string("line 2: ") + c.line + ": " + c.problem;
        EXPECT_EQ(o.code, 2) << c.line;
        EXPECT_EQ(o.out, "scene: 0 Arena\n" + message + "\n");
        EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
    }
}

}  // namespace
