/*
 * Follows the weapon in hand from frame to frame and draws it in front of the world. prepare must
 * run first in each frame: it compares the weapon's shot count and reload flag with those of the
 * last frame, turns the differences into times, and builds the world matrix and muzzle position
 * from the resulting pose. draw and muzzle only use what it left behind. Models are loaded by
 * weapon name on first need and kept.
 */
#include "app/desktop/render_weapon.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/shooter_kit.h"

namespace app {

namespace {

// Game seconds a flash stays lit after its shot; flashPending_ covers frames longer than this.
constexpr float kFlashSeconds = 0.05f;
constexpr float kHandNear = 0.01f, kHandFar = 20.0f;  ///< m: the weapon's own depth range.

// Null whenever no weapon should be seen, which hides the model, its flash and its muzzle alike.
kit::Weapon* weaponInHand() {
    if (engine::Camera::current()) return nullptr;  // a cut-scene shot holds the view
    kit::CameraControl* control = kit::CameraControl::main();
    if (!control || control->scoped()) return nullptr;  // the scope shows instead
    if (engine::GameObject* player = control->playerObject.get())
        if (auto* body = player->getComponent<kit::PlayerController>(); body && body->dead) return nullptr;
    engine::GameObject* holder = control->weaponObject.get();
    auto* inventory = holder ? holder->getComponent<kit::WeaponInventory>() : nullptr;
    if (!inventory) return nullptr;
    kit::Weapon* weapon = inventory->current();
    if (!weapon || weapon->unarmed || !weapon->inHand()) return nullptr;
    return weapon;
}

}  // namespace

const WeaponView::Loaded& WeaponView::load(const std::string& weaponName) {
    if (auto it = loaded_.find(weaponName); it != loaded_.end()) return it->second;
    // The entry is made before the load, so a failed one stays with null data and is not tried
    // again. References into an unordered_map survive later insertions, so current_ may keep
    // pointing at one.
    Loaded& entry = loaded_[weaponName];
    std::string error;
    // Loaded once a name, and a missing file reported once: the weapon then simply is not drawn.
    if (auto* asset = engine::Assets::load<engine::ModelAsset>("models/fp_" + weaponName + ".glb", error)) {
        entry.data = &asset->data;
        entry.muzzleNode = asset->data.findNode("muzzle");
        if (entry.muzzleNode >= 0) {
            std::vector<glm::mat4> nodes;
            // A node's fourth column is its position, here in the model's space at rest.
            restPose(asset->data, nodes);
            if (static_cast<std::size_t>(entry.muzzleNode) < nodes.size())
                entry.muzzle = engine::Vector3(nodes[static_cast<std::size_t>(entry.muzzleNode)][3]);
        }
    } else {
        engine::Debug::logWarning("the weapon " + weaponName + " has no first-person model: " + error);
    }
    return entry;
}

void WeaponView::prepare(const render::CameraPose& camera) {
    // Cleared first, so that each early return below leaves the weapon hidden.
    shown_ = false;
    if (!engine::Engine::exists()) return;
    now_ = engine::Time::time();
    const float dt = engine::Time::deltaTime();
    kit::Weapon* weapon = weaponInHand();
    // Done before the check for a weapon, so distance and speed stay current while none is shown.
    // Height is ignored: jumps and falls add no bob.
    if (kit::CameraControl* control = kit::CameraControl::main(); control && control->playerObject.get()) {
        const engine::Vector3 at = control->playerObject.get()->transform().position();
        if (hasLastPlayer_ && dt > 0) {
            const float moved = glm::length(engine::Vector2(at.x - lastPlayer_.x, at.z - lastPlayer_.z));
            walked_ += moved;
            // Closes a share of the gap each frame, a sixth at 60 frames a second. The cap at 1
            // stops a frame longer than 0.1 s from overshooting.
            speed_ = speed_ + (moved / dt - speed_) * std::min(1.0f, dt * 10);
        }
        lastPlayer_ = at;
        hasLastPlayer_ = true;
    }
    if (!weapon) {
        // Forgotten, so the same weapon counts as newly taken in hand when it shows again, after
        // the scope for instance, and rises into view.
        lastWeapon_ = nullptr;
        return;
    }
    current_ = &load(weapon->weaponName);
    if (!current_->data) return;
    if (weapon != lastWeapon_) {
        switchedAt_ = now_;
        // Takes over the new weapon's count, or its earlier shots would set off a flash.
        lastShots_ = weapon->shotsFired;
        reloadStartedAt_ = -1;
    }
    lastWeapon_ = weapon;
    // A shot taken since the last frame flashes in this one, however short the frame.
    if (weapon->shotsFired != lastShots_) flashPending_ = true;
    lastShots_ = weapon->shotsFired;
    lastShotAt_ = weapon->lastShotTime;
    // Timed from the first frame that sees the reload, with -1 for none. A weapon taken up in
    // mid-reload starts its dip from the beginning.
    if (weapon->reloading && reloadStartedAt_ < 0) reloadStartedAt_ = now_;
    if (!weapon->reloading) reloadStartedAt_ = -1;
    // The floor keeps the division below from zero. Half a second into a 2 s reload gives phase
    // 0.25; past 1, handPose ignores it.
    reloadSeconds_ = std::max(weapon->reloadTime, 0.1f);

    view::HandMotion motion;
    motion.sinceShot = lastShotAt_ >= 0 ? static_cast<float>(now_ - lastShotAt_) : -1;
    motion.reloadPhase = reloadStartedAt_ >= 0 ? static_cast<float>((now_ - reloadStartedAt_) / reloadSeconds_) : -1;
    motion.sinceSwitch = static_cast<float>(now_ - switchedAt_);
    motion.walkCycle = walked_;
    motion.walkSpeed = speed_;
    const view::HandPose pose = view::handPose(motion);

    // Applied to the model from the last factor back: it is turned about its grip, offset in the
    // camera's axes, then placed with the camera.
    glm::mat4 hand = glm::translate(glm::mat4(1.0f), camera.position) * glm::mat4_cast(camera.rotation);
    hand = glm::translate(hand, kRestOffset + pose.offset);
    // Pitch up turns the barrel's +z towards +y: a negative turn about x in the engine's axes.
    hand = glm::rotate(hand, glm::radians(pose.turn.y), engine::Vector3(0, 1, 0));
    hand = glm::rotate(hand, glm::radians(-pose.turn.x), engine::Vector3(1, 0, 0));
    hand = glm::rotate(hand, glm::radians(pose.turn.z), engine::Vector3(0, 0, 1));
    world_ = hand;
    hasMuzzle_ = current_->muzzleNode >= 0;
    muzzleWorld_ = engine::Vector3(world_ * glm::vec4(current_->muzzle, 1));
    shown_ = true;
}

void WeaponView::draw(ModelRenderer& models, SpriteBatch& sprites, const render::CameraPose& camera, float aspect,
                      ViewSetup view, const Atmosphere& air, FrameStats& stats) {
    if (!shown_ || !current_ || !current_->data) return;
    // The same field of view as the world, so the muzzle sits where the world's tracers start;
    // only the depth range is the hand's own.
    const glm::mat4 projection = glm::perspective(glm::radians(camera.fieldOfView), aspect, kHandNear, kHandFar);
    // view is a copy, so the caller's matrix stays as it was; the eye and shadow map still apply
    // to the hand.
    view.viewProjection = projection * render::viewMatrix(camera);
    // The world lies between kHandDepth and 1, so the weapon passes in front of it while its own
    // parts still hide one another.
    setDepthRange(0, kHandDepth);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    models.drawLoose(*current_->data, world_, view, air, stats);
    setDepthRange(0, 1);

    const bool flash = flashPending_ || (lastShotAt_ >= 0 && now_ - lastShotAt_ < kFlashSeconds);
    // Dropped even when there is no muzzle to draw at, so that a flash cannot show up late.
    flashPending_ = false;
    if (!flash || !hasMuzzle_) return;
    // The batch is shared with the world's effects, so it is emptied before and after use.
    sprites.clear();
    const engine::Vector3 forward = camera.rotation * engine::Vector3(0, 0, 1);
    Sprite star = dotSprite(muzzleWorld_ + forward * 0.03f, 0.13f, {1.0f, 0.7f, 0.3f, 1}, 0.9f);
    star.end.w = Sprite::Flash;
    sprites.add(star, true);
    sprites.add(dotSprite(muzzleWorld_ + forward * 0.02f, 0.05f, {1, 0.95f, 0.8f, 1}, 0.8f), true);
    // The full depth range is back by now, so these sprites' depths no longer compare with the
    // weapon's squeezed ones; a test could hide the flash behind the barrel.
    glDisable(GL_DEPTH_TEST);
    sprites.draw(view.viewProjection, camera, stats);
    sprites.clear();
}

}  // namespace app
