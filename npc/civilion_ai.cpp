/*
 * Sets up an NPC at every enable, chooses its main behaviour routine, and supplies the travel,
 * animation, voice and player-command steps used around it. onEnable fills the cached references
 * first, because SpawnNPC relies on them to start hunting, standing watch or patrolling. A travel
 * order runs through TravelToPoint to the agent and on through SetSpeed to the animation state and
 * step interval. Player commands, move orders and faction changes give no travel order themselves;
 * they only change the flags, home point and target held in fields. The registration at the end
 * supplies the names by which SpawnNPC starts its routines.
 */
#include "npc/civilion_ai.h"

#include <cmath>

using namespace engine;

namespace {

constexpr const char* kOffMeshWarning =
    "<color=red>NPC can't find Navmesh:</color> Please bake Navmesh for this scene or reposition NPC closer to navmesh.";

}  // namespace

void CivilionAI::onEnable() {
    myTransform = &transform();
    upVec = {0, 1, 0};
    startPosition = transform().position();
    // recentlyAttacked tests attackedTime + 6 > now, and -16 + 6 = -10 fails that even at game
    // time 0. A reset to 0 would make a fresh NPC count as attacked for the first 6 seconds of the
    // game.
    attackedTime = -16;
    timeout = 0;
    // Puts the last joke far enough back that jokeIsPlaying is false from time 0: with a 3 s clip,
    // -6 + 3 = -3, which is below any game time.
    if (jokeFx) jokePlaying = -2 * jokeFx->length();
    collisionState = false;

    // The pair is added once and reused: a new pair at every re-activation would pile up.
    if (!footstepsFx) footstepsFx = gameObject().addComponent<AudioSource>();
    // Runs for a reused source as well, so a volume changed in the field takes effect at the next
    // enable.
    if (footstepsFx) setUpSource(*footstepsFx, footStepVol);
    if (!vocalFx) vocalFx = gameObject().addComponent<AudioSource>();
    if (vocalFx) setUpSource(*vocalFx, vocalVol);

    searchMask = kit::kNpcBlockingMask;
    // The fallback makes this equal to myTransform, which is how SpawnNPC knows there is no
    // separate model whose yaw needs driving.
    if (!objectWithAnims) objectWithAnims = &transform();
    AnimatorComponent = objectWithAnims->gameObject().getComponent<Animator>();

    // With no camera control the player references are cleared, not kept from an earlier enable,
    // so code that uses them has to test for null.
    kit::CameraControl* camera = kit::CameraControl::main();
    playerObj = camera ? camera->playerObject : nullptr;
    playerTransform = playerObj ? &playerObj->transform() : nullptr;
    PlayerWeaponsComponent = camera && camera->weaponObject
                                 ? camera->weaponObject->getComponentInChildren<kit::WeaponInventory>(true)
                                 : nullptr;

    FPSWalker = playerObj ? playerObj->getComponent<kit::Walker>() : nullptr;
    NPCAttackComponent = getComponent<kit::NpcAttack>();
    CharacterDamageComponent = getComponent<kit::CharacterHealth>();
    agent = getComponent<NavMeshAgent>();

    if (agent) {
        agent->speed = runSpeed;
        // At 60 m/s² the default run speed of 6 m/s is reached in about 0.1 s, so the NPC hardly
        // glides into motion.
        agent->acceleration = 60;
    }

    // Enabling can happen more than once; without the clear, each collider would be listed again
    // every time.
    colliders.clear();
    for (Collider* c : getComponentsInChildren<Collider>()) colliders.emplace_back(c);
    // Drops any widened range left over from before the NPC was disabled.
    attackRangeAmt = attackRange;
    setAnimState(AnimState::Idle);

    // Comes last because it reads the agent, player transform and animator fetched above. If
    // spawned is already set, nothing moves until SpawnNPC is called separately.
    if (!spawned) SpawnNPC();
}

// Makes the source fully positional, fading linearly to silence at 10 m. Doppler is off and pitch
// is 1, so movement doesn't bend the sound, and it never starts by itself.
void CivilionAI::setUpSource(AudioSource& source, float volume) const {
    source.spatialBlend = 1;
    source.volume = volume;
    source.pitch = 1;
    source.dopplerLevel = 0;
    source.bypassEffects = true;
    source.bypassListenerEffects = true;
    source.bypassReverbZones = true;
    source.maxDistance = 10;
    source.rolloffMode = AudioRolloffMode::Linear;
    source.playOnAwake = false;
}

void CivilionAI::start() {
    NPCMgrObj = GameObject::find(kit::NpcRegistry::kObjectName);
    NPCRegistryComponent = NPCMgrObj ? NPCMgrObj->getComponent<kit::NpcRegistry>() : nullptr;
    if (NPCRegistryComponent) NPCRegistryComponent->add(getComponent<kit::NpcAi>());

    kit::CameraControl* camera = kit::CameraControl::main();
    playerObj = camera ? camera->playerObject : nullptr;

    // A chance of 1 keeps every NPC, since the random value doesn't exceed 1; a chance of 0.25
    // keeps about one in four.
    if (Random::value() > randomSpawnChance) destroy(&gameObject());
}

// Stops everything before starting anything, so a repeated call still leaves just one behaviour
// routine. Hunting wins over standing watch, and standing watch wins over patrolling. An NPC that
// is off the navmesh ends up with no routine at all, because the stop comes before that check.
void CivilionAI::SpawnNPC() {
    stopAllRoutines();
    if (!agent || !agent->isOnNavMesh()) {
        Debug::log(kOffMeshWarning);
        return;
    }

    spawnTime = Time::time();
    startRoutine("PlayFootSteps");
    if (objectWithAnims != myTransform) startRoutine("UpdateModelYaw");

    if (huntPlayer) {
        factionNum = 2;
        target = playerTransform;
        // Aims a quarter of the capsule height above the player's position: 0.5 m for a 2 m
        // capsule.
        targetEyeHeight = playerCapsuleHeight() * 0.25f;
        // Seeds the last seen point, so a hunter has a place to head for before its first sight
        // test.
        if (target) lastVisibleTargetPosition = target->position() + target->up() * targetEyeHeight;
        attackRange = 2048;
        startRoutine("AttackTarget");
        // Must be set before the travel order, because TravelToPoint takes its speed from this
        // field and not from an argument.
        speedAmt = runSpeed;
        if (playerTransform) TravelToPoint(playerTransform->position());
        return;
    }

    // A first waypoint outside the list counts as none: the NPC stands watch.
    Ref<Transform> first;
    if (waypointGroup) {
        const std::vector<Ref<Transform>> points = waypointGroup->waypoints();
        // Waypoint numbers start at 1 here, so 1 picks points[0]. The lower bound matters for 0,
        // which would pass the size test and then index -1.
        if (firstWaypoint >= 1 && static_cast<std::size_t>(firstWaypoint) <= points.size()) first = points[firstWaypoint - 1];
    }
    if (standWatch || !first) {
        TravelToPoint(startPosition);
        startRoutine("StandWatch");
        return;
    }
    curWayPoint = first;
    speedAmt = runSpeed;
    // The home point moves from where the NPC was placed to the first waypoint. This opening order
    // is given at run speed, whatever walkOnPatrol says.
    startPosition = first->position();
    TravelToPoint(first->position());
    startRoutine("Patrol");
}

// While Shoot runs the order is dropped, not queued, so a caller that still wants the move must
// ask again. The destination is set before SetSpeed because SetSpeed looks at the agent's path,
// and resume lets an agent that was stopped move again.
void CivilionAI::TravelToPoint(Vector3 position) {
    if (!attackFinished) return;
    if (agent) {
        agent->setDestination(position);
        agent->resume();
        agent->speed = speedAmt;
    }
    SetSpeed(speedAmt);
}

// Changes only the animation and step interval; the agent's own speed is set in TravelToPoint.
// With walkSpeed 1, a speed of 6 runs and exactly 1 walks, while 0, or any speed without a path,
// counts as standing.
void CivilionAI::SetSpeed(float speed) {
    const bool hasPath = agent && agent->hasPath();
    if (speed > walkSpeed && hasPath) {
        setAnimState(AnimState::Run);
        stepInterval = runStepTime;
    } else if (speed > 0 && hasPath) {
        setAnimState(AnimState::Walk);
        stepInterval = walkStepTime;
    } else {
        stepInterval = -1;
        // Idle waits until the shot is over and attackTime has passed, so coming to a halt does
        // not cut off the attack pose.
        if (attackFinished && attackTime < Time::time()) setAnimState(AnimState::Idle);
    }
}

// Walks the list to its end and back without repeating the end points: for three waypoints the
// indices go 0, 1, 2, 1, 0, 1. The argument is an index from 0, unlike firstWaypoint, and
// countBackwards carries the direction between calls.
Ref<Transform> CivilionAI::PickNextWaypoint(std::int32_t curWaypointNumber) {
    if (!waypointGroup) return nullptr;
    const std::vector<Ref<Transform>> points = waypointGroup->waypoints();
    const auto n = static_cast<std::int32_t>(points.size());
    // Indices outside the list give an empty reference. A group with a single waypoint therefore
    // has no next one, since both neighbours, -1 and 1, lie outside it.
    auto entry = [&](std::int32_t i) { return i >= 0 && i < n ? points[i] : Ref<Transform>(); };
    if (countBackwards) {
        if (curWaypointNumber != 0) return entry(curWaypointNumber - 1);
        countBackwards = false;
        return entry(1);
    }
    if (curWaypointNumber < n - 1) return entry(curWaypointNumber + 1);
    countBackwards = true;
    return entry(curWaypointNumber - 1);
}

// animInitialized stays set after the first call, so every later call can only clear animInit.
// passWait thus returns 0 between the first and second calls and 0.3 s afterwards.
void CivilionAI::InitializeAnim() {
    if (!animInit && !animInitialized) {
        animInit = true;
        animInitialized = true;
    } else {
        animInit = false;
    }
}

void CivilionAI::setAnimState(AnimState state) const {
    // The animator receives the enum's numeric value, so its controller and the AnimState enum
    // have to agree on the numbers.
    if (AnimatorComponent) AnimatorComponent->setInteger("AnimState", static_cast<int>(state));
}

void CivilionAI::sayClip(const Ref<AudioClip>& clip) {
    if (!vocalFx) return;
    vocalFx->clip = clip;
    vocalFx->pitch = Random::range(0.94f, 1.0f);
    vocalFx->spatialBlend = 1;
    vocalFx->playOneShot(clip);
}

// Judged by the clock and the length of jokeFx, not by asking the audio source: a 3 s clip started
// at 10 counts as playing up to and including 13.
bool CivilionAI::jokeIsPlaying() const { return jokeFx && jokePlaying + jokeFx->length() >= Time::time(); }

// Opens the 6-second window of recentlyAttacked: a hit at 100 counts until just before 106, and a
// further hit starts the window again.
void CivilionAI::hitByPlayer() { attackedTime = Time::time(); }

// True means the use was accepted, even if CommandNPC then changes nothing, as when followOnUse is
// off.
bool CivilionAI::usedByPlayer() {
    if (!isActiveAndEnabled() || factionNum != 1) return false;
    CommandNPC();
    return true;
}

// Does two separate jobs on each command: it toggles follow or stay, at most once per half second,
// and it counts rapid commands toward a joke. A command that comes too soon for the toggle still
// counts for the joke.
void CivilionAI::CommandNPC() {
    const float now = Time::time();
    if (factionNum == 1 && followOnUse && commandedTime + 0.5f < now) {
        // Cleared before the turn below starts, so a flag left by GoToPosition does not carry over
        // into it.
        cancelRotate = false;
        orderedMove = false;
        commandedTime = now;
        if (attackFinished && !turning && playerTransform) {
            // A running turn is stopped by name first, so two turns never pull the NPC toward
            // different points. The same name is passed at the start so that this lookup finds it.
            stopRoutine("RotateTowards");
            startRoutine(RotateTowards(playerTransform->position(), 10, 2, false), "RotateTowards");
        }
        if (followPlayer) {
            if ((stayFx1 || stayFx2) && !jokeIsPlaying()) sayClip(Random::value() > 0.5f ? stayFx1 : stayFx2);
            // Staying makes the present spot the new home point, so the NPC is not drawn back to
            // its old one.
            startPosition = transform().position();
            followPlayer = false;
        } else {
            if ((followFx1 || followFx2) && !jokeIsPlaying()) sayClip(Random::value() > 0.5f ? followFx1 : followFx2);
            followPlayer = true;
        }
    }

    if (!jokeFx || factionNum != 1 || !followOnUse) return;
    float t = talkedTime;
    // The first command of a series is measured against itself, so it passes the half-second test
    // below and brings the count to 1.
    if (jokeCount == 0) {
        t = now;
        talkedTime = now;
    }
    if (t + 0.5f > now) {
        talkedTime = now;
        jokeCount += 1;
        // The count must exceed jokeActivate: with the default 33, commands 1 to 33 return here
        // and the 34th in quick succession tells the joke. The count then starts over.
        if (jokeCount <= jokeActivate) return;
        sayClip(jokeFx2 && Random::value() <= 0.5f ? jokeFx2 : jokeFx);
        // Recorded so that the stay and follow lines above keep quiet until the joke has had its
        // time.
        jokePlaying = now;
        jokeCount = 0;
    } else {
        // A gap of half a second or more breaks the series; this command is not counted, and the
        // next one begins again at 1.
        jokeCount = 0;
    }
}

// Moves the home point and leaves the travelling to the running behaviour. With runToPos false the
// home point still changes, but any earlier running order is withdrawn.
void CivilionAI::GoToPosition(Vector3 position, bool runToPos) {
    cancelRotate = true;
    orderedMove = runToPos;
    startPosition = position;
}

void CivilionAI::ChangeFaction(std::int32_t factionChange) {
    factionNum = factionChange;
    // The old target was chosen under the former faction, so it is dropped. The running routine is
    // not restarted.
    target = nullptr;
}

int CivilionAI::behaviourRoutines() const {
    // Counts by registered name, which leaves out turning, footsteps and model yaw, as these run
    // beside the main behaviour.
    return routineCount("StandWatch") + routineCount("Patrol") + routineCount("AttackTarget");
}

bool CivilionAI::recentlyAttacked() const { return attackedTime + 6 > Time::time(); }

// The strings are what name-based lookups use, so renaming one here also means changing each place
// that passes it, such as the startRoutine calls in SpawnNPC.
ENGINE_TYPE(CivilionAI, engine::Behaviour) {
    t.field("spawned", &CivilionAI::spawned).field("playerObj", &CivilionAI::playerObj);
    t.field("playerTransform", &CivilionAI::playerTransform).field("NPCMgrObj", &CivilionAI::NPCMgrObj);
    t.field("weaponObj", &CivilionAI::weaponObj).field("FPSWalker", &CivilionAI::FPSWalker);
    t.field("NPCAttackComponent", &CivilionAI::NPCAttackComponent);
    t.field("PlayerWeaponsComponent", &CivilionAI::PlayerWeaponsComponent);
    t.field("WeaponBehaviorComponent", &CivilionAI::WeaponBehaviorComponent);
    t.field("TargetCharacterDamageComponent", &CivilionAI::TargetCharacterDamageComponent);
    t.field("CharacterDamageComponent", &CivilionAI::CharacterDamageComponent);
    t.field("NPCSpawnerComponent", &CivilionAI::NPCSpawnerComponent);
    t.field("NPCRegistryComponent", &CivilionAI::NPCRegistryComponent);
    t.field("TargetAIComponent", &CivilionAI::TargetAIComponent);
    t.field("agent", &CivilionAI::agent).field("colliders", &CivilionAI::colliders);
    t.field("collisionState", &CivilionAI::collisionState);
    t.field("AnimationComponent", &CivilionAI::AnimationComponent);
    t.field("AnimatorComponent", &CivilionAI::AnimatorComponent);
    t.field("animSpeed", &CivilionAI::animSpeed).field("recycleNpcObjOnDeath", &CivilionAI::recycleNpcObjOnDeath);
    t.field("objectWithAnims", &CivilionAI::objectWithAnims);
    t.field("randomSpawnChance", &CivilionAI::randomSpawnChance);
    t.field("runSpeed", &CivilionAI::runSpeed).field("walkSpeed", &CivilionAI::walkSpeed);
    t.field("walkAnimSpeed", &CivilionAI::walkAnimSpeed).field("runAnimSpeed", &CivilionAI::runAnimSpeed);
    t.field("speedAmt", &CivilionAI::speedAmt).field("lastRunTime", &CivilionAI::lastRunTime);
    t.field("idleYaw", &CivilionAI::idleYaw).field("movingYaw", &CivilionAI::movingYaw);
    t.field("yawAmt", &CivilionAI::yawAmt).field("factionNum", &CivilionAI::factionNum);
    t.field("ignoreFriendlyFire", &CivilionAI::ignoreFriendlyFire);
    t.field("playerAttacked", &CivilionAI::playerAttacked).field("attackedTime", &CivilionAI::attackedTime);
    t.field("myTransform", &CivilionAI::myTransform).field("upVec", &CivilionAI::upVec);
    t.field("huntPlayer", &CivilionAI::huntPlayer).field("patrolOnce", &CivilionAI::patrolOnce);
    t.field("walkOnPatrol", &CivilionAI::walkOnPatrol).field("curWayPoint", &CivilionAI::curWayPoint);
    t.field("waypointGroup", &CivilionAI::waypointGroup).field("firstWaypoint", &CivilionAI::firstWaypoint);
    t.field("standWatch", &CivilionAI::standWatch).field("followPlayer", &CivilionAI::followPlayer);
    t.field("followOnUse", &CivilionAI::followOnUse).field("leadPlayer", &CivilionAI::leadPlayer);
    t.field("orderedMove", &CivilionAI::orderedMove).field("playerFollow", &CivilionAI::playerFollow);
    t.field("animInit", &CivilionAI::animInit).field("animInitialized", &CivilionAI::animInitialized);
    t.field("commandedTime", &CivilionAI::commandedTime).field("talkedTime", &CivilionAI::talkedTime);
    t.field("countBackwards", &CivilionAI::countBackwards);
    t.field("pickNextDestDist", &CivilionAI::pickNextDestDist);
    t.field("startPosition", &CivilionAI::startPosition).field("spawnTime", &CivilionAI::spawnTime);
    t.field("vocalVol", &CivilionAI::vocalVol);
    t.field("stayFx1", &CivilionAI::stayFx1).field("stayFx2", &CivilionAI::stayFx2);
    t.field("followFx1", &CivilionAI::followFx1).field("followFx2", &CivilionAI::followFx2);
    t.field("moveToFx1", &CivilionAI::moveToFx1).field("moveToFx2", &CivilionAI::moveToFx2);
    t.field("jokeFx", &CivilionAI::jokeFx).field("jokeFx2", &CivilionAI::jokeFx2);
    t.field("jokeActivate", &CivilionAI::jokeActivate).field("jokePlaying", &CivilionAI::jokePlaying);
    t.field("jokeCount", &CivilionAI::jokeCount).field("tauntSnds", &CivilionAI::tauntSnds);
    t.field("cancelAttackTaunt", &CivilionAI::cancelAttackTaunt);
    t.field("lastTauntTime", &CivilionAI::lastTauntTime).field("tauntDelay", &CivilionAI::tauntDelay);
    t.field("tauntChance", &CivilionAI::tauntChance).field("tauntVol", &CivilionAI::tauntVol);
    t.field("alertSnds", &CivilionAI::alertSnds).field("alertVol", &CivilionAI::alertVol);
    t.field("alertTaunt", &CivilionAI::alertTaunt);
    t.field("vocalFx", &CivilionAI::vocalFx).field("footstepsFx", &CivilionAI::footstepsFx);
    t.field("footSteps", &CivilionAI::footSteps).field("footStepVol", &CivilionAI::footStepVol);
    t.field("walkStepTime", &CivilionAI::walkStepTime).field("runStepTime", &CivilionAI::runStepTime);
    t.field("stepInterval", &CivilionAI::stepInterval).field("stepTime", &CivilionAI::stepTime);
    t.field("shootRange", &CivilionAI::shootRange).field("attackRange", &CivilionAI::attackRange);
    t.field("listenRange", &CivilionAI::listenRange).field("shotDuration", &CivilionAI::shotDuration);
    t.field("shootAnimSpeed", &CivilionAI::shootAnimSpeed).field("attackRangeAmt", &CivilionAI::attackRangeAmt);
    t.field("sneakRangeMod", &CivilionAI::sneakRangeMod).field("shootAngle", &CivilionAI::shootAngle);
    t.field("delayShootTime", &CivilionAI::delayShootTime).field("randShotDelay", &CivilionAI::randShotDelay);
    t.field("eyeHeight", &CivilionAI::eyeHeight).field("drawDebugGizmos", &CivilionAI::drawDebugGizmos);
    t.field("target", &CivilionAI::target).field("targetVisible", &CivilionAI::targetVisible);
    t.field("lastVisibleTime", &CivilionAI::lastVisibleTime).field("targetPos", &CivilionAI::targetPos);
    t.field("targetRadius", &CivilionAI::targetRadius).field("attackTime", &CivilionAI::attackTime);
    t.field("attackFinished", &CivilionAI::attackFinished).field("turning", &CivilionAI::turning);
    t.field("cancelRotate", &CivilionAI::cancelRotate).field("followed", &CivilionAI::followed);
    t.field("targetDistance", &CivilionAI::targetDistance).field("targetDirection", &CivilionAI::targetDirection);
    t.field("hits", &CivilionAI::hits).field("sightBlocked", &CivilionAI::sightBlocked);
    t.field("playerIsBehind", &CivilionAI::playerIsBehind).field("targetEyeHeight", &CivilionAI::targetEyeHeight);
    t.field("pursueTarget", &CivilionAI::pursueTarget);
    t.field("lastVisibleTargetPosition", &CivilionAI::lastVisibleTargetPosition);
    t.field("timeout", &CivilionAI::timeout).field("heardPlayer", &CivilionAI::heardPlayer);
    t.field("heardTarget", &CivilionAI::heardTarget).field("damaged", &CivilionAI::damaged);
    t.field("damagedState", &CivilionAI::damagedState).field("lastDamageTime", &CivilionAI::lastDamageTime);
    // attackHit can be registered because the header specialises FieldCodec for ray hits; it reads
    // as the object met and can only be cleared.
    t.field("searchMask", &CivilionAI::searchMask).field("attackHit", &CivilionAI::attackHit);
    // Registered with a getter alone, as the number is worked out from the running routines and
    // has no field behind it.
    t.property("behaviourRoutines", &CivilionAI::behaviourRoutines);

    t.op("SpawnNPC", &CivilionAI::SpawnNPC).op("TravelToPoint", &CivilionAI::TravelToPoint);
    t.op("SetSpeed", &CivilionAI::SetSpeed).op("InitializeAnim", &CivilionAI::InitializeAnim);
    t.op("PickNextWaypoint", &CivilionAI::PickNextWaypoint);
    t.op("CommandNPC", &CivilionAI::CommandNPC).op("GoToPosition", &CivilionAI::GoToPosition);
    t.op("ChangeFaction", &CivilionAI::ChangeFaction);
    t.op("CanSeeTarget", &CivilionAI::CanSeeTarget).op("SearchTarget", &CivilionAI::SearchTarget);

    // RotateTowards has no entry because it needs arguments: CommandNPC builds the routine itself
    // and hands over the name with it.
    t.routine("StandWatch", &CivilionAI::StandWatch).routine("Patrol", &CivilionAI::Patrol);
    t.routine("UpdateModelYaw", &CivilionAI::UpdateModelYaw).routine("PlayFootSteps", &CivilionAI::PlayFootSteps);
    t.routine("AttackTarget", &CivilionAI::AttackTarget).routine("Shoot", &CivilionAI::Shoot);
}
