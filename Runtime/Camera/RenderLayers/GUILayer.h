#pragma once
// The camera component that draws the registered GUI elements: at the end of its camera's
// rendering, every element whose layer is in the camera's culling mask, back to front by local z,
// into the camera's pixel rectangle. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameCode/Behaviour.h"

class Camera;

class GUILayer : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kGUILayer;

    GUILayer(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    void AddToManager() override {}
    void RemoveFromManager() override {}

    void Render();

    static void RegisterClassInfo();
    // The element registry lives from here to CleanupClass.
    static void InitializeClass();
    static void CleanupClass();

protected:
    ~GUILayer() override;
};

// The camera's last step: its game object's GUILayer draws when present and enabled.
void RenderCameraGUILayer(Camera& camera);
