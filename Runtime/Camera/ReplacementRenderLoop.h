#pragma once
// Drawing a camera's visible renderers with a replacement shader instead of their own, keeping
// their materials' values. With a tag name, each material is drawn with the replacement's first
// sub-shader whose value of that tag equals the value in the material's own shader (first
// sub-shader); materials without the tag or without a matching sub-shader are not drawn. With an
// empty tag name every material is drawn with the replacement's first sub-shader. No lights,
// lightmaps, queues or batching take part; records are drawn by sub-shader, nearest first.
// No camera sets a replacement shader in this game: callers supply the shader and tag.

#include <string>
#include <vector>

#include "Runtime/Camera/Culler.h"

class Shader;
namespace Zentro
{
class Material;
}

struct ReplacementRecord
{
    float depth; // view-space z: larger is nearer
    int32_t subShaderIndex;
    Zentro::Material* material;
    const VisibleNode* node;
    Shader* shader;
    int32_t materialIndex;
};

// The records the loop draws, built and sorted (exposed for tests).
std::vector<ReplacementRecord> BuildShaderReplacement(const VisibleNodes& visible, Shader& shader,
                                                      const std::string& tagName, const Matrix4x4f& worldToCamera);

// Builds, sorts and draws with the render manager's current camera's world-to-camera matrix
// (identity without a camera).
void RenderSceneShaderReplacement(const VisibleNodes& visible, Shader& shader, const std::string& tagName);
