#pragma once
// The weapon in the player's hand: the first-person model of the kit's current weapon
// (assets/models/fp_<weaponName>.glb) held before the camera, kicked by each shot, dipped
// through a reload and raised when it comes into hand, drawn over the world with its own depth
// so it never sinks into a wall; and its muzzle flash at the file's "muzzle" node.

#include <string>
#include <unordered_map>

#include "app/desktop/render_effects.h"
#include "app/desktop/render_models.h"

namespace app {

class WeaponView {
public:
    /// Works out this frame's weapon and where it is held; call before the world is drawn, so
    /// the player's tracers can start from its muzzle.
    void prepare(const render::CameraPose& camera);
    /// The muzzle in world space, when a weapon is held in view.
    PlayerMuzzle muzzle() const { return {shown_ && hasMuzzle_, muzzleWorld_}; }
    /// Draws the weapon over the world, then its flash; `view` carries the world's shadow map.
    /// The weapon has the nearest kHandDepth of the depth buffer to itself, in front of all
    /// the world, which is drawn behind it (Renderer::renderWorld): no clear between them.
    void draw(ModelRenderer& models, SpriteBatch& sprites, const render::CameraPose& camera, float aspect,
              ViewSetup view, const Atmosphere& air, FrameStats& stats);

    static constexpr float kHandDepth = 1.0f / 64;

    /// Where the grip rests in the camera's axes (x right, y up, z forward), m.
    static constexpr engine::Vector3 kRestOffset{0.19f, -0.19f, 0.42f};

private:
    struct Loaded {
        const engine::ModelData* data = nullptr;
        int muzzleNode = -1;
        engine::Vector3 muzzle{0, 0, 0.3f};  ///< In the model's space.
    };
    const Loaded& load(const std::string& weaponName);

    std::unordered_map<std::string, Loaded> loaded_;
    const Loaded* current_ = nullptr;
    const void* lastWeapon_ = nullptr;
    double switchedAt_ = -1, reloadStartedAt_ = -1;
    int lastShots_ = -1;
    bool flashPending_ = false;
    float reloadSeconds_ = 1;
    double lastShotAt_ = -1;
    engine::Vector3 lastPlayer_{0, 0, 0};
    bool hasLastPlayer_ = false;
    float walked_ = 0, speed_ = 0;
    glm::mat4 world_{1.0f};
    engine::Vector3 muzzleWorld_{0, 0, 0};
    bool shown_ = false, hasMuzzle_ = false;
    double now_ = 0;
};

}  // namespace app
