#include <DetourCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/navigation_system.h"
#include "platform/engine/runtime.h"

namespace engine {

namespace detail {

namespace {

constexpr float kArriveDistance = 0.02f;
constexpr unsigned char kFullAvoidance = 0, kLowAvoidance = 1;
constexpr int kMaxFarStepInterval = 16;
// An agent slower than this share of its speed among others, for this long (s), is held up.
constexpr float kHeldUpSpeed = 0.25f, kHeldUpTime = 0.5f;
// Frames between searches for a player while there is none.
constexpr int kViewerSearchFrames = 30;
// Lets a braking agent creep the last centimetres instead of stalling short of its goal.
constexpr float kCreepSpeed = 0.1f;
// A far agent without avoidance steps on at least this many polygons of its corridor, and at
// least this far (m) ahead of it, once the end of its corridor is farther than kCutClear (m): far
// beyond any braking, arrival or the crowd's own slowing down, and beyond a step's walk.
constexpr int kCutPolys = 4;
constexpr float kCutAhead = 4.0f, kCutClear = 10.0f;

Vector3 placementExtents(const NavMeshAgent& a) {
    const float across = std::max(1.0f, 2 * a.radius);
    return {across, std::max(2.0f, a.height), across};
}

}  // namespace

void NavigationSystem::placeAll() {
    for (auto& ref : agents_)
        if (NavMeshAgent* a = ref.get()) {
            a->placedAt_ = a->transform().position();
            if (place(*a, a->placedAt_ - Vector3(0, a->baseOffset, 0)) && a->hasPath_ && !a->stopped_ && !headFor(*a))
                a->hasPath_ = false;
        }
}

void NavigationSystem::dropCrowd() {
    for (auto& ref : agents_)
        if (NavMeshAgent* a = ref.get()) a->crowdIndex_ = -1;
    crowd_.reset();
    crowdCapacity_ = 0;
    crowdMaxRadius_ = 0;
    placedCount_ = 0;
}

// Agents --------------------------------------------------------------------------------------

dtCrowdAgentParams NavigationSystem::paramsOf(const NavMeshAgent& a, float maxSpeed, Avoidance avoidance) const {
    dtCrowdAgentParams p{};
    p.radius = std::max(0.05f, a.radius);
    p.height = std::max(0.1f, a.height);
    p.maxAcceleration = std::max(0.0f, a.acceleration);
    p.maxSpeed = std::max(0.0f, maxSpeed);
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    if (avoidance == Avoidance::None) {
        // Out of sight nobody sees a corner cut finer, and without avoidance only touching
        // neighbours matter (to push apart): the planned corridor and a short look around do.
        p.collisionQueryRange = p.radius * 6;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS;
    }
    // Velocity sampling bends the course of an agent even with nobody about, so it only runs
    // while another agent is near (as found by the last step); the path itself keeps clear of walls.
    if (avoidance != Avoidance::None && a.crowdIndex_ >= 0 && crowd_ && crowd_->getAgent(a.crowdIndex_)->nneis > 0)
        p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = avoidance == Avoidance::Low ? kLowAvoidance : kFullAvoidance;
    p.queryFilterType = 0;
    return p;
}

void NavigationSystem::ensureCrowdFits(int agentCount, float agentRadius) {
    if (crowd_ && agentCount <= crowdCapacity_ && agentRadius <= crowdMaxRadius_) return;
    struct Saved {
        NavMeshAgent* agent;
        float pos[3], vel[3];
    };
    std::vector<Saved> saved;
    for (auto& ref : agents_)
        if (NavMeshAgent* a = ref.get(); a && a->crowdIndex_ >= 0) {
            catchUp(*a);
            const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex_);
            Saved s{a, {}, {}};
            dtVcopy(s.pos, ag->npos);
            dtVcopy(s.vel, ag->vel);
            saved.push_back(s);
        }
    // The crowd walks all its slots several times a step, used or not: grow by half, not double.
    const int capacity = std::max({64, crowdCapacity_ + crowdCapacity_ / 2, agentCount});
    const float maxRadius = std::max({1.0f, crowdMaxRadius_, agentRadius});
    dropCrowd();
    crowd_.reset(dtAllocCrowd());
    if (!crowd_ || !crowd_->init(capacity, maxRadius, mesh_.get())) {
        crowd_.reset();
        return;
    }
    crowdCapacity_ = capacity;
    crowdMaxRadius_ = maxRadius;
    slots_.assign(static_cast<std::size_t>(capacity), CrowdSlot{});
    occupied_.assign(static_cast<std::size_t>(capacity), 0);
    crowd_->getEditableFilter(0)->setIncludeFlags(kNavWalkFlag);
    dtObstacleAvoidanceParams avoid = *crowd_->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 7;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 3;
    crowd_->setObstacleAvoidanceParams(kFullAvoidance, &avoid);
    // Coarse: one ring of five directions, not refined; a fifth of the samples.
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 1;
    avoid.adaptiveDepth = 1;
    crowd_->setObstacleAvoidanceParams(kLowAvoidance, &avoid);
    for (const Saved& s : saved) {
        const dtCrowdAgentParams params = paramsOf(*s.agent, s.agent->speed);
        s.agent->crowdIndex_ = crowd_->addAgent(s.pos, &params);
        if (s.agent->crowdIndex_ < 0) continue;
        ++placedCount_;
        dtVcopy(crowd_->getEditableAgent(s.agent->crowdIndex_)->vel, s.vel);
        if (s.agent->hasPath_ && !s.agent->stopped_ && !headFor(*s.agent)) s.agent->hasPath_ = false;
    }
    for (int i = 0; i < capacity; ++i)
        if (dtCrowdAgent* ag = crowd_->getEditableAgent(i); ag->active) {
            ag->active = false;
            occupied_[static_cast<std::size_t>(i)] = 1;
        }
}

int NavigationSystem::addToCrowd(const float* at, const dtCrowdAgentParams& params) {
    // The crowd hands a new agent its first inactive slot: wake the ones before the first free one.
    int free = 0;
    while (free < crowdCapacity_ && occupied_[static_cast<std::size_t>(free)]) ++free;
    for (int i = 0; i < free; ++i) crowd_->getEditableAgent(i)->active = true;
    const int index = crowd_->addAgent(at, &params);
    for (int i = 0; i < free; ++i) crowd_->getEditableAgent(i)->active = false;
    if (index < 0) return -1;
    crowd_->getEditableAgent(index)->active = false;
    occupied_[static_cast<std::size_t>(index)] = 1;
    return index;
}

bool NavigationSystem::place(NavMeshAgent& a, Vector3 at) {
    unplace(a);
    dtPolyRef ref;
    float nearest[3];
    if (!mesh_ || !nearestPoly(at, placementExtents(a), ref, nearest)) return false;
    ensureCrowdFits(placedCount_ + 1, a.radius);
    if (!crowd_) return false;
    const dtCrowdAgentParams params = paramsOf(a, a.speed);
    a.crowdIndex_ = addToCrowd(nearest, params);
    if (a.crowdIndex_ < 0) return false;
    ++placedCount_;
    if (static_cast<std::size_t>(a.crowdIndex_) < slots_.size()) slots_[static_cast<std::size_t>(a.crowdIndex_)] = CrowdSlot{};
    a.transform().setPosition(fromDt(nearest) + Vector3(0, a.baseOffset, 0));
    a.placedAt_ = a.transform().position();
    return true;
}

void NavigationSystem::unplace(NavMeshAgent& a) {
    if (a.crowdIndex_ >= 0 && crowd_) {
        crowd_->removeAgent(a.crowdIndex_);
        occupied_[static_cast<std::size_t>(a.crowdIndex_)] = 0;
        --placedCount_;
    }
    a.crowdIndex_ = -1;
}

void NavigationSystem::addAgent(NavMeshAgent& a) {
    if (a.slot_ >= 0) return;
    a.slot_ = static_cast<int>(agents_.size());
    agents_.emplace_back(&a);
    agentTransforms_.push_back(&a.transform());
    a.placedAt_ = a.transform().position();
    if (place(a, a.placedAt_ - Vector3(0, a.baseOffset, 0)) && a.hasPath_ && !a.stopped_ && !headFor(a))
        a.hasPath_ = false;
}

void NavigationSystem::removeAgent(NavMeshAgent& a) {
    unplace(a);
    if (a.slot_ < 0) return;
    const auto slot = static_cast<std::size_t>(a.slot_);
    if (slot < agents_.size()) {
        agents_[slot] = agents_.back();
        agents_.pop_back();
        agentTransforms_[slot] = agentTransforms_.back();
        agentTransforms_.pop_back();
        if (slot < agents_.size())
            if (NavMeshAgent* moved = agents_[slot].get()) moved->slot_ = a.slot_;
    }
    a.slot_ = -1;
}

int NavigationSystem::findCorridor(const dtCrowdAgent& ag, const float* target, dtPolyRef targetRef) {
    const dtPolyRef start = ag.corridor.getFirstPoly();
    int n = 0;
    if (!start || dtStatusFailed(query_->findPath(start, targetRef, ag.npos, target, &filter_, path_.data(), &n,
                                                  kCorridorPolys)))
        return 0;
    return n;
}

void NavigationSystem::applyCorridor(NavMeshAgent& a, const float* target, dtPolyRef targetRef, int count) {
    const dtPolyRef last = path_[static_cast<std::size_t>(count) - 1];
    float end[3];
    dtVcopy(end, target);
    if (last != targetRef) query_->closestPointOnPoly(last, target, end, nullptr);
    // The crowd would plan over the next frames; planning here lets callers see the path at once.
    crowd_->requestMoveTarget(a.crowdIndex_, targetRef, target);
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    ag->corridor.setCorridor(end, path_.data(), count);
    ag->boundary.reset();
    ag->partial = last != targetRef;
    ag->targetState = DT_CROWDAGENT_TARGET_VALID;
    ag->targetReplanTime = 0;
    ag->ncorners = 0;  // the old corners belong to the old path
    slots_[static_cast<std::size_t>(a.crowdIndex_)].known = false;
}

bool NavigationSystem::headFor(NavMeshAgent& a) {
    if (a.crowdIndex_ < 0) return false;
    catchUp(a);
    dtPolyRef ref;
    float target[3];
    if (!nearestPoly(a.destination_, kDestinationExtents, ref, target)) return false;
    const int n = findCorridor(*crowd_->getAgent(a.crowdIndex_), target, ref);
    if (n == 0) return false;
    applyCorridor(a, target, ref, n);
    return true;
}

bool NavigationSystem::extendPath(NavMeshAgent& a) {
    catchUp(a);
    dtPolyRef ref;
    float target[3];
    if (!nearestPoly(a.destination_, kDestinationExtents, ref, target)) return false;
    const int n = findCorridor(*crowd_->getAgent(a.crowdIndex_), target, ref);
    if (n == 0 || (n == 1 && path_[0] != ref)) return false;
    applyCorridor(a, target, ref, n);
    return true;
}

bool NavigationSystem::setDestination(NavMeshAgent& a, Vector3 target) {
    if (a.crowdIndex_ < 0) return false;
    dtPolyRef ref;
    float end[3];
    if (!nearestPoly(target, kDestinationExtents, ref, end)) return false;
    if (!a.stopped_) {
        catchUp(a);
        const int n = findCorridor(*crowd_->getAgent(a.crowdIndex_), end, ref);
        if (n == 0) return false;
        applyCorridor(a, end, ref, n);
    }
    a.destination_ = fromDt(end);
    a.hasPath_ = true;
    a.arrivedRemaining_ = 0;
    return true;
}

void NavigationSystem::setStopped(NavMeshAgent& a, bool on) {
    if (a.stopped_ == on) return;
    a.stopped_ = on;
    if (a.crowdIndex_ < 0) return;
    if (on) {
        catchUp(a);
        crowd_->resetMoveTarget(a.crowdIndex_);
        slots_[static_cast<std::size_t>(a.crowdIndex_)].known = false;
    } else if (a.hasPath_ && !headFor(a)) {
        a.hasPath_ = false;
    }
}

bool NavigationSystem::warp(NavMeshAgent& a, Vector3 position) {
    if (a.slot_ < 0) return false;
    resetPath(a);
    return place(a, position);
}

void NavigationSystem::resetPath(NavMeshAgent& a) {
    a.hasPath_ = false;
    a.arrivedRemaining_ = 0;
    if (a.crowdIndex_ < 0) return;
    catchUp(a);
    crowd_->resetMoveTarget(a.crowdIndex_);
    slots_[static_cast<std::size_t>(a.crowdIndex_)].known = false;
}

void NavigationSystem::arrive(NavMeshAgent& a, float remaining) {
    crowd_->resetMoveTarget(a.crowdIndex_);
    // At creeping speed a dead stop looks the same as braking and leaves nothing to overshoot.
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->dvel, 0, 0, 0);
    slots_[static_cast<std::size_t>(a.crowdIndex_)].known = false;
    a.hasPath_ = false;
    a.arrivedRemaining_ = remaining;
}

float NavigationSystem::remainingDistance(const NavMeshAgent& a) const {
    if (!a.hasPath_) return a.arrivedRemaining_;
    if (!query_) return 0;
    dtPolyRef toRef;
    float to[3];
    if (!nearestPoly(a.destination_, kDestinationExtents, toRef, to)) return 0;
    if (a.crowdIndex_ < 0) {
        dtPolyRef fromRef;
        float from[3];
        if (!nearestPoly(a.placedAt_ - Vector3(0, a.baseOffset, 0), placementExtents(a), fromRef, from)) return 0;
        return pathLength(from, fromRef, to, toRef);
    }
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    // A corridor that stops short of the destination says little about the rest of the way.
    if (a.stopped_ || ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->corridor.getPathCount() == 0 ||
        ag->corridor.getLastPoly() != toRef)
        return pathLength(ag->npos, ag->corridor.getFirstPoly(), to, toRef);
    std::vector<float> verts(static_cast<std::size_t>(kCorridorPolys) * 3);
    int count = 0;
    query_->findStraightPath(ag->npos, ag->corridor.getTarget(), ag->corridor.getPath(), ag->corridor.getPathCount(),
                             verts.data(), nullptr, nullptr, &count, kCorridorPolys);
    float length = 0;
    const float* prev = ag->npos;
    for (int i = 0; i < count; ++i) {
        length += dtVdist(prev, &verts[static_cast<std::size_t>(i) * 3]);
        prev = &verts[static_cast<std::size_t>(i) * 3];
    }
    return length + dtVdist(prev, to);
}

Vector3 NavigationSystem::velocity(const NavMeshAgent& a) const {
    if (a.crowdIndex_ < 0) return {0, 0, 0};
    return fromDt(crowd_->getAgent(a.crowdIndex_)->vel);
}

float NavigationSystem::cornerDistance(const dtCrowdAgent& ag) {
    // Fresh corridors have no corners until the next step; only a one-polygon path is known to be straight.
    if (ag.ncorners == 0) return ag.corridor.getPathCount() <= 1 ? dtVdist(ag.npos, ag.corridor.getTarget()) : -1.0f;
    float length = 0;
    const float* prev = ag.npos;
    for (int i = 0; i < ag.ncorners; ++i) {
        length += dtVdist(prev, &ag.cornerVerts[i * 3]);
        prev = &ag.cornerVerts[i * 3];
    }
    return (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) ? length : -1.0f;
}

float NavigationSystem::desiredSpeed(const NavMeshAgent& a, float toEnd) const {
    const float v = std::max(0.0f, a.speed);
    if (toEnd < 0 || a.acceleration <= 0) return v;
    return std::min(v, std::sqrt(2 * a.acceleration * std::max(0.0f, toEnd - a.stoppingDistance)) + kCreepSpeed);
}

float NavigationSystem::crowdSpeedFor(const NavMeshAgent& a, const dtCrowdAgent& ag, float desired) {
    // The crowd slows agents over their last two radii on its own; undo that, within reason, so
    // that the braking of desiredSpeed is what decides.
    const float slowRadius = 2 * std::max(0.05f, a.radius);
    if (ag.ncorners == 0 || !(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)) return desired;
    const float toGoal = dtVdist2D(ag.npos, &ag.cornerVerts[(ag.ncorners - 1) * 3]);
    const float boosted = desired / std::clamp(toGoal / slowRadius, 0.1f, 1.0f);
    // Avoidance samples velocities up to this speed, so near others it must stay a true top speed.
    return ag.nneis > 0 ? std::min(boosted, std::max(desired, a.speed)) : boosted;
}

void NavigationSystem::followMovedObject(NavMeshAgent& a, Vector3 position) {
    const bool resumePath = a.hasPath_ && !a.stopped_;
    if (place(a, position - Vector3(0, a.baseOffset, 0))) {
        if (resumePath && !headFor(a)) a.hasPath_ = false;
    } else {
        a.placedAt_ = position;
    }
}

void NavigationSystem::writeBack(Transform& t, NavMeshAgent& a, const dtCrowdAgent& ag, double dt) {
    t.setPosition(fromDt(ag.npos) + Vector3(0, a.baseOffset, 0));
    a.placedAt_ = t.position();
    if (!a.updateRotation) return;
    const Vector3 flat(ag.vel[0], 0, ag.vel[2]);
    if (glm::dot(flat, flat) < 1e-4f) return;
    const float maxTurn = static_cast<float>(std::max(0.0f, a.angularSpeed) * dt);
    t.setRotation(math::rotateTowards(t.rotation(), math::lookRotation(flat), maxTurn));
}

bool NavigationSystem::viewerPosition(Vector3& out) {
    GameObject* viewer = viewer_.get();
    if (viewer && viewer->tag() != "Player") viewer = nullptr;
    if (!viewer && --viewerSearchWait_ <= 0) {
        viewer = GameObject::findWithTag("Player");
        viewer_ = viewer;
        viewerSearchWait_ = viewer ? 0 : kViewerSearchFrames;
    }
    if (!viewer) return false;
    out = viewer->transform().position();
    return true;
}

NavigationSystem::CrowdSlot& NavigationSystem::knownSlot(int index) {
    CrowdSlot& slot = slots_[static_cast<std::size_t>(index)];
    if (slot.known) return slot;
    const dtCrowdAgent& ag = *crowd_->getAgent(index);
    slot.known = true;
    slot.corners = ag.targetState == DT_CROWDAGENT_TARGET_VALID ? ag.ncorners : 0;
    slot.endDistance = cornerDistance(ag);
    slot.speed = std::sqrt(ag.vel[0] * ag.vel[0] + ag.vel[2] * ag.vel[2]);
    dtVcopy(slot.from, ag.npos);
    std::copy_n(ag.cornerVerts, slot.corners * 3, slot.cornerVerts);
    slot.glided = 0;
    slot.skipped = slot.passed = 0;
    slot.glideVelocity = fromDt(ag.vel);
    // The crowd finds an agent's corners before it moves it: a step may have gone past the
    // first, and gliding back to it would turn the agent round.
    if (slot.stepped)
        for (const float* behind = slot.stepFrom; slot.corners - slot.skipped > 1; ++slot.skipped) {
            const float* corner = &slot.cornerVerts[slot.skipped * 3];
            float ahead[3], leg[3];
            dtVsub(ahead, corner, slot.from);
            dtVsub(leg, corner, behind);
            if (dtVdot2D(ahead, leg) > 0) break;
            behind = corner;
        }
    slot.stepped = false;
    return slot;
}

void NavigationSystem::findGlideCorners(int index, CrowdSlot& slot) {
    dtCrowdAgent* ag = crowd_->getEditableAgent(index);
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->corridor.getPathCount() == 0) return;
    ag->ncorners = ag->corridor.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys, DT_CROWDAGENT_MAX_CORNERS,
                                            query_.get(), &filter_);
    slot.known = false;
    knownSlot(index);
}

void NavigationSystem::glide(Transform& t, NavMeshAgent& a, CrowdSlot& slot, double dt) {
    const float speed = std::min(slot.speed, std::max(0.0f, a.speed));
    if (slot.corners <= slot.skipped || speed < 1e-4f) return;
    // The way along the corners lies inside the corridor, so gliding along it meets no wall.
    slot.glided += speed * static_cast<float>(dt);
    float left = slot.glided;
    Vector3 at = fromDt(slot.from);
    int i = slot.skipped;
    for (; i < slot.corners; ++i) {
        const Vector3 corner = fromDt(&slot.cornerVerts[i * 3]);
        const float leg = math::distance(at, corner);
        if (leg > left) {
            slot.glideVelocity = (corner - at) * (speed / leg);
            at += (corner - at) * (left / leg);
            break;
        }
        at = corner;
        left -= leg;
    }
    slot.passed = std::min(i, slot.corners - 1) - slot.skipped;
    t.setPosition(at + Vector3(0, a.baseOffset, 0));
    a.placedAt_ = t.position();
}

void NavigationSystem::catchUp(NavMeshAgent& a) {
    if (a.crowdIndex_ < 0) return;
    CrowdSlot& slot = slots_[static_cast<std::size_t>(a.crowdIndex_)];
    if (!slot.known || slot.glided <= 0) return;
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    float at[3];
    toDt(a.placedAt_ - Vector3(0, a.baseOffset, 0), at);
    ag->corridor.movePosition(at, query_.get(), &filter_);
    dtVcopy(ag->npos, ag->corridor.getPos());
    // It goes on as it was seen to go, not as it went when last stepped.
    toDt(slot.glideVelocity, ag->vel);
    // What is left of its corners is what it has not reached, as the crowd would find them here.
    const int gone = std::min(ag->ncorners, slot.skipped + slot.passed);
    ag->ncorners -= gone;
    std::copy_n(ag->cornerVerts + gone * 3, ag->ncorners * 3, ag->cornerVerts);
    std::copy_n(ag->cornerFlags + gone, ag->ncorners, ag->cornerFlags);
    std::copy_n(ag->cornerPolys + gone, ag->ncorners, ag->cornerPolys);
    slot.known = false;
}

void NavigationSystem::keepBoundary(dtCrowdAgent& ag, CrowdSlot& slot, const dtCrowdAgentParams& params) {
    char& thin = slot.thinBoundary;
    if (params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) {
        // Sampling needs the walls all round: an empty boundary has the crowd gather them now.
        if (thin) ag.boundary.reset();
        thin = 0;
        return;
    }
    // The crowd refreshes a boundary the agent has walked away from, or one that lost a polygon:
    // refresh it first with the agent's own polygon only, and the crowd finds nothing to do.
    const float threshold = params.collisionQueryRange * 0.25f;
    const dtPolyRef at = ag.corridor.getFirstPoly();
    if (!at) return;
    if (thin && dtVdist2DSqr(ag.npos, ag.boundary.getCenter()) <= threshold * threshold &&
        ag.boundary.isValid(query_.get(), &filter_))
        return;
    ag.boundary.update(at, ag.npos, 0.01f, query_.get(), &filter_);
    thin = 1;
}

void NavigationSystem::cutCorridor(dtCrowdAgent& ag, CrowdSlot& slot) {
    slot.cutLast = 0;
    if (ag.state != DT_CROWDAGENT_STATE_WALKING || ag.targetState != DT_CROWDAGENT_TARGET_VALID) return;
    const int n = ag.corridor.getPathCount();
    const float* target = ag.corridor.getTarget();
    if (n <= kCutPolys || dtVdist(ag.npos, target) < kCutClear) return;
    const dtPolyRef* path = ag.corridor.getPath();
    // The new end lies on the edge of the last polygon kept, the point of it nearest the old end:
    // the agent heads on the way it would, if along a line of its own out of sight.
    float end[3];
    int keep = kCutPolys;
    for (;; ++keep) {
        if (keep >= n || dtStatusFailed(query_->closestPointOnPolyBoundary(path[keep - 1], target, end))) return;
        if (dtVdist2DSqr(ag.npos, end) >= kCutAhead * kCutAhead) break;
    }
    slot.cutFrom = static_cast<int>(cutTails_.size());
    slot.cutCount = n - keep;
    slot.cutLast = path[keep - 1];
    cutTails_.insert(cutTails_.end(), path + keep, path + n);
    dtVcopy(slot.cutTarget, target);
    // The crowd replans a corridor that ends short of its target after a while; this one only looks so.
    slot.cutReplan = ag.targetReplanTime;
    ag.targetReplanTime = 0;
    cutPath_.assign(path, path + keep);
    ag.corridor.setCorridor(end, cutPath_.data(), keep);
}

void NavigationSystem::restoreCorridor(dtCrowdAgent& ag, CrowdSlot& slot) {
    const dtPolyRef last = slot.cutLast;
    slot.cutLast = 0;
    // A crowd that lost the agent or its target did so for reasons of its own: leave it to that.
    if (ag.state != DT_CROWDAGENT_STATE_WALKING || ag.targetState != DT_CROWDAGENT_TARGET_VALID ||
        ag.corridor.getLastPoly() != last)
        return;
    const dtPolyRef* tail = &cutTails_[static_cast<std::size_t>(slot.cutFrom)];
    const dtPolyRef first = ag.corridor.getFirstPoly();
    cutPath_.assign(ag.corridor.getPath(), ag.corridor.getPath() + ag.corridor.getPathCount());
    // Pushed onto a polygon further along than the cut, the agent goes on from there.
    for (int j = 0; j < slot.cutCount; ++j)
        if (tail[j] == first) {
            cutPath_.assign(1, first);
            tail += j + 1;
            slot.cutCount -= j + 1;
            break;
        }
    cutPath_.insert(cutPath_.end(), tail, tail + slot.cutCount);
    // The crowd's corridors hold 255 polygons and drop what lies beyond, as it does itself.
    const auto count = std::min<std::size_t>(cutPath_.size(), 255);
    ag.corridor.setCorridor(slot.cutTarget, cutPath_.data(), static_cast<int>(count));
    ag.targetReplanTime += slot.cutReplan;
    // The corners end where the cut did, which is not the end of the way.
    if (ag.ncorners > 0) ag.cornerFlags[ag.ncorners - 1] &= static_cast<unsigned char>(~DT_STRAIGHTPATH_END);
}

void NavigationSystem::keepPace(dtCrowdAgent& ag, const CrowdSlot& slot, float speed, double dt) {
    // The way on is towards the first corner, found where the step set off; a velocity chosen
    // to keep clear of others may point elsewhere.
    float heading[3] = {ag.vel[0], 0, ag.vel[2]};
    if (ag.targetState == DT_CROWDAGENT_TARGET_VALID && ag.ncorners > 0) dtVsub(heading, ag.cornerVerts, slot.stepFrom);
    heading[1] = 0;
    const float headingLength = dtVlen(heading);
    if (headingLength < 1e-4f) return;
    dtVscale(heading, heading, 1 / headingLength);
    float move[3];
    dtVsub(move, ag.npos, slot.stepFrom);
    move[1] = 0;
    // On at the pace it walks, never back and never beyond its speed, and aside no farther than on.
    const float most = std::max(0.0f, speed) * static_cast<float>(dt);
    const float along = std::clamp(dtVdot2D(ag.vel, heading) * static_cast<float>(dt), 0.0f, most);
    float aside[3];
    dtVmad(aside, move, heading, -dtVdot2D(move, heading));
    const float asideLength = dtVlen(aside), asideMost = std::min(along, std::sqrt(most * most - along * along));
    if (std::fabs(along - dtVdot2D(move, heading)) < 1e-5f && asideLength <= asideMost) return;
    if (asideLength > asideMost) dtVscale(aside, aside, asideMost / asideLength);
    float to[3];
    dtVmad(to, slot.stepFrom, heading, along);
    dtVadd(to, to, aside);
    to[1] = ag.npos[1];
    ag.corridor.movePosition(to, query_.get(), &filter_);
    dtVcopy(ag.npos, ag.corridor.getPos());
}

void NavigationSystem::stepDue(float dt) {
    // The crowd steps its active agents, and between steps all rest inactive.
    for (int i : due_) crowd_->getEditableAgent(i)->active = true;
    crowd_->update(dt, nullptr);
    for (int i : due_) crowd_->getEditableAgent(i)->active = false;
}

void NavigationSystem::lateStep(double dt) {
    if (agents_.empty()) return;
    // Agents may leave or join while this runs (a script reacting to a move), so walk a copy.
    frameAgents_.clear();
    bool followed = false;
    for (std::size_t k = 0; k < agents_.size(); ++k) frameAgents_.push_back({agents_[k], nullptr, agentTransforms_[k], {}});
    for (FrameAgent& f : frameAgents_) {
        NavMeshAgent* a = f.ref.get();
        f.agent = a;
        if (!a) continue;
        f.at = f.transform->position();
        if (a->slot_ < 0) continue;
        const Vector3 moved = f.at - a->placedAt_;
        if (glm::dot(moved, moved) > 1e-8f) {
            followMovedObject(*a, f.at);
            f.at = a->transform().position();
            followed = true;
        }
    }
    if (!crowd_ || dt <= 0) return;
    ++frame_;
    slots_.resize(static_cast<std::size_t>(crowdCapacity_));
    Vector3 viewer;
    const bool seen = viewerPosition(viewer);
    // Agents due a step: near ones every frame, far ones every few frames, spread over the
    // frames by crowd index. Each step is a frame's: between its steps a far agent glides on,
    // and the crowd takes it on from there, so it never walks the time it missed again.
    due_.clear();
    cutTails_.clear();
    for (const FrameAgent& f : frameAgents_) {
        // Following a moved object is the only thing here that may have let a script run.
        NavMeshAgent* a = followed ? f.ref.get() : f.agent;
        if (!a || a->crowdIndex_ < 0) continue;
        const auto index = static_cast<std::size_t>(a->crowdIndex_);
        CrowdSlot& slot = slots_[index];
        slot.agent = a;
        slot.transform = f.transform;
        double& since = slot.since;
        since += dt;
        const float distance = seen ? math::distance(followed ? a->transform().position() : f.at, viewer) : 0.0f;
        int interval = distance > a->farStepDistance ? std::clamp(a->farStepInterval, 1, kMaxFarStepInterval) : 1;
        // The last metres are walked at the full rate, so a far agent stops where a near one would.
        if (interval > 1 && a->hasPath_) {
            const float toEnd = knownSlot(a->crowdIndex_).endDistance;
            if (toEnd >= 0 && toEnd <= a->stoppingDistance + 2 * a->speed * static_cast<float>(interval * dt))
                interval = 1;
        }
        if (interval > 1 && (frame_ + index) % static_cast<std::uint64_t>(interval) != 0 && since < interval * dt * 1.5) {
            CrowdSlot& known = knownSlot(a->crowdIndex_);
            if (known.corners == 0 && known.speed >= 1e-4f && a->hasPath_ && !a->stopped_)
                findGlideCorners(a->crowdIndex_, known);
            glide(*f.transform, *a, known, dt);
            continue;
        }
        catchUp(*a);
        const float step = static_cast<float>(since);
        const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex_);
        float maxSpeed = std::max(0.0f, a->speed);
        if (a->hasPath_ && !a->stopped_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
            const float toEnd = knownSlot(a->crowdIndex_).endDistance;
            const float desired = desiredSpeed(*a, toEnd);
            maxSpeed = crowdSpeedFor(*a, *ag, desired);
            const float reach = std::max(kArriveDistance, desired * static_cast<float>(dt));
            if (toEnd >= 0 && toEnd <= a->stoppingDistance + reach &&
                (ag->corridor.getLastPoly() == ag->targetRef || !extendPath(*a)))
                arrive(*a, toEnd);
        }
        Avoidance avoidance = distance <= a->avoidanceFullRange ? Avoidance::Full
                              : distance <= a->avoidanceRange   ? Avoidance::Low
                                                                : Avoidance::None;
        // Without avoidance two agents meeting head-on only push each other back: one held up
        // among others for a while samples coarsely until it is under way again.
        float& held = slot.heldUp;
        const float speedNow = std::sqrt(ag->vel[0] * ag->vel[0] + ag->vel[2] * ag->vel[2]);
        held = a->hasPath_ && !a->stopped_ && ag->nneis > 0 && speedNow < kHeldUpSpeed * a->speed ? held + step : 0.0f;
        if (avoidance == Avoidance::None && held > kHeldUpTime) avoidance = Avoidance::Low;
        dtCrowdAgentParams params = paramsOf(*a, maxSpeed, avoidance);
        // Far agents pass through one another. They would meet only in the chunks their steps
        // come in, gliding through each other in between, and pushed apart a chunk at a time
        // they were thrown back and on.
        const bool far = seen && distance > a->farStepDistance;
        if (far) params.collisionQueryRange = 0;
        dtCrowdAgent& stepped = *crowd_->getEditableAgent(a->crowdIndex_);
        if (since > dt) {
            // What the crowd times by its steps goes by the time that passed, and the velocity
            // may turn as far as it could have over that time.
            const auto missed = static_cast<float>(since - dt);
            stepped.targetReplanTime += missed;
            stepped.topologyOptTime += missed;
            params.maxAcceleration *= static_cast<float>(since / dt);
        }
        crowd_->updateAgentParameters(a->crowdIndex_, &params);
        keepBoundary(stepped, slot, params);
        if (interval > 1 && avoidance == Avoidance::None) cutCorridor(stepped, slot);
        dtVcopy(slot.stepFrom, stepped.npos);
        slot.far = far;
        due_.push_back(a->crowdIndex_);
    }
    if (due_.empty()) return;
    stepDue(static_cast<float>(dt));
    for (int index : due_) {
        CrowdSlot& slot = slots_[static_cast<std::size_t>(index)];
        slot.known = false;
        slot.stepped = true;
        if (slot.cutLast) restoreCorridor(*crowd_->getEditableAgent(index), slot);
        if (slot.far && slot.agent) keepPace(*crowd_->getEditableAgent(index), slot, slot.agent->speed, dt);
        if (NavMeshAgent* a = slot.agent; a && a->crowdIndex_ == index)
            writeBack(*slot.transform, *a, *crowd_->getAgent(index), slot.since);
        slot.since = 0;
    }
}

}  // namespace detail

// Agent ---------------------------------------------------------------------------------------

bool NavMeshAgent::isOnNavMesh() const { return crowdIndex_ >= 0; }

bool NavMeshAgent::setDestination(Vector3 target) {
    auto* sys = detail::navigationSystem();
    return sys && sys->setDestination(*this, target);
}

void NavMeshAgent::setStopped(bool on) {
    if (auto* sys = detail::navigationSystem()) sys->setStopped(*this, on);
    else stopped_ = on;
}

float NavMeshAgent::remainingDistance() const {
    auto* sys = detail::navigationSystem();
    return sys ? sys->remainingDistance(*this) : 0.0f;
}

Vector3 NavMeshAgent::velocity() const {
    auto* sys = detail::navigationSystem();
    return sys ? sys->velocity(*this) : Vector3{0, 0, 0};
}

bool NavMeshAgent::warp(Vector3 position) {
    auto* sys = detail::navigationSystem();
    return sys && sys->warp(*this, position);
}

void NavMeshAgent::resetPath() {
    if (auto* sys = detail::navigationSystem()) sys->resetPath(*this);
    else hasPath_ = false;
}

void NavMeshAgent::onEnable() {
    if (auto* sys = detail::navigationSystem()) sys->addAgent(*this);
}

void NavMeshAgent::onDisable() {
    if (auto* sys = detail::navigationSystem()) sys->removeAgent(*this);
}

}  // namespace engine

using engine::NavMeshAgent;

ENGINE_TYPE(NavMeshAgent, engine::Behaviour) {
    t.field("speed", &NavMeshAgent::speed);
    t.field("acceleration", &NavMeshAgent::acceleration);
    t.field("angularSpeed", &NavMeshAgent::angularSpeed);
    t.field("stoppingDistance", &NavMeshAgent::stoppingDistance);
    t.field("radius", &NavMeshAgent::radius);
    t.field("height", &NavMeshAgent::height);
    t.field("baseOffset", &NavMeshAgent::baseOffset);
    t.field("updateRotation", &NavMeshAgent::updateRotation);
    t.field("avoidanceFullRange", &NavMeshAgent::avoidanceFullRange);
    t.field("avoidanceRange", &NavMeshAgent::avoidanceRange);
    t.field("farStepDistance", &NavMeshAgent::farStepDistance);
    t.field("farStepInterval", &NavMeshAgent::farStepInterval);
    t.property("isStopped", &NavMeshAgent::isStopped, &NavMeshAgent::setStopped);
    t.property("isOnNavMesh", &NavMeshAgent::isOnNavMesh);
    t.property("hasPath", &NavMeshAgent::hasPath);
    t.property("destination", &NavMeshAgent::destination);
    t.property("remainingDistance", &NavMeshAgent::remainingDistance);
    t.property("velocity", &NavMeshAgent::velocity);
    t.op("setDestination", &NavMeshAgent::setDestination);
    t.op("stop", &NavMeshAgent::stop);
    t.op("resume", &NavMeshAgent::resume);
    t.op("resetPath", &NavMeshAgent::resetPath);
    t.op("warp", &NavMeshAgent::warp);
}
