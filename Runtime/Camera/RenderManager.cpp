#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/GameCode/RenderObjectList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"

namespace
{
// The last screen rect the shell reported; a render manager made after it starts with it.
bool gHaveWindowRect = false;
Rectf gWindowRect;

void Erase(std::vector<PPtr<Camera>>& list, const PPtr<Camera>& camera)
{
    list.erase(std::remove(list.begin(), list.end(), camera), list.end());
}

// The render loops' view of the renderables: sorted by queue, equal queues in order of registration
// (the registry's own order). Each entry points at its registry entry, which holds the queue the
// renderable is drawn for.
const QueueRenderable* RenderablesByQueue(size_t& count)
{
    static std::vector<QueueRenderable> list;
    list.clear();
    if (RenderManager* manager = GetRenderManagerPtr())
        for (const RenderManager::Renderables::value_type& entry : manager->GetRenderables())
            list.push_back({entry.first,
                            [](void* object) {
                                auto* registered = static_cast<const RenderManager::Renderables::value_type*>(object);
                                registered->second->RenderRenderable(registered->first);
                            },
                            const_cast<RenderManager::Renderables::value_type*>(&entry)});
    count = list.size();
    return list.data();
}
}

RenderManager::RenderManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    RenderObjectList::Install(&m_OnRenderObjects);
    SetQueueRenderablesSource(&RenderablesByQueue);
    if (gHaveWindowRect)
    {
        m_WindowRect = m_CaptureRect = gWindowRect;
        m_CurrentViewport = RectfToRectInt(gWindowRect);
    }
}

RenderManager::~RenderManager()
{
    if (RenderObjectList::Get() == &m_OnRenderObjects)
        RenderObjectList::Install(nullptr);
    SetQueueRenderablesSource(nullptr);
}

void RenderManager::RemoveRenderable(Renderable& renderable)
{
    for (auto it = m_Renderables.begin(); it != m_Renderables.end();)
        it = it->second == &renderable ? m_Renderables.erase(it) : std::next(it);
}

void RenderManager::InvokeOnRenderObject()
{
    if (m_OnRenderObjects.IsEmpty())
        return;
    // The walk takes the nodes back one at a time, so behaviours that leave or join the list during
    // a call (their own or others') neither break it nor get called twice.
    IntrusiveList pending;
    pending.SpliceAll(m_OnRenderObjects);
    while (!pending.IsEmpty())
    {
        RenderObjectListNode& node = static_cast<RenderObjectListNode&>(*pending.Front());
        m_OnRenderObjects.PushBack(node);
        node.GetCall()(node);
    }
}

void SetRenderManagerWindowRect(const Rectf& rect)
{
    gHaveWindowRect = true;
    gWindowRect = rect;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetWindowRect(rect);
}

void RenderManager::RegisterClassInfo()
{
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "RenderManager",
                         static_cast<int32_t>(sizeof(RenderManager)), &Object::ProduceInstance<RenderManager>, false);
}

void RenderManager::AddCamera(Camera& camera)
{
    const PPtr<Camera> reference(&camera);
    if (m_InsideRenderLoop)
    {
        Erase(m_CamerasToRemove, reference);
        Erase(m_CamerasToAdd, reference);
        m_CamerasToAdd.push_back(reference);
        return;
    }
    Erase(m_CamerasToAdd, reference);
    Erase(m_CamerasToRemove, reference);
    Erase(m_Cameras, reference);
    Erase(m_OffScreenCameras, reference);
    std::vector<PPtr<Camera>>& list = camera.GetTargetTexture().IsNull() ? m_Cameras : m_OffScreenCameras;
    // Before the first deeper camera: equal depths keep their order of addition.
    auto position = std::find_if(list.begin(), list.end(), [&camera](const PPtr<Camera>& other) {
        Camera* resolved = other.Resolve();
        return resolved != nullptr && resolved->GetDepth() > camera.GetDepth();
    });
    list.insert(position, reference);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const PPtr<Camera> reference(&camera);
    Erase(m_CamerasToAdd, reference);
    Erase(m_CamerasToRemove, reference);
    if (m_InsideRenderLoop)
        m_CamerasToRemove.push_back(reference);
    else
    {
        Erase(m_Cameras, reference);
        Erase(m_OffScreenCameras, reference);
    }
    if (m_CurrentCamera == &camera)
        m_CurrentCamera = m_Cameras.empty() ? nullptr : m_Cameras.front().Resolve();
}

void RenderManager::RenderCameraList(std::vector<PPtr<Camera>>& cameras, bool onScreen)
{
    m_InsideRenderLoop = true;
    const RectInt savedViewport = m_CurrentViewport;
    Zentro::Scene* scene = GetScene();
    // By index: the list does not change inside the loop (changes are queued).
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        Camera* camera = cameras[i].Resolve();
        if (onScreen && scene != nullptr)
            scene->PrepareForCamera();
        m_CurrentCamera = camera;
        if (camera != nullptr && camera->GetEnabled())
        {
            // A destroy of the camera asked for in its culling callbacks waits until it rendered.
            const ObjectInUseScope inUse(*camera);
            camera->StandaloneSetup();
            if (camera->GetEnabled())
                camera->Render(kCameraRenderSetRenderTarget);
        }
        if (onScreen && scene != nullptr)
            scene->ApplyPendingRemovals();
    }
    if (!onScreen)
        m_CurrentViewport = savedViewport;
    m_InsideRenderLoop = false;
    ApplyPendingChanges();
}

void RenderManager::ApplyPendingChanges()
{
    std::vector<PPtr<Camera>> remove;
    remove.swap(m_CamerasToRemove);
    for (const PPtr<Camera>& reference : remove)
        if (Camera* camera = reference.Resolve())
            RemoveCamera(*camera);
        else
        {
            Erase(m_Cameras, reference);
            Erase(m_OffScreenCameras, reference);
        }
    std::vector<PPtr<Camera>> add;
    add.swap(m_CamerasToAdd);
    for (const PPtr<Camera>& reference : add)
        if (Camera* camera = reference.Resolve())
            AddCamera(*camera);
}

void RenderManager::RenderOffscreenCameras()
{
    RenderCameraList(m_OffScreenCameras, false);
    // Back to the screen for the on-screen cameras and whatever draws after them.
    if (GetGfxDevicePtr() != nullptr)
        RenderTexture::SetActive(nullptr);
}

void RenderManager::RenderCameras()
{
    RenderCameraList(m_Cameras, true);
}

void RenderManager::SetWindowRect(const Rectf& rect, const Rectf* captureRect)
{
    m_WindowRect = rect;
    m_CaptureRect = captureRect != nullptr ? *captureRect : rect;
    for (const PPtr<Camera>& reference : m_Cameras)
        if (Camera* camera = reference.Resolve())
            camera->SetNormalizedViewportRect(camera->GetNormalizedViewportRect());
}

RenderManager* GetRenderManagerPtr()
{
    return dynamic_cast<RenderManager*>(GetManagerSlot(kRenderManagerSlot));
}

void RenderOffscreenCamerasOfManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderOffscreenCameras();
}

void RenderCamerasOfManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderCameras();
}
