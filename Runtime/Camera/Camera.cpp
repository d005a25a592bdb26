/*
 * Turns a camera's settings and its game object's transform into matrices, culls the scene with
 * them and draws the result into a texture or the screen. Setters and transform messages only
 * raise dirty flags; the const getters rebuild the cached matrices when they are next asked. A
 * frame takes two calls in order: StandaloneSetup fills m_VisibleNodes, and Render draws whatever
 * that list holds without culling again. Inside Render the image filters are prepared before the
 * target is chosen, because their first texture may become the target. m_CurrentTargetTexture
 * carries that choice through clearing, the after-opaque filters and the final filters, and ends
 * as the camera's own target.
 */
#include "Runtime/Camera/Camera.h"

#include <algorithm>
#include <cmath>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Math/FloatMath.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// While this is null, Render still clears, sends its messages and runs the filters, but draws no
// visible nodes.
CameraRenderLoopFunction gRenderLoop = nullptr;

// The layer mask as files store it.
struct CameraBitField
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version, the type string and the field name describe the stored layout, so changing
        // one of them affects how existing files are read.
        transfer.SetVersion(2);
        transfer.TransferWithTypeString(m_Bits, "m_Bits", "UInt32");
    }
};

void OnTransformChangedHandler(Object* receiver, int32_t, MessageData*)
{
    // The cast relies on InitializeClass registering this handler under the Camera class ID.
    static_cast<Camera*>(receiver)->TransformChanged();
}

void SendToGameObject(Camera& camera, const MessageIdentifier& message)
{
    MessageData data;
    camera.SendMessage(message, data);
}

void SetBuiltinVector(const char* name, const Vector4f& value)
{
    // A name the built-in table does not know is dropped without a report, so a misspelt one shows
    // only as a shader value that never changes.
    int index = 0;
    if (LookupBuiltinVector(name, &index))
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}

void SetBuiltinMatrix(const char* name, const Matrix4x4f& value)
{
    int index = 0;
    if (LookupBuiltinMatrix(name, &index))
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(index, value);
}

float GammaToLinear(float c)
{
    // The sRGB decoding curve: a straight line near black and a power curve above it. For example
    // 0.5 gives about 0.214. Values outside 0-1 are not clamped.
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The legacy clear-flag words of old files.
uint32_t ConvertLegacyClearFlags(uint32_t flags)
{
    // Values already in the current form pass through unchanged, so this can run at each load, not
    // just for old files. Of the rest, 0x4100 clears like 0x4000, and any word not listed falls
    // back to the skybox.
    if (flags >= 1 && flags <= 4)
        return flags;
    switch (flags)
    {
    case 0x100:
        return kCameraClearDepth;
    case 0x4000:
    case 0x4100:
        return kCameraClearSolidColor;
    case 0:
        return kCameraClearNothing;
    default:
        return kCameraClearSkybox;
    }
}
}

void SetCameraRenderLoopFunction(CameraRenderLoopFunction function)
{
    gRenderLoop = function;
}

// The render loop is created in the initialiser list, before Reset has run, so at that moment the
// camera does not have its default settings yet.
Camera::Camera(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_RenderLoop(CreateRenderLoop(*this))
{
    // Room for 200 nodes up front spares the first culls repeated reallocation; the list can still
    // grow past it.
    m_VisibleNodes.reserve(200);
    m_WorldToCameraMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldToClipMatrix.SetIdentity();
    Reset();
}

Camera::~Camera()
{
    // Covers a camera destroyed while still registered. The manager itself may not exist, hence
    // the pointer check.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
    m_Culler.reset();
    DeleteRenderLoop(m_RenderLoop);
}

void Camera::Reset()
{
    Behaviour::Reset();
    m_ClearFlags = kCameraClearSkybox;
    m_BackGroundColor = ColorRGBAf(49 / 255.0f, 77 / 255.0f, 121 / 255.0f, 5 / 255.0f);
    m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    m_CullingMask = 0xFFFFFFFFu;
    m_Depth = 0.0f;
    m_OrthographicSize = 100.0f;
    m_FieldOfView = 60.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    // -1 leaves the choice to the player settings, see GetRenderingPath. In the same way a layer
    // distance of 0 below means that the layer uses the far clip plane.
    m_RenderingPath = -1;
    std::fill(std::begin(m_LayerCullDistances), std::end(m_LayerCullDistances), 0.0f);
    m_Orthographic = false;
    m_HDR = false;
    // The fields above were set directly, without the setters that raise these flags.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

template <class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    // The names with spaces are the keys in stored files; they have to stay as they are for
    // existing data to be found.
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    // The mask goes through a local wrapper and is copied back afterwards, so the same code serves
    // both directions: writing leaves m_CullingMask as it was, reading replaces it.
    CameraBitField mask;
    mask.m_Bits = m_CullingMask;
    transfer.Transfer(mask, "m_CullingMask");
    m_CullingMask = mask.m_Bits;
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_HDR, "m_HDR");
}
ZENTRO_IMPLEMENT_TRANSFER(Camera)

void Camera::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "Camera", static_cast<int32_t>(sizeof(Camera)),
                         &Object::ProduceInstance<Camera>, false);
}

namespace
{
// Temporary render textures of size -1 (the image filters') take the current camera's pixel
// rectangle; activating the back buffer restores the window's viewport.
bool CurrentCameraRect(float rect[4])
{
    // Without a manager or a current camera the result is false and rect is left untouched.
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    const Rectf r = camera->GetScreenViewportRect();
    rect[0] = r.x, rect[1] = r.y, rect[2] = r.width, rect[3] = r.height;
    return true;
}

bool WindowRect(int32_t rect[4])
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return false;
    const RectInt r = RectfToRectInt(manager->GetWindowRect());
    rect[0] = r.x, rect[1] = r.y, rect[2] = r.width, rect[3] = r.height;
    return true;
}
}

void Camera::InitializeClass()
{
    // The present hooks are read, completed and set again, so a hook that someone installed
    // earlier is kept and only empty slots are filled.
    RenderTexture::Hooks hooks = RenderTexture::GetHooks();
    if (hooks.getCurrentCameraRect == nullptr)
        hooks.getCurrentCameraRect = &CurrentCameraRect;
    if (hooks.getWindowRect == nullptr)
        hooks.getWindowRect = &WindowRect;
    RenderTexture::SetHooks(hooks);
    // The loop's skybox and after-opaque steps are the camera's own.
    RenderLoopHooks loopHooks;
    loopHooks.renderSkybox = [](Camera& camera) { camera.RenderSkybox(); };
    loopHooks.afterOpaqueImageFilters = [](Camera& camera, RenderLoop&) { camera.RenderAfterOpaqueImageFilters(); };
    SetRenderLoopHooks(loopHooks);
    // Files that carry the old field name are read into the field that Transfer calls
    // "orthographic".
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    // This message is what marks the view matrix stale when the transform moves; without it
    // GetWorldToCameraMatrix would go on returning the cached one.
    MessageHandler::Instance().AddClassHandler(kClassID, kOnTransformChanged, &OnTransformChangedHandler,
                                               kMessageParameterInt);
}

namespace
{
bool IsFiniteRect(const Rectf& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}
}

void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (!IsFiniteRect(m_NormalizedViewPortRect))
    {
        // r refers to the member itself, so the report has to be formatted before the member is
        // replaced.
        const Rectf& r = m_NormalizedViewPortRect;
        ZENTRO_REPORT(FormatString("CheckConsistency: Camera %s has a viewport rectangle that is not finite (%g, "
                                   "%g, %g, %g). Using the whole screen.",
                                   GetName(), static_cast<double>(r.x), static_cast<double>(r.y),
                                   static_cast<double>(r.width), static_cast<double>(r.height)),
                      kLogModeError, GetInstanceID());
        m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    }
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 2);
    // Only a perspective projection needs a positive near plane; an orthographic camera may keep a
    // zero or negative one.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    // Has to follow the near correction, since it builds on the corrected value. A perspective
    // camera with near 0 and far 0.005 ends with near 0.01 and far 0.02.
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

bool Camera::IsInRenderManager() const
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return false;
    const PPtr<Camera> self(this);
    // Cameras are kept in separate on-screen and off-screen lists, so both are searched before the
    // answer is no.
    for (const auto* list : {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
        if (std::find(list->begin(), list->end(), self) != list->end())
            return true;
    return false;
}

void Camera::OnLoadedOrCreated(int32_t mode)
{
    Behaviour::OnLoadedOrCreated(mode);
    // A registered camera whose values changed other than by a file load is taken out and added
    // again, so that the manager places it by its present depth and target.
    if ((mode & kLoadedFromFile) == 0 && IsInRenderManager())
    {
        GetRenderManagerPtr()->RemoveCamera(*this);
        GetRenderManagerPtr()->AddCamera(*this);
    }
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    // The viewport rectangle or target may have changed with the new data, so a derived aspect is
    // worked out again; one given by SetAspect stays.
    RefreshImplicitAspect();
    m_ClearFlags = ConvertLegacyClearFlags(m_ClearFlags);
    if (m_HDR)
        CheckHDRSupport();
}

namespace
{
int32_t CurrentAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}

bool HDRRenderTexturesUsable()
{
    if (!IsGfxDevice())
        return false;
    // The format serves as an index into the capability table, so its range is checked before the
    // lookup.
    const int32_t format = GetGfxDevice().GetDefaultHDRRTFormat();
    return format >= 0 && format < kRTFormatTableSize && GetGraphicsCaps().supportsRenderTextureFormat[format];
}
}

// The anti-aliasing warning goes by the resolved path, so a camera that stores -1 is judged by
// what the player settings and the device give. Both warnings can appear for one camera.
void Camera::CheckHDRSupport() const
{
    // Both are warnings: the camera renders without HDR buffers either way.
    if (CurrentAntiAliasing() > 0 && GetRenderingPath() == 1)
        ZENTRO_REPORT("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will "
                      "render without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.",
                      kLogModeScriptingWarning, GetInstanceID());
    if (!HDRRenderTexturesUsable())
        ZENTRO_REPORT("HDR RenderTexture format is not supported on this platform. This camera will render without HDR "
                      "buffers.",
                      kLogModeScriptingWarning, GetInstanceID());
}

void Camera::AddToManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(*this);
    RefreshImplicitAspect();
    // Starting from the present position keeps the first Render from reporting a velocity for any
    // move made while the camera was not registered.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0, 0, 0);
}

void Camera::RemoveFromManager()
{
    // The culler is flushed but kept, so a camera that is enabled again reuses it.
    if (m_Culler != nullptr)
        m_Culler->Flush();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
}

void Camera::TransformChanged()
{
    // The projection does not depend on the transform, so its flag is left alone.
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

// This and the setters below store the value as given. The limits of CheckConsistency are not
// applied here; planes that cannot be drawn with are turned away later by IsValidToRender.
void Camera::SetNearClipPlane(float value)
{
    m_NearClip = value;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}
void Camera::SetFarClipPlane(float value)
{
    m_FarClip = value;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}
void Camera::SetFieldOfView(float value)
{
    m_FieldOfView = value;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}
void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}
void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}
void Camera::SetAspect(float value)
{
    m_Aspect = value;
    // From now on RefreshImplicitAspect does nothing, so changes of viewport no longer alter the
    // aspect.
    m_ImplicitAspect = false;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}
void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    // With this off, GetProjectionMatrix returns the given matrix as it is, and later changes of
    // field of view, aspect or clip planes no longer reach it.
    m_ImplicitProjectionMatrix = false;
    m_DirtyWorldToClipMatrix = true;
}
void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    RefreshImplicitAspect();
}

void Camera::SetPixelRect(const Rectf& rect)
{
    float width = 0.0f;
    float height = 0.0f;
    // A target texture's size takes precedence over the window's. In a 1280x720 window the
    // rectangle (320, 0, 640, 720) is stored as (0.25, 0, 0.5, 1).
    if (RenderTexture* target = m_TargetTexture.Resolve())
    {
        width = static_cast<float>(target->GetDataWidth());
        height = static_cast<float>(target->GetDataHeight());
    }
    else if (RenderManager* manager = GetRenderManagerPtr())
    {
        width = manager->GetWindowRect().width;
        height = manager->GetWindowRect().height;
    }
    // Avoids dividing by zero; the empty rectangle stored instead makes IsValidToRender refuse the
    // camera.
    if (width == 0.0f || height == 0.0f)
        SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
    else
        SetNormalizedViewportRect(Rectf(rect.x / width, rect.y / height, rect.width / width, rect.height / height));
}

bool Camera::SetLayerCullDistances(const float* distances, size_t count)
{
    // There must be exactly one distance per layer; any other count returns false and leaves the
    // old distances in place.
    if (distances == nullptr || count != 32)
        return false;
    std::copy(distances, distances + 32, m_LayerCullDistances);
    return true;
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    // A registered camera is removed and added again so that the manager sees the new depth. This
    // also flushes the culler and sets the velocity to zero. An inactive camera only stores the
    // value.
    if (GetEnabled() && IsGameObjectActive())
    {
        RemoveFromManager();
        AddToManager();
    }
}

void Camera::SetTargetTexture(PPtr<RenderTexture> texture)
{
    if (texture == m_TargetTexture)
        return;
    // Has to be read before the assignment below replaces the old target.
    const bool wasTexture = !m_TargetTexture.IsNull();
    m_TargetTexture = texture;
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr || !IsInRenderManager())
        return;
    // Asked before RemoveCamera, which may change which camera is current. The role is given back
    // only when the camera moves from one texture to another, not when it goes to or from the
    // screen.
    const bool wasCurrent = manager->GetCurrentCamera() == this;
    manager->RemoveCamera(*this);
    manager->AddCamera(*this);
    if (wasCurrent && wasTexture && !texture.IsNull())
        manager->SetCurrentCamera(this);
}

void Camera::RefreshImplicitAspect()
{
    if (!m_ImplicitAspect)
        return;
    const Rectf rect = GetScreenViewportRect();
    // A viewport without height, such as a window of no size yet, gives aspect 1 instead of a
    // division by zero.
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

int32_t Camera::GetRenderingPath() const
{
    // The result is the path really used, not the stored one. A stored 2 gives 1 on an OpenGL ES
    // 2.0 device and 0 on another device or with none; -1 first becomes the player settings' path,
    // or 1 without settings.
    int32_t path = m_RenderingPath;
    if (path == -1)
    {
        const PlayerSettings* settings = GetPlayerSettings();
        path = settings != nullptr ? settings->GetRenderingPath() : 1;
    }
    if (path == 1 || path == 2)
    {
        // Only the OpenGL ES 2.0 device runs the forward path; deferred is never used.
        GfxDevice* device = GetGfxDevicePtr();
        return device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20 ? 1 : 0;
    }
    return path;
}

Vector3f Camera::GetPosition() const
{
    Zentro::GameObject* gameObject = GetGameObject();
    Transform* transform =
        gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)) : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjectionMatrix && m_ImplicitProjectionMatrix)
    {
        // The orthographic size is half the view's height: size 100 with aspect 1.5 spans -150 to
        // 150 across and -100 to 100 upwards.
        if (m_Orthographic)
            m_ProjectionMatrix.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect,
                                        -m_OrthographicSize, m_OrthographicSize, m_NearClip, m_FarClip);
        else
            m_ProjectionMatrix.SetPerspective(m_FieldOfView, m_Aspect, m_NearClip, m_FarClip);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCameraMatrix && m_ImplicitWorldToCameraMatrix)
    {
        Zentro::GameObject* gameObject = GetGameObject();
        Transform* transform = gameObject != nullptr
                                   ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID))
                                   : nullptr;
        // A transform looks along its positive z axis, while view space looks along negative z.
        // The flip is applied after the world-to-local step, so a point 5 units in front of the
        // camera ends at z = -5.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        Matrix4x4f worldToLocal;
        if (transform != nullptr)
            worldToLocal = transform->GetWorldToLocalMatrixNoScale();
        else
            worldToLocal.SetIdentity();
        m_WorldToCameraMatrix = flip;
        m_WorldToCameraMatrix.MultiplyInPlace(worldToLocal);
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // The two getters clear their own flags when they rebuild. With an explicit projection its
    // flag may stay raised, and the product is then simply worked out on each call.
    if (m_DirtyWorldToClipMatrix || m_DirtyProjectionMatrix || m_DirtyWorldToCameraMatrix)
    {
        m_WorldToClipMatrix = GetProjectionMatrix();
        m_WorldToClipMatrix.MultiplyInPlace(GetWorldToCameraMatrix());
        m_DirtyWorldToClipMatrix = false;
    }
    return m_WorldToClipMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f result;
    // The inverse is not cached, so callers that need it several times do better to keep the
    // result.
    Matrix4x4f::InvertFull(GetWorldToCameraMatrix(), result);
    return result;
}

Rectf Camera::GetScreenViewportRect() const
{
    float width = 0.0f;
    float height = 0.0f;
    if (RenderTexture* target = m_TargetTexture.Resolve())
    {
        width = static_cast<float>(target->GetDataWidth());
        height = static_cast<float>(target->GetDataHeight());
    }
    else if (RenderManager* manager = GetRenderManagerPtr())
    {
        width = manager->GetWindowRect().width;
        height = manager->GetWindowRect().height;
    }
    const Rectf& r = m_NormalizedViewPortRect;
    // A script may set a rectangle that is not finite, which no bound below would hold: the
    // camera then covers nothing.
    if (!IsFiniteRect(r))
        return Rectf();
    // The far edges are worked out from the unclamped rectangle, so cutting off the left side does
    // not move the right one. In an 800-wide target, x -0.25 with width 0.5 starts at -200 and
    // ends at 200; after clamping it covers 0 to 200.
    float x = r.x * width;
    float y = r.y * height;
    const float right = std::min((r.x + r.width) * width, width);
    const float top = std::min((r.y + r.height) * height, height);
    x = std::max(x, 0.0f);
    y = std::max(y, 0.0f);
    return Rectf(x, y, std::max(right - x, 0.0f), std::max(top - y, 0.0f));
}

Rectf Camera::GetCameraTargetRect() const
{
    // When drawing goes into a texture other than the camera's own target, such as one of the
    // filter chain's, the whole of that texture is the target and the viewport's offset does not
    // apply.
    if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != m_TargetTexture.Resolve())
        return Rectf(0, 0, static_cast<float>(m_CurrentTargetTexture->GetDataWidth()),
                     static_cast<float>(m_CurrentTargetTexture->GetDataHeight()));
    return GetScreenViewportRect();
}

bool Camera::IsValidToRender() const
{
    // Each test rules out a case that would give a degenerate projection or no pixels: a viewport
    // that is not finite, is almost empty or lies wholly outside the target, clip planes out of
    // order, or a size or field of view near zero. Negative sizes and angles pass, since only
    // their magnitude counts.
    const Rectf& r = m_NormalizedViewPortRect;
    if (!IsFiniteRect(r) || r.width <= 1e-5f || r.height <= 1e-5f)
        return false;
    if (r.x >= 1.0f || r.x + r.width <= 0.0f || r.y >= 1.0f || r.y + r.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* ok) const
{
    Vector3f screen;
    // The point is returned even when the projection fails, so callers that care must pass ok.
    const bool result =
        CameraProject(point, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), RectfToRectInt(GetScreenViewportRect()), screen);
    if (ok != nullptr)
        *ok = result;
    return screen;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point, bool* ok) const
{
    // Projected onto a unit rectangle: the camera's own viewport, whatever the target's size (a
    // target of no size yet still gives finite coordinates).
    Vector3f viewport;
    const bool projected = CameraProject(point, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), RectInt{0, 0, 1, 1}, viewport);
    if (ok != nullptr)
        *ok = projected;
    return viewport;
}

namespace
{
// The explicit projection's clip distance: near from row 4 + row 3, far from row 4 - row 3, each the
// plane's w over the length of its xyz (the near one negated). False when the upper-left 3x3 part
// has off-diagonal terms (an oblique or skewed projection), which keeps the stored planes.
bool ExplicitClipDistance(const Matrix4x4f& m, bool nearPlane, float& distance)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && m.Get(r, c) != 0.0f)
                return false;
    const float sign = nearPlane ? 1.0f : -1.0f;
    const float a = m.Get(3, 0) + sign * m.Get(2, 0);
    const float b = m.Get(3, 1) + sign * m.Get(2, 1);
    const float c = m.Get(3, 2) + sign * m.Get(2, 2);
    const float d = m.Get(3, 3) + sign * m.Get(2, 3);
    const float length = std::sqrt(a * a + b * b + c * c);
    // A plane without a direction has no distance; the caller then falls back to the stored clip
    // plane.
    if (length == 0.0f)
        return false;
    // For a perspective matrix with near 1 and far 3, row 3 ends in -2, -3 and row 4 in -1, 0. The
    // near sum is (-3, -3), which gives 3 / 3 = 1; the far difference is (1, 3), which gives 3 / 1
    // = 3.
    distance = nearPlane ? -d / length : d / length;
    return true;
}
}

float Camera::GetProjectionNear() const
{
    float distance = m_NearClip;
    // Only an explicit matrix is taken apart; for a derived one the stored plane is already the
    // value it was built from.
    if (!m_ImplicitProjectionMatrix && ExplicitClipDistance(m_ProjectionMatrix, true, distance))
        return distance;
    return m_NearClip;
}

float Camera::GetProjectionFar() const
{
    float distance = m_FarClip;
    if (!m_ImplicitProjectionMatrix && ExplicitClipDistance(m_ProjectionMatrix, false, distance))
        return distance;
    return m_FarClip;
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point, bool* ok) const
{
    // The reverse of WorldToScreenPoint: it uses the same viewport rectangle with the inverse of
    // the clip matrix, which is computed anew on each call.
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertFull(GetWorldToClipMatrix(), clipToWorld);
    Vector3f world;
    const bool result =
        CameraUnProject(point, GetCameraToWorldMatrix(), clipToWorld, RectfToRectInt(GetScreenViewportRect()), world);
    if (ok != nullptr)
        *ok = result;
    return world;
}

void Camera::StandaloneSetup()
{
    // Cleared before the validity test, so a camera that cannot render is left with an empty list
    // and not with the nodes of an earlier frame.
    m_VisibleNodes.clear();
    if (!IsValidToRender())
        return;
    // The culling callbacks may destroy this camera: that waits until the cull is over.
    const ObjectInUseScope inUse(*this);
    RaiseRenderingDepth(true);
    // Sent before any parameter is read, so a script that moves the camera or changes its settings
    // here affects this very cull.
    SendToGameObject(*this, kOnPreCull);

    CullingParameters parameters;
    const Vector3f position = GetPosition();
    parameters.position = position;
    parameters.fieldOfView = m_FieldOfView;
    parameters.orthographicSize = m_OrthographicSize;
    parameters.viewportHeight = TruncateToInt(GetScreenViewportRect().height);
    parameters.orthographic = m_Orthographic;
    parameters.cullingMask = m_CullingMask;
    parameters.worldToClip = GetWorldToClipMatrix();
    parameters.occlusionPosition = position;
    Plane planes[6];
    ExtractProjectionPlanes(parameters.worldToClip, planes);
    // Only the four side planes come from the matrix. Near and far are built below from the stored
    // clip distances, even when the projection is explicit.
    for (int i = 0; i < 4; ++i)
        parameters.cullingPlanes[i] = planes[i];
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    // The third column of the camera-to-world matrix points backwards, because view space looks
    // along negative z, so it is negated to get the viewing direction.
    const Vector3f forward = -Vector3f(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const float along = Dot(forward, position);
    // A point is inside where normal · point + distance is not negative. For a camera at z = 10
    // looking along +z with near 0.3 and far 1000, the near plane becomes z - 10.3 and the far one
    // 1010 - z.
    parameters.cullingPlanes[4] = Plane(forward, -along - m_NearClip);
    parameters.cullingPlanes[5] = Plane(-forward, along + m_FarClip);
    parameters.cullingPlaneCount = 6;
    parameters.layerCull = 1;
    // The distances are measured along the viewing direction from the world origin, so the
    // camera's own offset is added. With that camera at z = 10, a layer distance of 50 is stored
    // as 60, and 0 falls back to the far plane at 1010.
    for (int i = 0; i < 32; ++i)
        parameters.layerFarCullDistances[i] = along + (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip);

    // Tested after the OnPreCull message, whose receivers may have disabled the camera; the
    // visible list then stays empty. The culler is created at the first cull that needs it.
    if (GetEnabled() && IsGameObjectActive())
    {
        if (m_Culler == nullptr)
            m_Culler = std::make_unique<Culler>();
        m_Culler->Cull(parameters, m_VisibleNodes);
    }
    RaiseRenderingDepth(false);
}

void Camera::SetupRenderTarget()
{
    RenderManager* manager = GetRenderManagerPtr();
    // With image filters the scene goes into the chain's first texture, unless the camera draws
    // straight to the screen (which the chain then grabs).
    m_CurrentTargetTexture = m_TargetTexture.Resolve();
    m_ImageFilters.m_TargetIsScreen = m_CurrentTargetTexture == nullptr && !m_ImageFilters.m_Force &&
                                      m_ClearFlags != kCameraClearSkybox && m_ClearFlags != kCameraClearSolidColor;
    // Relies on the filters having been prepared earlier in Render; a chain without a first
    // texture leaves the camera's own target in place.
    if (!m_ImageFilters.m_TargetIsScreen && m_ImageFilters.GetFirstTexture() != nullptr)
        m_CurrentTargetTexture = m_ImageFilters.GetFirstTexture();
    const RectInt viewport = RectfToRectInt(GetScreenViewportRect());
    if (manager != nullptr)
        manager->SetCurrentViewport(viewport);
    GfxDevice& device = GetGfxDevice();
    // Has to come before the viewport is set, because activating the back buffer restores the
    // window's viewport.
    RenderTexture::SetActive(m_CurrentTargetTexture);
    const RectInt deviceViewport = m_CurrentTargetTexture != nullptr ? RectfToRectInt(GetCameraTargetRect()) : viewport;
    device.SetViewport(deviceViewport.x, deviceViewport.y, deviceViewport.width, deviceViewport.height);
    device.SetProjectionMatrix(GetProjectionMatrix());
    device.SetViewMatrix(GetWorldToCameraMatrix().m_Data);

    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManager();
    const float t = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    SetBuiltinVector("_WorldSpaceCameraPos", Vector4f(position.x, position.y, position.z, 0.0f));
    Zentro::GameObject* gameObject = GetGameObject();
    if (Transform* transform =
            gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)) : nullptr)
    {
        // These come from the transform and not from the view matrix, so they lack its z flip: in
        // front of the camera is positive z here.
        SetBuiltinMatrix("_WorldToCamera", transform->GetWorldToLocalMatrixNoScale());
        SetBuiltinMatrix("_CameraToWorld", transform->GetLocalToWorldMatrixNoScale());
        // The camera mirrored in its own y axis, for reflection shaders.
        if (ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties())
        {
            Matrix4x4f flip;
            flip.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
            Matrix4x4f reflection = transform->GetLocalToWorldMatrixNoScale();
            reflection.MultiplyInPlace(flip);
            sheet->SetMatrix(ShaderPropertyID("_Reflection").index, reflection);
        }
    }
    // Time at several speeds, so that shaders need not scale it: at t = 20 this is (1, 20, 40,
    // 60).
    SetBuiltinVector("_Time", Vector4f(t * 0.05f, t, 2 * t, 3 * t));
    SetBuiltinVector("_SinTime", Vector4f(std::sin(t / 8), std::sin(t / 4), std::sin(t / 2), std::sin(t)));
    SetBuiltinVector("_CosTime", Vector4f(std::cos(t / 8), std::cos(t / 4), std::cos(t / 2), std::cos(t)));
    const float pi = 3.14159265358979f;
    // Wrapping at pi keeps the values small, so they do not lose precision as the running time
    // grows.
    SetBuiltinVector("_PiTime", Vector4f(std::fmod(t, pi), std::fmod(2 * t, pi), std::fmod(3 * t, pi), std::fmod(4 * t, pi)));
    // The planes are read back from the projection, so shaders get distances that match an
    // explicit matrix too.
    const float nearClip = GetProjectionNear();
    const float farClip = GetProjectionFar();
    SetBuiltinVector("_ProjectionParams", Vector4f(1.0f, nearClip, farClip, 1.0f / farClip));
    const float w = static_cast<float>(viewport.width);
    const float h = static_cast<float>(viewport.height);
    // The last two components are one plus the size of a texel: 800x600 gives 1.00125 and about
    // 1.00167. The size is the viewport's, even when the scene goes into a filter texture.
    SetBuiltinVector("_ScreenParams", Vector4f(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h));
    const float ratio = farClip / nearClip;
    // With these, 1 / (x * depth + y) turns a depth buffer value into a fraction of the far
    // distance. For near 1 and far 100, x is -99 and y is 100: depth 0 gives 0.01 and depth 1
    // gives 1. The last two components are the same divided by far, for a distance in world units.
    SetBuiltinVector("_ZBufferParams", Vector4f(1.0f - ratio, ratio, (1.0f - ratio) / farClip, ratio / farClip));
    const float grey = GetActiveColorSpace() == kLinearColorSpace ? GammaToLinear(0.5f) : 0.5f;
    SetBuiltinVector("zentro_ColorSpaceGrey", Vector4f(grey, grey, grey, 0.5f));
    m_HDRPossible = HDRRenderTexturesUsable() && CurrentAntiAliasing() == 0;
}

void Camera::ClearTarget()
{
    GfxDevice& device = GetGfxDevice();
    ColorRGBAf color = m_BackGroundColor;
    // The background colour is stored in gamma space. Alpha is not a colour intensity, so it is
    // left as it is.
    if (GetActiveColorSpace() == kLinearColorSpace)
        color = ColorRGBAf(GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a);
    uint32_t flags = kGfxClearAll;
    switch (m_ClearFlags)
    {
    case kCameraClearDepth:
        flags = kGfxClearDepth | kGfxClearStencil;
        break;
    case kCameraClearNothing:
        flags = 0;
        break;
    case kCameraClearSkybox:
        // The render loop draws the sky over the colour; without a sky material the colour is cleared.
        flags = GetSkyboxMaterial() != nullptr ? kGfxClearDepth | kGfxClearStencil : kGfxClearAll;
        break;
    default:
        flags = kGfxClearAll;
        break;
    }
    if (flags == 0)
        return;
    const RectInt rect = RectfToRectInt(GetCameraTargetRect());
    // A clear covers the whole target unless a scissor limits it, so without this a camera with a
    // partial viewport would wipe what others drew beside it. It is switched off again so that
    // later draws are not cut.
    device.SetScissorRect(rect.x, rect.y, rect.width, rect.height);
    device.Clear(flags, color, 1.0f, 0);
    device.DisableScissor();
}

Zentro::Material* Camera::GetSkyboxMaterial() const
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetSkyboxMaterial().Resolve() : nullptr;
}

void Camera::RenderSkybox()
{
    // The other clear modes draw no sky, even when the render settings have a sky material.
    if (m_ClearFlags != kCameraClearSkybox)
        return;
    if (Zentro::Material* material = GetSkyboxMaterial())
        DrawSkybox(material, *this);
}

void Camera::RenderAfterOpaqueImageFilters()
{
    if (!m_ImageFilters.HasAfterOpaqueFilters())
        return;
    const bool force = m_ImageFilters.m_Force;
    RenderTexture* target = m_TargetTexture.Resolve();
    // Grabbing is needed only when the opaque scene went straight to the screen: the chain reads
    // from its first texture, so the screen's pixels are copied there first.
    const bool grab = m_ImageFilters.HasImageFilters() && !force && target == nullptr && m_ImageFilters.m_TargetIsScreen;
    if (grab)
        if (RenderTexture* first = m_ImageFilters.GetFirstTexture())
        {
            const RectInt rect = RectfToRectInt(GetScreenViewportRect());
            first->GrabPixels(rect.x, rect.y, rect.width, rect.height);
        }
    // The third argument selects the after-opaque filters; Render passes false there for the
    // others. Without a grab, the transparent queues then go on in the first texture if no normal
    // filter follows and the chain is not forced, otherwise in the second.
    m_ImageFilters.RunImageFilters(target, force, true, grab, m_ImageFilters.m_HDR);
    // The transparent queues draw into what the after-opaque steps wrote.
    if (!grab)
        m_CurrentTargetTexture = m_ImageFilters.GetAfterOpaqueFilters().empty() ||
                                         (m_ImageFilters.GetNormalFilters().empty() && !force)
                                     ? m_ImageFilters.GetFirstTexture()
                                     : m_ImageFilters.GetSecondTexture();
}

void Camera::Render(int32_t flags)
{
    if (!IsValidToRender())
        return;
    // The render's callbacks may destroy this camera: that waits until the render is over.
    const ObjectInUseScope inUse(*this);
    // Lowered again near the end. The early return stands before this line, so each raise keeps
    // its matching call.
    RaiseRenderingDepth(true);
    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManager();
    // Displacement since the last render times the inverse frame time: a move of 0.5 units at 60
    // frames per second gives 30 units per second. Without a time manager the velocity is zero.
    m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    m_LastPosition = position;
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
        manager->SetCurrentCamera(this);

    DisableShaderKeyword(ShaderKeyword::Create("SOFTPARTICLES_ON"));
    // The filters are prepared on each render, whatever flags the caller passed.
    flags |= kCameraRenderPrepareImageFilters;
    if ((flags & kCameraRenderPrepareImageFilters) != 0)
    {
        // No multisampled frame buffers on this device: after-opaque filters always force the chain.
        m_ImageFilters.m_Force = m_ImageFilters.HasAfterOpaqueFilters();
        m_ImageFilters.m_HDR = false;
        // Must precede SetupRenderTarget, which asks the chain for its first texture to draw into.
        m_ImageFilters.PrepareImageFilters(m_ImageFilters.m_Force, m_ImageFilters.m_HDR);
    }
    // Without this flag the device keeps the target, viewport and matrices it already has.
    if ((flags & kCameraRenderSetRenderTarget) != 0)
        SetupRenderTarget();

    // The device already has its matrices by now, so a script that moves the camera here does not
    // change those handed over above.
    SendToGameObject(*this, kOnPreRender);
    GfxDevice& device = GetGfxDevice();
    // ClearTarget passes a linear colour in linear space, and the back buffer has to encode it on
    // writing. Render textures are cleared without that conversion, and it is turned off again
    // right after the clear.
    device.SetSRGBWrite(RenderTexture::GetActive() != nullptr ? false : GetActiveColorSpace() == kLinearColorSpace);
    ClearTarget();
    device.SetSRGBWrite(false);
    if (gRenderLoop != nullptr)
        gRenderLoop(*this, GetRenderingPath(), m_VisibleNodes);
    device.SetNormalizationBackface(0, false);
    SendToGameObject(*this, kOnPostRender);
    // Lens flares over the scene, before image effects; cameras without a flare layer have none.
    if (HasEnabledFlareLayer(*this))
        FlareManager::Get().RenderFlares();
    // Read only now, because the messages and the render loop may have disabled the camera; it
    // then skips its filters and its GUI layer.
    if (GetEnabled())
    {
        if (m_ImageFilters.HasImageFilters() || m_ImageFilters.m_Force)
        {
            // The scene was drawn straight to the screen, so it is copied into the chain's first
            // texture before the filters read it.
            const bool grabbed = m_ImageFilters.HasImageFilters() && m_ImageFilters.m_TargetIsScreen;
            if (grabbed)
                if (RenderTexture* first = m_ImageFilters.GetFirstTexture())
                {
                    const RectInt rect = RectfToRectInt(GetScreenViewportRect());
                    first->GrabPixels(rect.x, rect.y, rect.width, rect.height);
                }
            m_ImageFilters.RunImageFilters(m_TargetTexture.Resolve(), m_ImageFilters.m_Force, false, grabbed,
                                           m_ImageFilters.m_HDR);
            // The chain has written its result to the camera's own target, so the GUI layer must
            // see that one and no longer a filter texture.
            m_CurrentTargetTexture = m_TargetTexture.Resolve();
        }
        RenderCameraGUILayer(*this);
    }

    // Scripts that draw after every camera; a camera disabled during its render skips them.
    if (GetEnabled() && manager != nullptr)
        manager->InvokeOnRenderObject();
    // Repeated for a camera that was disabled or has no filters, which did not pass the reset
    // above; it must not keep pointing at a temporary texture.
    m_CurrentTargetTexture = m_TargetTexture.Resolve();
    RaiseRenderingDepth(false);
    // Comes last, once the filters, GUI layer and scripts that could still read the loop's buffers
    // are done.
    ReleaseTemporaryBuffers(*m_RenderLoop);
}
