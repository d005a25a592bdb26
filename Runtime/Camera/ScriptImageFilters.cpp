/*
 * Connects script behaviours to a camera's image filters: InstallScriptImageFilters gives
 * MonoBehaviour a static hook table, whose two hooks add or remove a filter on the Camera found on
 * the behaviour's own GameObject.
 */
#include "Runtime/Camera/ScriptImageFilters.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace
{
Camera* CameraOf(MonoBehaviour& behaviour)
{
    Zentro::GameObject* gameObject = behaviour.GetGameObject();
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->FindComponentExactClass(Camera::kClassID)) : nullptr;
}

void CallRenderImage(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    static_cast<MonoBehaviour*>(behaviour)->CallRenderImage(source, destination);
}

void Joined(MonoBehaviour& behaviour, bool transformsToLDR, bool afterOpaque)
{
    // Without a GameObject or a Camera component, nothing is added.
    if (Camera* camera = CameraOf(behaviour))
        camera->AddImageFilter({&behaviour, &CallRenderImage, transformsToLDR, afterOpaque});
}

void Left(MonoBehaviour& behaviour)
{
    // Removal passes the same behaviour and function pair that Joined registered.
    if (Camera* camera = CameraOf(behaviour))
        camera->RemoveImageFilter(&behaviour, &CallRenderImage);
}

const ScriptImageFilterHooks kHooks{&Joined, &Left};
}

void InstallScriptImageFilters()
{
    MonoBehaviour::SetScriptImageFilterHooks(&kHooks);
}
