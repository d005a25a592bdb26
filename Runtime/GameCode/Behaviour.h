#pragma once
// The base of every component that can be switched on and off. A behaviour takes part in
// per-frame work exactly while it is enabled, its game object is active and it is not part of an
// asset kept in a file: it then has joined its update managers (AddToManager) and leaves them
// (RemoveFromManager) as soon as one of these stops holding. The added flag makes joining and
// leaving alternate. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Behaviour : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = ClassID::kBehaviour;

    Behaviour(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    // Joins or leaves by enabled-and-active.
    void OnLoadedOrCreated(int32_t mode) override;
    // The game object became inactive: leaves.
    void Deactivate(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    // --- Virtual operations, in slot order ---
    // The calls of the update managers; empty here.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // Nothing when the value is the current one; otherwise stores it and joins or leaves.
    virtual void SetEnabled(bool enabled);
    // Every concrete behaviour links its own list nodes into the managers it wants and unlinks
    // them again; leaving never calls a manager.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool GetEnabled() const { return m_Enabled; }
    // Joined to the managers: AddToManager was called and RemoveFromManager not yet.
    bool IsAddedToManager() const { return m_IsAdded; }
    // Joins when active, enabled and not persistent, else leaves; nothing when the state already
    // matches.
    void UpdateEnabledState(bool active);

    static void RegisterClassInfo();
    // Create and delete the four update managers.
    static void InitializeClass();
    static void CleanupClass();

protected:
    // The list nodes belong to the derived classes and unlink themselves when they die.
    ~Behaviour() override = default;

private:
    bool m_Enabled = true;
    bool m_IsAdded = false;
};
