/*
 * Runs a typewriter component over a text element and compares the letters shown and the ticks
 * sounded at exact frame counts. Each test builds a Briefing, which stores a level, fills the text
 * and adds the writer. It then advances frames and reads the text and the sound trace. Six frames
 * make one 0.1 s typing step, so the first letter falls on frame 1 and letter n on frame 1 + 6(n -
 * 1).
 */
#include <gtest/gtest.h>

#include <string>

#include "presentation/ui_text_type_writer.h"
#include "presentation_fixture.h"

using namespace engine;
using namespace presentation_test;

namespace {

/// The objective panel with its briefing text, for the stored level.
struct Briefing : Stage {
    Sounds sounds;
    GameObject* panel = object("objectivPanel");
    // Declared after panel because its initialiser takes the panel's transform as parent.
    GameObject* element = object("briefing", true, &panel->transform());
    Text* text = element->addComponent<Text>();
    UITextTypeWriter* writer = nullptr;

    Briefing(int level, std::string sceneText) {
        // Level 0 writes nothing, so the key stays unset for that case.
        if (level) Prefs::setInt("levelno", level);
        text->text = std::move(sceneText);
        writer = element->addComponent<UITextTypeWriter>();
    }
    long ticks() const { return trace.countSound("tick"); }
};

TEST(UITextTypeWriter, LevelSixTypesEightyNineLettersInEightPointNineSecondsWithATickEach) {
    Briefing b(6, "scene text");
    const std::string story = UITextTypeWriter::briefing(6);
    ASSERT_EQ(story.size(), 89u);
    b.frames(1);
    // The first letter shows at once and silently.
    EXPECT_EQ(b.text->text, "P");
    EXPECT_EQ(b.writer->story, story);
    EXPECT_EQ(b.ticks(), 0);
    b.frames(6);
    EXPECT_EQ(b.text->text, "Pr");
    EXPECT_EQ(b.ticks(), 1);
    // 88 waits of 0.1 s after the first letter bring the last one with the 88th tick.
    b.frames(6 * 87);
    EXPECT_EQ(b.text->text, story);
    EXPECT_EQ(b.ticks(), 88);
    // One last tick 0.1 s after the last letter, 8.9 s after the first; then nothing more.
    b.frames(5);
    EXPECT_EQ(b.ticks(), 88);
    b.frames(1);
    EXPECT_EQ(b.ticks(), 89);
    b.seconds(2);
    EXPECT_EQ(b.ticks(), 89);
    EXPECT_EQ(b.text->text, story);
    EXPECT_TRUE(b.trace.errors.empty());
}

TEST(UITextTypeWriter, EachLevelTypesItsBriefingAndOtherLevelsTheSceneText) {
    struct Case {
        int level;  ///< 0: "levelno" absent.
        const char* sceneText;
        std::string typed;
    } cases[] = {
        {1, "", "Follow the Map and Meet the Companion to make a Plan for Robbery."},
        {10, "x", "Beat the final soldier and rule over the castle."},
        {11, "Scene's own briefing", "Scene's own briefing"},
        {0, "Training", "Training"},
        {-3, "Caf\xc3\xa9", "Caf\xc3\xa9"},  // letters stay whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Briefing b(c.level, c.sceneText);
        // size() counts bytes, so accented text only gets extra time: "Caf\xc3\xa9" is 4 letters
        // but 5 bytes and runs for 1.0 s.
        b.seconds(0.1 * static_cast<double>(c.typed.size()) + 0.5);
        EXPECT_EQ(b.text->text, c.typed);
    }
}

TEST(UITextTypeWriter, AnEmptyTextEndsAtOnceWithoutASound) {
    Briefing b(11, "");
    b.frames(1);
    EXPECT_EQ(b.text->text, "");
    // A full second passes so that even the closing tick of a normal run would have shown up.
    b.seconds(1);
    EXPECT_EQ(b.ticks(), 0);
}

TEST(UITextTypeWriter, SwitchingThePanelOffLeavesThePartTypedAndOnAgainDoesNotResume) {
    Briefing b(5, "");
    b.frames(1 + 6 * 4);  // five letters
    EXPECT_EQ(b.text->text, "Kill ");
    b.panel->setActive(false);
    b.seconds(2);
    EXPECT_EQ(b.text->text, "Kill ");
    b.panel->setActive(true);
    b.seconds(2);
    EXPECT_EQ(b.text->text, "Kill ");
    // Five letters give four ticks because the first is silent; a resumed run would have added
    // more.
    EXPECT_EQ(b.ticks(), 4);
}

TEST(UITextTypeWriter, StandsStillAtTimeScaleZeroAndTypesSilentlyWithoutASoundManager) {
    Briefing b(2, "");
    b.frames(1);
    Time::setTimeScale(0);
    b.seconds(1);
    EXPECT_EQ(b.text->text, "U");
    Time::setTimeScale(1);
    destroy(&b.sounds.manager->gameObject());
    b.seconds(1);
    // The "U" already shown plus ten 0.1 s steps gives these 11 characters.
    EXPECT_EQ(b.text->text, "Use Your Sn");
    EXPECT_EQ(b.ticks(), 0);
}

}  // namespace
