#include "mission/timer.h"

#include <cstdint>
#include <string>

#include "mission/game_playmanager.h"

using namespace engine;

namespace {
std::string wholeText(float value) { return std::to_string(static_cast<std::int64_t>(value)); }
}  // namespace

void Timer::start() { invokeRepeating("timerFunction", 0, 1); }

void Timer::timerFunction() {
    // A start such as 1:00 borrows a minute first, so it counts 0:59 down to 0:0 instead of
    // running below zero for ever.
    if (seconds == 0 && minutes > 0) {
        minutes -= 1;
        seconds = 60;
    }
    seconds -= 1;
    if (timerTxt) timerTxt->text = wholeText(minutes) + ":" + wholeText(seconds);
    if (seconds == 0 && minutes > 0) {
        minutes -= 1;
        seconds = 60;
    }
    if (minutes == 0 && seconds == 0) {
        if (GamePlaymanager* manager = GamePlaymanager::_instance.get()) manager->levelFail();
    }
}

ENGINE_TYPE(Timer, engine::Behaviour) {
    t.field("minutes", &Timer::minutes).field("seconds", &Timer::seconds).field("timerTxt", &Timer::timerTxt);
    t.op("timerFunction", &Timer::timerFunction);
}
