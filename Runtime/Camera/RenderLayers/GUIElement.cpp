/*
 * Keeps the list of active GUI elements by instance ID. Elements only queue their arrival or
 * departure, and the queue reaches the set when a GUILayer render applies it.
 */
#include "Runtime/Camera/RenderLayers/GUIElement.h"

#include "Runtime/Serialize/SerializeImplementation.h"

namespace
{
GUIElementRegistry* gRegistry = nullptr;
}

GUIElementRegistry* GetGUIElementRegistry()
{
    return gRegistry;
}

// The GUILayer class owns the registry's lifetime.
void CreateGUIElementRegistry()
{
    if (gRegistry == nullptr)
        gRegistry = new GUIElementRegistry();
}

void DestroyGUIElementRegistry()
{
    delete gRegistry;
    // Cleared so that elements removed later skip the registry and a later create call builds a
    // new one.
    gRegistry = nullptr;
}

void GUIElementRegistry::ApplyPendingChanges()
{
    // Order matters: an add followed by a remove of the same ID leaves it out, the reverse leaves
    // it in.
    for (const PendingChange& change : m_Pending)
    {
        if (change.add)
            m_Elements.insert(change.instanceID);
        else
            m_Elements.erase(change.instanceID);
    }
    m_Pending.clear();
}

GUIElement::GUIElement(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

GUIElement::~GUIElement() = default;

template <class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
}
ZENTRO_IMPLEMENT_TRANSFER(GUIElement)

void GUIElement::RegisterClassInfo()
{
    // No producer function is given, since the class has pure virtual methods and cannot be
    // instantiated.
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "GUIElement", static_cast<int32_t>(sizeof(GUIElement)), nullptr,
                         true);
}

void GUIElement::AddToManager()
{
    if (gRegistry != nullptr)
        gRegistry->Add(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (gRegistry != nullptr)
        gRegistry->Remove(GetInstanceID());
}
