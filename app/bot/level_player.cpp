#include "app/bot/level_player.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/minimap.h"
#include "platform/shooter_kit.h"
#include "presentation/arrow_pointing.h"

namespace app {

using engine::GameObject;
using engine::Ref;
using engine::Vector2;
using engine::Vector3;
namespace math = engine::math;

namespace {

constexpr int kRifle = 1, kShotgun = 2, kSmg = 3, kPistol = 0, kSniper = 4;
/// The bot's liking of the weapons it may own: the sniper where it has one (level 2), the
/// rifle, the smg, the pistol and, last, the short-ranged shotgun.
constexpr int kWeaponLiking[] = {kSniper, kRifle, kSmg, kPistol, kShotgun};

/// A person turns quickly but not in no time: degrees of turn per real second at most.
constexpr float kTurnRate = 540;
/// Beyond this a character out of the field of view is not noticed (nearer, it is heard).
constexpr float kHearing = 20;
constexpr float kHalfFieldOfView = 60;
constexpr float kSightRange = 250;
/// Height above a character's pivot (its body's middle) that the bot aims at: the chest.
constexpr float kChest = 0.3f;
/// Eye height above the ground of a standing player, for cover tests.
constexpr float kEye = 1.6f;
/// Guards farther than this seldom hit: they do not count when it looks for cover.
constexpr float kThreatRange = 40;
/// Guards able to see it at once that make it fall back.
constexpr int kOutnumbered = 3;
/// Metres beyond which it takes the pistol, when it has one, against a target.
constexpr float kLongShot = 26;
/// Metres out to which it shoots back at whoever hurts it, while it has rounds to spare.
constexpr float kReturnFire = 48;
/// Metres kept from an enemy that soaks up many hits.
constexpr float kToughDistance = 38;
/// Seconds a known enemy's last place stays worth walking to.
constexpr double kMemory = 60;

float heading(Vector3 v) { return std::atan2(v.x, v.z) * math::kRad2Deg; }
float pitchOf(Vector3 v) { return std::atan2(v.y, std::hypot(v.x, v.z)) * math::kRad2Deg; }
Vector3 flat(Vector3 v) { return {v.x, 0, v.z}; }
float flatDistance(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

bool within(const GameObject& o, const GameObject& root) {
    for (const engine::Transform* t = &o.transform(); t; t = t->parent())
        if (&t->gameObject() == &root) return true;
    return false;
}

/// Whose body a collider is part of: the nearest object at or above it with an NPC brain.
kit::NpcAi* npcOf(GameObject& o) { return o.getComponentInParent<kit::NpcAi>(); }

bool isBystander(const kit::NpcAi* ai) { return ai && (ai->isCivilian || ai->followOnUse); }

/// A tiny deterministic generator of the bot's own, so that it never draws from the game's.
struct Dice {
    std::uint32_t state = 0x9e3779b9u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state & 0xffffff) / static_cast<float>(0x1000000);
    }
};

}  // namespace

struct LevelPlayer::Known {
    Ref<GameObject> who;
    Vector3 lastPlace{0, 0, 0};
    double lastSeen = -1e9;
    bool inView = false;
    bool dead = false;
    int hits = 0;  ///< Its shots seen to land on it.
};

struct LevelPlayer::State {
    bool shootCivilians = false;
    Ref<GameObject> player;
    double clock = 0;
    std::vector<Known> known;
    Ref<GameObject> target;
    Ref<GameObject> chase;  ///< The enemy out of view it goes after.
    // walking
    std::vector<Vector3> path;
    Vector3 pathGoal{1e9f, 0, 0};
    double pathPlanned = -1e9;
    Vector3 pathEnd{0, 0, 0};
    Vector3 lastProgressPlace{0, 0, 0};
    double lastProgress = 0;
    double sidestepUntil = -1;
    Vector2 sidestep{0, 0};
    // exploring
    Vector3 spawn{0, 0, 0};
    int exploreLeg = 1;
    // fighting
    bool fireHeldLastFrame = false;
    double nextSwitch = 0;
    double nextReload = 0;
    std::optional<Vector3> cover;
    double nextCoverSearch = 0;
    double coverReached = -1;       ///< When it got to its cover; below 0: not there.
    std::vector<Vector3> badCover;  ///< Spots where it hid and was hit all the same.
    double coverUntil = -1;
    double lastHurt = -1e9;
    float lastHp = -1;
    float lastHitTime = -2;
    Dice dice;
};

LevelPlayer::LevelPlayer(bool shootCivilians) : s_(std::make_unique<State>()) { s_->shootCivilians = shootCivilians; }

LevelPlayer::~LevelPlayer() = default;

namespace {

kit::PlayerController* controllerOf(GameObject* player) {
    return player ? player->getComponent<kit::PlayerController>() : nullptr;
}

}  // namespace

bool LevelPlayer::playerDead() const {
    auto* pc = controllerOf(s_->player.get());
    return pc && pc->dead;
}

int LevelPlayer::hitPoints() const {
    auto* pc = controllerOf(s_->player.get());
    return pc ? static_cast<int>(std::lround(std::max(0.0f, pc->hitPoints))) : 0;
}

namespace {

/// What the bot does in one frame; built fresh each frame from what it sees.
class Frame {
public:
    Frame(GameObject& player, kit::CameraControl& camera, double dt)
        : player_(player), camera_(camera), dt_(dt), input_(kit::PlayerInput::current()) {}

    Vector3 eye() const { return camera_.transform().position(); }
    Vector3 view() const { return camera_.transform().forward(); }
    Vector3 feet() const {
        auto* walker = player_.getComponent<kit::Walker>();
        float half = walker ? walker->capsuleHeight() / 2 : 1;
        return player_.transform().position() - Vector3{0, half, 0};
    }

    /// Nothing but `who` (or, with `who` empty, nothing at all) lies on the ray from the eye to
    /// `point`, the player's own body aside.
    bool clearLine(Vector3 from, Vector3 point, const GameObject* who, int mask) const {
        Vector3 d = point - from;
        float dist = glm::length(d);
        if (dist < 1e-3f) return true;
        auto hits = engine::Physics::raycastAll(from, d, dist + 0.3f, mask, engine::QueryTriggers::Ignore);
        for (const auto& h : hits) {
            GameObject* o = h.collider ? &h.collider->gameObject() : nullptr;
            if (!o || within(*o, player_)) continue;
            if (who && within(*o, *who)) return true;
            if (h.distance >= dist - 0.05f) return true;
            return false;
        }
        return true;
    }

    bool sees(GameObject& who) const {
        Vector3 at = who.transform().position() + Vector3{0, kChest, 0};
        Vector3 d = at - eye();
        float dist = glm::length(d);
        if (dist > kSightRange) return false;
        float off = math::angle(flat(view()), flat(d));
        if (off > kHalfFieldOfView && dist > kHearing) return false;
        return clearLine(eye(), at, &who, engine::Physics::kDefaultRaycastLayers);
    }

    /// Turns the view towards `point` at a person's speed; returns the angle still off.
    float lookAt(Vector3 point) {
        Vector3 d = point - eye();
        float yaw = math::deltaAngle(heading(view()), heading(d));
        float pitch = pitchOf(d) - pitchOf(view());
        float off = std::hypot(yaw, pitch);
        float most = static_cast<float>(kTurnRate * dt_);
        float scale = off > most ? most / off : 1.0f;
        input_.addLook(kit::InputSource::Script, {yaw * scale, pitch * scale});
        return off;
    }

    /// Walks in the world direction `dir` (its length 0..1), whichever way the view faces.
    void walk(Vector3 dir, bool sprint) {
        Vector3 f = flat(view());
        float len = glm::length(f);
        if (len < 1e-4f) f = {0, 0, 1};
        else f /= len;
        Vector3 right{f.z, 0, -f.x};
        Vector2 local{dir.x * right.x + dir.z * right.z, dir.x * f.x + dir.z * f.z};
        float l = std::hypot(local.x, local.y);
        if (l > 1) local /= l;
        input_.setMove(kit::InputSource::Script, local);
        input_.setHeld(kit::InputSource::Script, kit::Action::Sprint, sprint && local.y > 0.7f);
    }

    void stand() {
        input_.setMove(kit::InputSource::Script, {0, 0});
        input_.setHeld(kit::InputSource::Script, kit::Action::Sprint, false);
    }

private:
    GameObject& player_;
    kit::CameraControl& camera_;
    double dt_;
    kit::PlayerInput& input_;
};

}  // namespace

namespace {

/// The first corner of `path` still ahead of `feet`.
std::optional<Vector3> nextCorner(std::vector<Vector3>& path, Vector3 feet) {
    while (!path.empty() && flatDistance(path.front(), feet) < 0.6f) path.erase(path.begin());
    if (path.empty()) return std::nullopt;
    return path.front();
}

}  // namespace

void LevelPlayer::think(double realSeconds) {
    State& s = *s_;
    s.clock += realSeconds;
    kit::PlayerInput& input = kit::PlayerInput::current();
    if (!s.player) {
        s.player = GameObject::findWithTag("Player");
        if (s.player) {
            s.spawn = s.player->transform().position();
            s.lastProgressPlace = s.spawn;
            s.lastProgress = s.clock;
        }
    }
    GameObject* player = s.player.get();
    kit::CameraControl* camera = kit::CameraControl::main();
    auto* pc = controllerOf(player);
    if (!player || !camera || !pc || pc->dead || engine::Time::timeScale() < 0.5f) {
        input.release(kit::InputSource::Script);
        s.fireHeldLastFrame = false;
        return;
    }
    Frame f(*player, *camera, realSeconds);
    const Vector3 feet = f.feet();
    const Vector3 eye = f.eye();

    if (pc->hitPoints < s.lastHp) s.lastHurt = s.clock;
    s.lastHp = pc->hitPoints;

    // ---- the weapon in hand, and what its last shot met
    auto* inventory = player->getComponentInChildren<kit::WeaponInventory>();
    kit::Weapon* weapon = inventory ? inventory->current() : nullptr;
    if (weapon && weapon->lastHitTime != s.lastHitTime) {
        s.lastHitTime = weapon->lastHitTime;
        if (GameObject* hit = weapon->lastHitObject.get()) {
            if (isBystander(npcOf(*hit))) shotBystander_ = true;
            for (Known& k : s.known)
                if (k.who && within(*hit, *k.who)) ++k.hits;
        }
    }
    if (inventory && s.clock >= s.nextSwitch) {
        auto usable = [&](int position) {
            kit::Weapon* w = inventory->weapon(position);
            return inventory->owned(position) && w && !(w->ammo <= 0 && w->reserveAmmo == 0);
        };
        int want = -1;
        for (int position : kWeaponLiking)
            if (usable(position)) {
                want = position;
                break;
            }
        // Far off, the pistol's single shots land where a spray would not, and save the rifle's rounds.
        if (GameObject* t = s.target.get(); t && want != kSniper && usable(kPistol)) {
            float d = math::distance(t->transform().position(), eye);
            if (d > kLongShot || (inventory->currentWeapon == kPistol && d > kLongShot - 6)) want = kPistol;
        }
        int count = static_cast<int>(inventory->weaponOrder.size());
        if (want >= 0 && inventory->currentWeapon != want && inventory->currentWeapon >= 0) {
            // The shorter way round the owned weapons.
            int forward = 0, backward = 0;
            for (int p = inventory->currentWeapon; p != want; p = (p + 1) % count)
                if (inventory->owned((p + 1) % count)) ++forward;
            for (int p = inventory->currentWeapon; p != want; p = (p - 1 + count) % count)
                if (inventory->owned((p - 1 + count) % count)) ++backward;
            input.setHeld(kit::InputSource::Script,
                          forward <= backward ? kit::Action::NextWeapon : kit::Action::PreviousWeapon, true);
            s.nextSwitch = s.clock + 0.3;
        }
    } else {
        input.setHeld(kit::InputSource::Script, kit::Action::NextWeapon, false);
        input.setHeld(kit::InputSource::Script, kit::Action::PreviousWeapon, false);
    }

    // ---- what it sees: characters in view, and the enemies on the minimap
    std::vector<GameObject*> onMap;
    if (auto* map = engine::findObjectOfType<minimap::Minimap>()) {
        if (map->gameObject().activeInHierarchy())
            for (const auto& m : map->markers())
                if (m.item && (m.item->kind == minimap::MapItemKind::Enemy ||
                               (s.shootCivilians && m.item->kind == minimap::MapItemKind::Civilian)))
                    onMap.push_back(&m.item->gameObject());
    }
    std::vector<GameObject*> hostiles = GameObject::findGameObjectsWithTag("Enemy");
    if (s.shootCivilians)
        if (auto* registry = kit::NpcRegistry::find())
            for (kit::NpcAi* ai : registry->live())
                if (ai->isCivilian) hostiles.push_back(&ai->gameObject());
    for (GameObject* o : hostiles) {
        if (!o->activeInHierarchy()) continue;
        auto* health = o->getComponent<kit::CharacterHealth>();
        if (!health) continue;
        auto it = std::find_if(s.known.begin(), s.known.end(), [o](const Known& k) { return k.who.get() == o; });
        bool mapped = std::find(onMap.begin(), onMap.end(), o) != onMap.end();
        bool inView = !health->dead && f.sees(*o);
        if (it == s.known.end()) {
            if (!inView && !mapped) continue;
            s.known.push_back({Ref<GameObject>(o), o->transform().position(), s.clock, false, false});
            it = s.known.end() - 1;
        }
        if (health->dead) {
            if (!it->dead) ++kills_;
            it->dead = true;
            it->inView = false;
            continue;
        }
        it->inView = inView;
        if (inView || mapped) {
            it->lastPlace = o->transform().position();
            it->lastSeen = s.clock;
        }
    }
    std::erase_if(s.known, [](const Known& k) { return !k.who; });

    // ---- pick a target: the nearest, but one that soaks up many hits waits for last
    auto priority = [&](const Known& k) { return math::distance(k.lastPlace, eye) + 3.0f * std::max(0, k.hits - 4); };
    Known* target = nullptr;
    for (Known& k : s.known) {
        if (k.dead || !k.inView) continue;
        if (!target || priority(k) < priority(*target)) target = &k;
    }
    // The one it fights stays its target while in view, unless another comes much nearer.
    for (Known& k : s.known)
        if (!k.dead && k.inView && k.who == s.target && target && priority(k) < priority(*target) * 1.5f + 3)
            target = &k;
    s.target = target ? target->who : Ref<GameObject>();
    if (target) s.chase = target->who;

    auto planTo = [&](Vector3 goal) -> std::optional<Vector3> {
        if (flatDistance(goal, s.pathGoal) > 1.0f || s.clock - s.pathPlanned > 1.0 || s.path.empty()) {
            Vector3 from, to;
            s.path.clear();
            if (engine::NavMesh::samplePosition(feet, 2.5f, from) &&
                (engine::NavMesh::samplePosition(goal, 3.0f, to) ||
                 engine::NavMesh::samplePosition(goal - Vector3{0, 1, 0}, 12.0f, to)))
                engine::NavMesh::calculatePath(from, to, s.path);
            s.pathEnd = s.path.empty() ? feet : s.path.back();
            s.pathGoal = goal;
            s.pathPlanned = s.clock;
        }
        return nextCorner(s.path, feet);
    };

    auto walkTowards = [&](Vector3 goal, bool faceIt, bool sprint) {
        std::optional<Vector3> corner = planTo(goal);
        Vector3 towards = corner ? *corner : goal;
        Vector3 d = flat(towards - feet);
        float len = glm::length(d);
        if (len < 0.3f) {
            f.stand();
            return;
        }
        // Stuck against something: step aside for a moment.
        if (math::distance(feet, s.lastProgressPlace) > 1.0f) {
            s.lastProgressPlace = feet;
            s.lastProgress = s.clock;
        } else if (s.clock - s.lastProgress > 1.5 && s.clock > s.sidestepUntil) {
            float a = s.dice.next() * 2 * math::kPi;
            s.sidestep = {std::sin(a), std::cos(a)};
            s.sidestepUntil = s.clock + 0.6;
            s.lastProgress = s.clock;
            s.pathPlanned = -1e9;
            input.setHeld(kit::InputSource::Script, kit::Action::Jump, true);
        }
        if (s.clock < s.sidestepUntil) {
            f.walk({s.sidestep.x, 0, s.sidestep.y}, false);
            return;
        }
        input.setHeld(kit::InputSource::Script, kit::Action::Jump, false);
        if (faceIt) f.lookAt(Vector3{towards.x, eye.y, towards.z});
        f.walk(d / len, sprint);
    };

    bool fire = false;
    const float range = weapon ? weapon->range : 0;
    // The range it fights from: near enough that most of its shots land.
    // Its reach: as far as a shot's spread still keeps most of them on a body. It closes in to
    // half that before it stands to fire.
    const float reach =
        !weapon ? 0
        : weapon->spread <= 0.1f
            ? std::min(range, 150.0f)
            : std::min(range, std::clamp(0.9f / std::tan(weapon->spread * math::kDeg2Rad), 10.0f, 60.0f));
    const float engage = weapon && weapon->spread <= 0.1f ? reach : std::max(reach * 0.5f, 8.0f);

    // ---- cover: out of the line of a guard that fires while it reloads or is hurt
    // How many of the guards in view could shoot at a spot.
    std::vector<Vector3> threats;
    for (const Known& k : s.known)
        if (!k.dead && s.clock - k.lastSeen < 3 && math::distance(k.lastPlace, eye) < kThreatRange)
            threats.push_back(k.lastPlace + Vector3{0, 0.6f, 0});
    auto exposure = [&](Vector3 spot) {
        int seen = 0;
        for (Vector3 t : threats)
            if (!engine::Physics::linecast(spot + Vector3{0, kEye, 0}, t, kit::kNpcBlockingMask,
                                           engine::QueryTriggers::Ignore))
                ++seen;
        return seen;
    };
    // Facing many at once it falls back further, behind whatever stands between, and lets them
    // come to it one by one.
    const int here = target && !s.cover ? exposure(feet) : 0;
    const bool outnumbered = here >= kOutnumbered;
    const bool pressed = weapon && (weapon->reloading || pc->hitPoints < 40) && s.clock - s.lastHurt < 3.0;
    bool wantCover = weapon && target && (pressed || outnumbered);
    if (wantCover && !s.cover && s.clock > s.nextCoverSearch) {
        s.nextCoverSearch = s.clock + 1.0;
        // The spot nearby that the fewest of them can see, the nearest of those by its path.
        float best = 1e9f;
        Vector3 from;
        bool onMesh = engine::NavMesh::samplePosition(feet, 2.5f, from);
        std::vector<Vector3> route;
        for (float r : {3.0f, 6.0f, 10.0f, 15.0f, 20.0f, 27.0f, 35.0f}) {
            if (r > 20 && !outnumbered) break;
            for (int i = 0; i < 24 && onMesh; ++i) {
                float a = static_cast<float>(i) * math::kPi / 12;
                Vector3 probe = feet + Vector3{std::sin(a) * r, 0, std::cos(a) * r}, spot;
                if (!engine::NavMesh::samplePosition(probe, 1.5f, spot) || std::fabs(spot.y - feet.y) > 1.5f) continue;
                if (std::any_of(s.badCover.begin(), s.badCover.end(),
                                [&](Vector3 bad) { return flatDistance(bad, spot) < 2.5f; }))
                    continue;
                int n = exposure(spot);
                // Only outnumbered, not hurt: a spot that shows it one or two of them to fight.
                float cost = pressed || n == 0 ? static_cast<float>(n) * 100 : 150 + static_cast<float>(n) * 100;
                if (!pressed && n > 0 && n < kOutnumbered) cost = static_cast<float>(n) * 20;
                if (n >= here || cost > best) continue;
                if (!engine::NavMesh::calculatePath(from, spot, route)) continue;
                float length = 0;
                for (std::size_t c = 1; c < route.size(); ++c) length += math::distance(route[c - 1], route[c]);
                if (length > r * 1.6f + 2) continue;
                float score = cost + length;
                if (score < best) {
                    best = score;
                    s.cover = spot;
                }
            }
        }
        // Hurt badly, it stays behind cover longer and lets them come round it.
        if (s.cover) s.coverUntil = s.clock + (pc->hitPoints < 40 ? 6.0 : outnumbered ? 4.0 : 2.5);
    }
    if (s.cover && (s.clock > s.coverUntil && !(weapon && weapon->reloading))) s.cover.reset();
    // Hit where it hides: that is no cover; it remembers the spot and looks again.
    if (s.cover && flatDistance(feet, *s.cover) < 1.0f) {
        if (s.coverReached < 0) s.coverReached = s.clock;
        if (s.lastHurt > s.coverReached + 0.3) {
            s.badCover.push_back(*s.cover);
            s.cover.reset();
            s.nextCoverSearch = s.clock;
        }
    }
    if (!s.cover) s.coverReached = -1;

    if (target) {
        GameObject& who = *target->who;
        Vector3 aimPoint = who.transform().position() + Vector3{0, kChest, 0};
        float dist = math::distance(aimPoint, eye);
        float off = f.lookAt(aimPoint);
        // Hit the body: a hair off the chest still meets it.
        float tolerance = std::max(0.4f, std::atan2(0.25f, dist) * math::kRad2Deg);
        // Beyond the range it fights from, most shots of a spreading gun miss: close in first,
        // unless the enemy is already hitting it.
        // Where its path ends no nearer than that (a guard up on a wall), it fights from there.
        bool cannotClose = flatDistance(s.pathGoal, target->lastPlace) < 2 &&
                           math::distance(s.pathEnd, aimPoint) > engage && flatDistance(s.pathEnd, feet) < 2;
        // Under fire it shoots back from farther, with rounds to spare.
        const bool roundsToSpare =
            weapon && (weapon->reserveAmmo < 0 || weapon->reserveAmmo >= weapon->magazineSize * 2);
        bool inReach = dist < reach || cannotClose ||
                       (s.clock - s.lastHurt < 2 && dist < (roundsToSpare ? kReturnFire : reach * 1.5f));
        if (weapon && off < tolerance && dist < range && inReach && !weapon->reloading && !weapon->empty()) {
            Vector3 aim = weapon->weaponLookDirection;
            Vector3 origin = weapon->aimTransform().position();
            bool clear = f.clearLine(origin, origin + math::normalized(aim) * dist, &who, weapon->hitMask);
            // Nobody who must not be hit stands near the line of fire.
            if (clear && !s.shootCivilians) {
                float margin = weapon->spread + 1.5f;
                if (auto* registry = kit::NpcRegistry::find()) {
                    for (kit::NpcAi* ai : registry->live()) {
                        if (!isBystander(ai) || !ai->gameObject().activeInHierarchy()) continue;
                        Vector3 at = ai->transform().position();
                        Vector3 d = at - origin;
                        float bd = glm::length(d);
                        if (bd > dist + 4) continue;
                        float width = std::atan2(0.6f, std::max(bd, 0.1f)) * math::kRad2Deg;
                        if (math::angle(aim, d) < margin + width) clear = false;
                    }
                }
            }
            fire = clear;
        }
        // One that takes many hits and hits hard close up is fought from afar: it backs off
        // while it fires, as far as the ground lets it.
        const bool tough = target->hits >= 5;
        std::optional<Vector3> away;
        if (tough && dist < kToughDistance) {
            float farthest = dist;
            for (int i = 0; i < 12; ++i) {
                float a = static_cast<float>(i) * math::kPi / 6;
                Vector3 probe = feet + Vector3{std::sin(a) * 5, 0, std::cos(a) * 5}, spot;
                if (!engine::NavMesh::samplePosition(probe, 1.0f, spot) || std::fabs(spot.y - feet.y) > 1) continue;
                float d = flatDistance(spot, target->lastPlace);
                if (d > farthest + 2) {
                    farthest = d;
                    away = spot;
                }
            }
        }
        if (away) {
            walkTowards(*away, false, false);
        } else if (s.cover) {
            walkTowards(*s.cover, false, false);
        } else if (tough && dist < kToughDistance + 4) {
            f.stand();
        } else if (dist > engage && (threats.size() < 2 || dist > reach)) {
            // Several in view: it holds its ground rather than walk into all their guns.
            walkTowards(target->lastPlace, false, false);
        } else {
            f.stand();
        }
    } else {
        // Nobody in view: reload, then go where an enemy was last known, to the objective's
        // marker, or on into the level.
        if (weapon && !weapon->reloading && weapon->magazineSize > 0 && weapon->ammo < weapon->magazineSize &&
            weapon->reserveAmmo != 0 && s.clock >= s.nextReload) {
            input.setHeld(kit::InputSource::Script, kit::Action::Reload, true);
            s.nextReload = s.clock + 0.5;
        } else {
            input.setHeld(kit::InputSource::Script, kit::Action::Reload, false);
        }
        // The enemy it went after stays the one it looks for, until found, dead or forgotten.
        const Known* lead = nullptr;
        for (const Known& k : s.known)
            if (!k.dead && k.who == s.chase && s.clock - k.lastSeen < kMemory) lead = &k;
        const bool chasing = lead != nullptr;
        for (const Known& k : s.known) {
            if (chasing || k.dead || s.clock - k.lastSeen > kMemory) continue;
            if (!lead || flatDistance(k.lastPlace, feet) < flatDistance(lead->lastPlace, feet)) lead = &k;
        }
        s.chase = lead ? lead->who : Ref<GameObject>();
        std::optional<Vector3> goal;
        if (lead) {
            goal = lead->lastPlace;
            if (flatDistance(*goal, feet) < 2) {
                // It was here and is not: look round, and give up on that place after a while.
                input.addLook(kit::InputSource::Script, {static_cast<float>(120 * realSeconds), 0});
                if (s.clock - lead->lastSeen > 4)
                    for (Known& k : s.known)
                        if (&k == lead) k.lastSeen = -1e9;
            }
        }
        if (!goal) {
            for (ArrowPointing* arrow : engine::findObjectsOfType<ArrowPointing>()) {
                auto* item = arrow->getComponent<minimap::MapItem>();
                Vector3 at = arrow->transform().position();
                if (!item || item->hidden || flatDistance(at, feet) < 4) continue;
                if (flatDistance(at, feet) > 60 && !f.sees(arrow->gameObject())) continue;
                goal = at;
                break;
            }
        }
        if (!goal) {
            for (int tries = 0; tries < 8 && !goal; ++tries) {
                Vector3 probe = s.spawn + Vector3{0, 0, 25.0f * static_cast<float>(s.exploreLeg)};
                Vector3 spot;
                if (engine::NavMesh::samplePosition(probe, 8.0f, spot) && flatDistance(spot, feet) > 3) {
                    goal = spot;
                } else {
                    ++s.exploreLeg;
                    if (s.exploreLeg > 8) s.exploreLeg = -3;
                }
            }
        }
        if (goal) walkTowards(*goal, true, true);
        else f.stand();
        // Level the view while walking.
        if (std::fabs(camera->pitch) > 2) input.addLook(kit::InputSource::Script, {0, -camera->pitch * 0.2f});
    }

    if (target && weapon && weapon->ammo <= 0 && !weapon->reloading && weapon->reserveAmmo != 0) {
        input.setHeld(kit::InputSource::Script, kit::Action::Reload, true);
    } else if (target) {
        input.setHeld(kit::InputSource::Script, kit::Action::Reload, false);
    }

    // Semi-automatic weapons fire on a press: let go between shots.
    bool hold = fire && (weapon->automatic || !s.fireHeldLastFrame);
    input.setHeld(kit::InputSource::Script, kit::Action::Fire, hold);
    s.fireHeldLastFrame = hold;
}

}  // namespace app
