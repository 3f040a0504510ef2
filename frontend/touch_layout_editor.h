#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/shooter_kit.h"

/// The touch layout editor the settings panel's "Touch layout" button opens: the on-screen
/// controls (a copy of the player's, whose own TouchLayout does the laying out) over a dimmed
/// backdrop, laid out as the store has them. A finger or the mouse dragged on a control picks it
/// and moves it, held whole on the safe area; the toolbar's buttons make the picked control
/// smaller or larger and fainter or stronger; Reset lays every control out as the scene does;
/// Done stores the layout (only what differs from the defaults), lays the player's live controls
/// out by it at once, and returns to the settings panel.
///
/// On the editor's root (inactive until open), which takes every pointer its toolbar's buttons
/// do not: the copy's controls take none themselves.
class TouchLayoutEditor : public engine::PointerTarget {
public:
    engine::Ref<engine::GameObject> returnTo;   ///< Hidden while the editor is open (the settings panel).
    engine::Ref<kit::TouchLayout> layout;       ///< The copy of the controls.
    engine::Ref<engine::GameObject> toolbar;    ///< A press on it never picks a control below.
    engine::Ref<engine::GameObject> highlight;  ///< Laid over the picked control.
    engine::Ref<engine::Text> pickedText, sizeText, opacityText;
    std::string picked;  ///< The picked control's name.

    void update() override;
    void onPointerDown(int pointerId, engine::Vector2 position) override;
    void onPointerMove(int pointerId, engine::Vector2 position) override;
    void onPointerUp(int pointerId, engine::Vector2 position) override;
    void onDisable() override;

    void open();
    void done();
    void reset();
    void smaller();
    void larger();
    void fainter();
    void stronger();

private:
    void resize(float by);
    void fade(float by);
    void moveTo(engine::Vector2 centre);
    void refresh();
    void click();

    int dragging_ = -1;
    engine::Vector2 grab_{0, 0};  ///< The picked control's centre less the finger, screen pixels.
};
