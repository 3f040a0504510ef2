#pragma once
// Conversions between engine vectors and Bullet's and the pose stamp of a transform, shared by the collision world, its ray
// queries and the character mover. Only platform/engine/ includes this.

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cstdint>

#include "platform/engine.h"

namespace engine::detail {

inline btVector3 toBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }

/// The latest change stamp along a transform's parent chain: unchanged, its world pose is too.
inline std::uint64_t chainStamp(const Transform& t) {
    std::uint64_t s = 0;
    for (const Transform* p = &t; p; p = p->parent()) s = std::max(s, p->changeStamp());
    return s;
}

}  // namespace engine::detail
