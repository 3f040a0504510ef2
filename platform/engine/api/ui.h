#pragma once
// UI components: canvases, rectangles, texts, images and buttons, pointer input and a draw list.
//
// Layout follows the usual canvas conventions: anchors, pivot and anchoredPosition are in the
// parent's rectangle with (0, 0) at its lower left and y up, lengths in reference pixels of the
// root canvas. Screen rectangles and pointer positions are in screen pixels with (0, 0) at the
// top left and y down, as windows and touch screens report them. An object under a canvas that
// has no RectTransform fills its parent's rectangle. Objects under no canvas have no layout: they
// are neither drawn nor hit by pointers, and their buttons are pressed directly.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/api/core.h"
#include "platform/engine/api/object.h"
#include "platform/engine/api/registry.h"

namespace engine {

/// A rectangle in screen pixels: (x, y) is its top-left corner, y grows downwards.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    /// Left and top edges inside, right and bottom outside; an empty rectangle holds nothing.
    bool contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

/// Where a UI object sits in its parent's rectangle. A component beside the object's Transform;
/// Transform scale and rotation do not affect UI layout.
class RectTransform final : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};  ///< Lower-left anchor, fractions of the parent. [Limit: 0..1]
    Vector2 anchorMax{0.5f, 0.5f};  ///< Upper-right anchor, fractions of the parent. [Limit: 0..1]
    Vector2 pivot{0.5f, 0.5f};      ///< Point of the own rectangle that anchoredPosition places, fractions.
    Vector2 sizeDelta{100, 100};    ///< Size beyond the anchors' span, reference pixels.
    Vector2 anchoredPosition{0, 0}; ///< Pivot offset from the anchors' pivot point, reference pixels.
};

/// The root of a UI tree: fills the screen and scales its reference layout to the screen size.
/// Root canvases draw in sortOrder (ties in scene order); a canvas under another one is laid out
/// like any UI object. Disabling the component hides its tree and takes it out of pointer input.
class Canvas : public Behaviour {
public:
    Vector2 referenceResolution{1920, 1080};  ///< Screen size the layout was made for. [Limit: > 0]
    /// False keeps one reference pixel per screen pixel.
    bool scaleWithScreenSize = true;
    /// 0 follows the width, 1 the height, between blends them. [Limit: 0..1]
    float matchWidthOrHeight = 0;
    int sortOrder = 0;  ///< Higher draws later, on top.
    /// Screen pixels per reference pixel at the current screen size.
    float scaleFactor() const;
};

/// Where a text sits in its rectangle, row by row from the top. Scene files write the word:
/// "upperLeft", "upperCenter", "upperRight", "middleLeft", "middleCenter", "middleRight",
/// "lowerLeft", "lowerCenter" or "lowerRight" (or its number, 0..8, in older files).
enum class TextAlignment {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

inline constexpr std::string_view kTextAlignmentWords[] = {
    "upperLeft", "upperCenter", "upperRight", "middleLeft", "middleCenter",
    "middleRight", "lowerLeft", "lowerCenter", "lowerRight"};

template <>
struct FieldCodec<TextAlignment> : EnumWordCodec<TextAlignment, kTextAlignmentWords> {
    static std::string typeName() { return "text alignment"; }
};

/// How an image shows a partial fillAmount. Scene files write "whole", "horizontal",
/// "vertical" or "radial" (or its number, 0..3, in older files).
enum class ImageFillMethod { Whole, Horizontal, Vertical, Radial };

inline constexpr std::string_view kImageFillMethodWords[] = {"whole", "horizontal", "vertical", "radial"};

template <>
struct FieldCodec<ImageFillMethod> : EnumWordCodec<ImageFillMethod, kImageFillMethodWords> {
    static std::string typeName() { return "fill method"; }
};

class Text : public Behaviour {
public:
    std::string text;
    int fontSize = 14;
    Color color{0.2f, 0.2f, 0.2f, 1};
    TextAlignment alignment = TextAlignment::UpperLeft;
    /// Off by default: a label drawn over a button never steals its clicks.
    bool raycastTarget = false;
};

class Image : public Behaviour {
public:
    std::string sprite;  ///< Sprite asset path; empty draws a plain rectangle.
    Color color{};
    /// [Limit: 0 empty .. 1 full]
    float fillAmount = 1;
    ImageFillMethod fillMethod = ImageFillMethod::Whole;
    /// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;  ///< Radial fills only.
    /// On by default, so a panel blocks pointers to whatever lies beneath it; its own buttons,
    /// drawn after it as its children, stay reachable.
    bool raycastTarget = true;
};

/// One bound call of a button: an operation by name on a target object, with an optional argument.
struct UiCall {
    Ref<GameObject> target;
    std::string operation;
    Value arg;  ///< None, or a text, number, bool or object.
};

/// A clickable rectangle. It takes the pointers that hit it or any graphic below it in the
/// hierarchy; a button that is not interactable still takes them, and does nothing.
class Button : public Behaviour {
public:
    bool interactable = true;
    std::vector<UiCall> onClick;
    /// Tints of the button's own images, by state.
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    /// A key (KeyCode) that presses the button as a player would when it goes down: only while
    /// the button could be pressed (active, interactable, not covered), and one button per key
    /// and frame, so the key that opens a panel does not also press that panel's button. -1: none.
    int shortcutKey = -1;
    /// The same for a game-controller button (GamepadButton). -1: none.
    int shortcutPadButton = -1;
    /// Pressed (as the shortcuts are) when the application loses the focus or goes to the
    /// background: the game's pause button.
    bool pressOnFocusLoss = false;
    /// A PadNavigation may put its focus here; off for buttons a controller reaches otherwise.
    bool navigable = true;

    /// Presses the button as a player would: with a layout, a pointer goes down and up at the
    /// centre of its screen rectangle; without one the press goes straight to the button.
    /// Nothing happens unless it is active, enabled and interactable and, with a layout, the
    /// topmost pointer target there (a covered button is not pressed, nor is what covers it).
    /// Returns whether this button was clicked.
    bool press();
    /// Why a press would not click this button ("the button is covered by /Canvas/Panel"), or
    /// empty when it would.
    std::string pressBlocker() const;
    /// A pointer that went down on it is still over it.
    bool isPressed() const;
    /// A pointer is over it (a mouse without pressing, or a touch).
    bool isHovered() const;
    /// A game controller's focus is on it (PadNavigation); drawn as hovered.
    bool isFocused() const;
    /// The tint for the current state: disabled, pressed, highlighted (hovered or focused) or normal.
    Color currentColor() const;
    /// Runs the bound calls now, in order (what a click does).
    void click();
};

/// A UI target that wants the raw pointer events over its rectangle (a touch stick, a look
/// pad, a hold-to-fire button) rather than clicks. Put it on a UI object under a canvas; while
/// enabled it is a pointer target like a button. A pointer that goes down on it (or on a graphic
/// below it that no nearer button or target takes) is captured: every move and the final up go
/// to it, wherever the pointer is, until the pointer goes up or leaves. Each pointer id is its
/// own finger, so several targets can hold pointers at once. When the target is disabled or
/// deactivated its captured pointers are dropped without an up: it releases its own state in
/// onDisable. Positions are screen pixels, (0, 0) top left, y down.
class PointerTarget : public Behaviour {
public:
    virtual void onPointerDown(int /*pointerId*/, Vector2 /*position*/) {}
    virtual void onPointerMove(int /*pointerId*/, Vector2 /*position*/) {}
    virtual void onPointerUp(int /*pointerId*/, Vector2 /*position*/) {}
    /// Pointers captured by this target right now.
    int capturedPointers() const;
    /// Drops the captured pointers; an override must call it.
    void onDisable() override;
};

/// Lets a game controller work the buttons under its object: the d-pad or the left stick moves a
/// focus between the buttons that could be pressed now (active, interactable, navigable, not
/// covered), South presses the focused one, and East taps `backKey`, the screen's Back (Escape,
/// which menus and the pause panel answer). The focus starts on the first such button in scene
/// order once a controller is connected. Of several active navigations the first in scene order
/// that has a button to focus takes the controller in a frame.
class PadNavigation : public Behaviour {
public:
    int backKey = 27;  ///< Tapped on East; -1: East does nothing.
    /// Real seconds a held direction (stick or d-pad) waits before it moves the focus again.
    float repeatDelay = 0.35f;  ///< [Limit: > 0]

    void update() override;
    /// The button that has the focus, or nullptr.
    static Button* focused();

private:
    std::vector<Button*> candidates() const;
    void move(const std::vector<Button*>& buttons, Vector2 direction);
    Vector2 heldDirection_{0, 0};
    double nextRepeat_ = 0;
};

/// One thing the renderer draws, in draw order.
struct UiDrawItem {
    enum class Kind { Image, Text, Button };
    Kind kind = Kind::Image;
    Ref<GameObject> object;
    Rect rect;           ///< The object's whole screen rectangle.
    Color color;         ///< Image and text colour; images of a button carry its state tint.
    std::string sprite;  ///< Image.
    ImageFillMethod fillMethod = ImageFillMethod::Whole;  ///< Image.
    float fillAmount = 1;  ///< Image: clamped to 0..1.
    /// Image: the visible part of the rectangle (all of it for whole and radial fills), and the
    /// matching part of the sprite in 0..1 texture coordinates with v down.
    Rect fillRect, fillUv{0, 0, 1, 1};
    /// Radial fills: start angle in degrees clockwise from straight up, and the signed sweep
    /// (positive clockwise). [Limit: start 0..360, sweep -360..360]
    float fillStartDegrees = 0, fillSweepDegrees = 360;
    std::string text;    ///< Text.
    int fontSize = 14;   ///< Text.
    TextAlignment alignment = TextAlignment::UpperLeft;  ///< Text.
    /// Button; `hovered` is also set while a controller's focus is on it.
    bool interactable = true, pressed = false, hovered = false;
};

/// The UI as a whole: screen size, pointer input, layout queries and the draw list.
/// Pointer events are handled at once, inside the call.
class UI {
public:
    /// Screen pixels of the UI; 1920x1080 until the desktop window says otherwise. [Limit: > 0]
    static void setScreenSize(float width, float height);
    static Vector2 screenSize();
    /// The object's screen rectangle; false when it is under no active canvas.
    static bool screenRect(const GameObject& object, Rect& out);
    /// The topmost pointer target at `position`: a button, or an image or text with
    /// raycastTarget, on an active canvas. nullptr over empty screen.
    static GameObject* raycast(Vector2 position);

    /// A pointer (mouse button or touch; one id per finger) went down; the button it landed
    /// on, if it is interactable, is pressed until the pointer goes up. A PointerTarget it
    /// lands on captures it instead (and no button is returned).
    static Ref<Button> pointerDown(int pointerId, float x, float y);
    static void pointerMove(int pointerId, float x, float y);
    /// Clicks the button the pointer went down on when it comes up over that same button and
    /// that button can still be clicked. Returns the clicked button.
    static Ref<Button> pointerUp(int pointerId, float x, float y);
    /// The pointer is gone (a lifted finger, a mouse that left the window): no more hover.
    static void pointerLeave(int pointerId);

    /// What the active canvases draw, in order: canvases by sortOrder, then depth first.
    static std::vector<UiDrawItem> drawList();
};

/// starting with "@" is an object path.
template <>
struct FieldCodec<UiCall> {
    static std::string typeName() { return "call"; }
    static Value get(const UiCall& c);
    static bool set(UiCall& out, const Value& v, const DecodeContext& ctx, std::string& error);
};

}  // namespace engine
