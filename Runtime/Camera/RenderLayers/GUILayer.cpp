/*
 * Draws the registered GUI elements for the camera on the layer's own game object. A render
 * applies the queued registry changes, resolves the IDs to elements, sorts them by local z and
 * draws those whose layer is in the camera's culling mask. The class's initialisation and cleanup
 * create and destroy the shared registry.
 */
#include "Runtime/Camera/RenderLayers/GUILayer.h"

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/SerializeImplementation.h"

void CreateGUIElementRegistry();
void DestroyGUIElementRegistry();

namespace
{
// An element without a game object or transform sorts as if its z were 0.
float LocalZ(GUIElement& element)
{
    Zentro::GameObject* gameObject = element.GetGameObject();
    Transform* transform =
        gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)) : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}
}

GUILayer::GUILayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

GUILayer::~GUILayer() = default;

template <class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
}
ZENTRO_IMPLEMENT_TRANSFER(GUILayer)

void GUILayer::RegisterClassInfo()
{
    // GUIElement may already be registered, so it is added only when its class ID is not found.
    if (Object::FindClassInfo(GUIElement::kClassID) == nullptr)
        GUIElement::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "GUILayer", static_cast<int32_t>(sizeof(GUILayer)),
                         &Object::ProduceInstance<GUILayer>, false);
}

void GUILayer::InitializeClass()
{
    CreateGUIElementRegistry();
}

void GUILayer::CleanupClass()
{
    DestroyGUIElementRegistry();
}

void GUILayer::Render()
{
    GUIElementRegistry* registry = GetGUIElementRegistry();
    if (registry == nullptr)
        return;
    // Must come before the set is read; elements enabled or disabled during the drawing below wait
    // for the next render.
    registry->ApplyPendingChanges();
    if (registry->GetElements().empty())
        return;
    std::vector<GUIElement*> elements;
    elements.reserve(registry->GetElements().size());
    // IDs that do not resolve to a GUIElement are skipped.
    for (int32_t id : registry->GetElements())
        if (auto* element = dynamic_cast<GUIElement*>(Object::FindOrLoadByInstanceID(id)))
            elements.push_back(element);
    // Ascending z, so larger values are drawn later and land on top. The order of elements with
    // equal z is unspecified, as std::sort is not stable.
    std::sort(elements.begin(), elements.end(),
              [](GUIElement* a, GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });

    Zentro::GameObject* gameObject = GetGameObject();
    Camera* camera = gameObject != nullptr ? static_cast<Camera*>(gameObject->FindComponentExactClass(Camera::kClassID)) : nullptr;
    if (camera == nullptr)
        return;
    const uint32_t mask = camera->GetCullingMask();
    const Rectf rect = camera->GetScreenViewportRect();
    for (GUIElement* element : elements)
    {
        Zentro::GameObject* owner = element->GetGameObject();
        const uint32_t layer = owner != nullptr ? owner->GetLayer() : 0;
        // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
        // Layer 5 tests bit 0x20.
        if (layer < 32 && (mask & (1u << layer)) != 0)
            element->Draw(rect);
    }
}

void RenderCameraGUILayer(Camera& camera)
{
    Zentro::GameObject* gameObject = camera.GetGameObject();
    if (gameObject == nullptr)
        return;
    auto* layer = static_cast<GUILayer*>(gameObject->FindComponentExactClass(GUILayer::kClassID));
    // The enabled state is checked here, as Render itself does not look at it.
    if (layer != nullptr && layer->GetEnabled())
        layer->Render();
}
