/*
 * Reveals a text one letter at a time. start goes straight to assigCurrentLevelText, which picks
 * the briefing of the stored level or keeps what the element already shows, moves it into story,
 * empties the element and starts PlayText. That routine then puts the text back letter by letter,
 * sleeping between letters.
 */
#include "presentation/ui_text_type_writer.h"

#include <cstddef>

#include "frontend/sound_manager.h"

using namespace engine;

namespace {

/// Bytes of the UTF-8 letter that starts at `at`: a letter is never split, so a scene text
/// outside ASCII still shows whole characters while it types.
std::size_t letterLength(const std::string& text, std::size_t at) {
    // The first byte counts as it is; following bytes of the form 10xxxxxx belong to it. For "é"
    // (C3 A9), A9 & C0 is 80, so the length is 2.
    std::size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
    return n;
}

}  // namespace

const char* UITextTypeWriter::briefing(int level) {
    static const char* const table[10] = {
        "Follow the Map and Meet the Companion to make a Plan for Robbery.",
        "Use Your Sniper Weapon to kill all the Roof Guards.",
        "Kill the surrounding Guards you can Use your companion.",
        "There is No Limit For You, Enter In The Bank and take Control.",
        "Kill five enemies and show them your power.",
        "Protect castle, kill five enemies patrolling on castle walls and ensure safety of castle.",
        "Kill guards and their boss to enter royal castle gate.",
        "Your Money Is In the House and some Gangsters Surrounded You. Kill them and Save Your Money.",
        "Kill all enemies at different locations of castle.",
        "Beat the final soldier and rule over the castle.",
    };
    return level >= 1 && level <= 10 ? table[level - 1] : nullptr;
}

void UITextTypeWriter::start() { assigCurrentLevelText(); }

void UITextTypeWriter::assigCurrentLevelText() {
    txt = getComponent<Text>();
    if (!txt) return;
    // Without a stored levelno the level is 0, which has no briefing, so the element keeps its own
    // text.
    if (const char* text = briefing(Prefs::getInt("levelno", 0))) txt->text = text;
    story = txt->text;
    // Emptied only after story has taken the text; the other way round there would be nothing to
    // type.
    txt->text.clear();
    startRoutine(PlayText(), "PlayText");
}

Routine UITextTypeWriter::PlayText() {
    const std::string text = story;
    for (std::size_t index = 0; index < text.size();) {
        const std::size_t length = letterLength(text, index);
        // Looked up anew for each letter, because the element may be gone after a wait.
        if (Text* element = txt.get()) element->text += text.substr(index, length);
        co_await waitForSeconds(0.1);
        if (SoundManager* sound = SoundManager::instance.get()) sound->playTypeWriter();
        index += length;
    }
}

ENGINE_TYPE(UITextTypeWriter, engine::Behaviour) {
    t.field("txt", &UITextTypeWriter::txt).field("story", &UITextTypeWriter::story);
    t.op("assigCurrentLevelText", &UITextTypeWriter::assigCurrentLevelText);
    t.routine("PlayText", &UITextTypeWriter::PlayText);
}
