#pragma once
// Renders the scene as seen from its game object's transform, into the screen or a render
// texture: the view settings, the cached projection, view and view-projection matrices, its place
// in the render manager's lists, its cull into its own visible list, and one rendering (target,
// "OnPreRender", clear, the render loop of its path, "OnPostRender"). Main thread only.

#include <cstdint>
#include <memory>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"

class RenderTexture;
struct RenderLoop;
namespace Zentro
{
class Material;
}

enum CameraClearFlags : uint32_t
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepth = 3,
    kCameraClearNothing = 4,
};

enum CameraRenderFlags : int32_t
{
    kCameraRenderSetRenderTarget = 2,
    kCameraRenderPrepareImageFilters = 4,
};

class Camera : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kCamera;

    Camera(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()
    void AddToManager() override;
    void RemoveFromManager() override;

    // --- Settings ---
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetNearClipPlane(float value);
    void SetFarClipPlane(float value);
    void SetFieldOfView(float value);
    void SetOrthographicSize(float value);
    void SetOrthographic(bool value);
    void SetAspect(float value);
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void SetNormalizedViewportRect(const Rectf& rect);
    // A pixel rect of the target (its render texture, else the window): stored as the normalized
    // rect; a target of zero width or height stores (0, 0, 0, 0).
    void SetPixelRect(const Rectf& rect);
    Rectf GetPixelRect() const { return GetScreenViewportRect(); }
    // Exactly 32 floats, one per layer (0 uses the far clip plane); false for another count, which
    // the script layer raises as an exception with kLayerCullDistancesCountMessage.
    bool SetLayerCullDistances(const float* distances, size_t count);
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    static constexpr const char* kLayerCullDistancesCountMessage =
        " Array needs to contain exactly 32 floats for layerCullDistances.";
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetHDR() const { return m_HDR; }
    // True after a target set-up that found HDR render textures usable.
    bool IsHDRPossible() const { return m_HDRPossible; }
    void SetDepth(float depth);
    void SetTargetTexture(PPtr<RenderTexture> texture);
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    float GetFieldOfView() const { return m_FieldOfView; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    bool GetOrthographic() const { return m_Orthographic; }
    // World units per second the camera moved over the last frame.
    const Vector3f& GetVelocity() const { return m_Velocity; }
    float GetDepth() const { return m_Depth; }
    float GetAspect() const { return m_Aspect; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    PPtr<RenderTexture> GetTargetTexture() const { return m_TargetTexture; }
    int32_t GetRenderingPath() const;

    // --- Queries ---
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    Rectf GetScreenViewportRect() const;
    Rectf GetCameraTargetRect() const;
    bool IsValidToRender() const;
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr) const;
    // Screen point relative to the pixel rect: ((x - rect x) / width, (y - rect y) / height, z).
    Vector3f WorldToViewportPoint(const Vector3f& point, bool* ok = nullptr) const;
    // The clip planes, or those of an explicit projection matrix without off-diagonal terms in its
    // upper-left 3x3 part.
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    Vector3f ScreenToWorldPoint(const Vector3f& point, bool* ok = nullptr) const;
    const VisibleNodes& GetVisibleNodes() const { return m_VisibleNodes; }
    // The camera's own render loop state, made with the camera.
    RenderLoop* GetRenderLoop() const { return m_RenderLoop; }

    // --- Frame operations (the render manager's) ---
    void StandaloneSetup();
    void Render(int32_t flags);
    // The render settings' skybox material, or null.
    Zentro::Material* GetSkyboxMaterial() const;
    // Between the opaque and transparent queues: the sky when the clear flags are 1 and a skybox
    // material exists.
    void RenderSkybox();
    // The image-filter chain: scripts with OnRenderImage register and leave through these.
    void AddImageFilter(const ImageFilter& filter) { m_ImageFilters.AddImageFilter(filter); }
    void RemoveImageFilter(Object* behaviour, ImageFilterFunction function)
    {
        m_ImageFilters.RemoveImageFilter(behaviour, function);
    }
    ImageFilters& GetImageFilters() { return m_ImageFilters; }
    // The render loop's step after the opaque queues: the after-opaque image filters.
    void RenderAfterOpaqueImageFilters();

    void TransformChanged();
    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~Camera() override;

private:
    void RefreshImplicitAspect();
    void SetupRenderTarget();
    void ClearTarget();
    Vector3f GetPosition() const;
    bool IsInRenderManager() const;
    void CheckHDRSupport() const;

    VisibleNodes m_VisibleNodes;
    uint32_t m_ClearFlags = kCameraClearSkybox;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect{0, 0, 1, 1};
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    float m_Depth = 0.0f;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    int32_t m_RenderingPath = -1;
    float m_LayerCullDistances[32] = {};
    float m_Aspect = 1.0f;
    std::unique_ptr<Culler> m_Culler;
    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable bool m_DirtyWorldToCameraMatrix = true;
    mutable bool m_DirtyProjectionMatrix = true;
    mutable bool m_DirtyWorldToClipMatrix = true;
    bool m_ImplicitWorldToCameraMatrix = true;
    bool m_ImplicitProjectionMatrix = true;
    bool m_ImplicitAspect = true;
    bool m_Orthographic = false;
    PPtr<RenderTexture> m_TargetTexture;
    bool m_HDR = false;
    bool m_HDRPossible = false;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    RenderLoop* m_RenderLoop = nullptr;
    ImageFilters m_ImageFilters;
};

// The render loop of a rendering path (0 vertex lit, 1 forward) over the camera's visible list;
// installed by the render loops. Null draws nothing.
using CameraRenderLoopFunction = void (*)(Camera& camera, int32_t renderingPath, const VisibleNodes& visible);
void SetCameraRenderLoopFunction(CameraRenderLoopFunction function);
