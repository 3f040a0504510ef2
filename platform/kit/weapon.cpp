/*
 * Takes a weapon from trigger to hit. update() reads PlayerInput only while the weapon is in hand,
 * fire() decides whether a shot may go, shoot() books its time and round, and each pellet casts
 * its own ray, damages what it meets and leaves a ShotRecord. nextShotTime_ carries the cadence
 * from shot to shot. Reloading is a routine that moves the rounds at its end, and `reloading`
 * blocks fire() until then.
 */
#include <algorithm>
#include <cmath>

#include "platform/shooter_kit.h"

namespace kit {

using namespace engine;

namespace {

// Summed frame times land a hair off the exact multiple of the fire interval.
constexpr double kTimeSlack = 1e-6;

CameraControl* cameraAbove(const GameObject& go) { return go.getComponentInParent<CameraControl>(); }

}  // namespace

void Weapon::awake() {
    // Negative ammo means "not set" and becomes a full magazine; an explicit 0 stays empty.
    if (ammo < 0) ammo = std::max(magazineSize, 0);
    pellets = std::max(pellets, 1);
}

void Weapon::update() {
    aim();
    if (!inHand()) return;
    PlayerInput& input = PlayerInput::current();
    if (input.pressed(Action::Reload)) reload();
    bool pressed = input.pressed(Action::Fire);
    // Holding the trigger of an empty automatic clicks once, not every frame.
    if (pressed || (automatic && input.held(Action::Fire) && !empty())) fire();
}

// Takes the direction again after the frame's updates, in which the camera may have turned.
void Weapon::lateUpdate() { aim(); }

// A reload cut short by putting the weapon away leaves the magazine as it was.
void Weapon::onDisable() {
    if (!reloading) return;
    // The name must match the one reload() starts the routine with; left running, it would still
    // add the rounds.
    stopRoutine("reload");
    reloading = false;
}

// An explicit aimOrigin goes first, then the camera above the weapon, then the weapon itself.
Transform& Weapon::aimTransform() const {
    if (aimOrigin) return *aimOrigin;
    if (CameraControl* camera = cameraAbove(gameObject())) return camera->transform();
    return transform();
}

// Pellets ignore everything below this transform. The camera's playerObject is preferred, since
// the camera need not sit beneath the player.
Transform& Weapon::shooterRoot() const {
    CameraControl* camera = cameraAbove(gameObject());
    if (camera && camera->playerObject) return camera->playerObject->transform();
    return transform().root();
}

bool Weapon::shooterDead() const {
    auto* player = shooterRoot().gameObject().getComponent<PlayerController>();
    return player && player->dead;
}

void Weapon::aim() {
    if (!unarmed) weaponLookDirection = aimTransform().forward();
}

bool Weapon::inHand() const {
    if (!isActiveAndEnabled()) return false;
    auto* inventory = gameObject().getComponentInParent<WeaponInventory>();
    // A weapon outside any inventory counts as in hand.
    return !inventory || inventory->current() == this;
}

void Weapon::playClip(const Ref<AudioClip>& clip) const {
    if (!clip) return;
    if (auto* source = getComponent<AudioSource>(); source && source->isActiveAndEnabled()) source->playOneShot(clip);
}

// Nothing fires while the game is paused (time scale 0) or once the player holding it is dead.
bool Weapon::fire() {
    if (unarmed || !isActiveAndEnabled() || reloading || Time::timeScale() <= 0 || shooterDead()) return false;
    if (Time::timeAsDouble() + kTimeSlack < nextShotTime_) return false;
    // A pull on an empty weapon clicks and tries to reload, but leaves nextShotTime_ alone.
    if (empty()) {
        playClip(emptySound);
        reload();
        return false;
    }
    shoot();
    if (empty()) reload();
    return true;
}

// Sustained fire keeps the cadence of the fire interval rather than of the frames, so a weapon
// fires 1 / fireRate shots a second on average, at most one per frame. A shot that comes more
// than a frame after it was due starts a new burst.
void Weapon::shoot() {
    const double now = Time::timeAsDouble();
    const double frame = std::max<double>(Time::deltaTime(), 0);
    // With fireRate 0.1, a shot due at 1.000 but fired at 1.010 in a 0.016 frame is on cadence, so
    // the next is due at 1.100, not 1.110. Fired at 1.500 it starts a new burst, and the next is
    // due at 1.600. A negative lastShotAt_ means no shot yet.
    const bool onCadence = lastShotAt_ >= 0 && now - nextShotTime_ <= frame + kTimeSlack;
    nextShotTime_ = (onCadence ? nextShotTime_ : now) + std::max(fireRate, 0.0f);
    if (!onCadence && !silent) shootStartTime = static_cast<float>(now);
    lastShotAt_ = now;
    lastShotTime = static_cast<float>(now);
    ++shotsFired;
    // A weapon without a magazine counts no rounds, and reload() turns it away too.
    if (magazineSize > 0) --ammo;

    playClip(fireSound);
    if (auto* animator = getComponent<Animator>()) animator->setTrigger("Fire");

    // fire() can also be called from outside update(), so the direction is refreshed before it is
    // used.
    aim();
    Transform& origin = aimTransform();
    const Vector3 from = origin.position();
    const Vector3 look = math::normalized(weaponLookDirection);
    if (look == Vector3{0, 0, 0}) return;
    const Transform& shooter = shooterRoot();
    for (int i = 0; i < std::max(pellets, 1); ++i) firePellet(from, spreadDirection(look), shooter);
}

void Weapon::firePellet(Vector3 origin, Vector3 direction, const Transform& shooter) {
    // Written this way round, the test turns away NaN as well as zero and negative ranges.
    if (!(range > 0)) return;
    // Begins as a miss that flies the full range; a hit overwrites the end point, normal and
    // surface.
    ShotRecord shot{origin, direction, origin + direction * range, {0, 0, 0}, ShotSurface::None, true, Time::time()};
    for (const RaycastHit& hit : Physics::raycastAll(origin, direction, range, hitMask, QueryTriggers::Ignore)) {
        Transform* t = hit.transform.get();
        // The shooter's own colliders are passed through. The first other hit ends the pellet,
        // which relies on the hits coming nearest first.
        if (!t || t->isChildOf(shooter)) continue;
        lastHitObject = &t->gameObject();
        lastHitPoint = hit.point;
        lastHitNormal = hit.normal;
        lastHitTime = Time::time();
        shot.point = hit.point;
        shot.normal = hit.normal;
        const bool damaged = applyDamage(t->gameObject(), damage);
        shot.surface = damaged ? ShotSurface::Body : ShotSurface::Wall;
        ShotRecords::record(shot);
        if (damaged)
            if (auto* brain = t->gameObject().getComponentInParent<GameBrain>()) brain->hitByPlayer();
        return;
    }
    ShotRecords::record(shot);
}

// Uniform over the cone's cross-section: the angle off the aim grows with the square root.
Vector3 Weapon::spreadDirection(Vector3 aim) const {
    if (!(spread > 0)) return aim;
    float cone = std::min(spread, 90.0f);
    // Aiming narrows the cone: a spread of 4 with aimSpread 0.25 gives 1 degree. A non-finite
    // aimSpread leaves it unchanged.
    if (CameraControl* camera = cameraAbove(gameObject()); camera && camera->aiming)
        cone *= std::isfinite(aimSpread) ? std::clamp(aimSpread, 0.0f, 1.0f) : 1.0f;
    // A random 0.25 gives half the cone's angle, so a quarter of the pellets land in the inner
    // half, which has about a quarter of the area.
    const float off = cone * std::sqrt(Random::value());
    const float roll = Random::range(0.0f, 360.0f);
    // Crossing the aim with a parallel vector gives zero, which can't be normalised, so a nearly
    // vertical aim uses the x axis.
    const Vector3 helper = std::fabs(aim.y) < 0.99f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
    const Vector3 side = glm::normalize(glm::cross(aim, helper));
    // Tilts the aim by `off` first, then turns the result around the aim by `roll`.
    return math::angleAxis(roll, aim) * (math::angleAxis(off, side) * aim);
}

void Weapon::reload() {
    // A reserve of 0 refuses the reload, while a negative one is endless.
    if (unarmed || reloading || magazineSize <= 0 || ammo >= magazineSize || reserveAmmo == 0) return;
    if (!isActiveAndEnabled()) return;
    // Set before the routine starts, so another call during the wait is refused.
    reloading = true;
    startRoutine(reloadRoutine(), "reload");
}

Routine Weapon::reloadRoutine() {
    playClip(reloadSound);
    if (auto* animator = getComponent<Animator>()) animator->setTrigger("Reload");
    co_await waitForSeconds(std::max(reloadTime, 0.0f));
    // Counted after the wait, from the ammo at that moment. With a magazine of 30, 12 rounds left
    // and 10 in reserve, wanted is 18 and moved 10, leaving 22 and 0. A reserve of -1 moves all 18
    // and stays -1.
    const int wanted = std::max(magazineSize - std::max(ammo, 0), 0);
    const int moved = reserveAmmo < 0 ? wanted : std::min(wanted, reserveAmmo);
    ammo = std::max(ammo, 0) + moved;
    if (reserveAmmo > 0) reserveAmmo -= moved;
    reloading = false;
}

ENGINE_TYPE(Weapon, Behaviour) {
    t.field("owned", &Weapon::owned).field("weaponName", &Weapon::weaponName);
    t.field("unarmed", &Weapon::unarmed).field("silent", &Weapon::silent).field("automatic", &Weapon::automatic);
    t.field("damage", &Weapon::damage).field("range", &Weapon::range).field("fireRate", &Weapon::fireRate);
    t.field("spread", &Weapon::spread).field("pellets", &Weapon::pellets);
    t.field("aimFieldOfView", &Weapon::aimFieldOfView).field("aimSpread", &Weapon::aimSpread);
    t.field("scope", &Weapon::scope);
    t.field("magazineSize", &Weapon::magazineSize).field("ammo", &Weapon::ammo);
    t.field("reserveAmmo", &Weapon::reserveAmmo).field("reloadTime", &Weapon::reloadTime);
    t.field("hitMask", &Weapon::hitMask);
    t.field("fireSound", &Weapon::fireSound).field("emptySound", &Weapon::emptySound);
    t.field("reloadSound", &Weapon::reloadSound);
    t.field("aimOrigin", &Weapon::aimOrigin);
    t.field("weaponLookDirection", &Weapon::weaponLookDirection);
    t.field("shootStartTime", &Weapon::shootStartTime).field("reloading", &Weapon::reloading);
    t.field("shotsFired", &Weapon::shotsFired).field("lastShotTime", &Weapon::lastShotTime);
    t.field("lastHitObject", &Weapon::lastHitObject).field("lastHitPoint", &Weapon::lastHitPoint);
    t.field("lastHitNormal", &Weapon::lastHitNormal).field("lastHitTime", &Weapon::lastHitTime);
    t.op("fire", &Weapon::fire).op("reload", &Weapon::reload);
}

}  // namespace kit
