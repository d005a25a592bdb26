#pragma once
// Groups the renderers of one object into up to eight levels of detail, finest first. Each level
// lists the renderers that draw it and the screen-relative height above which it is used. The
// group does no drawing: it registers with the LOD group registry, which turns its levels into
// distances, and writes its index and each listed renderer's level mask into that renderer's scene
// node, so culling keeps a renderer only while one of its levels is selected. Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Renderer;

struct LODRenderer
{
    PPtr<Renderer> renderer;

    ZENTRO_DECLARE_TRANSFER_STRUCT(LODRenderer)
};

struct LOD
{
    float screenRelativeHeight = 0.0f;
    std::vector<LODRenderer> renderers;

    ZENTRO_DECLARE_TRANSFER_STRUCT(LOD)
};

class LODGroup : public Zentro::Component, public LODGroupLink
{
public:
    static constexpr int32_t kClassID = ClassID::kLODGroup;

    LODGroup(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    // More than eight levels are cut to the first eight.
    void CheckConsistency() override;
    void Reset() override;
    // A new component's levels: heights 0.6, 0.3 and 0.1, no renderers.
    void ResetFromContext() override;
    ZENTRO_DECLARE_TRANSFER()
    void Deactivate(int32_t mode) override;

    // --- LODGroupLink ---
    int32_t GetLODCount() const override { return static_cast<int32_t>(m_LODs.size()); }
    float GetScreenRelativeHeight(int32_t level) const override;
    float GetScreenRelativeTransitionHeight() const override { return m_ScreenRelativeTransitionHeight; }
    void SetLODIndex(int32_t index) override;
    void GetRendererLODInfo(int32_t rendererInstanceID, int32_t& index, uint32_t& mask) const override;
    void RemoveRenderer(const void* renderer) override;

    void Register();
    void Unregister();
    // The transform moved (changeMask holds kScaleChanged when the distances need recomputing).
    void OnTransformChanged(int32_t changeMask);

    Vector3f GetWorldReferencePoint() const;
    float GetWorldSize() const;

    void SetLODs(const std::vector<LOD>& lods) { m_LODs = lods; }
    const std::vector<LOD>& GetLODs() const { return m_LODs; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetEnabled() const { return m_Enabled; }
    void SetSize(float size) { m_Size = size; }
    void SetLocalReferencePoint(const Vector3f& point) { m_LocalReferencePoint = point; }
    void SetScreenRelativeTransitionHeight(float height) { m_ScreenRelativeTransitionHeight = height; }
    int32_t GetLODIndex() const { return m_LODIndex; }
    const std::vector<Renderer*>& GetLinkedRenderers() const { return m_LinkedRenderers; }

    static void RegisterClassInfo();
    static void InitializeClass();
    static void CleanupClass();

protected:
    ~LODGroup() override;

private:
    void LinkRenderers();
    void UnlinkRenderers();

    Vector3f m_LocalReferencePoint;
    float m_Size = 1.0f;
    std::vector<LOD> m_LODs;
    int32_t m_LODIndex = -1;
    bool m_Enabled = true;
    float m_ScreenRelativeTransitionHeight = 0.0f;
    std::vector<Renderer*> m_LinkedRenderers;
};
