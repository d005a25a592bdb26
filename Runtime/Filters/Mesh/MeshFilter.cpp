/*
 * Keeps one mesh reference and pushes it to the mesh renderer on the same game object. The push
 * runs after loading or creation, when a component is added, and whenever the mesh is set, so
 * either component may come first. The renderer's copy is overwritten from here and not read back.
 * The last part supplies the callbacks that put built-in meshes and materials on primitives.
 */
#include "Runtime/Filters/Mesh/MeshFilter.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Serialize/TransferNameConversions.h"

namespace
{
// The mesh reference is stored with this flag in every pass.
constexpr int32_t kMeshFieldFlags = 2048;

MeshRenderer* FindMeshRenderer(Zentro::Component& component)
{
    Zentro::GameObject* gameObject = component.GetGameObject();
    // The exact-class lookup makes the cast valid; a class derived from MeshRenderer is not found.
    return gameObject != nullptr ? static_cast<MeshRenderer*>(gameObject->FindComponentExactClass(MeshRenderer::kClassID))
                                 : nullptr;
}

void OnDidAddComponentHandler(Object* receiver, int32_t, MessageData*)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}
}

MeshFilter::MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode) {}

template <class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Zentro::Component, transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", kMeshFieldFlags);
}
ZENTRO_IMPLEMENT_TRANSFER(MeshFilter)

void MeshFilter::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "MeshFilter", static_cast<int32_t>(sizeof(MeshFilter)),
                         &Object::ProduceInstance<MeshFilter>, false);
}

void MeshFilter::InitializeClass()
{
    // Data that holds m_LodMesh needs both renames: one maps the field's name, the other its type.
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    RegisterTypeRename("PPtr<LodMesh>", "PPtr<Mesh>");
    MessageHandler::Instance().AddClassHandler(kClassID, kOnDidAddComponent, &OnDidAddComponentHandler, 2);
}

void MeshFilter::OnLoadedOrCreated(int32_t mode)
{
    Zentro::Component::OnLoadedOrCreated(mode);
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    // Stored before the push, so the mesh is kept even when there is no renderer yet.
    m_Mesh = mesh;
    if (MeshRenderer* renderer = FindMeshRenderer(*this))
        renderer->SetSharedMesh(m_Mesh);
}

void MeshFilter::AssignMeshToRenderer()
{
    MeshRenderer* renderer = FindMeshRenderer(*this);
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
}

void InstallPrimitiveResources()
{
    PrimitiveResourceFunctions functions;
    functions.setBuiltinMesh = [](Zentro::Component& filter, const char* meshName) {
        Object* mesh = GetBuiltinResourceManager().GetResource(Mesh::kClassID, meshName);
        // The cast gives null for a missing resource or one of another type, and the filter then
        // names no mesh. The component must be a MeshFilter, as the static_cast does not check.
        static_cast<MeshFilter&>(filter).SetSharedMesh(PPtr<Mesh>(dynamic_cast<Mesh*>(mesh)));
    };
    functions.setBuiltinMaterial = [](Zentro::Component& component, const char* materialName) {
        Object* material = GetBuiltinResourceManager().GetResource(Zentro::Material::kClassID, materialName);
        Renderer& renderer = static_cast<Renderer&>(component);
        // Slot 0 must exist before it is filled; further slots are left alone.
        if (renderer.GetMaterialCount() < 1)
            renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Zentro::Material>(dynamic_cast<Zentro::Material*>(material)), 0);
    };
    SetPrimitiveResourceFunctions(functions);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* mesh = Mesh::CreateInstanceForFilter(m_Mesh.Resolve(), *this);
    // Equal IDs mean the filter already shows its own instance. Otherwise the new mesh replaces
    // the reference here and in the renderer.
    if (mesh != nullptr && mesh->GetInstanceID() != m_Mesh.GetInstanceID())
        SetSharedMesh(PPtr<Mesh>(mesh));
    return mesh;
}
