#pragma once
// Our first-person shooter kit: the player and its controller, the weapon inventory and weapons,
// character damage and dead bodies, the kit's own NPC brain and the camera control. The game
// reaches into the kit only through these types and the hooks below.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace kit {

using engine::Vector2;
using engine::Vector3;

class PlayerController;
class WeaponInventory;
class DeadBody;
class NpcAi;

/// Points where the game joins in. The kit calls each one that is set and skips the rest, so the
/// kit also runs without a game around it (tests, tools).
struct GameHooks {
    /// The player's death routine, after its wait and before it stops game time.
    std::function<void(PlayerController&)> playerDied;
    /// The weapon inventory's creation step, before its own start-up picks the weapon in hand.
    std::function<void(WeaponInventory&)> startingWeapons;
    /// A dead body's first start, after it has noted the time.
    std::function<void(DeadBody&)> bodyRemovalStarted;
};
GameHooks& gameHooks();

// ---------------------------------------------------------------------------------------------
// Input and controls

/// The player's actions that are held or pressed.
enum class Action { Fire, Aim, Reload, Jump, Crouch, Sprint, LeanLeft, LeanRight, NextWeapon, PreviousWeapon, Use, Count };

/// Who feeds the player's controls. Each source keeps its own state; the kit reads them merged.
enum class InputSource { Touch, KeyboardMouse, Controller, Script, Count };

/// The one input layer of the player: the touch controls, keyboard and mouse, a game controller
/// and play scripts all feed it; the walker, the camera control and the weapons read it. Per
/// engine frame, "pressed" and "released" hold for the frame in which a held action changed.
class PlayerInput {
public:
    /// The input layer of the running engine (a fresh one for each engine).
    static PlayerInput& current();

    /// Walk direction, x right and y forward, each -1..1; the sources' sum, clamped to length 1.
    Vector2 move() const;
    /// Look this frame in degrees, x yaw right and y pitch up; the sources' sum, used up by the
    /// frame that reads it.
    Vector2 look() const;
    bool held(Action action) const;
    bool pressed(Action action) const;
    bool released(Action action) const;

    void setMove(InputSource source, Vector2 direction);
    void addLook(InputSource source, Vector2 degrees);
    void setHeld(InputSource source, Action action, bool held);
    /// Drops everything a source holds (a lifted finger, a disconnected controller).
    void release(InputSource source);

private:
    static constexpr std::size_t kActions = static_cast<std::size_t>(Action::Count);
    static constexpr std::size_t kSources = static_cast<std::size_t>(InputSource::Count);
    struct Feed {
        Vector2 move{0, 0};
        std::array<bool, kActions> held{};
    };
    /// Moves to the current engine frame: edges of the frame, the look gathered since the last.
    void roll() const;
    bool anyHeld(std::size_t action) const;

    std::array<Feed, kSources> feeds_{};
    mutable std::array<bool, kActions> was_{}, pressed_{}, released_{}, downSinceRoll_{}, upSinceRoll_{};
    mutable Vector2 lookPending_{0, 0}, lookFrame_{0, 0};
    mutable int rolledFrame_ = -1;
};

// ---------------------------------------------------------------------------------------------
// Player, walker and camera

/// The player controller on the object tagged "Player": hit points and the death routine, and
/// the slow-motion recovery of the time scale.
class PlayerController : public engine::Behaviour {
public:
    float hitPoints = 100;  ///< Dies below 1.
    float maximumHitPoints = 100;
    /// Eases a slowed time scale back to 1 while the player's own slow-motion mode is off.
    bool slowMotionRecovery = false;
    bool slowMotionMode = false;  ///< The player's own slow-motion mode.
    float deathDelay = 0.8f;      ///< Game seconds from the fatal hit to the death hook.
    bool dead = false;

    void start() override;
    void update() override;

    /// Takes `damage` hit points; below 1 the player dies once.
    void ApplyDamage(float damage);
    void heal(float amount);

    /// One frame of the slow-motion recovery: 3 × the frame's game time toward 1, exactly 1
    /// within 0.05 of it; a time scale of 0 (pause) is never touched.
    static float recoveredTimeScale(float timeScale, float gameDeltaTime);

private:
    engine::Routine die();
};

/// The main camera's control: which object is the player and which holds the weapons.
class CameraControl : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> playerObject;
    engine::Ref<engine::GameObject> weaponObject;
};

// ---------------------------------------------------------------------------------------------
// Weapons and damage

/// One weapon of the inventory's order list.
class Weapon : public engine::Behaviour {
public:
    bool owned = false;           ///< Owned by the player in this level.
    std::string weaponName;
    bool unarmed = false;         ///< Hands only: nothing to aim.
    bool silent = false;          ///< Shots that nobody hears.
    float damage = 20;            ///< Hit points per hit.
    float range = 200;            ///< Metres.
    float fireRate = 0.15f;       ///< Seconds between shots.
    /// World-space direction the weapon points; the camera's forward until the kit aims.
    engine::Vector3 weaponLookDirection{0, 0, 1};
    /// Game time when the current burst of shooting began; below 0: never fired.
    float shootStartTime = -1;
};

/// The player's weapon inventory: the weapon order list, which of them are owned and which one
/// is in hand.
class WeaponInventory : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> weaponOrder;  ///< Each carries a Weapon.
    int firstWeapon = 0;     ///< Position in weaponOrder to take in hand at start.
    int currentWeapon = -1;  ///< Position in hand; -1 before start or with nothing owned.

    void awake() override;
    void start() override;

    Weapon* weapon(int position) const;
    Weapon* current() const;
    bool owned(int position) const;
    /// Takes an owned weapon in hand (its object on, the others off); false if not owned.
    bool selectWeapon(int position);
    /// Takes the next owned weapon after the one in hand, wrapping around.
    void nextWeapon();
    void previousWeapon();

private:
    void step(int direction);
};

/// Hit points of a non-player character; at 0 the character becomes its dead body.
class CharacterHealth : public engine::Behaviour {
public:
    float hitPoints = 100;
    float bodyStayTime = 15;  ///< Seconds a dead body lies before it is removed.
    bool dead = false;

    void ApplyDamage(float damage);

private:
    void die();
};

/// The dead body of a character: notes when it fell, hands itself to the game, and removes the
/// body after its stay time.
class DeadBody : public engine::Behaviour {
public:
    float bodyStayTime = 15;   ///< Seconds before the body is removed.
    float startTime = -1;      ///< Game time of its first start.

    void start() override;
    /// The character's own AI data, on the same object (nullptr if it had none).
    NpcAi* characterAi() const;
};

// ---------------------------------------------------------------------------------------------
// NPC side: the kit's NPC brain data, registry, attack and waypoint groups

/// The kit's own NPC brain data that the game reads: who the character is.
class NpcAi : public engine::Behaviour {
public:
    bool isCivilian = false;  ///< Set by the game for bystanders.
    bool followOnUse = false; ///< A companion: follows the player when used.
};

}  // namespace kit
