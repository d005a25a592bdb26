#pragma once
// Screen-space GUI elements: components that draw flat pictures and text over a camera's image,
// placed by their transform (world x and y in viewport units, local z the drawing order). Every
// enabled element of an active game object is listed in one registry; changes wait in a pending
// list until the next GUILayer render applies them, so the set never changes while it is drawn.
// Main thread only.

#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Rectf.h"

class GUIElement : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kGUIElement;

    GUIElement(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    void AddToManager() override;
    void RemoveFromManager() override;

    // Draws into the camera's pixel rectangle (x, y, width, height in pixels).
    virtual void Draw(const Rectf& cameraRect) = 0;
    // The pixels the element covers, relative to the camera rectangle's origin.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    static void RegisterClassInfo();

protected:
    ~GUIElement() override;
};

class GUIElementRegistry
{
public:
    void Add(int32_t instanceID) { m_Pending.push_back({true, instanceID}); }
    void Remove(int32_t instanceID) { m_Pending.push_back({false, instanceID}); }
    // Applies the recorded changes in call order, then empties the pending list.
    void ApplyPendingChanges();
    const std::set<int32_t>& GetElements() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    struct PendingChange
    {
        bool add;
        int32_t instanceID;
    };
    std::set<int32_t> m_Elements;
    std::vector<PendingChange> m_Pending;
};

// The registry, or null outside the GUILayer class's lifetime.
GUIElementRegistry* GetGUIElementRegistry();

// Left and bottom edges inside, right and top edges outside.
inline bool RectContains(const Rectf& rect, float x, float y)
{
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}
