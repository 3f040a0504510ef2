#pragma once
// What the model components share inside the engine.

#include <vector>

#include "platform/engine/api/model.h"

namespace engine::detail {

/// The data a component's `mesh` names (a primitive, a file, "file#node": that node's meshes
/// alone), with its meshes in their rest pose in `parts` and their bounds; nullptr and no parts,
/// reported once per file on the error log, when it cannot be had.
const ModelData* loadModel(const std::string& mesh, const GameObject& owner, std::vector<ModelPart>& parts,
                           Bounds& bounds);
/// Reports a material name that assets/materials.json does not hold.
void checkMaterial(const std::string& material, const GameObject& owner);
/// The transform's world position, rotation and scale as one matrix.
glm::mat4 worldMatrixOf(const Transform& t);

}  // namespace engine::detail
