// The HUD over play as the player meets it: shots that land show a marker and sound once, a kill
// shows its own; shots taken flash the screen and light the side they came from; the weapon's
// readout follows firing and reloading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mission/player_health.h"
#include "presentation/hit_feedback.h"
#include "presentation/player_hud.h"
#include "presentation_fixture.h"

using namespace engine;
using namespace presentation_test;

namespace {

Image* image(const std::string& name) { return object(name)->addComponent<Image>(); }
Text* text(const std::string& name) { return object(name)->addComponent<Text>(); }

/// The player at the origin looking along +z, a pistol-like weapon in hand, a sound manager
/// whose hit and death clips are "hitTick" and "killTick", and the HUD wired to all of it.
struct Range : Stage {
    AudioClip hitTick{"hitTick", std::vector<float>(441, 0.5f), 22050, 1};
    AudioClip killTick{"killTick", std::vector<float>(441, 0.5f), 22050, 1};
    kit::PlayerController* player = nullptr;
    kit::WeaponInventory* inventory = nullptr;
    kit::Weapon* weapon = nullptr;
    HitFeedback* feedback = nullptr;
    PlayerHud* hud = nullptr;

    Range() {
        Sounds sounds;
        sounds.manager->humanHit = &hitTick;
        sounds.manager->humanDeath = &killTick;

        GameObject* body = object("Player");
        body->setTag("Player");
        player = body->addComponent<kit::PlayerController>();
        GameObject* camera = object("MainCamera", true, &body->transform());
        camera->transform().setLocalPosition({0, 0.8f, 0});
        auto* control = camera->addComponent<kit::CameraControl>();
        control->playerObject = body;
        GameObject* holder = object("Weapons", true, &camera->transform());
        control->weaponObject = holder;
        inventory = holder->addComponent<kit::WeaponInventory>();
        GameObject* gun = object("pistol", false, &holder->transform());
        weapon = gun->addComponent<kit::Weapon>();
        weapon->owned = true;
        weapon->weaponName = "pistol";
        weapon->damage = 25;
        weapon->fireRate = 0.1f;
        weapon->magazineSize = 12;
        weapon->reserveAmmo = 24;
        weapon->reloadTime = 1;
        inventory->weaponOrder.push_back(gun);

        GameObject* overlay = object("hud");
        feedback = overlay->addComponent<HitFeedback>();
        feedback->player = player;
        feedback->inventory = inventory;
        feedback->hitMarker = image("hitMarker");
        feedback->killMarker = image("killMarker");
        feedback->damageFlash = image("damageFlash");
        for (const char* side : {"front", "right", "back", "left"}) feedback->damageArcs.push_back(image(side));

        hud = overlay->addComponent<PlayerHud>();
        hud->player = player;
        hud->inventory = inventory;
        hud->healthGroup = object("health");
        GameObject* bar = object("bar");
        bar->addComponent<Image>();
        hud->healthBar = bar->addComponent<PlayerHealth>();
        hud->healthText = text("points");
        hud->ammoGroup = object("ammo");
        hud->weaponName = text("weapon");
        hud->ammoText = text("magazine");
        hud->reserveText = text("reserve");
        hud->ammoCue = text("cue");
        frames(2);
    }

    /// A character `ahead` metres along the aim, at eye height, with `hitPoints`; its body keeps
    /// its collider, so shots still land on it once it is dead.
    kit::CharacterHealth* target(float hitPoints, float ahead = 6) {
        GameObject* go = object("target");
        go->transform().setPosition({0, 0.8f, ahead});
        auto* capsule = go->addComponent<CapsuleCollider>();
        auto* health = go->addComponent<kit::CharacterHealth>();
        health->hitPoints = hitPoints;
        health->bodyCollider = capsule;
        frames(1);
        return health;
    }

    /// One pull of the trigger through the input layer, then a few frames.
    void shoot() {
        auto& input = kit::PlayerInput::current();
        input.setHeld(kit::InputSource::Script, kit::Action::Fire, true);
        frames(1);
        input.setHeld(kit::InputSource::Script, kit::Action::Fire, false);
        frames(8);
    }

    /// A gunman standing at `from` who never misses, firing once at the player.
    void shotFrom(Vector3 from) {
        GameObject* go = object("gunman");
        go->transform().setPosition(from);
        auto* gun = go->addComponent<kit::NpcAttack>();
        gun->damage = 5;
        gun->nearHitChance = gun->farHitChance = 1;
        frames(1);
        gun->fire();
        frames(1);
        go->setActive(false);
    }

    float alpha(const Ref<Image>& i) const { return i->color.a; }
};

TEST(HitFeedback, AHitShowsTheMarkerAndSoundsOnceAKillShowsItsOwn) {
    Range r;
    kit::CharacterHealth* enemy = r.target(60);
    r.shoot();
    EXPECT_EQ(enemy->hitPoints, 35);
    EXPECT_EQ(r.feedback->hitsShown, 1);
    EXPECT_EQ(r.feedback->killsShown, 0);
    EXPECT_GT(r.alpha(r.feedback->hitMarker), 0);
    EXPECT_EQ(r.alpha(r.feedback->killMarker), 0);
    EXPECT_EQ(r.trace.countSound("hitTick"), 1);

    r.seconds(0.5);  // the marker has faded, in real time
    EXPECT_EQ(r.alpha(r.feedback->hitMarker), 0);

    r.shoot();
    r.shoot();  // 60 - 25 - 25 - 25: this one kills
    EXPECT_TRUE(enemy->dead);
    EXPECT_EQ(r.feedback->hitsShown, 3);
    EXPECT_EQ(r.feedback->killsShown, 1);
    EXPECT_GT(r.alpha(r.feedback->killMarker), 0);
    EXPECT_EQ(r.alpha(r.feedback->hitMarker), 0);
    EXPECT_EQ(r.trace.countSound("hitTick"), 2);
    EXPECT_EQ(r.trace.countSound("killTick"), 1);

    r.seconds(1);
    r.shoot();  // into the body: it takes no damage, so nothing is shown
    EXPECT_EQ(r.weapon->lastHitObject.get(), &enemy->gameObject());
    EXPECT_EQ(r.feedback->hitsShown, 3);
    EXPECT_EQ(r.alpha(r.feedback->hitMarker), 0);
    EXPECT_EQ(r.alpha(r.feedback->killMarker), 0);
    EXPECT_EQ(r.trace.countSound("hitTick") + r.trace.countSound("killTick"), 3);
    EXPECT_TRUE(r.trace.errors.empty());
}

TEST(HitFeedback, MissesAndWallsShowNothingAndPelletsSoundOnce) {
    Range r;
    r.shoot();  // nothing ahead
    GameObject* wall = object("wall");
    wall->transform().setPosition({0, 0.8f, 8});
    wall->addComponent<BoxCollider>();
    r.frames(1);
    r.shoot();  // a wall takes no damage
    EXPECT_EQ(r.feedback->hitsShown, 0);
    EXPECT_EQ(r.alpha(r.feedback->hitMarker), 0);
    EXPECT_EQ(r.trace.countSound("hitTick"), 0);

    wall->setActive(false);
    r.weapon->pellets = 8;
    r.weapon->damage = 1;
    r.target(100, 4);
    r.shoot();
    EXPECT_EQ(r.feedback->hitsShown, 1);
    EXPECT_EQ(r.trace.countSound("hitTick"), 1);
}

TEST(HitFeedback, ShotsTakenLightTheSideTheyCameFrom) {
    struct Case {
        float yaw;     ///< Degrees the player has turned right.
        Vector3 from;  ///< Where the gunman stands.
        const char* side;
    };
    const Case table[] = {
        {0, {0, 0, 10}, "front"},  {0, {10, 0, 0}, "right"},   {0, {0, 0, -10}, "back"},  {0, {-10, 0, 0}, "left"},
        {0, {8, 0, 9}, "front"},   {0, {9, 0, 8}, "right"},    {90, {10, 0, 0}, "front"}, {90, {0, 0, 10}, "left"},
        {180, {0, 0, 10}, "back"}, {-90, {0, 0, 10}, "right"},
    };
    const char* names[] = {"front", "right", "back", "left"};
    for (const Case& c : table) {
        SCOPED_TRACE(std::string(c.side) + " at yaw " + std::to_string(c.yaw));
        Range r;
        r.player->transform().setRotation(math::euler(0, c.yaw, 0));
        r.shotFrom(c.from);
        EXPECT_EQ(r.player->hitPoints, 95);
        EXPECT_EQ(r.feedback->damageShown, 1);
        EXPECT_EQ(r.feedback->damageSide, c.side);
        EXPECT_GT(r.alpha(r.feedback->damageFlash), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r.alpha(r.feedback->damageArcs[static_cast<std::size_t>(i)]) > 0, names[i] == std::string(c.side))
                << names[i];
    }
}

TEST(HitFeedback, DamageWithoutAShotFlashesWithNoSideAndTheCueFades) {
    Range r;
    r.player->ApplyDamage(10);
    r.frames(1);
    EXPECT_EQ(r.feedback->damageShown, 1);
    EXPECT_EQ(r.feedback->damageSide, "");
    EXPECT_GT(r.alpha(r.feedback->damageFlash), 0);
    for (const Ref<Image>& arc : r.feedback->damageArcs) EXPECT_EQ(r.alpha(arc), 0);
    // Game time stopped (a pause, or the freeze behind a panel) does not hold the cue on screen.
    Time::setTimeScale(0);
    r.seconds(1);
    EXPECT_EQ(r.alpha(r.feedback->damageFlash), 0);
    r.player->heal(5);
    r.frames(1);
    EXPECT_EQ(r.feedback->damageShown, 1);  // healing is no damage
}

TEST(HitFeedback, SidesOnTheGroundPlane) {
    struct Case {
        Vector3 forward, toSource;
        DamageSide side;
    };
    const Case table[] = {
        {{0, 0, 1}, {0, 5, 1}, DamageSide::Front},  // above and ahead counts by its ground part
        {{0, 0, 1}, {1, 0, 1}, DamageSide::Front},  // 45 degrees is still the front
        {{0, 0, 1}, {1.01f, 0, 1}, DamageSide::Right},
        {{0, 0, 1}, {-1, 0, -1}, DamageSide::Back},  // 135 degrees is the back
        {{0, 0, 1}, {0, 3, 0}, DamageSide::None},    // straight above
        {{0, 1, 0}, {0, 0, 1}, DamageSide::None},    // looking straight up: no ground direction
        {{0.7f, -0.7f, 0}, {0, 0, 1}, DamageSide::Left},
    };
    for (const Case& c : table)
        EXPECT_EQ(damageSideOf(c.forward, c.toSource), c.side)
            << c.toSource.x << " " << c.toSource.y << " " << c.toSource.z;
}

TEST(PlayerHud, TheReadoutFollowsFiringAndReloading) {
    Range r;
    EXPECT_EQ(r.hud->weaponName->text, "PISTOL");
    EXPECT_EQ(r.hud->ammoText->text, "12");
    EXPECT_EQ(r.hud->reserveText->text, "/ 24");
    EXPECT_EQ(r.hud->ammoCue->text, "");
    for (int i = 0; i < 9; ++i) r.shoot();
    EXPECT_EQ(r.hud->ammoText->text, "3");
    EXPECT_EQ(r.hud->ammoCue->text, "Low ammo");
    EXPECT_EQ(r.hud->ammoText->color, r.hud->lowAmmoColor);

    kit::PlayerInput::current().setHeld(kit::InputSource::Script, kit::Action::Reload, true);
    r.frames(2);
    kit::PlayerInput::current().setHeld(kit::InputSource::Script, kit::Action::Reload, false);
    EXPECT_EQ(r.hud->ammoCue->text, "Reloading");
    r.seconds(1.1);
    EXPECT_EQ(r.hud->ammoText->text, "12");
    EXPECT_EQ(r.hud->reserveText->text, "/ 15");
    EXPECT_EQ(r.hud->ammoCue->text, "");
    EXPECT_EQ(r.hud->ammoText->color, r.hud->ammoColor);

    r.weapon->ammo = 0;
    r.weapon->reserveAmmo = 0;
    r.frames(1);
    EXPECT_EQ(r.hud->ammoCue->text, "No ammo");
    EXPECT_EQ(r.hud->ammoText->color, r.hud->emptyAmmoColor);
}

TEST(PlayerHud, HealthFillsTheBarAndTintsItAsItFalls) {
    struct Case {
        float damage;
        const char* points;
        float fill;
        Color PlayerHud::*tint;
    };
    const Case table[] = {
        {0, "100", 1, &PlayerHud::healthyColor},
        {40, "60", 0.6f, &PlayerHud::healthyColor},
        {20.5f, "40", 0.395f, &PlayerHud::hurtColor},  // a fraction left shows as its whole point
        {20, "20", 0.195f, &PlayerHud::criticalColor},
    };
    Range r;
    auto* bar = r.hud->healthBar->getComponent<Image>();
    for (const Case& c : table) {
        SCOPED_TRACE(c.points);
        if (c.damage > 0) r.player->ApplyDamage(c.damage);
        r.frames(1);
        EXPECT_EQ(r.hud->healthText->text, c.points);
        EXPECT_NEAR(bar->fillAmount, c.fill, 1e-5);
        EXPECT_EQ(bar->color, r.hud->*c.tint);
    }
    r.player->ApplyDamage(50);
    r.frames(1);
    EXPECT_EQ(r.hud->healthText->text, "0");
    EXPECT_EQ(bar->fillAmount, 0);
}

TEST(PlayerHud, HiddenWhilePlayIsCovered) {
    Range r;
    GameObject* signal = object("minimapTarget");
    r.hud->playSignal = signal;
    r.frames(1);
    EXPECT_TRUE(r.hud->healthGroup->activeSelf());
    EXPECT_TRUE(r.hud->ammoGroup->activeSelf());
    signal->setActive(false);  // a panel covers play
    r.frames(1);
    EXPECT_FALSE(r.hud->healthGroup->activeSelf());
    EXPECT_FALSE(r.hud->ammoGroup->activeSelf());
    signal->setActive(true);
    GameObject* shot = object("shot");
    shot->addComponent<Camera>();  // a cut-scene camera holds the view
    r.frames(1);
    EXPECT_FALSE(r.hud->healthGroup->activeSelf());
    shot->setActive(false);
    r.weapon->unarmed = true;  // hands: nothing to count
    r.frames(1);
    EXPECT_TRUE(r.hud->healthGroup->activeSelf());
    EXPECT_FALSE(r.hud->ammoGroup->activeSelf());
}

TEST(PlayerHud, AmmoCues) {
    struct Case {
        int magazineSize, ammo, reserve;
        bool reloading, unarmed;
        AmmoCue cue;
    };
    const Case table[] = {
        {12, 12, 60, false, false, AmmoCue::None},    {12, 4, 60, false, false, AmmoCue::None},
        {12, 3, 60, false, false, AmmoCue::Low},      {5, 2, 10, false, false, AmmoCue::Low},
        {5, 3, 10, false, false, AmmoCue::None},      {12, 0, 60, false, false, AmmoCue::Low},
        {12, 0, 0, false, false, AmmoCue::Empty},     {12, 0, -1, false, false, AmmoCue::Low},
        {12, 2, 60, true, false, AmmoCue::Reloading}, {0, 0, 0, false, false, AmmoCue::None},
        {12, 0, 0, false, true, AmmoCue::None},
    };
    Stage s;
    auto* weapon = object("weapon")->addComponent<kit::Weapon>();
    for (const Case& c : table) {
        weapon->magazineSize = c.magazineSize;
        weapon->ammo = c.ammo;
        weapon->reserveAmmo = c.reserve;
        weapon->reloading = c.reloading;
        weapon->unarmed = c.unarmed;
        EXPECT_EQ(ammoCueFor(*weapon), c.cue) << c.magazineSize << " " << c.ammo << " " << c.reserve;
    }
}

}  // namespace
