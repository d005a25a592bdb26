/*
 * Holds a mesh's life cycle, its serialization and the filling of its device buffer. Writing goes
 * through TransferMeshData, raw or by way of CompressedMesh; reading goes through ReadFrom, which
 * takes in all fields, decompresses if needed and keeps the result only if CheckLoadedData accepts
 * it. Changes to the geometry are recorded in m_VerticesDirty and m_IndicesDirty, which
 * GetSharedVBO consults to decide what to upload and then clears. OnLoadedOrCreated must have made
 * the device buffer before GetSharedVBO can return one. Components using the mesh are told of
 * changes and of its destruction by message.
 */
#include "Runtime/Filters/Mesh/Mesh.h"

#include <cstring>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Filters/Deformation/SkinJob.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/Stripifier.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// SetChannelsDirty and FormatVertices send kDidModifyMesh; the destructor sends
// kDidModifyMeshDelete.
MessageIdentifier kDidModifyMesh("OnDidModifyMesh");
MessageIdentifier kDidModifyMeshBounds("OnDidModifyMeshBounds");
MessageIdentifier kDidModifyMeshDelete("OnDidModifyMeshDelete");

namespace
{
// One set of hooks shared by all meshes. A null entry means that step is skipped.
MeshCollisionHooks gCollisionHooks;
}

Mesh::Mesh(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // A new mesh has one default submesh, the same state MakeEmpty returns to.
    m_SubMeshes.push_back(SubMesh());
}

void Mesh::SetCollisionHooks(const MeshCollisionHooks& hooks)
{
    gCollisionHooks = hooks;
}

// The order matters: users are told while the mesh data and the device buffer still exist, and the
// user lists are cleared only after both notifications have walked them.
Mesh::~Mesh()
{
    ReleaseDrawListHandle();
    // The colliders release their shapes before the collision data go.
    NotifyObjectUsers(kDidModifyMeshDelete);
    if (gCollisionHooks.release != nullptr)
        gCollisionHooks.release(*this);
    // Intermediate users get no message; their mesh pointer is set to null so that it does not
    // dangle.
    NotifyIntermediateUsers(true);
    if (m_VBO != nullptr)
    {
        GetGfxDevice().DeleteVBO(m_VBO);
        m_VBO = nullptr;
    }
    m_ObjectUsers.Clear();
    m_IntermediateUsers.Clear();
}

void Mesh::RegisterClassInfo()
{
    // The base class must be known before a class can name it as parent, so it is registered here
    // if nothing has done so yet.
    if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, NamedObject::kClassID, "Mesh", static_cast<int32_t>(sizeof(Mesh)),
                         &Object::ProduceInstance<Mesh>, false);
    // The math layer's strip conversion (Optimize) reaches the mesh code's stripifier through its
    // seam, and the device's skinning step the mesh code's skinning dispatcher through its own.
    InstallMeshStripifier();
    InstallSkinMeshRoutine();
}

void Mesh::OnLoadedThreaded(IntegrationEntry& entry)
{
    NamedObject::OnLoadedThreaded(entry);
    if (gCollisionHooks.prepareOnLoadingThread != nullptr)
        gCollisionHooks.prepareOnLoadingThread(*this);
}

// May run more than once: the device buffer is created on the first call that finds a device and
// reused afterwards. Without a device m_VBO stays null and the upload is skipped.
void Mesh::OnLoadedOrCreated(int32_t mode)
{
    if (gCollisionHooks.awakeFromLoad != nullptr)
        gCollisionHooks.awakeFromLoad(*this, mode);
    if (m_VBO == nullptr && IsGfxDevice())
        m_VBO = GetGfxDevice().CreateVBO();
    ClearSkinCaches();
    uint32_t missing = 0;
    // Fills the buffer now with all the channels the mesh has, so that a later request for any of
    // them finds it ready. Which channels are missing does not matter at this point.
    if (m_VBO != nullptr)
        GetSharedVBO(GetChannelMask(), missing);
}

// --- Serialization ---

template <class TransferFunction>
void Mesh::TransferMeshData(TransferFunction& transfer)
{
    // Only writing and the type tree come here; reading has its own checked path (ReadFrom).
    transfer.SetVersion(6);
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    transfer.Transfer(m_SubMeshes, "m_SubMeshes");
    transfer.Transfer(m_MeshCompression, "m_MeshCompression");
    transfer.Align();
    // Transferred in both branches, and left empty in the raw one, so that the stored fields are
    // the same whether or not the mesh is compressed.
    CompressedMesh compressed;
    // A pass that does not write, such as the type tree's, takes the raw branch too, so the
    // compression work is done only when data are really written.
    if (m_MeshCompression == 0 || !TransferFunction::IsWriting())
    {
        transfer.Transfer(m_IndexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(m_Skin, "m_Skin");
        transfer.Align();
        transfer.Transfer(m_BindPose, "m_BindPose");
        transfer.Transfer(m_VertexData, "m_VertexData");
    }
    else
    {
        compressed.Compress(*this, m_MeshCompression);
        IndexBuffer emptyIndices;
        Skin emptySkin;
        VertexData emptyVertices;
        transfer.Transfer(emptyIndices, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(emptySkin, "m_Skin");
        transfer.Align();
        // Bind poses are written raw here as well, because Compress does not pack them.
        transfer.Transfer(m_BindPose, "m_BindPose");
        transfer.Transfer(emptyVertices, "m_VertexData");
    }
    transfer.Align();
    transfer.Transfer(compressed, "m_CompressedMesh");
    transfer.Transfer(m_LocalAABB, "m_LocalAABB");
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags");
}

template <class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    // Files always hold RGBA colours; the conversion is a plain copy on this platform.
    m_ColorsInDeviceOrder = false;
    // The branch has to be chosen at compile time, since ReadFrom accepts a BinaryReader and would
    // not compile for the other transfer types. A remapping pass visits the base class's fields
    // and none of the mesh's own.
    if constexpr (TransferFunction::IsReading())
        ReadFrom(transfer);
    else if constexpr (TransferFunction::IsRemapping())
        ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    else
        TransferMeshData(transfer);
}
ZENTRO_IMPLEMENT_TRANSFER(Mesh)

void Mesh::MakeEmpty()
{
    // The old vertex block moves into this local and is released with it at the end of the
    // function.
    VertexData empty;
    m_VertexData.Swap(empty);
    m_IndexBuffer.clear();
    m_SubMeshes.assign(1, SubMesh());
    m_Skin.clear();
    m_BindPose.clear();
    m_MeshCompression = 0;
    m_LocalAABB = AABB();
    ClearSkinCaches();
    // Both halves are marked so that a device buffer filled from the earlier data is not taken as
    // current.
    m_VerticesDirty = true;
    m_IndicesDirty = true;
}

void Mesh::ReportLoadProblem(const BinaryReader& reader, const std::string& problem)
{
    ErrorStringObject(FormatString("The mesh '%s' (file '%s', instance ID %d) cannot be loaded and is left empty: %s",
                                   GetName(), reader.GetSourceName().c_str(), GetInstanceID(), problem.c_str()),
                      static_cast<const Object*>(this));
}

// The fields are read in the order TransferMeshData writes them, with the same alignment steps; a
// change to one needs the same change in the other.
void Mesh::ReadFrom(BinaryReader& reader)
{
    NamedObject::Transfer(reader);
    reader.Transfer(m_SubMeshes, "m_SubMeshes");
    reader.Transfer(m_MeshCompression, "m_MeshCompression");
    reader.Align();
    reader.Transfer(m_IndexBuffer, "m_IndexBuffer");
    reader.Align();
    reader.Transfer(m_Skin, "m_Skin");
    reader.Align();
    reader.Transfer(m_BindPose, "m_BindPose");
    std::string problem;
    // A failure here does not stop the reading: the remaining fields are still consumed, and the
    // verdict is acted on at the end.
    bool good = m_VertexData.Read(reader, problem);
    reader.Align();
    CompressedMesh compressed;
    reader.Transfer(compressed, "m_CompressedMesh");
    reader.Transfer(m_LocalAABB, "m_LocalAABB");
    reader.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags");
    ClearSkinCaches();
    m_VerticesDirty = true;
    m_IndicesDirty = true;
    // Running past the end replaces an earlier problem text, because a truncated object makes the
    // fields read so far unreliable.
    if (reader.IsOutOfBounds())
    {
        good = false;
        problem = "the object ends before its last field (m_MeshUsageFlags)";
    }
    if (good && m_MeshCompression != 0)
    {
        // The raw fields of a compressed mesh are written empty and dropped.
        m_IndexBuffer.clear();
        // Submeshes and bind poses are kept, since they are stored raw for a compressed mesh too.
        m_Skin.clear();
        VertexData empty;
        m_VertexData.Swap(empty);
        good = compressed.Decompress(*this, problem);
    }
    // Decompressed data pass through the same checks as raw data; Decompress itself does not
    // compare indices with the vertex count.
    if (good)
        good = CheckLoadedData(problem);
    // A mesh that fails becomes an empty one with one default submesh, so users never see
    // half-loaded geometry. Its usage flags are kept.
    if (!good)
    {
        const int32_t usage = m_MeshUsageFlags;
        MakeEmpty();
        m_MeshUsageFlags = usage;
        ReportLoadProblem(reader, problem);
    }
}

// Establishes what code using the mesh relies on: indices within the vertices, submeshes that
// cover the index buffer exactly, one skin record per vertex or none, and no negative bone index.
// The first violation fills problem.
bool Mesh::CheckLoadedData(std::string& problem) const
{
    const uint32_t vertexCount = GetVertexCount();
    if (m_IndexBuffer.size() % 2 != 0)
    {
        problem = FormatString("m_IndexBuffer: expected an even byte count, found %zu", m_IndexBuffer.size());
        return false;
    }
    const size_t indexCount = m_IndexBuffer.size() / 2;
    for (size_t i = 0; i < indexCount; ++i)
    {
        uint16_t index;
        std::memcpy(&index, m_IndexBuffer.data() + 2 * i, 2);
        if (index >= vertexCount)
        {
            problem = FormatString("m_IndexBuffer: expected indices below the vertex count %u, found %u at index %zu",
                                   vertexCount, index, i);
            return false;
        }
    }
    // Submeshes must follow one another without gaps or overlaps. With index counts 6 and 12 the
    // first bytes must be 0 and 12, and the buffer must hold 36 bytes. The running sum is 64 bits
    // wide so that a huge stored count cannot wrap round and pass.
    uint64_t expectedFirst = 0;
    for (size_t k = 0; k < m_SubMeshes.size(); ++k)
    {
        const SubMesh& sub = m_SubMeshes[k];
        if (sub.firstByte != expectedFirst)
        {
            problem = FormatString("m_SubMeshes[%zu].firstByte: expected %llu, found %u", k,
                                   static_cast<unsigned long long>(expectedFirst), sub.firstByte);
            return false;
        }
        expectedFirst += 2ull * sub.indexCount;
        // The subtraction in the message cannot go below zero: firstByte equals the previous end,
        // which was already found to lie within the buffer.
        if (expectedFirst > m_IndexBuffer.size())
        {
            problem = FormatString("m_SubMeshes[%zu].indexCount: expected at most %llu, found %u", k,
                                   static_cast<unsigned long long>((m_IndexBuffer.size() - sub.firstByte) / 2),
                                   sub.indexCount);
            return false;
        }
    }
    // Catches indices that belong to no submesh. With no submeshes at all, only an empty index
    // buffer passes.
    if (expectedFirst != m_IndexBuffer.size())
    {
        problem = FormatString("m_IndexBuffer: expected %llu bytes (the end of the last submesh), found %zu",
                               static_cast<unsigned long long>(expectedFirst), m_IndexBuffer.size());
        return false;
    }
    if (!m_Skin.empty() && m_Skin.size() != vertexCount)
    {
        problem = FormatString("m_Skin: expected 0 or %u records (one per vertex), found %zu", vertexCount,
                               m_Skin.size());
        return false;
    }
    // The blend reads each influence's bone matrix by its index: a negative one would read before
    // the bone buffer. Indices too large for the renderer's bones are its own check.
    const size_t negative = FindNegativeBoneIndex(m_Skin.data(), m_Skin.size());
    if (negative != m_Skin.size())
    {
        problem = FormatString("m_Skin[%zu]: expected bone indices of 0 or more, found %d", negative,
                               MinBoneIndex(m_Skin[negative]));
        return false;
    }
    return true;
}

// --- Bookkeeping ---

void Mesh::ReleaseDrawListHandle()
{
    // The devices' draw-list release is a no-op; only the handle is dropped.
    m_HasDrawListHandle = false;
    m_DrawListHandle = 0;
}

// To be called after the mesh's data were changed in place. The flags are set before the users are
// told, so a receiver that asks for the device buffer gets the new data.
void Mesh::SetChannelsDirty(uint32_t changedChannels, bool indicesChanged)
{
    if (changedChannels != 0)
        m_VerticesDirty = true;
    if (indicesChanged)
        m_IndicesDirty = true;
    // The cached bone boxes and the collision mesh depend on positions and indices; a change to
    // colours or uv alone leaves them valid.
    if ((changedChannels & kVertexMaskVertex) != 0 || indicesChanged)
    {
        m_CachedBonesAABB.clear();
        m_CollisionMesh.MarkStale();
    }
    NotifyObjectUsers(kDidModifyMesh);
}

// Adds channels and drops none, returning just the new ones. A mesh with position and normal asked
// for normal and colour returns the colour bit. The caller has to fill the new channels, as
// GetVertexBufferData does with InitChannelsToDefault.
uint32_t Mesh::FormatVertices(uint32_t channels)
{
    const uint32_t added = channels & ~GetChannelMask();
    if (added == 0)
        return 0;
    ReleaseDrawListHandle();
    m_VertexData.Resize(GetVertexCount(), GetChannelMask() | channels, nullptr);
    NotifyObjectUsers(kDidModifyMesh);
    return added;
}

// Unlike FormatVertices, this sets the exact channel set, so channels left out of the mask are
// dropped. It returns the bits that were not there before and sends no message.
uint32_t Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, const StreamInfo* layout)
{
    const uint32_t before = GetChannelMask();
    if (channels != before || vertexCount != GetVertexCount())
    {
        ReleaseDrawListHandle();
        m_VertexData.Resize(vertexCount, channels, layout);
        // Keeps one influence record per vertex, as CheckLoadedData requires; an empty skin stays
        // empty.
        if (!m_Skin.empty())
            m_Skin.resize(vertexCount, BoneInfluence{});
    }
    return channels & ~before;
}

// Writes defaults for the vertices from first up to, but not including, first + count. Colour
// becomes opaque white, UV1 a copy of UV0 when there is one, and the rest zero. Channels the mesh
// does not have are skipped.
void Mesh::InitChannelsToDefault(uint32_t first, uint32_t count, uint32_t channels)
{
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channels & (1u << c)) == 0 || !m_VertexData.HasChannel(c))
            continue;
        uint8_t* base = static_cast<uint8_t*>(m_VertexData.GetChannelPointer(c));
        const uint32_t stride = m_VertexData.GetChannelStride(c);
        const size_t size = static_cast<size_t>(GetVertexChannelSize(c));
        const uint8_t* uv0 = static_cast<const uint8_t*>(m_VertexData.GetChannelPointer(kVertexChannelUV0));
        for (uint32_t i = first; i < first + count; ++i)
        {
            uint8_t* out = base + static_cast<size_t>(i) * stride;
            if (c == kVertexChannelColor)
                std::memset(out, 255, 4);
            else if (c == kVertexChannelUV1 && uv0 != nullptr)
                std::memcpy(out, uv0 + static_cast<size_t>(i) * m_VertexData.GetChannelStride(kVertexChannelUV0), 8);
            else
                std::memset(out, 0, size);
        }
    }
}

// These values are derived from the mesh data and must go whenever the skin is replaced. The value
// -1 cannot be mistaken for a real maximum, because loaded bone indices are 0 or more.
void Mesh::ClearSkinCaches()
{
    m_CachedBonesAABB.clear();
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    m_MaxBoneIndex = -1;
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageData data;
    IntrusiveListNode* node = m_ObjectUsers.Front();
    while (node != m_ObjectUsers.End())
    {
        // The receiver may leave the list while it is told.
        IntrusiveListNode* next = node->m_Next;
        if (Zentro::Component* user = static_cast<ListNode<Zentro::Component>*>(node)->GetData())
            user->DeliverMessage(message, data);
        node = next;
    }
}

// Sets the back pointer that NotifyIntermediateUsers nulls when the mesh is destroyed. The node
// lives inside the user, so nothing is allocated.
void Mesh::AddIntermediateUser(MeshIntermediateUser& user)
{
    user.mesh = this;
    m_IntermediateUsers.PushBack(user.node);
}

void Mesh::NotifyIntermediateUsers(bool destroying)
{
    if (!destroying)
        return;
    for (IntrusiveListNode* node = m_IntermediateUsers.Front(); node != m_IntermediateUsers.End(); node = node->m_Next)
        static_cast<ListNode<MeshIntermediateUser>*>(node)->GetData()->mesh = nullptr;
}

uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t count = 0;
    for (const SubMesh& sub : m_SubMeshes)
        count += sub.triangleCount;
    return count;
}

// The caller must make sure that the position channel exists and that vertex is below the vertex
// count; neither is checked. Vertices lie a stride apart, so the address is worked out in bytes.
Vector3f Mesh::GetPosition(uint32_t vertex) const
{
    Vector3f position;
    const uint8_t* base = static_cast<const uint8_t*>(m_VertexData.GetChannelPointer(kVertexChannelVertex));
    std::memcpy(&position, base + static_cast<size_t>(vertex) * m_VertexData.GetChannelStride(kVertexChannelVertex),
                sizeof(position));
    return position;
}

// --- Device buffer ---

void Mesh::ConvertToSingleStream()
{
    if (m_VertexData.IsSingleStream())
        return;
    VertexData converted;
    // Passing no layout gives the default arrangement, with the same vertex count and channels.
    converted.Resize(GetVertexCount(), GetChannelMask(), nullptr);
    CopyChannels(m_VertexData.GetDataBlock(), GetVertexCount(), m_VertexData.GetPlacements(), converted.GetDataBlock(),
                 converted.GetPlacements(), GetChannelMask());
    // The old block is freed when this function returns, so channel pointers taken earlier are no
    // longer valid.
    m_VertexData.Swap(converted);
}

// Describes the vertices for the device and may change the mesh on the way: channels can be added,
// which sends kDidModifyMesh, and the streams may be merged. Both can replace the vertex block, so
// the pointers are taken afterwards and hold until the next layout change.
void Mesh::GetVertexBufferData(VertexBufferData& data, uint32_t wantedChannels, uint32_t& missingChannels)
{
    // Colour and UV1 have usable defaults and are added to the mesh itself; other absent channels
    // are only reported. If a mesh with position and normal is asked for position, UV0 and colour,
    // it gains white colours and UV0 comes back as missing.
    const uint32_t completed = wantedChannels & (kVertexMaskColor | kVertexMaskUV1) & ~GetChannelMask();
    if (completed != 0 && GetVertexCount() != 0)
    {
        FormatVertices(completed);
        InitChannelsToDefault(0, GetVertexCount(), completed);
    }
    // The device's record carries one stride for every channel.
    ConvertToSingleStream();

    data = VertexBufferData();
    missingChannels = 0;
    data.stride = static_cast<int32_t>(m_VertexData.GetStrideSum());
    for (int s = 0; s < kMaxVertexStreams; ++s)
        data.streams[s] = m_VertexData.GetStreams()[s];
    data.channelLayout[kVertexChannelColor] = 7;
    data.vertexCount = static_cast<int32_t>(GetVertexCount());
    if (GetVertexCount() == 0)
    {
        // Without vertices there is nothing to point at, so all wanted channels except position
        // are reported as missing.
        missingChannels = wantedChannels & ~static_cast<uint32_t>(kVertexMaskVertex);
        return;
    }
    if ((wantedChannels & kVertexMaskVertex) != 0 && m_VertexData.HasChannel(kVertexChannelVertex))
        data.channels[kVertexChannelVertex] = m_VertexData.GetChannelPointer(kVertexChannelVertex);
    static const int kOrder[] = {kVertexChannelTangent, kVertexChannelNormal, kVertexChannelUV0, kVertexChannelUV1,
                                 kVertexChannelColor};
    for (int channel : kOrder)
    {
        if ((wantedChannels & (1u << channel)) == 0)
            continue;
        if (m_VertexData.HasChannel(channel))
            data.channels[channel] = m_VertexData.GetChannelPointer(channel);
        else
            missingChannels |= 1u << channel;
    }
}

// Returns null when there are no indices or no device buffer. Otherwise it uploads only what is
// out of date and reports the channels the mesh could not supply among those wanted now.
VBO* Mesh::GetSharedVBO(uint32_t wantedChannels, uint32_t& missingChannels)
{
    missingChannels = 0;
    if (m_IndexBuffer.empty() || m_VBO == nullptr)
        return nullptr;
    const uint32_t wanted = wantedChannels != 0 ? wantedChannels : static_cast<uint32_t>(kVertexMaskVertex);
    // The channel set only grows. If one caller wants position and normal and another position and
    // UV0, the buffer is refilled once with all three, and then serves both without being
    // rewritten on every switch.
    const uint32_t channels = wanted | m_VBOChannels;
    // A buffer that lost its data counts as dirty in both halves: it must be filled again.
    const bool lost = m_VBO->IsVertexBufferLost();
    if (!m_VerticesDirty && !m_IndicesDirty && channels == m_VBOChannels && !lost)
    {
        missingChannels = m_VBOMissingChannels & wanted;
        return m_VBO;
    }
    uint32_t missing = 0;
    VertexBufferData data;
    GetVertexBufferData(data, channels, missing);
    if (m_VerticesDirty || channels != m_VBOChannels || lost)
        m_VBO->UpdateVertexData(data);
    // Indices do not depend on the channel set, so a request for more channels leaves them alone.
    if (m_IndicesDirty || lost)
    {
        IndexBufferData indices;
        indices.indices = reinterpret_cast<const uint16_t*>(m_IndexBuffer.data());
        indices.count = static_cast<int32_t>(m_IndexBuffer.size() / 2);
        indices.bytesPerIndex = 2;
        m_VBO->UpdateIndexData(indices);
    }
    // Records the channels asked for, including absent ones. Otherwise a channel the mesh lacks
    // would force a refill at each call.
    m_VBOChannels = channels;
    m_VerticesDirty = false;
    m_IndicesDirty = false;
    m_VBOMissingChannels = missing;
    missingChannels = missing & wanted;
    return m_VBO;
}

// Fills a buffer the caller supplies and leaves the mesh's own m_VBO, its channel record and the
// dirty flags untouched. Both halves are written on each call. With no indices it returns false
// before touching the buffer.
bool Mesh::UploadToVBO(VBO& vbo, uint32_t channels, uint32_t& missingChannels)
{
    missingChannels = 0;
    if (m_IndexBuffer.empty())
        return false;
    VertexBufferData data;
    GetVertexBufferData(data, channels, missingChannels);
    vbo.UpdateVertexData(data);
    IndexBufferData indices;
    indices.indices = reinterpret_cast<const uint16_t*>(m_IndexBuffer.data());
    indices.count = static_cast<int32_t>(m_IndexBuffer.size() / 2);
    vbo.UpdateIndexData(indices);
    return true;
}
