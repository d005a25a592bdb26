#pragma once
// Names the mesh a game object shows; hands it to the object's mesh renderer, also to one added
// later. The only one of the pair that is saved. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Mesh;

class MeshFilter : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = ClassID::kMeshFilter;

    MeshFilter(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMeshPPtr() const { return m_Mesh; }
    // Gives the object's exact-class mesh renderer this filter's mesh when it names another.
    void AssignMeshToRenderer();
    // The filter's own mesh (made from the shared one on first use), which it then shows.
    Mesh* GetInstantiatedMesh();

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~MeshFilter() override = default;

private:
    PPtr<Mesh> m_Mesh;
};

// Gives the primitives of CreatePrimitive their built-in meshes and materials (from the built-in
// resources): installed at start-up by the player.
void InstallPrimitiveResources();
