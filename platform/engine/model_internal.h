#pragma once
// What the model components share inside the engine.

#include <vector>

#include "platform/engine/api/model.h"

namespace engine::detail {

/// The data a component's `mesh` names (a primitive, a file, "file#node"), with the picked node
/// in `node` (-1: the whole file); nullptr, reported once per file on the error log, when it
/// cannot be had.
const ModelData* resolveModel(const std::string& mesh, const GameObject& owner, int& node);
/// The meshes below `picked` (or every root when -1) in their rest pose, and their bounds.
void collectParts(const ModelData& data, int picked, std::vector<ModelPart>& parts, Bounds& bounds);
/// Reports a material name that assets/materials.json does not hold.
void checkMaterial(const std::string& material, const GameObject& owner);
/// The transform's world position, rotation and scale as one matrix.
glm::mat4 worldMatrixOf(const Transform& t);

}  // namespace engine::detail
