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

/// One weapon of the inventory's order list: a hitscan gun fired from the main camera along
/// `weaponLookDirection`. While it is the weapon in hand it reads the player's input: Fire held
/// for an automatic weapon, pressed for the rest, and Reload pressed. A shot meets the first
/// collider on `hitMask` within `range` (triggers and the shooter's own colliders are passed
/// through) and takes `damage` from the character it belongs to.
class Weapon : public engine::Behaviour {
public:
    bool owned = false;           ///< Owned by the player in this level.
    std::string weaponName;
    bool unarmed = false;         ///< Hands only: nothing to aim, never fires.
    bool silent = false;          ///< Shots that nobody hears: `shootStartTime` is never set.
    bool automatic = false;       ///< Fires while Fire is held; otherwise once per press.
    float damage = 20;            ///< Hit points per hit, per pellet. [Limit: >= 0]
    float range = 200;            ///< Metres. [Limit: > 0]
    float fireRate = 0.15f;       ///< Game seconds between shots. [Limit: >= 0]
    float spread = 0;             ///< Largest angle of a pellet off the aim, degrees. [Limit: 0..90]
    int pellets = 1;              ///< Rays per shot (a shotgun shell's pellets). [Limit: >= 1]
    int magazineSize = 12;        ///< Rounds a full magazine holds; 0: fires without ammunition.
    int ammo = -1;                ///< Rounds in the magazine; below 0 when it wakes: a full magazine.
    int reserveAmmo = 60;         ///< Rounds carried for reloads; below 0: a reserve that never runs out.
    float reloadTime = 1.5f;      ///< Game seconds a reload takes; no shot meanwhile. [Limit: >= 0]
    int hitMask = engine::Physics::kDefaultRaycastLayers;  ///< Layers shots meet, as bits.
    engine::Ref<engine::AudioClip> fireSound;    ///< Each shot, on the weapon's AudioSource.
    engine::Ref<engine::AudioClip> emptySound;   ///< A trigger pulled on an empty weapon; optional.
    engine::Ref<engine::AudioClip> reloadSound;  ///< When a reload begins; optional.
    /// Where shots start and whose forward they follow. Empty: the main camera above the weapon
    /// (the object with the CameraControl among its parents), else the weapon itself.
    engine::Ref<engine::Transform> aimOrigin;
    /// World-space direction the weapon points: the aim origin's forward, refreshed every frame
    /// unless unarmed.
    engine::Vector3 weaponLookDirection{0, 0, 1};
    /// Game time when the current burst of shooting began (the first shot after a pause longer
    /// than the fire interval); below 0: never fired loud.
    float shootStartTime = -1;
    bool reloading = false;
    int shotsFired = 0;           ///< Shots taken since creation, whatever their pellets.
    float lastShotTime = -1;      ///< Game time of the last shot; below 0: never fired.
    /// The last pellet that met something, for impact effects.
    engine::Ref<engine::GameObject> lastHitObject;
    engine::Vector3 lastHitPoint{0, 0, 0};
    engine::Vector3 lastHitNormal{0, 0, 0};
    float lastHitTime = -1;       ///< Game time of that hit; below 0: nothing hit yet.

    void awake() override;
    void update() override;
    void lateUpdate() override;
    void onDisable() override;

    /// One pull of the trigger: a shot when the weapon is active, armed, loaded, not reloading
    /// and its fire interval has passed, the game is not paused (time scale 0) and its player is
    /// alive; an empty weapon clicks and reloads if it can. True when it fired.
    bool fire();
    /// Starts a reload when the magazine is not full and the reserve has rounds.
    void reload();
    /// Points `weaponLookDirection` along the aim origin; an unarmed weapon keeps its last one.
    void aim();
    /// Taken in hand: active, and the inventory's current weapon when it stands in one.
    bool inHand() const;
    engine::Transform& aimTransform() const;
    bool empty() const { return magazineSize > 0 && ammo <= 0; }

private:
    engine::Routine reloadRoutine();
    void shoot();
    void firePellet(engine::Vector3 origin, engine::Vector3 direction, const engine::Transform& shooter);
    engine::Vector3 spreadDirection(engine::Vector3 aim) const;
    /// The player object holding the weapon, whose colliders its shots pass through.
    engine::Transform& shooterRoot() const;
    bool shooterDead() const;
    void playClip(const engine::Ref<engine::AudioClip>& clip) const;

    double nextShotTime_ = 0;   ///< Game time from which the next shot may go.
    double lastShotAt_ = -1;
};

/// The player's weapon inventory: the weapon order list, which of them are owned and which one
/// is in hand. NextWeapon and PreviousWeapon pressed switch among the owned weapons.
class WeaponInventory : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> weaponOrder;  ///< Each carries a Weapon.
    int firstWeapon = 0;     ///< Position in weaponOrder to take in hand at start.
    int currentWeapon = -1;  ///< Position in hand; -1 before start or with nothing owned.

    void awake() override;
    void start() override;
    void update() override;
    /// Keeps the look direction of the weapons out of hand current too, for whoever reads them.
    void lateUpdate() override;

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

/// Hit points of a non-player character. A hit that it survives plays its reaction (the
/// animator trigger "Hit", `hitSound`); at 0 the character's own object becomes its dead body.
///
/// The body keeps only what a body needs: this component, the DeadBody added to it, its
/// Animators, Animations and AudioSources, its map item, `bodyCollider` and `keepOnDeath`.
/// Every other behaviour on the object and its children (the NPC brain data and the game's
/// brain, the attack component, the navigation agent, colliders, footsteps, health bars...) is
/// switched off with its routines and invokes stopped, so the body neither acts, walks, blocks
/// sight nor stops bullets.
class CharacterHealth : public engine::Behaviour {
public:
    float hitPoints = 100;
    float bodyStayTime = 15;  ///< Seconds a dead body lies before it is removed.
    bool dead = false;
    float lastHitTime = -1;   ///< Game time of the last hit taken; below 0: never hit.
    engine::Ref<engine::AudioClip> hitSound;    ///< A hit it survives, on the object's AudioSource.
    engine::Ref<engine::AudioClip> deathSound;  ///< The fatal hit, on the object's AudioSource.
    engine::Ref<engine::Collider> bodyCollider; ///< The one collider the body keeps; empty: none.
    std::vector<engine::Ref<engine::Behaviour>> keepOnDeath;  ///< Further scripts the body keeps.

    /// Takes `damage` hit points (a damage that is not a positive number is ignored); at 0 or
    /// below the character dies once.
    void ApplyDamage(float damage);

private:
    void die();
    void switchOffLivingParts();
    bool keptOnDeath(const engine::Behaviour& part) const;
    void playClip(const engine::Ref<engine::AudioClip>& clip) const;
    engine::Animator* animator() const;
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

/// Physics layer of the characters' bodies: weapons' rays hit it, but it blocks neither NPC sight
/// nor NPC shots, so a crowd never shields itself.
inline constexpr int kCharacterLayer = 9;
/// Layers whose colliders stop an NPC's line of sight and its shots: 0, 10, 11, 13 and 20.
inline constexpr int kNpcBlockingMask = (1 << 0) | (1 << 10) | (1 << 11) | (1 << 13) | (1 << 20);

/// The kit's own NPC brain: who the character is (the game reads these), whether it is attacking,
/// and a minimal behaviour of its own, idle or following the player, for characters that have no
/// other brain. A following character walks on its NavMeshAgent while that agent is on the mesh,
/// otherwise straight over the ground.
class NpcAi : public engine::Behaviour {
public:
    bool isCivilian = false;  ///< Set by the game for bystanders.
    bool followOnUse = false; ///< A companion: follows the player when used.
    /// Game time until which the character counts as attacking; each shot of its NpcAttack
    /// pushes it on.
    float attackUntil = -16;
    /// Following the player; toggled by `use` on a companion.
    bool following = false;
    /// Off while another brain moves the character; the data above stays for that brain.
    bool ownBrain = true;
    /// Whom to follow; the object tagged "Player" when empty.
    engine::Ref<engine::GameObject> player;
    float followDistance = 3;  ///< Metres kept from the player; closer, it stands. [Limit: >= 0]
    float followSpeed = 4;     ///< Metres per game second without an agent. [Limit: >= 0]
    float turnSpeed = 360;     ///< Degrees per game second towards the player, without an agent.
    /// Metres the player must move before an agent's path is planned again. [Limit: > 0]
    float replanDistance = 1;

    void update() override;
    void onDisable() override;
    /// The player uses the character: a companion starts or stops following. Others ignore it.
    void use();
    bool isAttacking() const;
    /// The player object this character follows, or nullptr.
    engine::GameObject* followTarget() const;

private:
    void follow(engine::GameObject& target);
    void halt();
    engine::Vector3 plannedFor_{0, 0, 0};
    bool planned_ = false;
};

/// The list of NPC brains on the object named "NPC Manager". The game's NPC brain adds its
/// character's entry when it starts; an entry may be empty (a character without the kit's brain
/// data) and reads empty once its character is gone.
class NpcRegistry : public engine::Behaviour {
public:
    static constexpr const char* kObjectName = "NPC Manager";
    std::vector<engine::Ref<NpcAi>> npcs;

    /// Appends an entry, also an empty one.
    void add(NpcAi* npc);
    /// Drops every entry of `npc`; false when it had none. Empty entries stay.
    bool remove(NpcAi* npc);
    /// The brains still alive, in registration order.
    std::vector<NpcAi*> live() const;
    /// The registry on the active object named "NPC Manager"; nullptr when there is none.
    static NpcRegistry* find();
};

/// An NPC's gun. `fire` takes no argument: it aims by itself at `target` (or at the object tagged
/// "Player"), needs a clear line to it, and hits with a chance that falls with distance:
/// `nearHitChance` up to `nearDistance`, falling linearly to `farHitChance` at `farDistance` and
/// staying there out to `range`. Hits go to the target's damage component through its operation
/// "ApplyDamage" (the player controller, or a character's health). Draws use the engine's seeded
/// random numbers, so a run replays.
class NpcAttack : public engine::Behaviour {
public:
    /// Whom it shoots; the object tagged "Player" when empty.
    engine::Ref<engine::GameObject> target;
    float damage = 10;          ///< Hit points per hit. [Limit: >= 0]
    float fireRate = 0.5f;      ///< Shortest game seconds between two shots. [Limit: >= 0]
    float range = 60;           ///< Metres; a target beyond it is not shot at. [Limit: >= 0]
    float nearDistance = 5;     ///< Metres within which `nearHitChance` holds. [Limit: >= 0]
    float nearHitChance = 0.9f; ///< [Limit: 0..1]
    float farDistance = 40;     ///< Metres from which `farHitChance` holds. [Limit: >= nearDistance]
    float farHitChance = 0.15f; ///< [Limit: 0..1]
    float muzzleHeight = 0.4f;  ///< Metres above the NPC's position where shots leave.
    float aimHeight = 0.5f;     ///< Metres above the target's position where shots go.
    int blockingMask = kNpcBlockingMask;  ///< Layers whose colliders stop a shot.
    /// Seconds the character counts as attacking after a shot (its NpcAi's `attackUntil`).
    float attackMemory = 2;
    engine::Ref<engine::AudioClip> fireSound;  ///< Played on this object's AudioSource per shot.
    float fireVolume = 1;       ///< [Limit: 0..1]
    float lastFireTime = -16;   ///< Game time of the last shot; -16 before the first.
    int shotsFired = 0;         ///< Shots taken so far, blocked ones included.
    int shotsHit = 0;           ///< Of those, the ones that did damage.

    /// One shot, if the fire rate allows and an active target is within range. A disabled gun or
    /// one on a dead body does not fire.
    void fire();
    /// Whether nothing on `blockingMask` lies between the muzzle and the target's aim point,
    /// other than the two characters themselves.
    bool hasLineOfSight(engine::GameObject& at) const;
    float hitChanceAt(float distance) const;
    /// The chance curve described above, clamped to 0..1.
    static float hitChance(float distance, float nearDistance, float nearChance, float farDistance, float farChance);
    /// The object it would shoot at now, or nullptr.
    engine::GameObject* currentTarget() const;
    engine::Vector3 muzzle() const;
    engine::Vector3 aimPoint(const engine::GameObject& at) const;

private:
    static bool applyDamage(engine::GameObject& at, float amount);
};

/// An ordered list of waypoints: `points` when set, else the group's children in order.
class WaypointGroup : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> points;

    /// The waypoint transforms in order; an entry is empty where its object is gone.
    std::vector<engine::Ref<engine::Transform>> waypoints() const;
};

}  // namespace kit
