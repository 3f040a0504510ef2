// The service facades over the running engine: time, random numbers, keys, the log, the
// wall clock and immediate-mode labels. Without an engine each answers as a stopped clock would.

#include <chrono>
#include <ctime>
#include <iostream>

#include "platform/engine/runtime.h"

namespace engine {

namespace {
// May be null, since code can ask for the time or write a log line with no engine up. The
// functions below that read engine state test it first.
detail::Runtime* rt() { return detail::runtime(); }
}  // namespace

float Time::time() { return rt() ? static_cast<float>(rt()->time) : 0.0f; }
double Time::timeAsDouble() { return rt() ? rt()->time : 0.0; }
// During a fixed step this reports the constant step instead of the frame's own delta, so the same
// movement code gives correct results from either kind of update.
float Time::deltaTime() {
    if (!rt()) return 0;
    return static_cast<float>(rt()->inFixedStep ? detail::Runtime::kFixedStep : rt()->deltaTime);
}
float Time::unscaledDeltaTime() { return rt() ? static_cast<float>(rt()->unscaledDeltaTime) : 0.0f; }
float Time::unscaledTime() { return rt() ? static_cast<float>(rt()->realtime) : 0.0f; }
float Time::realtimeSinceStartup() { return unscaledTime(); }
double Time::realtimeAsDouble() { return rt() ? rt()->realtime : 0.0; }
// The subtraction happens in double and is narrowed afterwards. Late in a long run two floats
// would already have lost the small difference.
float Time::timeSinceLevelLoad() { return rt() ? static_cast<float>(rt()->time - rt()->levelLoadTime) : 0.0f; }
float Time::timeScale() { return rt() ? rt()->timeScale : 1.0f; }
void Time::setTimeScale(float scale) {
    if (!rt()) return;
    // Written as a negated test so that NaN is refused along with negative values. Zero is
    // accepted. A refused value leaves both the scale and the write counter as they were.
    if (!(scale >= 0)) {
        rt()->error("time scale must be 0 or more");
        return;
    }
    rt()->timeScale = scale;
    // Counts accepted writes even when the value stays the same, so a reader can notice a write
    // that comparing scales would miss.
    ++rt()->timeScaleWrites;
}
std::uint64_t Time::timeScaleWrites() { return rt() ? rt()->timeScaleWrites : 0; }
float Time::fixedDeltaTime() { return static_cast<float>(detail::Runtime::kFixedStep); }
int Time::frameCount() { return rt() ? static_cast<int>(rt()->frameCount) : 0; }

namespace {
// The generator comes from the shared tables, not the Runtime, so no engine check is needed. All
// draws share one sequence: an extra draw anywhere shifts every later result after the same seed.
std::mt19937_64& rng() { return detail::tables().rng; }
}  // namespace

void Random::seed(std::uint64_t s) { rng().seed(s); }

float Random::value() {
    // 24 bits over (2^24 - 1) reaches both 0 and 1 exactly.
    auto bits = static_cast<std::uint32_t>(rng()() >> 40);
    return static_cast<float>(bits) / static_cast<float>((1u << 24) - 1u);
}

float Random::range(float min, float max) { return min + (max - min) * value(); }

int Random::range(int min, int max) {
    // An empty or reversed range gives min and uses up no draw.
    if (max <= min) return min;
    // Widened first because max - min can overflow an int. The multiply and shift then scale 32
    // random bits onto the span: for range(0, 10), r = 2^31 gives (2^31 * 10) >> 32 = 5. Since r
    // stays below 2^32, max itself is not returned.
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    auto r = static_cast<std::uint64_t>(rng()() >> 32);
    return static_cast<int>(min + static_cast<std::int64_t>((r * span) >> 32));
}

namespace {
// Codes outside the table read as not pressed, so callers may pass a negative code for "no key".
bool keyIn(const std::array<bool, KeyCode::MaxCode>& a, int code) {
    return code >= 0 && code < KeyCode::MaxCode && a[static_cast<std::size_t>(code)];
}
}  // namespace

bool Input::getKey(int code) { return rt() && keyIn(rt()->keyHeld, code); }
bool Input::getKeyDown(int code) { return rt() && keyIn(rt()->keyDown, code); }
bool Input::getKeyUp(int code) { return rt() && keyIn(rt()->keyUp, code); }
void Input::pressKey(int code) {
    // Only queued here. The held, down and up tables that the getters read do not change within
    // this call.
    if (rt()) rt()->pendingKeys.emplace_back(code, true);
}
void Input::releaseKey(int code) {
    if (rt()) rt()->pendingKeys.emplace_back(code, false);
}

void Debug::log(std::string_view text) {
    if (rt()) rt()->log(text);
    else std::cout << "log: " << text << '\n';
}
void Debug::logWarning(std::string_view text) {
    if (rt()) rt()->error(std::string("warning: ") + std::string(text));
    else std::cerr << "warning: " << text << '\n';
}
void Debug::logError(std::string_view text) {
    if (rt()) rt()->error(text);
    else std::cerr << "error: " << text << '\n';
}
DateTime Clock::localNow() {
    if (rt() && rt()->config.localClock) return rt()->config.localClock();
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // std::tm counts years from 1900 and months from 0.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

std::int64_t Clock::utcMilliseconds() {
    if (rt() && rt()->config.utcClock) return rt()->config.utcClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void GUI::label(std::string_view text) {
    if (rt()) rt()->guiLabels.emplace_back(text);
}

const std::vector<std::string>& GUI::labels() {
    // Static because a reference is returned and must outlive the call.
    static const std::vector<std::string> empty;
    return rt() ? rt()->guiLabels : empty;
}

}  // namespace engine
