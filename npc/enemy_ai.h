#pragma once

#include <vector>

#include "platform/engine.h"

/// Walks a fixed loop of four patrol points, 0, 1, 2, 3, 0, ..., starting at a random one, and
/// turns to the next point once it is closer than 1.0 unit to the current one.
class EnemyAI : public engine::Behaviour {
public:
    /// Points used: the first four of `target`.
    static constexpr int kPoints = 4;
    /// Closer than this to its point, m, the character turns to the next one.
    static constexpr float kReachDistance = 1.0f;

    engine::Ref<engine::NavMeshAgent> agent;
    /// The patrol points; the list holds at least four.
    std::vector<engine::Ref<engine::GameObject>> target;
    /// Index of the point the character walks to. [Limit: 0..3]
    int currentTarget = 0;

    void start() override;
    void update() override;

    /// False for a character whose patrol could not start: it stands still for good.
    bool hasPatrol() const { return hasPatrol_; }

private:
    engine::Vector3 pointPosition(int index) const;
    void headFor(int index);
    bool hasPatrol_ = false;
};
