// Camera bindings: the main-camera query, projection and clipping, clear flags and background,
// viewport, culling, depth, render target, per-layer cull distances and two point conversions.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"

namespace
{
// Has the unsigned type that mono_array_length returns, so the length check below compares like
// with like.
constexpr uintptr_t kLayerCount = 32;

// Every body here that takes a receiver resolves it through this helper and uses the result
// without a null check, so it relies on ReceiverOrRaise not returning when there is no camera.
Camera* CameraOf(MonoObject* self)
{
    return ReceiverOrRaise<Camera>(self);
}

float Camera_Get_Custom_PropFieldOfView(MonoObject* self)
{
    return CameraOf(self)->GetFieldOfView();
}

void Camera_Set_Custom_PropFieldOfView(MonoObject* self, float value)
{
    CameraOf(self)->SetFieldOfView(value);
}

float Camera_Get_Custom_PropNearClipPlane(MonoObject* self)
{
    return CameraOf(self)->GetNear();
}

void Camera_Set_Custom_PropNearClipPlane(MonoObject* self, float value)
{
    CameraOf(self)->SetNearClipPlane(value);
}

void Camera_Set_Custom_PropFarClipPlane(MonoObject* self, float value)
{
    CameraOf(self)->SetFarClipPlane(value);
}

void Camera_Set_Custom_PropOrthographicSize(MonoObject* self, float value)
{
    CameraOf(self)->SetOrthographicSize(value);
}

void Camera_Set_Custom_PropOrthographic(MonoObject* self, MonoBoolean value)
{
    CameraOf(self)->SetOrthographic(value != 0);
}

void Camera_Set_Custom_PropDepth(MonoObject* self, float value)
{
    CameraOf(self)->SetDepth(value);
}

void Camera_Set_Custom_PropAspect(MonoObject* self, float value)
{
    CameraOf(self)->SetAspect(value);
}

void Camera_Set_Custom_PropCullingMask(MonoObject* self, int32_t value)
{
    // The cast keeps the bit pattern: a script mask of -1 becomes 0xFFFFFFFF, with all 32 layer
    // bits set.
    CameraOf(self)->SetCullingMask(static_cast<uint32_t>(value));
}

// The colour arrives as a pointer to the script's struct and is dereferenced unchecked, so the
// managed side has to pass it by reference.
void Camera_CUSTOM_INTERNAL_set_backgroundColor(MonoObject* self, const ColorRGBAf* value)
{
    CameraOf(self)->SetBackgroundColor(*value);
}

// Pixels of the target (its render texture, else the screen) to the 0..1 viewport; a target of no
// size gives the empty rectangle.
void Camera_CUSTOM_INTERNAL_set_pixelRect(MonoObject* self, const Rectf* value)
{
    Camera* camera = CameraOf(self);
    float width = 0.0f;
    float height = 0.0f;
    // A render texture that resolves decides the size on its own; the screen is asked only when
    // there is none. With neither, width and height stay 0.
    if (const RenderTexture* target = camera->GetTargetTexture().Resolve())
    {
        width = static_cast<float>(target->GetDataWidth());
        height = static_cast<float>(target->GetDataHeight());
    }
    else if (const ScreenManager* screen = GetScreenManager())
    {
        width = static_cast<float>(screen->GetWidth());
        height = static_cast<float>(screen->GetHeight());
    }
    // Stays as default-constructed when either side is 0, which also keeps the divisions below
    // away from zero.
    Rectf viewport;
    if (width > 0.0f && height > 0.0f)
    {
        // On a 960 x 640 target, the pixel rectangle (480, 0, 480, 640) becomes (0.5, 0, 0.5, 1).
        // Position and size are scaled alike, and nothing is clamped here, so a rectangle reaching
        // past the target gives values outside 0..1.
        const float inverseWidth = 1.0f / width;
        const float inverseHeight = 1.0f / height;
        viewport = Rectf(value->x * inverseWidth, value->y * inverseHeight, value->width * inverseWidth,
                         value->height * inverseHeight);
    }
    // Runs in the zero-size case too, so the previous viewport is replaced rather than kept.
    camera->SetNormalizedViewportRect(viewport);
}

MonoObject* Camera_Get_Custom_PropTargetTexture(MonoObject* self)
{
    // The reference is resolved on each call, so a target that no longer resolves reaches the
    // conversion as null instead of as a stale pointer.
    return ObjectToScriptingObject(CameraOf(self)->GetTargetTexture().Resolve());
}

void Camera_Set_Custom_PropTargetTexture(MonoObject* self, MonoObject* value)
{
    // The receiver is resolved first, so a bad camera is reported before the texture is looked at.
    Camera* camera = CameraOf(self);
    Object* texture = ScriptingObjectToNativeOfClass(value, RenderTexture::kClassID);
    // The camera is given an instance ID, not a pointer. When the lookup yields no render texture
    // the ID is 0, which is how a script clears the target.
    camera->SetTargetTexture(PPtr<RenderTexture>(texture != nullptr ? texture->GetInstanceID() : 0));
}

void Camera_Set_Custom_PropClearFlags(MonoObject* self, int32_t value)
{
    // The value is passed on with no range check here.
    CameraOf(self)->SetClearFlags(static_cast<uint32_t>(value));
}

// Viewport x and y in 0..1 and the distance in front of the camera.
Vector3f Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint(MonoObject* self, const Vector3f* position)
{
    return CameraOf(self)->WorldToViewportPoint(*position);
}

// Takes its point by address but returns the result by value, so the managed declaration must
// return the struct rather than take an out parameter.
Vector3f Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(MonoObject* self, const Vector3f* position)
{
    return CameraOf(self)->ScreenToWorldPoint(*position);
}

MonoObject* Camera_Get_Custom_PropMain()
{
    // A static property, hence no receiver. The search is made on every call and nothing is cached
    // here.
    return ObjectToScriptingObject(FindMainCamera());
}

// The array is checked before the receiver, and nothing changes unless it has one float per layer.
void Camera_Set_Custom_PropLayerCullDistances(MonoObject* self, MonoArray* value)
{
    // Both checks rely on the raise functions not returning; the array is used straight after
    // them.
    if (value == nullptr)
        RaiseNullExceptionWithMessage("(null)");
    // The length must match exactly: 31 or 33 floats raise just as an empty array does.
    if (mono_array_length(value) != kLayerCount)
        RaiseZentroException(Camera::kLayerCullDistancesCountMessage);
    // Passes the address of element 0 inside the managed array, whose elements lie next to each
    // other. The element type is not checked here, so the managed signature must declare float[].
    CameraOf(self)->SetLayerCullDistances(mono_array_addr(value, float, 0), kLayerCount);
}

// Row casts each body to an untyped pointer, so the compiler cannot check it against the managed
// declaration. A changed parameter or return type has to be changed on both sides. The order of
// these rows is also their order within the class after the table's stable sort.
const InternalCallRow kRows[] = {
    Row("ZentroEngine.Camera::get_fieldOfView", &Camera_Get_Custom_PropFieldOfView),
    Row("ZentroEngine.Camera::set_fieldOfView", &Camera_Set_Custom_PropFieldOfView),
    Row("ZentroEngine.Camera::get_nearClipPlane", &Camera_Get_Custom_PropNearClipPlane),
    Row("ZentroEngine.Camera::set_nearClipPlane", &Camera_Set_Custom_PropNearClipPlane),
    Row("ZentroEngine.Camera::set_farClipPlane", &Camera_Set_Custom_PropFarClipPlane),
    Row("ZentroEngine.Camera::set_orthographicSize", &Camera_Set_Custom_PropOrthographicSize),
    Row("ZentroEngine.Camera::set_orthographic", &Camera_Set_Custom_PropOrthographic),
    Row("ZentroEngine.Camera::set_depth", &Camera_Set_Custom_PropDepth),
    Row("ZentroEngine.Camera::set_aspect", &Camera_Set_Custom_PropAspect),
    Row("ZentroEngine.Camera::set_cullingMask", &Camera_Set_Custom_PropCullingMask),
    Row("ZentroEngine.Camera::INTERNAL_set_backgroundColor", &Camera_CUSTOM_INTERNAL_set_backgroundColor),
    Row("ZentroEngine.Camera::INTERNAL_set_pixelRect", &Camera_CUSTOM_INTERNAL_set_pixelRect),
    Row("ZentroEngine.Camera::get_targetTexture", &Camera_Get_Custom_PropTargetTexture),
    Row("ZentroEngine.Camera::set_targetTexture", &Camera_Set_Custom_PropTargetTexture),
    Row("ZentroEngine.Camera::set_clearFlags", &Camera_Set_Custom_PropClearFlags),
    Row("ZentroEngine.Camera::INTERNAL_CALL_WorldToViewportPoint", &Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint),
    Row("ZentroEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", &Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint),
    Row("ZentroEngine.Camera::get_main", &Camera_Get_Custom_PropMain),
    Row("ZentroEngine.Camera::set_layerCullDistances", &Camera_Set_Custom_PropLayerCullDistances),
};
}

InternalCallRows GetCameraBindings()
{
    // The count is deduced from the array, so a new row needs no other change here.
    return Rows(kRows);
}
