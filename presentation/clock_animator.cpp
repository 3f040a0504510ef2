/*
 * Takes one reading of the local time per update, turns it into three angles and sets each hand's
 * local rotation about z. Sharing the reading keeps the hands in agreement when a second or minute
 * is just turning over.
 */
#include "presentation/clock_animator.h"

using namespace engine;

namespace {

// A full turn is 12 hours, 60 minutes or 60 seconds.
constexpr float hoursToDegrees = 30, minutesToDegrees = 6, secondsToDegrees = 6;

void turn(const Ref<Transform>& hand, float degrees) {
    if (Transform* t = hand.get()) t->setLocalRotation(math::euler(0, 0, degrees));
}

}  // namespace

Vector3 ClockAnimator::handAngles(const DateTime& now, bool analog) {
    // 15:45:10 gives 450, 270 and 60 degrees; 450 shows as 3 o'clock.
    if (!analog)
        return {static_cast<float>(now.hour) * hoursToDegrees, static_cast<float>(now.minute) * minutesToDegrees,
                static_cast<float>(now.second) * secondsToDegrees};
    // 03:45:10 is 13510 s, giving about 112.6, 1351 and 81060 degrees.
    const double sinceMidnight =
        now.hour * 3600.0 + now.minute * 60.0 + now.second + now.millisecond / 1000.0;
    // The totals go to single precision before they are turned into angles.
    return {static_cast<float>(sinceMidnight / 3600.0) * hoursToDegrees,
            static_cast<float>(sinceMidnight / 60.0) * minutesToDegrees,
            static_cast<float>(sinceMidnight) * secondsToDegrees};
}

void ClockAnimator::update() {
    const Vector3 angles = handAngles(Clock::localNow(), analog);
    turn(hours, angles.x);
    turn(minutes, angles.y);
    turn(seconds, angles.z);
}

ENGINE_TYPE(ClockAnimator, engine::Behaviour) {
    t.field("hours", &ClockAnimator::hours).field("minutes", &ClockAnimator::minutes);
    t.field("seconds", &ClockAnimator::seconds).field("analog", &ClockAnimator::analog);
}
