/*
 * Turns touches into player input and arranges the on-screen controls as the player wants them.
 * The stick, look pad and buttons remember which pointers pressed them and write to PlayerInput
 * under InputSource::Touch. TouchLayout records the authored rectangles and opacities once;
 * reload() and setLayout() then change the wanted layout, and place() works out each rectangle
 * from the authored values and fits it inside the root. Only save() writes the layout to Prefs.
 * TouchSafeArea keeps its own rectangle on the display's safe area, and TouchLayout places its
 * controls again when its own rectangle changes.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

namespace {
// Kept per engine rather than in a component, so show() works with no display in the scene and the
// displays of one engine agree.
struct TouchWanted {
    bool shown = true;
};
}  // namespace

bool TouchControlsDisplay::shown() { return perEngine<TouchWanted>().shown; }
void TouchControlsDisplay::show(bool shown) { perEngine<TouchWanted>().shown = shown; }

// Only the canvas is switched off, not the object, so this update keeps running and can switch it
// on again.
void TouchControlsDisplay::update() {
    if (auto* canvas = getComponent<Canvas>(); canvas && canvas->enabled() != shown()) canvas->setEnabled(shown());
}

void TouchStick::steer(Vector2 position) {
    Rect rect;
    Vector2 raw{0, 0};
    if (UI::screenRect(gameObject(), rect) && rect.width > 0 && rect.height > 0) {
        // Half the shorter side is full deflection. On a 200 by 300 rectangle reach is 100, so a
        // touch 50 right of and 100 above the centre gives {0.5, 1} before the dead zone. Without
        // a measurable rectangle the stick stays at zero.
        float reach = std::min(rect.width, rect.height) / 2;
        Vector2 offset = position - rect.center();
        raw = {offset.x / reach, -offset.y / reach};  // up the screen walks forward
    }
    value = applyDeadZone(raw, deadZone);
    PlayerInput::current().setMove(InputSource::Touch, value);
}

void TouchStick::onPointerDown(int pointerId, Vector2 position) {
    // The first finger owns the stick until it lifts; -1 means no finger does.
    if (pointer_ != -1) return;
    pointer_ = pointerId;
    steer(position);
}

void TouchStick::onPointerMove(int pointerId, Vector2 position) {
    if (pointerId == pointer_) steer(position);
}

void TouchStick::onPointerUp(int pointerId, Vector2) {
    if (pointerId != pointer_) return;
    pointer_ = -1;
    value = {0, 0};
    // The zero is sent at once, since no later move event will replace the last direction.
    PlayerInput::current().setMove(InputSource::Touch, value);
}

void TouchStick::onDisable() {
    PointerTarget::onDisable();
    // The finger's lift may not arrive once the stick is disabled, so it is played here. It also
    // frees the stick for the next touch.
    if (pointer_ != -1) onPointerUp(pointer_, {0, 0});
}

void TouchLookPad::onPointerDown(int pointerId, Vector2 position) {
    if (pointer_ != -1) return;
    pointer_ = pointerId;
    // The press itself turns nothing; it sets the point from which the first drag is measured.
    last_ = position;
}

void TouchLookPad::onPointerMove(int pointerId, Vector2 position) {
    if (pointerId != pointer_) return;
    Vector2 drag = position - last_;
    last_ = position;
    // Both axes are scaled by the screen's height, so a drag over the full height turns
    // kDegreesPerScreenHeight at any resolution.
    float perPixel = kDegreesPerScreenHeight / UI::screenSize().y;
    if (drag != Vector2{0, 0}) PlayerInput::current().addLook(InputSource::Touch, Vector2{drag.x, -drag.y} * perPixel);
}

void TouchLookPad::onPointerUp(int pointerId, Vector2 position) {
    if (pointerId != pointer_) return;
    // The finger may lift away from its last reported place; that final stretch is added before
    // the pointer is forgotten.
    onPointerMove(pointerId, position);
    pointer_ = -1;
}

void TouchLookPad::onDisable() {
    PointerTarget::onDisable();
    // Look goes out as finished deltas, so there is nothing to undo beyond forgetting the finger.
    pointer_ = -1;
}

void TouchButton::hold(bool on) {
    Action a;
    // The name is looked up at each call, so a changed `action` counts from the next one. An
    // unknown name is logged and leaves `holding` as it was.
    if (!actionFromName(action, a)) {
        Debug::logError("TouchButton " + gameObject().path() + ": no action named " + action);
        return;
    }
    holding = on;
    PlayerInput::current().setHeld(InputSource::Touch, a, on);
}

// Only the first finger acts; more fingers are remembered but change nothing. With `toggle` that
// first press flips the hold, and lifting leaves it alone.
void TouchButton::onPointerDown(int pointerId, Vector2) {
    bool first = pointers_.empty();
    pointers_.push_back(pointerId);
    if (!first) return;
    hold(toggle ? !holding : true);
}

// The hold ends with the last finger: with pointers 3 and 7 down, lifting 3 keeps the button held
// and lifting 7 releases it. Pointers that did not press here are ignored.
void TouchButton::onPointerUp(int pointerId, Vector2) {
    auto it = std::find(pointers_.begin(), pointers_.end(), pointerId);
    if (it == pointers_.end()) return;
    pointers_.erase(it);
    if (pointers_.empty() && !toggle) hold(false);
}

void TouchButton::onDisable() {
    PointerTarget::onDisable();
    pointers_.clear();
    // This ends a toggled hold as well, which lifting a finger would not.
    if (holding) hold(false);
}

namespace {

/// The screen pixels of one reference pixel for the UI tree `object` is in: its root canvas's.
float referenceScale(const GameObject& object) {
    // The walk does not stop at the first canvas: each one higher up replaces it, so the outermost
    // decides. Without a canvas the scale is 1.
    const Canvas* root = nullptr;
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (const Canvas* c = t->gameObject().getComponent<Canvas>()) root = c;
    return root ? root->scaleFactor() : 1.0f;
}

std::string shown(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

/// The stored number under `key` when it lies in [min, max]; a bad one is removed with a warning.
std::optional<float> storedPart(const std::string& key, float min, float max) {
    std::string problem;
    float value = 0;
    // An empty `problem` means good so far, and the later checks run only while it is empty. A
    // missing key is no problem: it gives nothing, without a warning.
    switch (Prefs::kind(key)) {
        case Prefs::Kind::None: return std::nullopt;
        case Prefs::Kind::Text: problem = "holds a text"; break;
        case Prefs::Kind::Int: value = static_cast<float>(Prefs::getInt(key)); break;
        case Prefs::Kind::Float: value = Prefs::getFloat(key); break;
    }
    // This has to precede the range test: comparisons with NaN are false, so NaN would pass as in
    // range.
    if (problem.empty() && !std::isfinite(value)) problem = "is not a number";
    else if (problem.empty() && (value < min || value > max))
        problem = "holds " + shown(value) + ", outside " + shown(min) + ".." + shown(max);
    if (problem.empty()) return value;
    Debug::logWarning("touch layout: " + key + " " + problem + "; using the default");
    Prefs::deleteKey(key);
    return std::nullopt;
}

/// Writes `value` under `key` unless it is there already; `wanted` false removes the key.
void storePart(const std::string& key, bool wanted, float value) {
    if (!wanted) {
        if (Prefs::hasKey(key)) Prefs::deleteKey(key);
        return;
    }
    // The kind is compared too, so a number stored as an Int is rewritten as a Float even when
    // equal.
    if (Prefs::kind(key) == Prefs::Kind::Float && Prefs::getFloat(key) == value) return;
    Prefs::setFloat(key, value);
}

// Finite numbers move to the nearest limit, while NaN and infinity fall back to the default. A
// centre of {1.4, 0.5} becomes {1, 0.5}; one with a NaN is dropped whole, which puts the control
// back at its authored place.
TouchControlLayout heldToLimits(TouchControlLayout layout, const TouchControlLayout& defaults) {
    if (layout.centre) {
        Vector2& c = *layout.centre;
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) layout.centre.reset();
        else c = {std::clamp(c.x, 0.0f, 1.0f), std::clamp(c.y, 0.0f, 1.0f)};
    }
    layout.size = std::isfinite(layout.size) ? std::clamp(layout.size, TouchLayout::kMinSize, TouchLayout::kMaxSize)
                                             : defaults.size;
    layout.opacity =
        std::isfinite(layout.opacity) ? std::clamp(layout.opacity, TouchLayout::kMinOpacity, 1.0f) : defaults.opacity;
    return layout;
}

}  // namespace

void TouchSafeArea::awake() {
    // inset() does nothing without a RectTransform, so a missing one is added first.
    if (!getComponent<RectTransform>()) gameObject().addComponent<RectTransform>();
    inset();
}

void TouchSafeArea::update() { inset(); }

void TouchSafeArea::inset() {
    auto* rect = getComponent<RectTransform>();
    Transform* parent = transform().parent();
    Rect outer;
    if (!rect || !parent || !UI::screenRect(parent->gameObject(), outer) || outer.width <= 0 || outer.height <= 0)
        return;
    const Rect safe = Display::safeArea();
    // With a parent from 0 to 1000 and a safe area from 100, 850 wide, left is 0.1 and right 0.95.
    // Clamping right from `left` upwards keeps the rectangle from turning inside out.
    const float left = std::clamp((safe.x - outer.x) / outer.width, 0.0f, 1.0f);
    const float right = std::clamp((safe.x + safe.width - outer.x) / outer.width, left, 1.0f);
    // Anchors count up from the bottom, screen pixels down from the top.
    const float bottom = std::clamp((outer.y + outer.height - safe.y - safe.height) / outer.height, 0.0f, 1.0f);
    // With a parent 500 high and a safe area at y = 50, 430 high, bottom is 20 / 500 = 0.04 and
    // top 450 / 500 = 0.9.
    const float top = std::clamp((outer.y + outer.height - safe.y) / outer.height, bottom, 1.0f);
    const Vector2 min{left, bottom}, max{right, top};
    if (rect->anchorMin != min) rect->anchorMin = min;
    if (rect->anchorMax != max) rect->anchorMax = max;
    // With no size or offset of its own, the rectangle fills exactly the span between its anchors.
    if (rect->sizeDelta != Vector2{0, 0}) rect->sizeDelta = {0, 0};
    if (rect->anchoredPosition != Vector2{0, 0}) rect->anchoredPosition = {0, 0};
}

// Control "Fire" with part "x" gives settings.touch.Fire.x. The object's name is in the key, so a
// renamed control no longer finds its stored layout.
std::string TouchLayout::key(const std::string& control, std::string_view part) {
    return "settings.touch." + control + "." + std::string(part);
}

void TouchLayout::awake() {
    gather();
    reload();
}

void TouchLayout::gather() {
    // A second pass would take rectangles already moved by place() for the authored ones. The flag
    // also lets reload() call this before awake() has.
    if (gathered_) return;
    gathered_ = true;
    for (Transform* child : transform().children()) {
        GameObject& go = child->gameObject();
        auto* rect = go.getComponent<RectTransform>();
        // Only direct children that are a stick or a button can be arranged; others, such as a
        // look pad, stay where they are.
        if (!rect || !(go.getComponent<TouchStick>() || go.getComponent<TouchButton>())) continue;
        Control c;
        c.name = go.name();
        c.object = &go;
        c.anchorMin = rect->anchorMin;
        c.anchorMax = rect->anchorMax;
        c.pivot = rect->pivot;
        c.sizeDelta = rect->sizeDelta;
        c.anchoredPosition = rect->anchoredPosition;
        c.picture = go.getComponent<Image>();
        if (c.picture) c.defaults.opacity = std::clamp(c.picture->color.a, kMinOpacity, 1.0f);
        // Pictures and texts below the control fade with it. Their authored alphas are kept so
        // that place() can scale from them repeatedly without fading them further each time.
        for (Transform* below : child->children()) {
            for (Image* image : below->gameObject().getComponentsInChildren<Image>(true))
                c.labels.push_back({image, image->color.a});
            for (Text* text : below->gameObject().getComponentsInChildren<Text>(true))
                c.labels.push_back({text, text->color.a});
        }
        c.layout = c.defaults;
        controls_.push_back(std::move(c));
    }
}

// The first match wins if names repeat. The pointer leads into controls_, so it must not be kept
// while gather() is adding to it.
TouchLayout::Control* TouchLayout::find(const std::string& name) {
    for (Control& c : controls_)
        if (c.name == name) return &c;
    return nullptr;
}

const TouchLayout::Control* TouchLayout::find(const std::string& name) const {
    for (const Control& c : controls_)
        if (c.name == name) return &c;
    return nullptr;
}

std::vector<std::string> TouchLayout::controls() const {
    std::vector<std::string> names;
    for (const Control& c : controls_) names.push_back(c.name);
    return names;
}

TouchControlLayout TouchLayout::defaultLayout(const std::string& control) const {
    const Control* c = find(control);
    return c ? c->defaults : TouchControlLayout{};
}

TouchControlLayout TouchLayout::layout(const std::string& control) const {
    const Control* c = find(control);
    return c ? c->layout : TouchControlLayout{};
}

// This changes what is on screen, not what is stored: reload() discards it unless save() came
// first. An unknown name is ignored.
void TouchLayout::setLayout(const std::string& control, TouchControlLayout layout) {
    Control* c = find(control);
    if (!c) return;
    c->layout = heldToLimits(layout, c->defaults);
    place(*c);
}

// Gives the centre as shown, including any shift that kept the control inside, as fractions
// counted from the bottom left like layout.centre. In a 1000 by 500 area at the origin, a centre
// at {250, 100} gives {0.25, 0.8}. What cannot be measured gives the middle.
Vector2 TouchLayout::centreNow(const std::string& control) const {
    const Control* c = find(control);
    Rect area, rect;
    if (!c || !c->object || !UI::screenRect(gameObject(), area) || !UI::screenRect(*c->object, rect) ||
        area.width <= 0 || area.height <= 0)
        return {0.5f, 0.5f};
    const Vector2 centre = rect.center();
    return {(centre.x - area.x) / area.width, (area.y + area.height - centre.y) / area.height};
}

// The stored keys stay until save() runs.
void TouchLayout::resetLayout() {
    for (Control& c : controls_) c.layout = c.defaults;
    placeAll();
}

void TouchLayout::save() const {
    // Only departures from the defaults are stored, and the other keys are removed. A control left
    // alone therefore follows its authored values even if those change later.
    for (const Control& c : controls_) {
        const bool moved = c.layout.centre.has_value();
        storePart(key(c.name, "x"), moved, moved ? c.layout.centre->x : 0);
        storePart(key(c.name, "y"), moved, moved ? c.layout.centre->y : 0);
        storePart(key(c.name, "size"), c.layout.size != c.defaults.size, c.layout.size);
        storePart(key(c.name, "opacity"), c.layout.opacity != c.defaults.opacity, c.layout.opacity);
    }
}

void TouchLayout::reload() {
    gather();
    for (Control& c : controls_) {
        std::optional<float> x = storedPart(key(c.name, "x"), 0, 1);
        std::optional<float> y = storedPart(key(c.name, "y"), 0, 1);
        // A centre needs both; the half that is there waits in the store for its partner.
        if (x && y) c.layout.centre.emplace(*x, *y);
        else c.layout.centre.reset();
        c.layout.size = storedPart(key(c.name, "size"), kMinSize, kMaxSize).value_or(c.defaults.size);
        c.layout.opacity = storedPart(key(c.name, "opacity"), kMinOpacity, 1).value_or(c.defaults.opacity);
    }
    placeAll();
}

void TouchLayout::reloadAll() {
    // A layout that has not gathered yet is passed over; its own awake() will read the store.
    for (TouchLayout* layout : findObjectsOfType<TouchLayout>(true))
        if (layout->gathered_) layout->reload();
}

void TouchLayout::lateUpdate() {
    // The screen turned or resized, or the safe area moved: keep every control inside again.
    Rect area;
    if (UI::screenRect(gameObject(), area) && !(area == placedIn_)) placeAll();
}

void TouchLayout::placeAll() {
    for (Control& c : controls_) place(c);
    // Remembers the rectangle the controls were fitted to, for lateUpdate() to compare. If it
    // can't be measured, an empty one is kept, so the first real rectangle triggers another
    // placing.
    if (!UI::screenRect(gameObject(), placedIn_)) placedIn_ = {};
}

// Starts from the authored values in the Control, not from the current rectangle, so repeated
// calls do not drift. The wanted rectangle has to be written before it is measured on screen; size
// and then position are corrected from that measurement.
void TouchLayout::place(Control& c) {
    GameObject* go = c.object.get();
    auto* rect = go ? go->getComponent<RectTransform>() : nullptr;
    if (!rect) return;
    const TouchControlLayout& l = c.layout;
    Vector2 anchorMin = c.anchorMin, anchorMax = c.anchorMax, pivot = c.pivot, position = c.anchoredPosition;
    if (l.centre) {
        // With both anchors on one point and the pivot in the middle, the control's centre lies on
        // that point whatever its size.
        anchorMin = anchorMax = *l.centre;
        pivot = {0.5f, 0.5f};
        position = {0, 0};
    }
    Vector2 size = c.sizeDelta * l.size;
    auto assign = [](Vector2& field, Vector2 value) {
        if (field != value) field = value;
    };
    assign(rect->anchorMin, anchorMin);
    assign(rect->anchorMax, anchorMax);
    assign(rect->pivot, pivot);
    assign(rect->sizeDelta, size);
    // Measured from where the layout puts it, not from where the last keeping-inside left it.
    assign(rect->anchoredPosition, position);
    // Whole inside the root's rectangle: shifted back by what sticks out (centred when too big).
    Rect area, now;
    if (UI::screenRect(gameObject(), area) && UI::screenRect(*go, now)) {
        // Too big for the area (a large size on a small window): as big as fits, shape kept.
        if (now.width > area.width || now.height > area.height) {
            // A 300 by 200 control in a 240 by 400 area gives min(0.8, 2) = 0.8, so it shrinks to
            // 240 by 160. The 1e-3 floor avoids dividing by zero.
            const float fits =
                std::min(area.width / std::max(now.width, 1e-3f), area.height / std::max(now.height, 1e-3f));
            size = size * std::max(fits, 0.0f);
            assign(rect->sizeDelta, size);
            // Measured again, as the shift below depends on the reduced size.
            UI::screenRect(*go, now);
        }
        // In an area from 0 to 1000, a control at 950 with length 100 is shifted by 1000 - 1050 =
        // -50, and one starting at -30 by +30.
        auto shift = [](float start, float length, float areaStart, float areaLength) {
            if (length > areaLength) return areaStart + (areaLength - length) / 2 - start;
            if (start < areaStart) return areaStart - start;
            if (start + length > areaStart + areaLength) return areaStart + areaLength - (start + length);
            return 0.0f;
        };
        const float scale = referenceScale(*go);
        const float dx = shift(now.x, now.width, area.x, area.width);
        const float dy = shift(now.y, now.height, area.y, area.height);
        // The shift is in screen pixels, the position in reference pixels with y upwards: at scale
        // 2, dx = -50 becomes -25.
        if (scale > 0) position += Vector2{dx / scale, -dy / scale};
    }
    assign(rect->anchoredPosition, position);
    // Labels dim with the picture but do not exceed their authored alpha. With a default of 0.8
    // and a chosen 0.4, fade is 0.5 and a label of 0.6 goes to 0.3; a chosen 1 leaves it at 0.6.
    const float fade = c.defaults.opacity > 0 ? std::min(1.0f, l.opacity / c.defaults.opacity) : 1.0f;
    if (Image* picture = c.picture.get(); picture && picture->color.a != l.opacity) picture->color.a = l.opacity;
    for (Graphic& g : c.labels) {
        const float alpha = g.alpha * fade;
        if (auto* image = dynamic_cast<Image*>(g.graphic.get()); image && image->color.a != alpha)
            image->color.a = alpha;
        if (auto* text = dynamic_cast<Text*>(g.graphic.get()); text && text->color.a != alpha) text->color.a = alpha;
    }
}

// These are the conditions wantsPointerCapture() checks before it looks at the UI.
bool levelBeingPlayed() { return CameraControl::main() && !Camera::current() && Time::timeScale() > 0; }

ENGINE_TYPE(TouchControlsDisplay, Behaviour) {}

ENGINE_TYPE(TouchStick, PointerTarget) {
    t.field("deadZone", &TouchStick::deadZone).field("value", &TouchStick::value);
}

ENGINE_TYPE(TouchLookPad, PointerTarget) {}

ENGINE_TYPE(TouchSafeArea, Behaviour) {}

ENGINE_TYPE(TouchLayout, Behaviour) {}

ENGINE_TYPE(TouchButton, PointerTarget) {
    t.field("action", &TouchButton::action).field("toggle", &TouchButton::toggle).field("holding", &TouchButton::holding);
}

}  // namespace kit
