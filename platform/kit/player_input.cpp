#include <cmath>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

PlayerInput& PlayerInput::current() {
    static PlayerInput input;
    static std::uint64_t engineSerial = 0;
    std::uint64_t serial = Engine::exists() ? Engine::current().serial() : 0;
    if (serial != engineSerial) {
        input = PlayerInput{};
        engineSerial = serial;
    }
    return input;
}

bool PlayerInput::anyHeld(std::size_t action) const {
    for (const Feed& f : feeds_)
        if (f.held[action]) return true;
    return false;
}

// A press and release between two frames still shows as pressed (and released) in the next.
void PlayerInput::roll() const {
    int frame = Time::frameCount();
    if (frame == rolledFrame_) return;
    rolledFrame_ = frame;
    for (std::size_t a = 0; a < kActions; ++a) {
        bool now = anyHeld(a);
        pressed_[a] = (now && !was_[a]) || downSinceRoll_[a];
        released_[a] = (!now && was_[a]) || upSinceRoll_[a];
        was_[a] = now;
        downSinceRoll_[a] = upSinceRoll_[a] = false;
    }
    lookFrame_ = lookPending_;
    lookPending_ = {0, 0};
}

Vector2 PlayerInput::move() const {
    Vector2 sum{0, 0};
    for (const Feed& f : feeds_) sum += f.move;
    float length = std::hypot(sum.x, sum.y);
    return length > 1 ? sum / length : sum;
}

Vector2 PlayerInput::look() const {
    roll();
    return lookFrame_;
}

bool PlayerInput::held(Action action) const {
    roll();
    return was_[static_cast<std::size_t>(action)];
}

bool PlayerInput::pressed(Action action) const {
    roll();
    return pressed_[static_cast<std::size_t>(action)];
}

bool PlayerInput::released(Action action) const {
    roll();
    return released_[static_cast<std::size_t>(action)];
}

void PlayerInput::setMove(InputSource source, Vector2 direction) {
    Vector2 clamped{std::clamp(direction.x, -1.0f, 1.0f), std::clamp(direction.y, -1.0f, 1.0f)};
    feeds_[static_cast<std::size_t>(source)].move = clamped;
}

void PlayerInput::addLook(InputSource, Vector2 degrees) {
    roll();
    lookPending_ += degrees;
}

void PlayerInput::setHeld(InputSource source, Action action, bool held) {
    roll();
    auto a = static_cast<std::size_t>(action);
    bool before = anyHeld(a);
    feeds_[static_cast<std::size_t>(source)].held[a] = held;
    bool after = anyHeld(a);
    if (!before && after) downSinceRoll_[a] = true;
    if (before && !after) upSinceRoll_[a] = true;
}

void PlayerInput::release(InputSource source) {
    for (std::size_t a = 0; a < kActions; ++a) setHeld(source, static_cast<Action>(a), false);
    feeds_[static_cast<std::size_t>(source)].move = {0, 0};
}

}  // namespace kit
