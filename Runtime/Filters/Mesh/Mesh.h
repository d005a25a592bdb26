#pragma once
// The geometry asset: vertices in a VertexData, a 16-bit index buffer cut into submeshes, the
// per-vertex skin and the bind poses of a skinned mesh, the local bounds, the device buffer it
// draws from, and the users it tells about its changes. Main thread only, except the read pass
// and AwakeFromLoadThreaded on the loading thread before anybody else sees the mesh.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/BoneInfluence.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MinMaxAABB.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/IntrusiveList.h"

class VBO;
class Mesh;
class PhysicsKitStream;
class PhysicsKitConvexMesh;
class PhysicsKitTriangleMesh;

// The mesh's collision data: the physics kit's convex and triangle meshes cooked from it, shared by
// the unscaled mesh colliders. Between the loading thread and the main thread a pointer's cooked
// stream waits in the *Stream field. Stale: the mesh changed after the shared data were made.
struct CollisionMeshData
{
    PhysicsKitConvexMesh* convex = nullptr;
    PhysicsKitTriangleMesh* triangles = nullptr;
    PhysicsKitStream* convexStream = nullptr;
    PhysicsKitStream* triangleStream = nullptr;
    bool stale = false;

    bool HasAny() const { return convex != nullptr || triangles != nullptr || convexStream != nullptr || triangleStream != nullptr; }
    void MarkStale() { stale = stale || HasAny(); }
};

// The physics layer above cooks and releases the collision data; it installs these at start-up.
struct MeshCollisionHooks
{
    void (*prepareOnLoadingThread)(Mesh& mesh) = nullptr;
    void (*awakeFromLoad)(Mesh& mesh, int32_t mode) = nullptr;
    void (*release)(Mesh& mesh) = nullptr;
};

struct SubMesh
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t isTriStrip = 0;
    uint32_t triangleCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    AABB localAABB;

    ZENTRO_DECLARE_TRANSFER_STRUCT(SubMesh)
};

template <class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(isTriStrip, "isTriStrip");
    transfer.Transfer(triangleCount, "triangleCount");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
}

// A one-frame draw request that references a mesh; the mesh clears the reference when it dies.
struct MeshIntermediateUser
{
    MeshIntermediateUser() : node(this) {}
    ListNode<MeshIntermediateUser> node;
    class Mesh* mesh = nullptr;
};

// Index-setting flags of SetIndices.
enum MeshIndexFlags : int32_t
{
    kIndicesAre16Bit = 1,
    kIndicesAreStrip = 2,
    kIndicesMarkCollisionStale = 4,
    kIndicesReserveOnly = 8,
    kIndicesUseWholeMesh = 16,
};

extern MessageIdentifier kDidModifyMesh;
extern MessageIdentifier kDidModifyMeshBounds;
extern MessageIdentifier kDidModifyMeshDelete;

class Mesh : public NamedObject
{
public:
    static constexpr int32_t kClassID = ClassID::kMesh;
    static constexpr uint32_t kMaxVertices = 65535;
    // As many submeshes as a mesh may have vertices: more could not each draw a vertex of their
    // own, and a script's count is refused above it before any record is made.
    static constexpr uint32_t kMaxSubMeshes = kMaxVertices;

    using IndexBuffer = std::vector<uint8_t, STLAllocator<uint8_t, kMemGeometry>>;
    using SubMeshes = std::vector<SubMesh, STLAllocator<SubMesh, kMemGeometry>>;
    using Skin = std::vector<BoneInfluence, STLAllocator<BoneInfluence, kMemGeometry>>;
    using BindPoses = std::vector<Matrix4x4f, STLAllocator<Matrix4x4f, kMemGeometry>>;
    using BoneBounds = std::vector<MinMaxAABB, STLAllocator<MinMaxAABB, kMemGeometry>>;
    using Skin2 = std::vector<BoneInfluence2, STLAllocator<BoneInfluence2, kMemGeometry>>;
    using Skin1 = std::vector<int32_t, STLAllocator<int32_t, kMemGeometry>>;
    using TriangleList = std::vector<uint32_t, STLAllocator<uint32_t, kMemGeometryTemp>>;

    Mesh(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    // Loading thread: cooks the collision data the usage flags ask for (2 convex, 4 triangles).
    void OnLoadedThreaded(IntegrationEntry& entry) override;
    ZENTRO_DECLARE_TRANSFER()

    static void RegisterClassInfo();

    // --- Collision data ---
    CollisionMeshData& GetCollisionMesh() { return m_CollisionMesh; }
    static void SetCollisionHooks(const MeshCollisionHooks& hooks);

    // --- Bookkeeping every edit goes through ---
    void ReleaseDrawListHandle();
    void SetChannelsDirty(uint32_t changedChannels, bool indicesChanged);
    uint32_t FormatVertices(uint32_t channels);
    uint32_t ResizeVertices(uint32_t vertexCount, uint32_t channels, const StreamInfo* layout = nullptr);
    void InitChannelsToDefault(uint32_t first, uint32_t count, uint32_t channels);
    void ClearSkinCaches();
    void NotifyObjectUsers(const MessageIdentifier& message);
    void NotifyIntermediateUsers(bool destroying);
    void AddObjectUser(ListNode<Zentro::Component>& node) { m_ObjectUsers.PushBack(node); }
    void AddIntermediateUser(MeshIntermediateUser& user);

    // --- Device buffer ---
    // The shared buffer up to date for wanted (0 means the vertex channel), or null without
    // indices; missing gets the wanted channels the mesh cannot supply.
    VBO* GetSharedVBO(uint32_t wantedChannels, uint32_t& missingChannels);
    bool UploadToVBO(VBO& vbo, uint32_t channels, uint32_t& missingChannels);
    void GetVertexBufferData(VertexBufferData& data, uint32_t wantedChannels, uint32_t& missingChannels);

    // --- Editing (script and engine callers) ---
    bool SetVertices(const Vector3f* vertices, size_t count);
    bool SetNormals(const Vector3f* normals, size_t count);
    bool SetTangents(const Vector4f* tangents, size_t count);
    bool SetUv(int index, const Vector2f* uv, size_t count);
    bool SetColors32(const ColorRGBA32* colors, size_t count);
    bool SetColors(const ColorRGBAf* colors, size_t count);
    // indices: uint16_t (flag 1) or uint32_t values; submesh and count as scripts pass them.
    bool SetIndices(const void* indices, int64_t count, int64_t submesh, int32_t flags);
    bool SetIndices(const uint16_t* indices, size_t count, int64_t submesh, int32_t flags)
    {
        return SetIndices(static_cast<const void*>(indices), static_cast<int64_t>(count), submesh, flags | kIndicesAre16Bit);
    }
    // All submeshes (submesh < 0 for all) or one, strips converted; false with a report when the
    // submesh does not exist.
    bool GetTriangles(TriangleList& triangles, int64_t submesh = -1) const;
    bool GetTriangleStrip(TriangleList& strip, int64_t submesh) const;
    bool SetSubMeshCount(int64_t count);
    void SetBounds(const AABB& bounds);
    void RecalculateBounds();
    void RecalculateSubmeshBounds(size_t submesh);
    void RecalculateNormals();
    void Optimize();
    void Clear(bool keepVertexLayout);
    bool SetBoneWeights(const BoneInfluence* weights, size_t count);
    void SetBindposes(const Matrix4x4f* poses, size_t count);
    // The skin in the form for 1, 2 or 4 bones per vertex; null without skin or for other counts.
    const void* GetSkinInfluence(int32_t bonesPerVertex);
    int32_t GetMaxBoneIndex();
    const BoneBounds& GetCachedBonesBounds();

    // Becomes a copy of source with positions transformed by matrix and normals and tangents by its
    // inverse transpose (normalised); bounds and submesh boxes stay the source's.
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    // The filter's own mesh for the script property mesh: the shared mesh when it already belongs
    // to the filter; else a registered copy of its serialized data named "<name> Instance"; else a
    // new empty mesh named after the filter. The result belongs to the filter (m_Owner).
    static Mesh* CreateInstanceForFilter(Mesh* shared, Object& filter);
    // The instance ID of the mesh filter this mesh is the private copy of; 0 for a shared mesh.
    int32_t GetOwner() const { return m_Owner; }

    // --- Accessors ---
    VertexData& GetVertexData() { return m_VertexData; }
    const VertexData& GetVertexData() const { return m_VertexData; }
    uint32_t GetVertexCount() const { return m_VertexData.GetVertexCount(); }
    uint32_t GetChannelMask() const { return m_VertexData.GetChannelMask(); }
    const IndexBuffer& GetIndexBuffer() const { return m_IndexBuffer; }
    const uint16_t* GetSubMeshIndices(size_t submesh) const
    {
        return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data() + m_SubMeshes[submesh].firstByte);
    }
    const SubMeshes& GetSubMeshes() const { return m_SubMeshes; }
    size_t GetSubMeshCount() const { return m_SubMeshes.size(); }
    uint32_t GetPrimitiveCount() const;
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    const Skin& GetSkin() const { return m_Skin; }
    const BindPoses& GetBindPose() const { return m_BindPose; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    VBO* GetVBOForTests() const { return m_VBO; }
    bool AreVerticesDirty() const { return m_VerticesDirty; }
    bool AreIndicesDirty() const { return m_IndicesDirty; }

    // Positions as a strided view (null without vertices).
    Vector3f GetPosition(uint32_t vertex) const;

    // Replaces the index buffer and the submesh records at once (the combiner's output).
    void SetCombinedIndices(const uint16_t* indices, size_t count, const SubMesh* subMeshes, size_t subMeshCount);

    // Writes the decompressed data of a compressed mesh's read pass into the mesh.
    IndexBuffer& EditIndexBuffer() { return m_IndexBuffer; }
    Skin& EditSkin() { return m_Skin; }
    BindPoses& EditBindPose() { return m_BindPose; }

    // Checks what a read pass stored: indices below the vertex count, an even index buffer, the
    // submeshes inside it and consecutive, a skin that is empty or one record per vertex. On
    // failure fills problem ("field: expected ..., found ...").
    bool CheckLoadedData(std::string& problem) const;

protected:
    ~Mesh() override;

private:
    template <class TransferFunction>
    void TransferMeshData(TransferFunction& transfer);
    void ReadFrom(BinaryReader& reader);
    void MakeEmpty();
    void ReportLoadProblem(const BinaryReader& reader, const std::string& problem);
    // Moves the vertex data to the one-stream layout when its channels lie in several streams
    // (the device buffer takes one stride), keeping every value.
    void ConvertToSingleStream();

    VertexData m_VertexData;
    uint8_t m_MeshCompression = 0;
    int32_t m_MeshUsageFlags = 0;
    IndexBuffer m_IndexBuffer;
    SubMeshes m_SubMeshes;
    BindPoses m_BindPose;
    BoneBounds m_CachedBonesAABB;
    Skin m_Skin;
    Skin2 m_CachedSkin2;
    Skin1 m_CachedSkin1;
    int32_t m_MaxBoneIndex = -1;
    AABB m_LocalAABB;
    IntrusiveList m_ObjectUsers;
    IntrusiveList m_IntermediateUsers;
    CollisionMeshData m_CollisionMesh;
    int32_t m_Owner = 0;
    int32_t m_DrawListHandle = 0;
    bool m_HasDrawListHandle = false;
    VBO* m_VBO = nullptr;
    uint32_t m_VBOChannels = 0;
    uint32_t m_VBOMissingChannels = 0;
    bool m_VerticesDirty = true;
    bool m_IndicesDirty = true;
    bool m_ColorsInDeviceOrder = false;
};

// Serialized BoneInfluence: four floats then four int32, the memory form.
template <>
struct SerializeTraits<BoneInfluence>
{
    static const char* GetTypeString() { return "BoneInfluence"; }
    static constexpr bool kMightContainReferences = false;
    static constexpr bool kStoredAsMemory = true;
    template <class TransferFunction>
    static void Transfer(BoneInfluence& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.weight[0], "weight[0]");
        transfer.Transfer(data.weight[1], "weight[1]");
        transfer.Transfer(data.weight[2], "weight[2]");
        transfer.Transfer(data.weight[3], "weight[3]");
        transfer.Transfer(data.boneIndex[0], "boneIndex[0]");
        transfer.Transfer(data.boneIndex[1], "boneIndex[1]");
        transfer.Transfer(data.boneIndex[2], "boneIndex[2]");
        transfer.Transfer(data.boneIndex[3], "boneIndex[3]");
    }
};
