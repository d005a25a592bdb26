#pragma once
// The part of every renderer that culling and the render loops use: drawing settings, the cached
// world matrix and bounds, and the visibility state. Culling and the render loops hold only
// BaseRenderer pointers; a Renderer embeds exactly one. Main thread only.

#include <cstdint>
#include <memory>
#include <utility>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/Camera/CustomProperties.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"

struct ChannelBindings;
class GfxDevice;
namespace ShaderLang
{
class PropertySheet;
class SubShader;
}
namespace Zentro
{
class Material;
}

enum RendererType : uint8_t
{
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererParticle = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
};

// The block culling copies whole into each visible node: world matrix, world and local bounds,
// inverse scale and transform type, in this order.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    float invScale = 1.0f;
    int32_t transformType = 0;
};

// A batch renderable too: the forward loop hands runs of mesh renderers to the batch renderer.
class BaseRenderer : public BatchRenderable
{
public:
    explicit BaseRenderer(uint8_t rendererType);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // --- Virtual operations, in slot order ---
    // Draws one subset (a sub-mesh) with the pass's channel bindings.
    void Render(int32_t subsetIndex, const ChannelBindings& channels) override = 0;
    virtual void UpdateTransformInfo() = 0;
    virtual void RendererBecameVisible() { m_IsVisibleInScene = true; }
    virtual void RendererBecameInvisible() { m_IsVisibleInScene = false; }
    virtual int32_t GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int32_t GetMaterialCount() const = 0;
    virtual PPtr<Zentro::Material> GetMaterial(int32_t index) const = 0;
    virtual int32_t GetSubsetIndex(int32_t index) const { return index; }
    virtual const void* GetStaticBatchData() const { return nullptr; }
    // Non-zero for a renderer drawing part of a combined static mesh (the mesh's instance ID).
    virtual int32_t GetStaticBatchKey() const { return 0; }
    // The scene registry tells the renderer its node's handle (-1: not registered) when it adds it
    // or moves it to another slot.
    virtual void SetSceneHandle(int32_t handle) = 0;
    virtual int32_t GetSceneHandle() const { return -1; }

    // -1 stores 255 (none); 0-255 as they are; anything else stores 255 with an error.
    void SetLightmapIndex(int32_t index);
    // The stored index, 255 read as -1.
    int32_t GetLightmapIndex() const { return m_LightmapIndex == 255 ? -1 : m_LightmapIndex; }
    bool IsLightmapped() const { return m_LightmapIndex < 254; }
    const Vector4f& GetLightmapTilingOffset() const { return m_LightmapTilingOffset; }
    void SetLightmapTilingOffset(const Vector4f& value) { m_LightmapTilingOffset = value; }
    int32_t GetRendererType() const override { return m_RendererType; }
    bool GetCastShadows() const { return m_CastShadows; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    bool GetBecameVisibleState() const { return m_IsVisibleInScene; }

    // The world bounds, the transform info brought up to date first when either flag is dirty.
    AABB GetWorldAABB();
    const TransformInfo& GetTransformInfo();
    const Matrix4x4f& GetWorldMatrix() { return GetTransformInfo().worldMatrix; }
    // Without bringing the info up to date.
    const TransformInfo& GetCachedTransformInfo() const { return m_TransformInfo; }

    // The renderer's own shader property values (owned; null when it has none, the materials'
    // values then serve alone).
    const CustomProperties* GetCustomProperties() const { return m_CustomProperties.get(); }
    void SetCustomProperties(std::unique_ptr<CustomProperties> properties)
    {
        m_CustomProperties = std::move(properties);
    }
    // False, touching nothing, without custom properties. Otherwise writes each of them that the
    // pass uses (of the sub-shader holding it) into the sheet by its type, then makes the device
    // re-apply its texture combiners when anything was written; true.
    bool ApplyCustomProperties(ShaderLang::PropertySheet& sheet, const ShaderLang::SubShader& passes,
                               int32_t passIndex) const;
    // Renderers drawing their own geometry call this right before the draw: the device gets the
    // custom properties for that one draw; without any it is not called.
    void HandCustomPropertiesTo(GfxDevice& device) const;

protected:
    Vector4f m_LightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f};
    uint8_t m_RendererType;
    uint8_t m_LightmapIndex = 255;
    bool m_CastShadows = true;
    bool m_ReceiveShadows = true;
    bool m_IsVisibleInScene = false;
    bool m_TransformDirty = true;
    bool m_BoundsDirty = true;
    TransformInfo m_TransformInfo;
    std::unique_ptr<CustomProperties> m_CustomProperties;
};
