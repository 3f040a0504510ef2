/*
 * Lets the player drag, resize and fade a copy of the on-screen touch controls, then puts the
 * result on the live ones. Each edit reads the picked control's entry from `layout`, changes it,
 * writes it back and calls refresh(), which takes the texts and highlight from `layout` again.
 * `picked` is shared by the drag and the toolbar buttons, while `dragging_` ties a drag to one
 * pointer from press to release. The layout is saved only in done(), which must save before the
 * live layouts are reloaded.
 */
#include "frontend/touch_layout_editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "frontend/sound_manager.h"

using namespace engine;

namespace {

constexpr float kSizeStep = 0.1f, kOpacityStep = 0.1f;
constexpr float kHighlightMargin = 10;  ///< Reference pixels the highlight stands out round a control.

// Toolbar captions for the known controls. A control missing here is still editable and is shown
// by its raw name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kShownNames = {{
    {"moveStick", "Move stick"},
    {"fireBtn", "Fire"},
    {"reloadBtn", "Reload"},
    {"jumpBtn", "Jump"},
    {"crouchBtn", "Crouch"},
    {"leanLeftBtn", "Lean left"},
    {"leanRightBtn", "Lean right"},
    {"aimBtn", "Aim"},
    {"switchWeaponBtn", "Switch weapon"},
}};

std::string shownName(const std::string& control) {
    for (auto [name, shown] : kShownNames)
        if (name == control) return std::string(shown);
    return control;
}

// Rounds instead of cutting off, so a fraction a hair under 0.7 still reads 70%.
std::string percent(float fraction) { return std::to_string(static_cast<int>(std::lround(fraction * 100))) + "%"; }

/// Two decimals, so steps of 0.1 come back to where they started.
float rounded(float value) { return std::round(value * 100) / 100; }

// Screen pixels per reference unit, taken from the outermost canvas: the walk goes on to the top
// and a later find replaces an earlier one. Without a canvas the scale is 1.
float referenceScale(const GameObject& object) {
    const Canvas* root = nullptr;
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (const Canvas* c = t->gameObject().getComponent<Canvas>()) root = c;
    return root ? root->scaleFactor() : 1.0f;
}

// Whether `object` is `root` itself or anywhere below it; a null object, as when a raycast hits
// nothing, is not.
bool isUnder(const GameObject* object, const GameObject* root) {
    for (const Transform* t = object ? &object->transform() : nullptr; t; t = t->parent())
        if (&t->gameObject() == root) return true;
    return false;
}

}  // namespace

void TouchLayoutEditor::click() {
    if (SoundManager::instance) SoundManager::instance->playGenralButtonSound();
}

void TouchLayoutEditor::open() {
    click();
    if (returnTo) returnTo->setActive(false);
    gameObject().setActive(true);
    if (kit::TouchLayout* l = layout.get()) {
        // The copy shows the controls and nothing more: none of them plays.
        for (PointerTarget* target : l->gameObject().getComponentsInChildren<PointerTarget>(true))
            if (target != this) target->setEnabled(false);
        // Drops edits left in the copy by an earlier visit and starts from the stored layout.
        l->reload();
    }
    refresh();
}

void TouchLayoutEditor::done() {
    click();
    // Saved first, because reloadAll() makes the layouts read the store again; the other way round
    // the live controls would keep the old layout.
    if (layout) layout->save();
    kit::TouchLayout::reloadAll();
    gameObject().setActive(false);
    if (returnTo) returnTo->setActive(true);
}

void TouchLayoutEditor::reset() {
    click();
    if (layout) layout->resetLayout();
    refresh();
}

void TouchLayoutEditor::smaller() { resize(-kSizeStep); }
void TouchLayoutEditor::larger() { resize(kSizeStep); }
void TouchLayoutEditor::fainter() { fade(-kOpacityStep); }
void TouchLayoutEditor::stronger() { fade(kOpacityStep); }

// No limit is applied to the size here. refresh() reads the entry back from `layout`, so the text
// shows what was actually kept.
void TouchLayoutEditor::resize(float by) {
    click();
    if (!layout) return;
    kit::TouchControlLayout l = layout->layout(picked);
    l.size = rounded(l.size + by);
    layout->setLayout(picked, l);
    refresh();
}

void TouchLayoutEditor::fade(float by) {
    click();
    if (!layout) return;
    kit::TouchControlLayout l = layout->layout(picked);
    l.opacity = rounded(l.opacity + by);
    layout->setLayout(picked, l);
    refresh();
}

// Starts a drag on the control under the pointer and picks it. A second finger is ignored while a
// drag runs, and a press that hits no control leaves the earlier pick standing.
void TouchLayoutEditor::onPointerDown(int pointerId, Vector2 position) {
    if (dragging_ != -1 || !layout) return;
    // A control may lie beneath the toolbar, so a press on a button must end here, before the
    // controls are searched.
    if (toolbar && isUnder(UI::raycast(position), toolbar.get())) return;
    // The topmost control under the finger: the last drawn.
    const std::vector<std::string> names = layout->controls();
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        GameObject* control = nullptr;
        for (Transform* child : layout->transform().children())
            if (child->gameObject().name() == *name) control = &child->gameObject();
        // A control without a child object or a screen rectangle cannot be hit; the search goes on
        // to the one drawn beneath it.
        Rect rect;
        if (!control || !UI::screenRect(*control, rect) || !rect.contains(position)) continue;
        picked = *name;
        dragging_ = pointerId;
        // Keeps the control from jumping its centre to the finger. With the centre at (200, 300)
        // and the press at (190, 310) the grab is (10, -10), so a finger moved to (250, 310) puts
        // the centre at (260, 300).
        grab_ = rect.center() - position;
        refresh();
        return;
    }
}

void TouchLayoutEditor::onPointerMove(int pointerId, Vector2 position) {
    if (pointerId == dragging_) moveTo(position + grab_);
}

void TouchLayoutEditor::onPointerUp(int pointerId, Vector2 position) {
    if (pointerId != dragging_) return;
    moveTo(position + grab_);
    dragging_ = -1;
}

// Forgets the drag when the editor is hidden in the middle of one. Otherwise the old pointer id
// would block every new press until that pointer was released.
void TouchLayoutEditor::onDisable() {
    PointerTarget::onDisable();
    dragging_ = -1;
}

// Takes the wanted centre in screen pixels and stores it as fractions of the layout's area. An
// area without width or height is refused, since both are divisors.
void TouchLayoutEditor::moveTo(Vector2 centre) {
    Rect area;
    if (!layout || !UI::screenRect(layout->gameObject(), area) || area.width <= 0 || area.height <= 0) return;
    kit::TouchControlLayout l = layout->layout(picked);
    // The vertical fraction is counted from the opposite edge to screen y. In an area at (0, 0) of
    // 1000 by 500, a centre of (250, 100) becomes (0.25, 0.8).
    l.centre = Vector2{(centre.x - area.x) / area.width, (area.y + area.height - centre.y) / area.height};
    layout->setLayout(picked, l);
    // Kept whole on the safe area, the control may stop short of the finger: that is its place.
    l.centre = layout->centreNow(picked);
    layout->setLayout(picked, l);
    refresh();
}

// Refreshed each frame too, so the highlight stays on its control when rectangles change without a
// press.
void TouchLayoutEditor::update() { refresh(); }

void TouchLayoutEditor::refresh() {
    if (!layout) return;
    // Something is always picked, so the size and opacity buttons have a control to work on.
    const std::vector<std::string> names = layout->controls();
    if (std::find(names.begin(), names.end(), picked) == names.end()) picked = names.empty() ? "" : names.front();
    const kit::TouchControlLayout l = layout->layout(picked);
    // Writes a text only when it differs, as this runs every frame; an unassigned text is skipped.
    auto show = [](Ref<Text>& text, const std::string& value) {
        if (text && text->text != value) text->text = value;
    };
    show(pickedText, shownName(picked));
    show(sizeText, percent(l.size));
    show(opacityText, percent(l.opacity));

    auto* mark = highlight ? highlight->getComponent<RectTransform>() : nullptr;
    GameObject* control = nullptr;
    for (Transform* child : layout->transform().children())
        if (child->gameObject().name() == picked) control = &child->gameObject();
    Rect rect, whole;
    // The rectangles are filled in only if every part of this test succeeds, so nothing below may
    // use them unless `placed` is true.
    const bool placed = mark && control && UI::screenRect(*control, rect) && UI::screenRect(gameObject(), whole);
    if (highlight && highlight->activeSelf() != placed) highlight->setActive(placed);
    if (!placed) return;
    const float scale = referenceScale(gameObject());
    if (scale <= 0) return;
    // Anchors and pivot all sit at the parent's top left corner, so the position below is a plain
    // offset from it, with y negative downwards.
    mark->anchorMin = mark->anchorMax = mark->pivot = {0, 1};
    // At scale 2, a control 200 pixels right of and 100 below the editor's corner and 80 wide
    // gives position (90, -40) and width 60: 10 units of margin on each side.
    mark->anchoredPosition = {(rect.x - whole.x) / scale - kHighlightMargin,
                              -(rect.y - whole.y) / scale + kHighlightMargin};
    mark->sizeDelta = {rect.width / scale + 2 * kHighlightMargin, rect.height / scale + 2 * kHighlightMargin};
}

ENGINE_TYPE(TouchLayoutEditor, engine::PointerTarget) {
    t.field("returnTo", &TouchLayoutEditor::returnTo)
        .field("layout", &TouchLayoutEditor::layout)
        .field("toolbar", &TouchLayoutEditor::toolbar)
        .field("highlight", &TouchLayoutEditor::highlight)
        .field("pickedText", &TouchLayoutEditor::pickedText)
        .field("sizeText", &TouchLayoutEditor::sizeText)
        .field("opacityText", &TouchLayoutEditor::opacityText)
        .field("picked", &TouchLayoutEditor::picked);
    t.op("open", &TouchLayoutEditor::open).op("done", &TouchLayoutEditor::done).op("reset", &TouchLayoutEditor::reset);
    t.op("smaller", &TouchLayoutEditor::smaller).op("larger", &TouchLayoutEditor::larger);
    t.op("fainter", &TouchLayoutEditor::fainter).op("stronger", &TouchLayoutEditor::stronger);
}
