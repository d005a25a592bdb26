/*
 * Drawing runs in two stages. The first flattens the visible nodes into a sorted list with one
 * record for each material slot that has something to draw, and the second walks that list and
 * draws each pass of the chosen sub-shader. Records borrow pointers to the nodes, materials and
 * shader, so the visible list must stay alive and unchanged until the records are used up.
 */
#include "Runtime/Camera/ReplacementRenderLoop.h"

#include <algorithm>

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

std::vector<ReplacementRecord> BuildShaderReplacement(const VisibleNodes& visible, Shader& shader,
                                                      const std::string& tagName, const Matrix4x4f& worldToCamera)
{
    // -1 doubles as the "no filter" mark: the tag lookup below is then skipped and sub-shader 0 is
    // taken.
    const int32_t tagID = tagName.empty() ? -1 : ShaderLang::GetShaderTagID(tagName);
    std::vector<ReplacementRecord> records;
    records.reserve(visible.size() / 4);
    for (const VisibleNode& node : visible)
    {
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr)
            continue;
        const Vector3f centre = node.worldAABB.GetCenter();
        // Only the third row of the matrix is needed, since the sort uses nothing but the
        // view-space z of the box centre.
        const float depth = worldToCamera.Get(2, 0) * centre.x + worldToCamera.Get(2, 1) * centre.y +
                            worldToCamera.Get(2, 2) * centre.z + worldToCamera.Get(2, 3);
        for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
        {
            Zentro::Material* material = renderer->GetMaterial(i);
            // An empty slot falls back to the default material and is skipped only if there is
            // none; the tag test then applies to the fallback too.
            if (material == nullptr)
                material = Zentro::Material::GetDefaultMaterial();
            if (material == nullptr)
                continue;
            int32_t subShader = 0;
            if (tagID != -1)
            {
                const Shader* own = material->GetShader();
                const ShaderLang::IntShader* ownShader = own != nullptr ? own->GetShader() : nullptr;
                const int32_t value = ownShader != nullptr ? ownShader->GetTag(tagID, true) : -1;
                if (value == -1)
                    continue;
                subShader = shader.GetSubShaderWithTagValue(tagID, value);
                if (subShader < 0)
                    continue;
            }
            // The slot number is stored because skipped slots make a record's position useless for
            // finding its subset later.
            records.push_back({depth, subShader, material, &node, &shader, i});
        }
    }
    // For example, (sub-shader, depth) pairs (0, -20), (1, -2), (0, -5) become (0, -5), (0, -20),
    // (1, -2). Equal records keep the order of the visible list.
    std::stable_sort(records.begin(), records.end(), [](const ReplacementRecord& a, const ReplacementRecord& b) {
        if (a.subShaderIndex != b.subShaderIndex)
            return a.subShaderIndex < b.subShaderIndex;
        return a.depth > b.depth;
    });
    return records;
}

void RenderSceneShaderReplacement(const VisibleNodes& visible, Shader& shader, const std::string& tagName)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    const Matrix4x4f worldToCamera = camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity;
    const std::vector<ReplacementRecord> records = BuildShaderReplacement(visible, shader, tagName, worldToCamera);
    ShaderLang::IntShader* replacement = shader.GetShader();
    if (replacement == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(worldToCamera.GetPtr());
    for (const ReplacementRecord& record : records)
    {
        // With an empty tag name, index 0 was recorded without a check, so a replacement that has
        // no sub-shaders is caught here.
        if (record.subShaderIndex < 0 || record.subShaderIndex >= static_cast<int32_t>(replacement->subShaders.size()))
            continue;
        device.SetInverseScale(1.0f);
        const ShaderLang::SubShader& sub = *replacement->subShaders[static_cast<size_t>(record.subShaderIndex)];
        BaseRenderer& renderer = *record.node->renderer;
        for (size_t pass = 0; pass < sub.passes.size(); ++pass)
        {
            const ChannelBindings* channels =
                record.material->SetPassWithShader(static_cast<int32_t>(pass), &shader, record.subShaderIndex);
            // Null channels drop this pass only; the record's later passes are still tried.
            if (channels == nullptr)
                continue;
            SetupObjectMatrix(record.node->worldMatrix, record.node->transformType);
            renderer.Render(renderer.GetSubsetIndex(record.materialIndex), *channels);
        }
    }
}
