/*
 * Lays out, draws and drives the canvas UI. Root canvases are walked in sort order, parents before
 * children, with each rectangle derived from its parent's; drawing and hit testing share this
 * walk, so the object drawn last is the one hit. Pointer events update the pointer list in
 * UiState, where a press is either captured by a PointerTarget or remembered for a Button that
 * clicks on release. Shortcuts and pad navigation go through Button::press, which replays a
 * pointer press. Handlers run inside these calls and may change the scene, so ids and refs are
 * kept across them.
 */
#include <algorithm>
#include <cmath>

#include "platform/engine/ui_state.h"

namespace engine {

namespace detail {

namespace {
// The variable exists for its initialiser, which registers the factory at program start. Each
// engine then builds a UiState of its own.
[[maybe_unused]] const bool registeredUiSystem = registerBuiltinSystem(
    {kUiSystemOrder, [](Runtime&) -> std::unique_ptr<System> { return std::make_unique<UiState>(); }});
}  // namespace

// Null without an engine or when the engine has no UiState, so callers test it before use.
UiState* uiState() {
    Runtime* rt = runtime();
    return rt ? rt->findSystem<UiState>() : nullptr;
}

}  // namespace detail

namespace {

// Falls back to 1920x1080 so that layout still gives usable rectangles when no UI system is
// running.
Vector2 currentScreenSize() {
    detail::UiState* ui = detail::uiState();
    return ui ? ui->screenSize : Vector2{1920, 1080};
}

Canvas* canvasOf(const GameObject& go) { return go.getComponent<Canvas>(); }

/// The outermost canvas above or at `go`, or nullptr.
GameObject* rootCanvasObject(const GameObject& go) {
    GameObject* root = nullptr;
    for (Transform* t = &go.transform(); t; t = t->parent())
        if (canvasOf(t->gameObject())) root = &t->gameObject();
    return root;
}

Rect fullScreen() {
    Vector2 s = currentScreenSize();
    return {0, 0, s.x, s.y};
}

/// The child's rectangle inside its parent's: anchors, pivot and offsets are y-up fractions and
/// reference pixels, the result is in y-down screen pixels.
Rect layoutIn(const GameObject& child, const Rect& parent, float scale) {
    const RectTransform* r = child.getComponent<RectTransform>();
    // An object without a RectTransform passes its parent's rectangle through, so plain grouping
    // objects do not disturb the layout of their children.
    if (!r) return parent;
    // The anchors span a share of the parent and sizeDelta is added to it. Equal anchors give a
    // span of 0, so sizeDelta alone is the size; anchors at 0 and 1 with a sizeDelta of -20 give
    // the parent's width less 20 scaled pixels.
    float spanX = parent.width * (r->anchorMax.x - r->anchorMin.x);
    float spanY = parent.height * (r->anchorMax.y - r->anchorMin.y);
    float width = std::max(0.0f, spanX + r->sizeDelta.x * scale);
    float height = std::max(0.0f, spanY + r->sizeDelta.y * scale);
    // Centred 200x100 in a 1920x1080 parent at scale 1, with anchors and pivot at 0.5: pivotX is
    // 960 and left 860; pivotUp is 540 and top 590, measured from the bottom. The flip then gives
    // y = 1080 - 590 = 490.
    float pivotX = parent.width * r->anchorMin.x + spanX * r->pivot.x + r->anchoredPosition.x * scale;
    float pivotUp = parent.height * r->anchorMin.y + spanY * r->pivot.y + r->anchoredPosition.y * scale;
    float left = pivotX - width * r->pivot.x;
    float top = pivotUp - height * r->pivot.y + height;
    return {parent.x + left, parent.y + parent.height - top, width, height};
}

// A disabled canvas hides itself and everything below it, nested canvases included, even though
// its object is still active.
bool hidesTree(const GameObject& go) {
    const Canvas* c = canvasOf(go);
    return c && !c->enabled();
}

/// Root canvases that show, in draw order.
std::vector<GameObject*> visibleRootCanvases() {
    std::vector<GameObject*> roots;
    // The scene-wide lookup is kept between frames while the scene holds still, and lists the
    // canvases in scene order as a walk over every object would.
    for (Canvas* canvas : findObjectsOfType<Canvas>()) {
        GameObject* go = &canvas->gameObject();
        if (!roots.empty() && roots.back() == go) continue;  // a second canvas on one object
        // Only an object's first canvas speaks for it, because scale and sort order are also read
        // from that one.
        if (!go->activeInHierarchy() || canvasOf(*go) != canvas || hidesTree(*go)) continue;
        if (rootCanvasObject(*go) == go) roots.push_back(go);
    }
    // Stable, so canvases with equal sortOrder keep their scene order and do not swap places
    // between frames.
    std::stable_sort(roots.begin(), roots.end(),
                     [](GameObject* a, GameObject* b) { return canvasOf(*a)->sortOrder < canvasOf(*b)->sortOrder; });
    return roots;
}

template <class Visit>
void walkTree(GameObject& go, const Rect& rect, float scale, Visit& visit) {
    visit(go, rect);
    for (Transform* child : go.transform().children()) {
        GameObject& c = child->gameObject();
        if (!c.activeInHierarchy() || hidesTree(c)) continue;
        walkTree(c, layoutIn(c, rect, scale), scale, visit);
    }
}

/// Calls visit(object, screenRect) for every shown UI object, in draw order.
template <class Visit>
void forEachShownObject(Visit visit) {
    Rect screen = fullScreen();
    // A root canvas fills the screen whatever its own RectTransform says. UI::screenRect makes the
    // same assumption, and the two must agree or clicks would miss what is drawn.
    for (GameObject* root : visibleRootCanvases()) walkTree(*root, screen, canvasOf(*root)->scaleFactor(), visit);
}

bool isPointerTarget(const Component& c) {
    if (!c.isEnabledSelf()) return false;
    // A button counts even when it is not interactable, so a greyed-out button still blocks what
    // lies under it.
    if (dynamic_cast<const Button*>(&c) || dynamic_cast<const PointerTarget*>(&c)) return true;
    if (auto* image = dynamic_cast<const Image*>(&c)) return image->raycastTarget;
    if (auto* text = dynamic_cast<const Text*>(&c)) return text->raycastTarget;
    return false;
}

/// What takes a hit: the enabled button or pointer target on the object or its nearest
/// ancestor that has one, so a hit on a button's graphic or label is a hit on the button.
Behaviour* takerOf(GameObject* hit) {
    // The nearest ancestor wins, and on one object the first fitting component does.
    // Interactability is not looked at here; the press code decides that later. A null hit gives
    // null.
    for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent())
        for (auto& c : t->gameObject().components()) {
            auto* b = dynamic_cast<Behaviour*>(c.get());
            if (b && b->enabled() && (dynamic_cast<Button*>(b) || dynamic_cast<PointerTarget*>(b))) return b;
        }
    return nullptr;
}

Button* buttonTaking(GameObject* hit) { return dynamic_cast<Button*>(takerOf(hit)); }

/// The live, active and enabled target that captured the pointer; a stale capture is dropped.
PointerTarget* captorOf(detail::UiPointer& p) {
    if (!p.capturedBy) return nullptr;
    // Looked up by id each time because the target may have been destroyed since it captured the
    // pointer.
    auto* target = dynamic_cast<PointerTarget*>(detail::lookupObject(p.capturedBy));
    if (!target || !target->isActiveAndEnabled()) {
        p.capturedBy = ObjectId{};
        return nullptr;
    }
    return target;
}

detail::UiPointer* findPointer(detail::UiState& ui, int id) {
    for (auto& p : ui.pointers)
        if (p.id == id) return &p;
    return nullptr;
}

// Finds or creates the pointer, then refreshes its position and the button under it. The returned
// reference points into the vector, so it must not be used once pointers may have been added or
// removed, for instance by a handler.
detail::UiPointer& pointerAt(detail::UiState& ui, int id, float x, float y) {
    detail::UiPointer* p = findPointer(ui, id);
    if (!p) {
        ui.pointers.push_back({});
        p = &ui.pointers.back();
        p->id = id;
    }
    p->position = {x, y};
    // A captured finger belongs to its target: it hovers over no button on its way.
    Button* over = p->capturedBy ? nullptr : buttonTaking(UI::raycast(p->position));
    p->over = over ? over->id() : ObjectId{};
    return *p;
}

Color tinted(Color c, Color tint) { return {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a}; }

// Only a button on the same object tints the image. An image on a child of the button keeps its
// own colour.
Color buttonTintOf(const GameObject& go) {
    for (Button* b : go.getComponents<Button>())
        if (b->enabled()) return b->currentColor();
    return {};
}

void describeFill(const Image& image, UiDrawItem& item) {
    // NaN is caught first because std::clamp would hand it straight through into the rectangle.
    float amount = std::isnan(image.fillAmount) ? 0.0f : std::clamp(image.fillAmount, 0.0f, 1.0f);
    // The enum is compared as a number because a stored value may match no enumerator; such a
    // value draws the whole image.
    const auto code = static_cast<int>(image.fillMethod);
    const ImageFillMethod method = code >= 0 && code <= static_cast<int>(ImageFillMethod::Radial) ? image.fillMethod
                                                                                                : ImageFillMethod::Whole;
    item.fillMethod = method;
    item.fillAmount = amount;
    item.fillRect = item.rect;
    // The rectangle and the texture part shrink together, so the picture is cropped and not
    // squeezed. At 200 wide and 0.25 from the right, the fill starts 150 in, is 50 wide and has
    // its UV starting at 0.75.
    if (method == ImageFillMethod::Horizontal) {
        float width = item.rect.width * amount;
        bool fromRight = image.fillOrigin == 1;
        if (fromRight) item.fillRect.x = item.rect.x + item.rect.width - width;
        item.fillRect.width = width;
        item.fillUv = {fromRight ? 1 - amount : 0, 0, amount, 1};
    } else if (method == ImageFillMethod::Vertical) {
        float height = item.rect.height * amount;
        bool fromTop = image.fillOrigin == 1;
        // Screen y grows downwards, so filling from the bottom has to move the top edge down,
        // while filling from the top keeps it in place.
        if (!fromTop) item.fillRect.y = item.rect.y + item.rect.height - height;
        item.fillRect.height = height;
        item.fillUv = {0, fromTop ? 0 : 1 - amount, 1, amount};
    } else if (method == ImageFillMethod::Radial) {
        // Degrees run clockwise from the top, so a positive sweep is clockwise. Radial fills keep
        // the full fillRect and are described by the angles alone.
        static constexpr float kStartOf[] = {180, 90, 0, 270};  // bottom, right, top, left
        item.fillStartDegrees = kStartOf[std::clamp(image.fillOrigin, 0, 3)];
        item.fillSweepDegrees = 360 * amount * (image.fillClockwise ? 1.0f : -1.0f);
    }
}

}  // namespace

// Canvas and layout ----------------------------------------------------------------------------

float Canvas::scaleFactor() const {
    // A zero or negative reference side would break the divisions and logarithms below, so such a
    // canvas stays at scale 1.
    if (!scaleWithScreenSize || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    Vector2 screen = currentScreenSize();
    // Blending in log space keeps a 2x wider and 2x narrower screen symmetric.
    float logWidth = std::log2(screen.x / referenceResolution.x);
    float logHeight = std::log2(screen.y / referenceResolution.y);
    // 0 follows the width and 1 the height. With a 1920x1080 reference on a 3840x1080 screen the
    // logs are 1 and 0, so a match of 0.5 gives 2^0.5, about 1.41.
    float match = std::isnan(matchWidthOrHeight) ? 0.0f : std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

void UI::setScreenSize(float width, float height) {
    detail::UiState* ui = detail::uiState();
    if (!ui) return;
    // The negated comparisons also refuse NaN. The old size is kept on failure, so layout can
    // count on finite positive sides.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
        Debug::logError("UI: screen size must be positive, got " + formatFloat(width) + "x" + formatFloat(height));
        return;
    }
    ui->screenSize = {width, height};
}

Vector2 UI::screenSize() { return currentScreenSize(); }

// Does not ask whether the object is active or shown, so hidden objects get a rectangle too.
// Returns false and leaves `out` alone when no canvas lies above the object.
bool UI::screenRect(const GameObject& object, Rect& out) {
    GameObject* root = rootCanvasObject(object);
    if (!root) return false;
    std::vector<const GameObject*> chain;
    for (const Transform* t = &object.transform(); &t->gameObject() != root; t = t->parent())
        chain.push_back(&t->gameObject());
    float scale = canvasOf(*root)->scaleFactor();
    Rect rect = fullScreen();
    // The chain was gathered from the object upwards, so it is read backwards to lay out from the
    // root down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) rect = layoutIn(**it, rect, scale);
    out = rect;
    return true;
}

GameObject* UI::raycast(Vector2 position) {
    if (!fullScreen().contains(position)) return nullptr;
    GameObject* top = nullptr;
    forEachShownObject([&](GameObject& go, const Rect& rect) {
        if (!rect.contains(position)) return;
        for (auto& c : go.components())
            if (isPointerTarget(*c)) {
                // No early exit from the walk: each later match overwrites the earlier one, and
                // the last in draw order is the topmost.
                top = &go;
                return;
            }
    });
    return top;
}

// Pointers -------------------------------------------------------------------------------------

Ref<Button> UI::pointerDown(int pointerId, float x, float y) {
    detail::UiState* ui = detail::uiState();
    if (!ui) return {};
    detail::UiPointer& p = pointerAt(*ui, pointerId, x, y);
    p.down = true;
    // A pointer target is tried before a button. The capture is stored before the handler runs, so
    // capturedPointers() already counts this finger inside onPointerDown.
    if (auto* target = dynamic_cast<PointerTarget*>(takerOf(UI::raycast(p.position)));
        target && target->isActiveAndEnabled()) {
        p.pressedOn = ObjectId{};
        p.capturedBy = target->id();
        // The handler may send pointer events of its own, so `p` is not used past this call.
        detail::callGameCode(target, "onPointerDown", [&] { target->onPointerDown(pointerId, {x, y}); });
        return {};
    }
    p.capturedBy = ObjectId{};
    auto* over = dynamic_cast<Button*>(detail::lookupObject(p.over));
    // Only remembers the button; the click waits for pointerUp. A button that is not interactable
    // takes the hit but records no press, so nothing beneath it is pressed either.
    bool takes = over && over->isActiveAndEnabled() && over->interactable;
    p.pressedOn = takes ? over->id() : ObjectId{};
    return takes ? over : nullptr;
}

void UI::pointerMove(int pointerId, float x, float y) {
    detail::UiState* ui = detail::uiState();
    if (!ui) return;
    detail::UiPointer& p = pointerAt(*ui, pointerId, x, y);
    // Moves reach a target only between down and up, and they go to the captor even when the
    // finger has left its rectangle.
    if (PointerTarget* target = p.down ? captorOf(p) : nullptr)
        detail::callGameCode(target, "onPointerMove", [&] { target->onPointerMove(pointerId, {x, y}); });
}

Ref<Button> UI::pointerUp(int pointerId, float x, float y) {
    detail::UiState* ui = detail::uiState();
    if (!ui) return {};
    detail::UiPointer& p = pointerAt(*ui, pointerId, x, y);
    if (PointerTarget* target = p.down ? captorOf(p) : nullptr) {
        // The capture is cleared before the handler runs, so the target no longer counts this
        // finger and `p` is not needed afterwards.
        p.capturedBy = ObjectId{};
        p.down = false;
        detail::callGameCode(target, "onPointerUp", [&] { target->onPointerUp(pointerId, {x, y}); });
        return {};
    }
    p.capturedBy = ObjectId{};
    ObjectId pressed = std::exchange(p.pressedOn, ObjectId{});
    // pointerAt has just refreshed `over`, so a release counts only on the button that was
    // pressed. Dragging off before letting go cancels the click.
    bool same = p.down && pressed && pressed == p.over;
    p.down = false;
    auto* button = same ? dynamic_cast<Button*>(detail::lookupObject(pressed)) : nullptr;
    // Checked again because the button may have been disabled or destroyed between press and
    // release.
    if (!button || !button->isActiveAndEnabled() || !button->interactable) return {};
    // The pointer list may change under the click (a handler can press another button).
    Ref<Button> clicked(button);
    button->click();
    return clicked;
}

void UI::pointerLeave(int pointerId) {
    detail::UiState* ui = detail::uiState();
    if (!ui) return;
    if (detail::UiPointer* p = findPointer(*ui, pointerId)) {
        // Target and position are copied out first, since erasing the entry leaves `p` dangling.
        PointerTarget* target = p->down ? captorOf(*p) : nullptr;
        Vector2 at = p->position;
        std::erase_if(ui->pointers, [&](const detail::UiPointer& q) { return q.id == pointerId; });
        // A finger that slides off the screen is a finger lifted.
        if (target) detail::callGameCode(target, "onPointerUp", [&] { target->onPointerUp(pointerId, at); });
    }
}

// Pointer targets ------------------------------------------------------------------------------

int PointerTarget::capturedPointers() const {
    detail::UiState* ui = detail::uiState();
    if (!ui) return 0;
    return static_cast<int>(std::count_if(ui->pointers.begin(), ui->pointers.end(),
                                          [&](const detail::UiPointer& p) { return p.down && p.capturedBy == id(); }));
}

// Frees the fingers without sending onPointerUp. A subclass that tracks a drag has to end it
// itself when it is disabled.
void PointerTarget::onDisable() {
    if (detail::UiState* ui = detail::uiState())
        for (auto& p : ui->pointers)
            if (p.capturedBy == id()) p.capturedBy = ObjectId{};
}

// Draw list ------------------------------------------------------------------------------------

std::vector<UiDrawItem> UI::drawList() {
    std::vector<UiDrawItem> items;
    forEachShownObject([&](GameObject& go, const Rect& rect) {
        for (auto& c : go.components()) {
            // Checked per component, so an object can show its text while its image is off. One
            // object can yield several items, in component order.
            if (!c->isEnabledSelf()) continue;
            UiDrawItem item;
            item.object = &go;
            item.rect = rect;
            if (auto* image = dynamic_cast<Image*>(c.get())) {
                item.kind = UiDrawItem::Kind::Image;
                item.color = tinted(image->color, buttonTintOf(go));
                item.sprite = image->sprite;
                describeFill(*image, item);
            } else if (auto* text = dynamic_cast<Text*>(c.get())) {
                item.kind = UiDrawItem::Kind::Text;
                item.color = text->color;
                item.text = text->text;
                item.fontSize = text->fontSize;
                // As with the fill method, a value outside the enum falls back to a valid one
                // instead of reaching the renderer.
                const auto code = static_cast<int>(text->alignment);
                item.alignment = code >= 0 && code <= static_cast<int>(TextAlignment::LowerRight) ? text->alignment
                                                                                                 : TextAlignment::UpperLeft;
            } else if (auto* button = dynamic_cast<Button*>(c.get())) {
                item.kind = UiDrawItem::Kind::Button;
                item.color = button->currentColor();
                item.interactable = button->interactable;
                item.pressed = button->isPressed();
                item.hovered = button->isHovered() || button->isFocused();
            } else {
                continue;
            }
            items.push_back(std::move(item));
        }
    });
    return items;
}

// Button ---------------------------------------------------------------------------------------

bool Button::press() {
    if (!isActiveAndEnabled() || !interactable) return false;
    Rect rect;
    // With no canvas there is no rectangle to aim at, so the click is made directly, without a
    // pointer.
    if (!UI::screenRect(gameObject(), rect)) {
        click();
        return true;
    }
    Vector2 at = rect.center();
    // A covered button is not pressed, and the press does not fall on what covers it either:
    // a script that clicks one button never clicks another by accident.
    if (buttonTaking(UI::raycast(at)) != this) return false;
    // Copied because a handler run by the release may destroy this button; no member is touched
    // after that.
    ObjectId self = id();
    UI::pointerDown(detail::kPressPointerId, at.x, at.y);
    Ref<Button> clicked = UI::pointerUp(detail::kPressPointerId, at.x, at.y);
    // Removes the scripted pointer, which would otherwise go on hovering over the button and keep
    // it highlighted.
    UI::pointerLeave(detail::kPressPointerId);
    return clicked.id() == self;
}

// Makes the same checks as press() without pressing, and an empty string means press() would go
// ahead. Keep the two in step, because pad navigation picks its candidates by this answer.
std::string Button::pressBlocker() const {
    if (!isActiveAndEnabled() || !interactable) return "the button is inactive or not interactable";
    Rect rect;
    if (!UI::screenRect(gameObject(), rect)) return {};
    GameObject* hit = UI::raycast(rect.center());
    if (!hit) return "the button is not on screen";
    if (buttonTaking(hit) == this) return {};
    return "the button is covered by " + hit->path();
}

bool Button::isPressed() const {
    detail::UiState* ui = detail::uiState();
    if (!ui || !isActiveAndEnabled() || !interactable) return false;
    return std::any_of(ui->pointers.begin(), ui->pointers.end(), [&](const detail::UiPointer& p) {
        // Needs the pointer to be over the button as well, so sliding off drops the pressed look
        // and sliding back restores it.
        return p.down && p.pressedOn == id() && p.over == id();
    });
}

bool Button::isHovered() const {
    detail::UiState* ui = detail::uiState();
    if (!ui || !isActiveAndEnabled() || !interactable) return false;
    return std::any_of(ui->pointers.begin(), ui->pointers.end(),
                       [&](const detail::UiPointer& p) { return p.over == id(); });
}

bool Button::isFocused() const {
    detail::UiState* ui = detail::uiState();
    return ui && ui->focused == id() && isActiveAndEnabled() && interactable;
}

// The order is the priority: disabled beats pressed, and pressed beats hover or focus.
Color Button::currentColor() const {
    if (!interactable) return disabledColor;
    if (isPressed()) return pressedColor;
    if (isHovered() || isFocused()) return highlightedColor;
    return normalColor;
}

// Runs the handlers without checking interactability or cover; pointerUp and press() do that
// first. A failing call is logged and the remaining ones still run.
void Button::click() {
    auto& rt = detail::requireRuntime();
    std::vector<UiCall> calls = onClick;  // a handler may rebind or destroy this button
    // Taken now because the error messages below may be built after a handler has destroyed the
    // button.
    std::string path = gameObject().path();
    for (const UiCall& call : calls) {
        GameObject* target = call.target.get();
        if (!target) continue;
        // The argument count is part of the lookup, so a call without an argument does not match
        // an operation that takes one.
        std::size_t argCount = call.arg.kind == Value::Kind::None ? 0 : 1;
        std::span<const Value> args(&call.arg, argCount);
        Object* receiver = nullptr;
        const OperationInfo* op = nullptr;
        for (auto& c : target->components())
            if ((op = c->type().operation(call.operation, argCount))) {
                receiver = c.get();
                break;
            }
        if (!op)
            if (const TypeInfo* goType = Registry::instance().find(typeid(GameObject)))
                if ((op = goType->operation(call.operation, argCount))) receiver = target;
        if (!op) {
            rt.error("button " + path + ": " + target->path() + " has no operation " + call.operation);
            continue;
        }
        std::string err;
        if (!Registry::call(*receiver, *op, args, nullptr, err)) rt.error("button " + path + ": " + err);
    }
}

// Shortcuts and controller navigation ------------------------------------------------------------

void detail::UiState::lateStep(double) {
    auto& focus = perEngine<FocusState>();
    // Taken and cleared at once, so a loss that no button answers is dropped and does not fire in
    // a later frame.
    bool focusLost = std::exchange(focus.lossPending, false);
    std::vector<int> keys, pads;
    for (int code = 0; code < KeyCode::MaxCode; ++code)
        if (Input::getKeyDown(code)) keys.push_back(code);
    for (int b = 0; b < GamepadButton::Count; ++b)
        if (Input::getGamepadButtonDown(b)) pads.push_back(b);
    if (keys.empty() && pads.empty() && !focusLost) return;
    // Each key (and the focus loss) presses one button at most; a press may open a panel whose
    // own button answers the same key, and that one must wait for the next press.
    for (Button* button : findObjectsOfType<Button>()) {
        Ref<Button> alive(button);
        auto take = [&](std::vector<int>& list, int code) {
            auto it = std::find(list.begin(), list.end(), code);
            // A negative code means no shortcut. The key is used up only when press() succeeds, so
            // a covered or disabled button leaves it for the next one with the same shortcut.
            if (code < 0 || it == list.end() || !alive || !alive->press()) return;
            list.erase(it);
        };
        take(keys, button->shortcutKey);
        if (alive) take(pads, button->shortcutPadButton);
        // A failed press leaves the loss pending for the next button in this loop.
        if (alive && focusLost && alive->pressOnFocusLoss && alive->press()) focusLost = false;
    }
}

namespace {
Vector2 padDirectionNow() {
    using namespace GamepadButton;
    Vector2 d{0, 0};
    if (Input::getGamepadButton(DpadLeft)) d.x -= 1;
    if (Input::getGamepadButton(DpadRight)) d.x += 1;
    if (Input::getGamepadButton(DpadUp)) d.y += 1;
    if (Input::getGamepadButton(DpadDown)) d.y -= 1;
    // The D-pad has priority over the stick. Opposite directions cancel to zero and let the stick
    // decide, and two neighbouring ones give a diagonal.
    if (d != Vector2{0, 0}) return d;
    // The stick counts once it is pushed well past its rest, along its stronger axis.
    float x = Input::gamepadAxis(GamepadAxis::LeftX), y = Input::gamepadAxis(GamepadAxis::LeftY);
    constexpr float kPush = 0.5f;
    if (std::max(std::abs(x), std::abs(y)) < kPush) return {0, 0};
    // The result is a full step along one axis: x = 0.4, y = -0.7 gives {0, -1}. A tie goes to the
    // horizontal.
    return std::abs(x) >= std::abs(y) ? Vector2{x > 0 ? 1.0f : -1.0f, 0} : Vector2{0, y > 0 ? 1.0f : -1.0f};
}
}  // namespace

Button* PadNavigation::focused() {
    detail::UiState* ui = detail::uiState();
    auto* button = ui ? dynamic_cast<Button*>(detail::lookupObject(ui->focused)) : nullptr;
    // isFocused() also requires the button to be active and interactable, so a stored focus that
    // no longer works reads as none.
    return button && button->isFocused() ? button : nullptr;
}

std::vector<Button*> PadNavigation::candidates() const {
    std::vector<Button*> out;
    for (Button* b : getComponentsInChildren<Button>())
        if (b->navigable && b->pressBlocker().empty()) out.push_back(b);
    return out;
}

void PadNavigation::move(const std::vector<Button*>& buttons, Vector2 direction) {
    Button* from = focused();
    Rect here;
    if (!from || !UI::screenRect(from->gameObject(), here)) return;
    // The nearest button ahead, ahead meaning within 60 degrees either side of the direction;
    // sideways distance counts double, so a button straight ahead wins over a closer one aside.
    Vector2 forward{direction.x, -direction.y};  // screen y grows downwards
    Button* best = nullptr;
    float bestScore = 0;
    for (Button* b : buttons) {
        Rect r;
        if (b == from || !UI::screenRect(b->gameObject(), r)) continue;
        Vector2 offset = r.center() - here.center();
        // `ahead` is the distance along the direction and `aside` the distance across it. Moving
        // right, a button at (100, 50) scores 100 + 2 * 50 = 200 and loses to one at (150, 0) with
        // 150. A diagonal direction scales both alike, so the ranking holds.
        float ahead = offset.x * forward.x + offset.y * forward.y;
        float aside = std::abs(offset.x * forward.y - offset.y * forward.x);
        if (ahead <= 0 || aside > ahead * 1.8f) continue;
        float score = ahead + 2 * aside;
        if (!best || score < bestScore) {
            best = b;
            bestScore = score;
        }
    }
    // With nothing ahead the focus stays put. uiState() cannot be null here, since a focused
    // button was found through it.
    if (best) detail::uiState()->focused = best->id();
}

void PadNavigation::update() {
    detail::UiState* ui = detail::uiState();
    // One navigation component acts per frame. The frame is claimed only after candidates were
    // found, so one without usable buttons leaves the turn to another.
    if (!ui || !Input::gamepadConnected() || ui->navigatedFrame == Time::frameCount()) return;
    std::vector<Button*> buttons = candidates();
    if (buttons.empty()) return;
    ui->navigatedFrame = Time::frameCount();
    // A focus that left with its panel (or never was) starts again on the first button.
    if (Button* current = focused(); !current || std::find(buttons.begin(), buttons.end(), current) == buttons.end())
        ui->focused = buttons.front()->id();
    Vector2 direction = padDirectionNow();
    // Real time, so menus can still be navigated while the time scale is 0.
    double now = Time::realtimeAsDouble();
    if (direction == Vector2{0, 0}) {
        // Forgetting the direction on release makes the next push move at once, without waiting
        // for the repeat delay.
        heldDirection_ = direction;
    } else if (direction != heldDirection_ || now + 1e-9 >= nextRepeat_) {
        heldDirection_ = direction;
        nextRepeat_ = now + std::max(repeatDelay, 0.05f);
        move(buttons, direction);
    }
    if (Input::getGamepadButtonDown(GamepadButton::South)) {
        // Asked again because move() may just have changed the focus.
        if (Button* target = focused()) target->press();
    } else if (Input::getGamepadButtonDown(GamepadButton::East) && backKey >= 0) {
        // Sent as a key press so that whatever answers the back key, such as a button's
        // shortcutKey, answers the pad too. A negative backKey turns this off.
        Input::pressKey(backKey);
        Input::releaseKey(backKey);
    }
}

// Field codec ----------------------------------------------------------------------------------

bool FieldCodec<Vector2>::set(Vector2& out, const Value& v, const DecodeContext&, std::string& error) {
    if (v.kind != Value::Kind::List || v.list.size() != 2) {
        error = "expected 2 numbers";
        return false;
    }
    // Both numbers are decoded into locals first, so a bad second one does not leave `out` half
    // written.
    double x = 0, y = 0;
    if (!detail::decodeNumber(v.list[0], x, error) || !detail::decodeNumber(v.list[1], y, error)) return false;
    out = {static_cast<float>(x), static_cast<float>(y)};
    return true;
}

}  // namespace engine

using engine::Button;
using engine::Canvas;
using engine::PointerTarget;
using engine::Image;
using engine::RectTransform;
using engine::Text;

ENGINE_TYPE(RectTransform, engine::Component) {
    // Fields are found by these strings, so renaming one breaks data that uses the old name, even
    // if the C++ member keeps its own.
    t.field("anchorMin", &RectTransform::anchorMin);
    t.field("anchorMax", &RectTransform::anchorMax);
    t.field("pivot", &RectTransform::pivot);
    t.field("sizeDelta", &RectTransform::sizeDelta);
    t.field("anchoredPosition", &RectTransform::anchoredPosition);
}

ENGINE_TYPE(Canvas, engine::Behaviour) {
    t.field("referenceResolution", &Canvas::referenceResolution);
    t.field("scaleWithScreenSize", &Canvas::scaleWithScreenSize);
    t.field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    t.field("sortOrder", &Canvas::sortOrder);
}

ENGINE_TYPE(Text, engine::Behaviour) {
    t.field("text", &Text::text);
    t.field("fontSize", &Text::fontSize);
    t.field("color", &Text::color);
    t.field("alignment", &Text::alignment);
    t.field("raycastTarget", &Text::raycastTarget);
}

ENGINE_TYPE(Image, engine::Behaviour) {
    t.field("sprite", &Image::sprite);
    t.field("color", &Image::color);
    t.field("fillAmount", &Image::fillAmount);
    t.field("fillMethod", &Image::fillMethod);
    t.field("fillOrigin", &Image::fillOrigin);
    t.field("fillClockwise", &Image::fillClockwise);
    t.field("raycastTarget", &Image::raycastTarget);
}

ENGINE_TYPE(Button, engine::Behaviour) {
    t.field("interactable", &Button::interactable);
    t.field("onClick", &Button::onClick);
    t.field("normalColor", &Button::normalColor);
    t.field("highlightedColor", &Button::highlightedColor);
    t.field("pressedColor", &Button::pressedColor);
    t.field("disabledColor", &Button::disabledColor);
    t.field("shortcutKey", &Button::shortcutKey);
    t.field("shortcutPadButton", &Button::shortcutPadButton);
    t.field("pressOnFocusLoss", &Button::pressOnFocusLoss);
    t.field("navigable", &Button::navigable);
    // Bound to methods, so these are worked out from the pointer list and focus on each read and
    // not stored.
    t.property("pressed", &Button::isPressed);
    t.property("hovered", &Button::isHovered);
    t.property("focused", &Button::isFocused);
    // Registered as an operation, so an onClick entry can name "press" to have one button press
    // another.
    t.op("press", &Button::press);
}

ENGINE_TYPE(PointerTarget, engine::Behaviour) { t.property("capturedPointers", &PointerTarget::capturedPointers); }

using engine::PadNavigation;

ENGINE_TYPE(PadNavigation, engine::Behaviour) {
    t.field("backKey", &PadNavigation::backKey).field("repeatDelay", &PadNavigation::repeatDelay);
}
