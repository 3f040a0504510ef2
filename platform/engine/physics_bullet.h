#pragma once
// Conversions between engine vectors and Bullet's, shared by the collision world, its ray
// queries and the character mover. Only platform/engine/ includes this.

#include <btBulletCollisionCommon.h>

#include "platform/engine.h"

namespace engine::detail {

inline btVector3 toBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }

}  // namespace engine::detail
