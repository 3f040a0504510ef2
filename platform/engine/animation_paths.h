#pragma once
// Shared by clips and their player: how a curve or event finds its object, and how a curve's
// value lands on it.

#include <string>
#include <string_view>

#include "platform/engine.h"

namespace engine::detail {

/// "." and a leading "./" mean the playing object itself; what is left is a path of child names.
std::string normalizeAnimationPath(std::string_view path);
/// The object at a normalised path below `root` ("" is `root`), inactive ones included.
GameObject* findAnimationTarget(GameObject& root, std::string_view path);
/// Sets the curve's property of `target` to its value at `time`. Setting the active flag runs
/// the target's hooks.
void applyCurveValue(const AnimationCurve& curve, GameObject& target, float time);

}  // namespace engine::detail
