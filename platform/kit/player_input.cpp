/*
 * Merges the feeds of several input sources into one per-frame view of the player's actions.
 * Sources write to their feeds at any time; the first call in a new frame that reaches roll()
 * turns what has gathered into that frame's held, pressed, released, look and weapon values, which
 * then stay fixed until the next frame. Button, look and weapon setters roll first too, so their
 * changes appear one frame later. Movement is the exception: move() reads the feeds directly.
 */
#include <cmath>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

namespace {

// Indexed by Action, so the order must follow the enum; the assertion below checks only the count.
constexpr std::string_view kActionNames[] = {"fire",      "aim",      "reload",    "jump",
                                             "crouch",    "sprint",   "leanLeft",  "leanRight",
                                             "nextWeapon", "previousWeapon", "use"};
static_assert(std::size(kActionNames) == static_cast<std::size_t>(Action::Count));

Vector2 finiteOrZero(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y) ? v : Vector2{0, 0}; }

}  // namespace

std::string_view actionName(Action action) {
    auto i = static_cast<std::size_t>(action);
    return i < std::size(kActionNames) ? kActionNames[i] : std::string_view{};
}

bool actionFromName(std::string_view name, Action& out) {
    for (std::size_t i = 0; i < std::size(kActionNames); ++i)
        if (kActionNames[i] == name) {
            out = static_cast<Action>(i);
            return true;
        }
    return false;
}

PlayerInput& PlayerInput::current() { return perEngine<PlayerInput>(); }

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
        // Comparing with was_ alone would miss a down and up within one frame, so the recorded
        // edges are added.
        pressed_[a] = (now && !was_[a]) || downSinceRoll_[a];
        released_[a] = (!now && was_[a]) || upSinceRoll_[a];
        was_[a] = now;
        downSinceRoll_[a] = upSinceRoll_[a] = false;
    }
    for (Feed& f : feeds_) {
        f.lookFrame = f.lookPending;
        f.lookPending = {0, 0};
    }
    // A choice lasts one frame; -1 means none was made.
    weaponFrame_ = weaponPending_;
    weaponPending_ = -1;
}

Vector2 PlayerInput::move() const {
    Vector2 sum{0, 0};
    for (const Feed& f : feeds_) sum += f.move;
    float length = std::hypot(sum.x, sum.y);
    // Diagonals are no faster than straight walking, while a half-pushed stick stays slow: (1, 1)
    // becomes about (0.71, 0.71).
    return length > 1 ? sum / length : sum;
}

Vector2 PlayerInput::look() const {
    roll();
    Vector2 sum{0, 0};
    for (const Feed& f : feeds_) sum += f.lookFrame;
    return sum;
}

Vector2 PlayerInput::look(InputSource source) const {
    roll();
    return feeds_[static_cast<std::size_t>(source)].lookFrame;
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

int PlayerInput::chosenWeapon() const {
    roll();
    return weaponFrame_;
}

void PlayerInput::setMove(InputSource source, Vector2 direction) {
    direction = finiteOrZero(direction);
    Vector2 clamped{std::clamp(direction.x, -1.0f, 1.0f), std::clamp(direction.y, -1.0f, 1.0f)};
    feeds_[static_cast<std::size_t>(source)].move = clamped;
}

void PlayerInput::addLook(InputSource source, Vector2 degrees) {
    // Without this, a later reader could roll and take the new motion in the same frame, so the
    // result would depend on update order.
    roll();
    feeds_[static_cast<std::size_t>(source)].lookPending += finiteOrZero(degrees);
}

void PlayerInput::setHeld(InputSource source, Action action, bool held) {
    roll();
    auto a = static_cast<std::size_t>(action);
    if (a >= kActions) return;
    // Edges compare the union of the sources, so pressing Fire on a gamepad while the mouse holds
    // it is no new press.
    bool before = anyHeld(a);
    feeds_[static_cast<std::size_t>(source)].held[a] = held;
    bool after = anyHeld(a);
    if (!before && after) downSinceRoll_[a] = true;
    if (before && !after) upSinceRoll_[a] = true;
}

void PlayerInput::chooseWeapon(InputSource, int position) {
    roll();
    if (position >= 0) weaponPending_ = position;
}

void PlayerInput::release(InputSource source) {
    // Going through setHeld() records a release edge for actions that no other source holds.
    for (std::size_t a = 0; a < kActions; ++a) setHeld(source, static_cast<Action>(a), false);
    feeds_[static_cast<std::size_t>(source)].move = {0, 0};
}

Vector2 applyDeadZone(Vector2 stick, float deadZone) {
    stick = finiteOrZero(stick);
    float length = std::hypot(stick.x, stick.y);
    if (length > 1) {
        stick /= length;
        length = 1;
    }
    // The cap of 0.99 keeps the divisor 1 - zone above zero.
    float zone = std::isfinite(deadZone) ? std::clamp(deadZone, 0.0f, 0.99f) : 0.0f;
    if (length <= zone || length <= 0) return {0, 0};
    // Rescales what lies beyond the zone to start from 0: with a zone of 0.2, a length of 0.6
    // gives (0.6 - 0.2) / 0.8 = 0.5.
    return stick / length * ((length - zone) / (1 - zone));
}

}  // namespace kit
