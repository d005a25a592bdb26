#pragma once
// The ordered camera lists (global manager slot 6) and the per-frame camera loop: off-screen
// cameras (with a target texture) first, then the on-screen ones, each list sorted by depth with
// equal depths in order of addition. Changes asked for while the loop runs wait until it ends.
// Main thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Camera;

// An object that is not a renderer but draws at a render-queue position of every camera (the halo
// manager); the render loops call it when their walk reaches its queue.
class Renderable
{
public:
    virtual void RenderRenderable(int32_t queue) = 0;

protected:
    ~Renderable() = default;
};

class RenderManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kRenderManager;

    RenderManager(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void RenderOffscreenCameras();
    void RenderCameras();

    void SetWindowRect(const Rectf& rect, const Rectf* captureRect = nullptr);
    const Rectf& GetWindowRect() const { return m_WindowRect; }
    const Rectf& GetCaptureRect() const { return m_CaptureRect; }
    const RectInt& GetCurrentViewport() const { return m_CurrentViewport; }
    void SetCurrentViewport(const RectInt& viewport) { m_CurrentViewport = viewport; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    bool IsInCameraLoop() const { return m_InsideRenderLoop; }
    const std::vector<PPtr<Camera>>& GetOnscreenCameras() const { return m_Cameras; }
    const std::vector<PPtr<Camera>>& GetOffscreenCameras() const { return m_OffScreenCameras; }

    // Several renderables may share a queue; removal drops every entry of the renderable.
    using Renderables = std::multimap<int32_t, Renderable*>;
    void AddRenderable(Renderable& renderable, int32_t queue) { m_Renderables.emplace(queue, &renderable); }
    void RemoveRenderable(Renderable& renderable);
    const Renderables& GetRenderables() const { return m_Renderables; }

    // Behaviours with an OnRenderObject method join this list while enabled (the script layer finds
    // it through RenderObjectList). Each is called once after every camera that renders.
    IntrusiveList& GetOnRenderObjectList() { return m_OnRenderObjects; }
    void InvokeOnRenderObject();

    static void RegisterClassInfo();

protected:
    ~RenderManager() override;

private:
    void RenderCameraList(std::vector<PPtr<Camera>>& cameras, bool onScreen);
    void ApplyPendingChanges();

    Camera* m_CurrentCamera = nullptr;
    std::vector<PPtr<Camera>> m_Cameras;
    std::vector<PPtr<Camera>> m_OffScreenCameras;
    std::vector<PPtr<Camera>> m_CamerasToAdd;
    std::vector<PPtr<Camera>> m_CamerasToRemove;
    bool m_InsideRenderLoop = false;
    Rectf m_WindowRect{0, 0, 128, 128};
    Rectf m_CaptureRect{0, 0, 128, 128};
    RectInt m_CurrentViewport{0, 0, 128, 128};
    Renderables m_Renderables;
    IntrusiveList m_OnRenderObjects;
};

// The manager in global slot 6, or null.
RenderManager* GetRenderManagerPtr();
// The screen's rect for the render manager, also one made later (it comes with the main data file).
void SetRenderManagerWindowRect(const Rectf& rect);
// The player loop's entries; nothing without a render manager.
void RenderOffscreenCamerasOfManager();
void RenderCamerasOfManager();
