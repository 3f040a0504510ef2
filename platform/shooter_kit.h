#pragma once
// Our first-person shooter kit: the player and its controller, the weapon inventory and weapons,
// character damage and dead bodies, the kit's own NPC brain and the camera control. The game
// reaches into the kit only through these types, and the kit calls the game only through the
// interfaces below (GameRules, GameBrain, Damageable).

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
class Weapon;
class DeadBody;
class NpcAi;

/// The game's rules where the kit's own objects meet them. The kit calls the installed rules and
/// does without them while none are (tests, tools), so it also runs without a game around it.
class GameRules {
public:
    virtual ~GameRules() = default;
    /// The player's death routine, after its wait and before it stops game time.
    virtual void playerDied(PlayerController&) {}
    /// The weapon inventory's creation step, before its own start-up picks the weapon in hand.
    virtual void startingWeapons(WeaponInventory&) {}
    /// A dead body's first start, after it has noted the time.
    virtual void bodyRemovalStarted(DeadBody&) {}
};
/// Makes `rules` the ones the kit calls (nullptr: none) and returns the ones it replaces. The
/// rules are the game's own object, not an engine object, and outlive every engine.
GameRules* installGameRules(GameRules* rules);
GameRules* gameRules();

/// A game script on a character that answers the player's actions, found at or above the object
/// the action met; the kit's own brain (NpcAi) is not one.
class GameBrain {
public:
    /// A shot of the player's weapon gave damage to this character.
    virtual void hitByPlayer() = 0;
    /// The player's use action met this character within CameraControl::useReach. True when
    /// the brain took the use; otherwise the kit's own brain on that character (if any) gets it.
    virtual bool usedByPlayer() = 0;

protected:
    ~GameBrain() = default;
};

/// Takes hit points: the kit's CharacterHealth and PlayerController, and any game script that
/// keeps hit points of its own. Each also registers the operation "ApplyDamage", which data and
/// play scripts call by name.
class Damageable {
public:
    virtual void ApplyDamage(float damage) = 0;

protected:
    ~Damageable() = default;
};

// ---------------------------------------------------------------------------------------------
// Input and controls

/// The player's actions that are held or pressed.
enum class Action { Fire, Aim, Reload, Jump, Crouch, Sprint, LeanLeft, LeanRight, NextWeapon, PreviousWeapon, Use, Count };

/// Who feeds the player's controls. Each source keeps its own state; the kit reads them merged.
enum class InputSource { Touch, KeyboardMouse, Controller, Script, Count };

/// The name scenes and play scripts use for an action: "fire", "aim", "reload", "jump",
/// "crouch", "sprint", "leanLeft", "leanRight", "nextWeapon", "previousWeapon", "use".
std::string_view actionName(Action action);
/// False for a name that is none of those.
bool actionFromName(std::string_view name, Action& out);

/// The one input layer of the player: the touch controls, keyboard and mouse, a game controller
/// and play scripts all feed it; the walker, the camera control and the weapons read it. Per
/// engine frame, "pressed" and "released" hold for the frame in which a held action changed.
/// What a source feeds between frames shows in the next frame; what it feeds during a frame
/// (DesktopControls in its update) shows in the frame after, once every reader has seen the same.
class PlayerInput {
public:
    /// The input layer of the running engine (a fresh one for each engine).
    static PlayerInput& current();

    /// Walk direction, x right and y forward, each -1..1; the sources' sum, clamped to length 1.
    Vector2 move() const;
    /// Look this frame in degrees, x yaw right and y pitch up; the sources' sum, used up by the
    /// frame that reads it. The sources turn their own motion into degrees; the player's
    /// sensitivity and invert-Y settings are not applied here but by CameraControl.
    Vector2 look() const;
    /// The look one source gave this frame, degrees.
    Vector2 look(InputSource source) const;
    bool held(Action action) const;
    bool pressed(Action action) const;
    bool released(Action action) const;
    /// A weapon position picked directly this frame (number keys), or -1.
    int chosenWeapon() const;

    void setMove(InputSource source, Vector2 direction);
    void addLook(InputSource source, Vector2 degrees);
    void setHeld(InputSource source, Action action, bool held);
    /// Picks a weapon position for the next frame (the last pick before it wins).
    void chooseWeapon(InputSource source, int position);
    /// Drops everything a source holds (a lifted finger, a disconnected controller).
    void release(InputSource source);

private:
    static constexpr std::size_t kActions = static_cast<std::size_t>(Action::Count);
    static constexpr std::size_t kSources = static_cast<std::size_t>(InputSource::Count);
    struct Feed {
        Vector2 move{0, 0};
        std::array<bool, kActions> held{};
        Vector2 lookPending{0, 0}, lookFrame{0, 0};
    };
    /// Moves to the current engine frame: edges of the frame, the look gathered since the last.
    void roll() const;
    bool anyHeld(std::size_t action) const;

    mutable std::array<Feed, kSources> feeds_{};
    mutable std::array<bool, kActions> was_{}, pressed_{}, released_{}, downSinceRoll_{}, upSinceRoll_{};
    mutable int weaponPending_ = -1, weaponFrame_ = -1;
    mutable int rolledFrame_ = -1;
};

/// A stick's deflection after its dead zone: inside `deadZone` (a fraction of full deflection)
/// it reads 0, beyond it the rest of the travel is stretched back to 0..1, so the output grows
/// smoothly from the dead zone's edge. The input is clamped to length 1 first.
Vector2 applyDeadZone(Vector2 stick, float deadZone);

/// What the player binds to keys and controller buttons: the four walk directions, then every
/// Action in its order.
enum class Control {
    Forward,
    Back,
    Left,
    Right,
    Fire,
    Aim,
    Reload,
    Jump,
    Crouch,
    Sprint,
    LeanLeft,
    LeanRight,
    NextWeapon,
    PreviousWeapon,
    Use,
    Count
};
inline constexpr std::size_t kControls = static_cast<std::size_t>(Control::Count);
Control controlFor(Action action);
/// "forward", "back", "left", "right", then each action's name (actionName).
std::string_view controlName(Control control);
/// False for a name that is none of those.
bool controlFromName(std::string_view name, Control& out);

/// The places a control is bound: two keys (a mouse button counts as a key: KeyCode::Mouse0..2)
/// and two controller inputs.
enum class BindingSlot { Key, SecondKey, Pad, SecondPad, Count };
inline constexpr std::size_t kBindingSlots = static_cast<std::size_t>(BindingSlot::Count);
inline bool isPadSlot(BindingSlot slot) { return slot == BindingSlot::Pad || slot == BindingSlot::SecondPad; }
/// "key", "secondKey", "pad", "secondPad".
std::string_view slotName(BindingSlot slot);
bool slotFromName(std::string_view name, BindingSlot& out);

/// Controller inputs a control can be bound to: the engine's GamepadButton codes, then the
/// two triggers (held once pulled past DesktopControls::kTriggerThreshold).
namespace PadInput {
inline constexpr int LeftTrigger = engine::GamepadButton::Count;
inline constexpr int RightTrigger = LeftTrigger + 1;
inline constexpr int Count = RightTrigger + 1;
}  // namespace PadInput

/// A slot bound to nothing.
inline constexpr int kUnbound = -1;
/// What keyFromWord and padFromWord give for a word that names nothing bindable.
inline constexpr int kUnknownWord = -2;

/// The player's bindings, read by DesktopControls each frame. Keys are engine key codes, which
/// the desktop gives by where a key sits (as a US keyboard names it), so a binding stays on the
/// same physical key whatever the layout. Escape (pause), Backspace (clears a binding while one
/// is waited for), Menu, F1 (overlay), F12 (screenshot) and 1-5 (weapon picks) are the game's
/// own and cannot be bound; nor can the controller's Start (pause) and Back (clears). The wheel
/// keeps switching weapons whatever is bound.
class ControlBindings {
public:
    /// Today's defaults: WASD or arrows walk, Shift sprints, C or left Control crouch, Space
    /// jumps, Q/E lean, R reloads, F uses, mouse 1 fires, mouse 2 aims, Tab picks the next
    /// weapon; the controller's right and left triggers fire and aim, A jumps, B crouches,
    /// X reloads, Y or d-pad right next weapon, d-pad left the previous one, the shoulders
    /// lean, the left stick's click sprints and the right stick's click uses.
    ControlBindings();
    /// The bindings the running engine's controls read (the defaults in a fresh engine).
    static ControlBindings& current();
    static const ControlBindings& defaults();

    /// The key or controller input in that slot, or kUnbound.
    int get(Control control, BindingSlot slot) const;
    /// Binds the slot to `code` (kUnbound clears it); false, and nothing changes, for a code
    /// that slot cannot hold.
    bool set(Control control, BindingSlot slot, int code);
    /// Another control is bound to the same key (or controller input) as this slot.
    bool inConflict(Control control, BindingSlot slot) const;
    bool operator==(const ControlBindings&) const = default;

private:
    std::array<std::array<int, kBindingSlots>, kControls> codes_{};
};

/// Whether a key, or a controller input, can be bound (see ControlBindings).
bool bindableKey(int code);
bool bindablePadInput(int code);
/// The word a binding is kept under ("w", "space", "leftShift", "mouse1", "south",
/// "rightTrigger"; "none" for kUnbound), and back: kUnknownWord for a word naming nothing bindable.
std::string keyWord(int code);
int keyFromWord(std::string_view word);
std::string padWord(int code);
int padFromWord(std::string_view word);
/// A key as the player reads it: what the platform's layout prints on it (engine::Input::
/// keyLabel), else its US name ("W", "Space", "Left Shift", "Mouse 1"); "None" for kUnbound.
std::string keyLabel(int code);
/// A controller input as the player reads it: "A", "B", "X", "Y", "LB", "RT", "Start",
/// "D-pad Up", "Left Stick"; "None" for kUnbound.
std::string padLabel(int code);

/// The keyboard, mouse and game controller of the player on desktop, fed into PlayerInput each
/// frame (as InputSource::KeyboardMouse and InputSource::Controller) through the player's
/// ControlBindings. Fixed beside them: the mouse looks and its wheel switches weapons, 1-5 pick
/// one, the left stick walks and the right stick looks.
class DesktopControls : public engine::Behaviour {
public:
    /// Fixed conversions to degrees; the player's own settings live in CameraControl.
    static constexpr float kMouseDegreesPerPixel = 0.1f;
    static constexpr float kStickDegreesPerSecond = 150.0f;  ///< Right stick pushed all the way.
    static constexpr float kTriggerThreshold = 0.5f;         ///< Pulled past this counts as held.

    float moveDeadZone = 0.2f;  ///< Left stick. [Limit: 0..0.9]
    float lookDeadZone = 0.15f; ///< Right stick. [Limit: 0..0.9]

    void update() override;
    void onDisable() override;

    /// Whether the desktop should capture the mouse pointer now, as shooters do while playing:
    /// a player's view is live (a camera control, no cut-scene shot), game time runs and nothing
    /// on the UI but the touch controls takes pointers at the screen's centre (no panel, no
    /// menu). The window frees the pointer whenever this turns false.
    static bool wantsPointerCapture();

private:
    void feedKeyboardMouse(PlayerInput& input);
    void lookFromMouse(PlayerInput& input);
    void feedController(PlayerInput& input);
    bool padHeld(int padInput) const;
    /// Went down this frame; a trigger as it is pulled past the threshold.
    bool padWentDown(int padInput) const;
    bool controllerFed_ = false;
    std::array<bool, 2> triggerWasHeld_{};  ///< Left, right, as the last frame left them.
};

/// On the root of the on-screen controls (a canvas): shows them, and lets them take pointers,
/// only while touch controls are wanted. Phones and headless runs want them from the start; the
/// desktop window hides them until a finger touches the screen or the player asks for them.
class TouchControlsDisplay : public engine::Behaviour {
public:
    void update() override;
    /// Wanted for the running engine; true until the platform says otherwise.
    static bool shown();
    static void show(bool shown);
};

/// The on-screen analog stick: a finger that goes down inside its rectangle steers the walk by
/// its offset from the rectangle's centre (half the smaller side is full deflection). One
/// finger at a time; other fingers that land on it are ignored.
class TouchStick : public engine::PointerTarget {
public:
    float deadZone = 0.15f;  ///< Fraction of full deflection that reads 0. [Limit: 0..0.9]
    /// The walk direction it feeds now, x right, y forward (up on screen).
    Vector2 value{0, 0};

    void onPointerDown(int pointerId, Vector2 position) override;
    void onPointerMove(int pointerId, Vector2 position) override;
    void onPointerUp(int pointerId, Vector2 position) override;
    void onDisable() override;

private:
    void steer(Vector2 position);
    int pointer_ = -1;
};

/// The on-screen look pad: a finger dragged over it turns the view, a full screen height of
/// drag is kDegreesPerScreenHeight degrees (before CameraControl's sensitivity), so the feel
/// does not change with the screen's resolution. Up the screen looks up.
class TouchLookPad : public engine::PointerTarget {
public:
    static constexpr float kDegreesPerScreenHeight = 180.0f;

    void onPointerDown(int pointerId, Vector2 position) override;
    void onPointerMove(int pointerId, Vector2 position) override;
    void onPointerUp(int pointerId, Vector2 position) override;
    void onDisable() override;

private:
    int pointer_ = -1;
    Vector2 last_{0, 0};
};

/// An on-screen action button: held while a finger is on it (fire), or with `toggle` each tap
/// flips the action on or off (crouch, lean).
class TouchButton : public engine::PointerTarget {
public:
    std::string action = "fire";  ///< An action name as actionName gives it.
    bool toggle = false;
    /// The action it holds now.
    bool holding = false;

    void onPointerDown(int pointerId, Vector2 position) override;
    void onPointerUp(int pointerId, Vector2 position) override;
    void onDisable() override;

private:
    void hold(bool on);
    std::vector<int> pointers_;
};

/// Keeps its UI object on the display's safe area (engine::Display::safeArea): put on the root
/// of the on-screen controls, under a canvas, and every control laid out inside it stays clear of
/// a notch, the rounded corners and a home bar, as phone games keep theirs. Each frame it sets
/// the object's RectTransform (added if missing) to span the part of its parent's rectangle the
/// safe area covers.
class TouchSafeArea : public engine::Behaviour {
public:
    void awake() override;
    void update() override;
    /// Follows the safe area now rather than at the next update.
    void inset();
};

/// One on-screen control as the player laid it out.
struct TouchControlLayout {
    /// Its centre in fractions of the controls' rectangle, x from the left and y from the
    /// bottom; empty where the scene places it. [Limit: 0..1 each]
    std::optional<Vector2> centre;
    float size = 1;     ///< A multiple of the size the scene gives it. [Limit: kMinSize..kMaxSize]
    float opacity = 1;  ///< Its own picture's alpha; its label fades with it. [Limit: kMinOpacity..1]
    bool operator==(const TouchControlLayout&) const = default;
};

/// On the root of the on-screen controls (beside TouchSafeArea): lays out each control, a child
/// with a TouchStick or a TouchButton, as the player placed it in the touch layout editor, and
/// keeps every one whole inside the root's rectangle at any screen size (shrunk to fit where the
/// rectangle is smaller than it), so none can be moved off the screen or under a notch. The
/// layout lives in the progress store under "settings.touch.<control>.x", ".y", ".size" and
/// ".opacity" (the control's object name); it is read when the root wakes and again by reload().
/// A stored value that is no number or out of its range is dropped from the store with one
/// warning and that part takes its default; the other parts and keys stay as they are. A control
/// should sit on point anchors (anchorMin equal to anchorMax), which size and centre move.
class TouchLayout : public engine::Behaviour {
public:
    static constexpr float kMinSize = 0.5f, kMaxSize = 2.0f;
    static constexpr float kMinOpacity = 0.1f;

    void awake() override;
    void lateUpdate() override;

    /// The controls' names, in scene order.
    std::vector<std::string> controls() const;
    /// A control as the scene lays it out (no centre, size 1, its picture's own alpha), or as
    /// the player has, now; for a name that is no control, the plain defaults.
    TouchControlLayout defaultLayout(const std::string& control) const;
    TouchControlLayout layout(const std::string& control) const;
    /// Lays the control out so at once, its values held to their limits; nothing is stored.
    void setLayout(const std::string& control, TouchControlLayout layout);
    /// Where the control's centre is now (after keeping it inside), in the fractions of centre.
    Vector2 centreNow(const std::string& control) const;
    /// Every control back as the scene laid it out; nothing is stored.
    void resetLayout();
    /// Writes the layout into the store: each part that differs from its default under its key,
    /// every other key of the layout removed.
    void save() const;
    /// Reads the layout from the store again and lays the controls out by it.
    void reload();
    /// Every live layout reads the store again: the player's controls follow the editor's Done.
    static void reloadAll();
    /// "settings.touch." + control + "." + part ("x", "y", "size" or "opacity").
    static std::string key(const std::string& control, std::string_view part);

private:
    struct Graphic {
        engine::Ref<engine::Behaviour> graphic;  ///< An Image or a Text under the control.
        float alpha = 1;
    };
    struct Control {
        std::string name;
        engine::Ref<engine::GameObject> object;
        Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;  ///< As the scene has them.
        engine::Ref<engine::Image> picture;  ///< Its own image, whose alpha is the opacity.
        std::vector<Graphic> labels;         ///< The graphics below it, faded with it.
        TouchControlLayout defaults, layout;
    };
    void gather();
    Control* find(const std::string& name);
    const Control* find(const std::string& name) const;
    void place(Control& control);
    void placeAll();
    bool gathered_ = false;
    std::vector<Control> controls_;
    engine::Rect placedIn_;  ///< The root's screen rectangle the controls were last kept inside.
};

/// Whether a level is being played now: a player's view is live (a camera control, no cut-scene
/// shot) and game time runs. The window keeps the screen awake while it is, and lets the screen
/// saver in again in menus, pauses and cut scenes.
bool levelBeingPlayed();

// ---------------------------------------------------------------------------------------------
// Player, walker and camera

/// The player controller on the object tagged "Player": hit points and the death routine, and
/// the slow-motion recovery of the time scale.
class PlayerController : public engine::Behaviour, public Damageable {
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
    void ApplyDamage(float damage) override;
    void heal(float amount);

    /// One frame of the slow-motion recovery: 3 × the frame's game time toward 1, exactly 1
    /// within 0.05 of it; a time scale of 0 (pause) is never touched.
    static float recoveredTimeScale(float timeScale, float gameDeltaTime);

private:
    engine::Routine die();
};

/// Walks the player from PlayerInput: on the same object as a CharacterController (the player's
/// capsule, whose centre is the object's pivot), relative to the object's yaw. Crouching lowers
/// the capsule with its feet kept where they are; jumping and falling follow `gravity`. Leaning
/// slides the lean object (and the camera) sideways; NPCs aim at the lean object while the
/// player leans out from cover.
/// Without any collider below (a scene with no ground), the walker keeps its height instead of
/// falling for ever: there is nothing to land on, and a scene like that needs a ground collider.
class Walker : public engine::Behaviour {
public:
    float walkSpeed = 4;     ///< m/s.
    float sprintSpeed = 7;   ///< m/s, walking forward with Sprint held.
    float crouchSpeed = 2;   ///< m/s.
    float crouchHeight = 1.1f;   ///< Capsule height while crouched, m. [Limit: > 2 × capsule radius]
    float crouchEaseSpeed = 4;   ///< How fast the capsule shrinks and grows, m/s.
    float jumpHeight = 1;    ///< m above the ground at the top of a jump.
    float gravity = 20;      ///< m/s², downwards.
    float maxFallSpeed = 50; ///< m/s.
    float groundProbeDistance = 1000;  ///< How far below a falling walker looks for ground, m.
    /// Sideways offset of the lean object (and camera) at full lean, m; less against a wall.
    float leanDistance = 0.5f;
    float leanSpeed = 4;        ///< Lean amount per second.

    /// The child NPCs target while the player leans; it carries its own collider.
    engine::Ref<engine::GameObject> leanObject;
    /// Follows the lean and the crouch (the main camera); may be none.
    engine::Ref<engine::GameObject> cameraObject;
    /// What the player carries; dropping it notes the time.
    engine::Ref<engine::GameObject> heldObject;

    // State, read by the camera, the weapons and the NPC brain.
    float leanAmount = 0;       ///< -1 full left .. 1 full right, eased.
    bool sprinting = false;
    bool crouching = false;
    bool grounded = false;
    float verticalSpeed = 0;    ///< m/s, up positive.
    float lastDropTime = -1;    ///< Game time of the last drop of a held object; -1 never.

    /// Takes the capsule's standing size and the rest positions of the lean object and camera.
    void start() override;
    void update() override;

    /// The player's capsule (nullptr without a CharacterController).
    engine::CharacterController* capsule() const;
    /// The capsule's height now (lower while crouched), m; 0 without a capsule.
    float capsuleHeight() const;
    /// The lean object's collider (nullptr without one).
    engine::Collider* leanCollider() const;
    /// Lets go of the held object where it is; nothing happens when nothing is held.
    void dropHeldObject();

private:
    void updateCrouch(engine::CharacterController& body, bool wantCrouch, float dt);
    void updateLean(float target, float dt);
    /// How far the head can lean to one side (-1 left, 1 right) before it meets something, m.
    float leanReach(float direction) const;
    bool groundBelow(const engine::CharacterController& body) const;
    bool headroomFor(const engine::CharacterController& body, float height) const;
    float standHeight_ = 0;
    Vector3 standCenter_{0, 0, 0};
    Vector3 leanRest_{0, 0, 0}, cameraRest_{0, 0, 0};
};

/// The main camera's control: which object is the player and which holds the weapons, and the
/// view turned by PlayerInput's look: yaw turns the player object, pitch tilts the camera.
/// The player's look settings are kept here and only here: the sources give degrees at fixed
/// rates (DesktopControls::kMouseDegreesPerPixel, kStickDegreesPerSecond,
/// TouchLookPad::kDegreesPerScreenHeight), scaled and inverted below per source as the frame's
/// looks are summed, so two sources looking in one frame each turn the view their own way. A
/// play script's look is taken as exact degrees, neither scaled nor inverted. Holding Aim with an armed weapon in hand
/// narrows the view to the weapon's `aimFieldOfView` of `fieldOfView` and slows the look by the
/// same ratio; the window draws the view at `viewFieldOfView`.
class CameraControl : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> playerObject;
    engine::Ref<engine::GameObject> weaponObject;

    float touchSensitivity = 1;       ///< Multiplies the touch look pad. [Limit: >= 0]
    float mouseSensitivity = 1;       ///< Multiplies the mouse. [Limit: >= 0]
    float controllerSensitivity = 1;  ///< Multiplies the right stick. [Limit: >= 0]
    /// Each source's own invert: pushing it up looks down. The player's settings.
    bool invertMouse = false;
    bool invertTouch = false;
    bool invertController = false;
    /// Flips every source's vertical look on top of its own invert (a scene's choice).
    bool invertY = false;
    float minPitch = -80;  ///< Degrees, looking down. [Limit: -90..maxPitch]
    float maxPitch = 80;   ///< Degrees, looking up. [Limit: minPitch..90]
    float pitch = 0;       ///< Degrees the camera looks up now.
    /// How far the use action reaches along the view, m. [Limit: >= 0]
    float useReach = 3;
    /// The view's vertical field of view when not aiming, degrees; the player's setting. Aiming
    /// never writes it. [Limit: 1..179]
    float fieldOfView = 60;
    /// How fast the view narrows and widens as aiming starts and ends: the whole way in
    /// 1 / aimSpeed real seconds. [Limit: > 0]
    float aimSpeed = 8;

    // State, read by the window.
    bool aiming = false;         ///< Aim held with an armed weapon in hand, play running.
    float viewFieldOfView = 60;  ///< Vertical degrees the view shows now.

    /// The main camera's control: the first one that is active and enabled, or nullptr.
    static CameraControl* main();

    void onEnable() override;
    void onDisable() override;
    void start() override;
    /// Turns the view, then the use action, when pressed, uses what the view meets.
    void update() override;
    /// The first collider along the view within `useReach` that is not the player's own, or nullptr.
    engine::GameObject* aimedAt() const;
    /// Uses what the view meets: the game's hook first, else the kit's NPC brain there.
    void use();

    /// What a source's look turns into, degrees (x yaw right, y pitch up); slower as the view
    /// narrows while aiming, so the aim moves as far on screen for the same hand movement.
    Vector2 scaledLook(InputSource source, Vector2 degrees) const;
    /// The weapon in hand of `weaponObject`'s inventory, or nullptr.
    Weapon* weaponInHand() const;
    /// The field of view aiming narrows to with the weapon in hand, degrees; the base without one.
    float aimedFieldOfView() const;
    /// Aiming through a scope (a weapon with `scope`) and narrowed nearly all the way: the window
    /// draws the scope and not the weapon.
    bool scoped() const;
    /// Turns the view by `degrees`: yaw on the player object, pitch on the camera, clamped.
    void turn(Vector2 degrees);

private:
    void updateAim(const PlayerInput& input);
    float lastBase_ = 60;  ///< fieldOfView as the last frame saw it.
};

// ---------------------------------------------------------------------------------------------
// Weapons and damage

/// One weapon of the inventory's order list: a hitscan gun fired from the main camera along
/// `weaponLookDirection`. While it is the weapon in hand it reads the player's input: Fire held
/// for an automatic weapon, pressed for the rest, and Reload pressed. A shot meets the first
/// collider on `hitMask` within `range` (triggers and the shooter's own colliders are passed
/// through) and takes `damage` from the character it belongs to. Every shot, hit or not, is
/// noted in engine::ShotRecords for the window's flash, tracer and impact.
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
    /// While aiming: the fraction of the camera's base field of view the view narrows to.
    float aimFieldOfView = 0.75f;  ///< [Limit: 0.02..1]
    float aimSpread = 0.4f;        ///< While aiming: the fraction of `spread` shots keep. [Limit: 0..1]
    bool scope = false;            ///< Aims through a scope (the window draws it instead of the weapon).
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
/// is in hand. NextWeapon and PreviousWeapon pressed switch among the owned weapons, and a
/// position chosen directly (PlayerInput::chosenWeapon, the number keys) takes that weapon if
/// it is owned; a position that is not owned is ignored.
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

/// Gives `damage` to the character that `hit` belongs to: the nearest Damageable at or above it.
/// False when there is none.
bool applyDamage(engine::GameObject& hit, float damage);

/// Hit points of a non-player character. A hit that it survives plays its reaction (the
/// animator trigger "Hit", `hitSound`); at 0 the character's own object becomes its dead body.
///
/// The body keeps only what a body needs: this component, the DeadBody added to it, its
/// Animators, Animations and AudioSources, its map item, `bodyCollider` and `keepOnDeath`.
/// Every other behaviour on the object and its children (the NPC brain data and the game's
/// brain, the attack component, the navigation agent, colliders, footsteps, health bars...) is
/// switched off with its routines and invokes stopped, so the body neither acts, walks, blocks
/// sight nor stops bullets.
class CharacterHealth : public engine::Behaviour, public Damageable {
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
    void ApplyDamage(float damage) override;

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
/// "Player", found once), needs a clear line to it, and hits with a chance that falls with distance:
/// `nearHitChance` up to `nearDistance`, falling linearly to `farHitChance` at `farDistance` and
/// staying there out to `range`. Hits go to the target's damage component (a Damageable: the
/// player controller, or a character's health). Draws use the engine's seeded
/// random numbers, so a run replays. Every shot fired is noted in engine::ShotRecords.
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
    engine::GameObject* currentTarget();
    engine::Vector3 muzzle() const;
    engine::Vector3 aimPoint(const engine::GameObject& at) const;

    void start() override;

private:
    /// Metres beside the target that a missed shot passes.
    static constexpr float kMissOffset = 0.6f;
    /// Notes the shot in engine::ShotRecords, landing as `surface` says.
    void recordShot(engine::GameObject& at, engine::ShotSurface surface) const;
    /// The object tagged "Player", found once as the gun starts (or at its first shot before that).
    engine::Ref<engine::GameObject> player_;
    bool playerSought_ = false;
};

/// An ordered list of waypoints: `points` when set, else the group's children in order.
class WaypointGroup : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> points;

    /// The waypoint transforms in order; an entry is empty where its object is gone.
    std::vector<engine::Ref<engine::Transform>> waypoints() const;
};

}  // namespace kit
