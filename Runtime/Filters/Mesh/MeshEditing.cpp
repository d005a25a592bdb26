// The editing operations of Mesh: channels, triangles and strips, submeshes, bounds, normals,
// strip optimisation, clearing, skin weights and bind poses and the skin forms derived from them.
// Bad input is reported with a fixed message and leaves the mesh unchanged.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Filters/Deformation/SkinJob.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/TriangleStrips.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kTrianglesOutOfBounds = "Failed getting triangles. Submesh index is out of bounds.";

// Reads the index at position i, counted in indices and not bytes: i = 3 reads bytes 6 and 7.
// Copying the bytes avoids relying on the alignment of the byte buffer.
uint16_t ReadIndex(const uint8_t* buffer, size_t i)
{
    uint16_t value;
    std::memcpy(&value, buffer + 2 * i, 2);
    return value;
}
}

// Replaces the positions, and with them the vertex count. Both checks come before the first
// change. The other channels are kept in the layout, and vertices added at the end get default
// values in them.
bool Mesh::SetVertices(const Vector3f* vertices, size_t count)
{
    if (count > kMaxVertices)
    {
        ErrorString("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return false;
    }
    // Shrinking must not leave an index without a vertex. If the largest index in use is 7, a
    // count of 7 is refused and 8 is accepted. Growing or keeping the count needs no scan.
    if (count < GetVertexCount())
    {
        for (size_t i = 0; i < m_IndexBuffer.size() / 2; ++i)
            if (ReadIndex(m_IndexBuffer.data(), i) >= count)
            {
                ErrorString("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                            "referenced by the triangles array.");
                return false;
            }
    }
    ReleaseDrawListHandle();
    const uint32_t oldCount = GetVertexCount();
    const uint32_t oldChannels = GetChannelMask();
    if (count != oldCount)
    {
        ResizeVertices(static_cast<uint32_t>(count), oldChannels | kVertexMaskVertex, nullptr);
        // From 4 to 6 vertices, vertices 4 and 5 get defaults in the channels other than position.
        // Positions are left out because the loop below writes them for the whole mesh.
        if (oldCount != 0 && (oldChannels & ~static_cast<uint32_t>(kVertexMaskVertex)) != 0 && count > oldCount)
            InitChannelsToDefault(oldCount, static_cast<uint32_t>(count) - oldCount,
                                  oldChannels & ~static_cast<uint32_t>(kVertexMaskVertex));
    }
    else
        FormatVertices(oldChannels | kVertexMaskVertex);
    // The pointer and stride are fetched after the resize or format call, since either can change
    // the layout. The null test in the loop covers a mesh left without vertex storage.
    uint8_t* out = static_cast<uint8_t*>(m_VertexData.GetChannelPointer(kVertexChannelVertex));
    const uint32_t stride = m_VertexData.GetChannelStride(kVertexChannelVertex);
    for (size_t i = 0; i < count && out != nullptr; ++i)
        std::memcpy(out + i * stride, &vertices[i], 12);
    SetChannelsDirty(kVertexMaskVertex, false);
    // With an unchanged count the old bounds stay, so moved vertices need a RecalculateBounds call
    // if the boxes are to follow them.
    if (count != oldCount)
        RecalculateBounds();
    return true;
}

namespace
{
// Copies count elements of size bytes into the channel, through convert when given.
template <class T, class Convert>
bool SetChannel(Mesh& mesh, int channel, const char* name, const T* values, size_t count, Convert convert)
{
    mesh.ReleaseDrawListHandle();
    // A null or empty array leaves the channel's values alone and still counts as success.
    // Otherwise there must be exactly one value per vertex, so the vertices have to be set before
    // the other channels.
    if (values != nullptr && count != 0)
    {
        if (count != mesh.GetVertexCount())
        {
            ErrorString(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                                     "Mesh.vertices array.",
                                     name));
            return false;
        }
        // Adds the channel to the layout if the mesh did not have it. This can move the vertex
        // data, so the pointer and stride are taken afterwards.
        mesh.FormatVertices(mesh.GetChannelMask() | (1u << channel));
        VertexData& data = mesh.GetVertexData();
        uint8_t* out = static_cast<uint8_t*>(data.GetChannelPointer(channel));
        const uint32_t stride = data.GetChannelStride(channel);
        for (size_t i = 0; i < count; ++i)
            convert(out + i * stride, values[i]);
    }
    mesh.SetChannelsDirty(1u << channel, false);
    return true;
}

// Builds the converter for types whose memory form is already the channel's form, so that
// SetChannel can copy them byte for byte.
template <class T>
auto CopyBytes()
{
    return [](uint8_t* out, const T& value) { std::memcpy(out, &value, sizeof(T)); };
}
}

bool Mesh::SetNormals(const Vector3f* normals, size_t count)
{
    return SetChannel(*this, kVertexChannelNormal, "normals", normals, count, CopyBytes<Vector3f>());
}

bool Mesh::SetTangents(const Vector4f* tangents, size_t count)
{
    return SetChannel(*this, kVertexChannelTangent, "tangents", tangents, count, CopyBytes<Vector4f>());
}

bool Mesh::SetUv(int index, const Vector2f* uv, size_t count)
{
    // Index 0 is the first UV set; any other index goes to the second one.
    return SetChannel(*this, index == 0 ? kVertexChannelUV0 : kVertexChannelUV1, index == 0 ? "uv" : "uv2", uv, count,
                      CopyBytes<Vector2f>());
}

bool Mesh::SetColors32(const ColorRGBA32* colors, size_t count)
{
    return SetChannel(*this, kVertexChannelColor, "colors", colors, count, CopyBytes<ColorRGBA32>());
}

bool Mesh::SetColors(const ColorRGBAf* colors, size_t count)
{
    // The colour channel holds four bytes per vertex in the order r, g, b, a, so float colours are
    // converted one component at a time.
    return SetChannel(*this, kVertexChannelColor, "colors", colors, count, [](uint8_t* out, const ColorRGBAf& c) {
        out[0] = UnitFloatToByte(c.r);
        out[1] = UnitFloatToByte(c.g);
        out[2] = UnitFloatToByte(c.b);
        out[3] = UnitFloatToByte(c.a);
    });
}

// Replaces the indices of one submesh inside the shared index buffer. All input is checked first;
// then the submesh's byte range is resized, later records are shifted, the values are stored, and
// the triangle count, vertex range and box are derived. With kIndicesReserveOnly the values are
// neither checked nor copied.
bool Mesh::SetIndices(const void* indices, int64_t count, int64_t submesh, int32_t flags)
{
    const bool reserveOnly = (flags & kIndicesReserveOnly) != 0;
    if (indices == nullptr && count != 0 && !reserveOnly)
    {
        ErrorString("failed setting triangles. triangles is NULL");
        return false;
    }
    // Script callers pass int32 submeshes and counts: a negative one is as out of range as a large one.
    if (submesh < 0 || static_cast<uint64_t>(submesh) >= m_SubMeshes.size())
    {
        ErrorString("Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    // A strip may have any length from 0 up, while a triangle list needs whole triangles: 6
    // indices pass and 7 fail.
    if (count < 0 || ((flags & kIndicesAreStrip) == 0 && count % 3 != 0))
    {
        ErrorString("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    const size_t n = static_cast<size_t>(count);
    const bool sixteen = (flags & kIndicesAre16Bit) != 0;
    // The whole input is scanned before the buffer is touched, so one bad index near the end
    // cannot leave a half-written submesh.
    if (!reserveOnly)
    {
        for (size_t i = 0; i < n; ++i)
        {
            // 32-bit indices are compared unsigned, so -1 is out of range rather than stored as 65535.
            const uint32_t value = sixteen ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
            if (value >= GetVertexCount())
            {
                ErrorString("Failed setting triangles. Some indices are referencing out of bounds vertices.");
                return false;
            }
        }
    }
    ReleaseDrawListHandle();
    SubMesh& sub = m_SubMeshes[static_cast<size_t>(submesh)];
    const size_t oldBytes = 2u * sub.indexCount;
    const size_t newBytes = 2 * n;
    // Growing inserts zero bytes at the end of the submesh's range, and shrinking erases from its
    // start. For a submesh at byte 12, going from 6 to 9 indices inserts 6 bytes at offset 24;
    // going from 6 to 3 removes bytes 12 to 17. Which end is used doesn't matter when the values
    // are overwritten below.
    if (newBytes > oldBytes)
        m_IndexBuffer.insert(m_IndexBuffer.begin() + sub.firstByte + oldBytes, newBytes - oldBytes, 0);
    else if (newBytes < oldBytes)
        m_IndexBuffer.erase(m_IndexBuffer.begin() + sub.firstByte, m_IndexBuffer.begin() + sub.firstByte + (oldBytes - newBytes));
    sub.indexCount = static_cast<uint32_t>(n);
    // Stores the flag bit itself, so a strip set here holds 2 while the combiner writes 1. Test
    // this field against 0, not against 1.
    sub.isTriStrip = static_cast<uint32_t>(flags & kIndicesAreStrip);
    // Keeps the records back to back, each starting where the one before ends. If submesh 0 grows
    // from 6 to 9 indices, submesh 1 moves from byte 12 to byte 18.
    for (size_t k = static_cast<size_t>(submesh) + 1; k < m_SubMeshes.size(); ++k)
        m_SubMeshes[k].firstByte = m_SubMeshes[k - 1].firstByte + 2 * m_SubMeshes[k - 1].indexCount;
    // Taken after the insert or erase, because growing the vector can move its storage.
    uint16_t* out = reinterpret_cast<uint16_t*>(m_IndexBuffer.data() + sub.firstByte);
    // Narrowing to 16 bits loses nothing, as each value was checked to be below the vertex count.
    if (!reserveOnly)
        for (size_t i = 0; i < n; ++i)
            out[i] = sixteen ? static_cast<const uint16_t*>(indices)[i]
                             : static_cast<uint16_t>(static_cast<const uint32_t*>(indices)[i]);
    sub.triangleCount = sub.isTriStrip != 0 ? static_cast<uint32_t>(CountStripTriangles(out, n)) : static_cast<uint32_t>(n / 3);
    // The caller accepts the full vertex range and the mesh's own box, which saves scanning the
    // indices. No bounds message is sent on this path.
    if ((flags & kIndicesUseWholeMesh) != 0)
    {
        sub.firstVertex = 0;
        sub.vertexCount = GetVertexCount();
        sub.localAABB = m_LocalAABB;
    }
    else
    {
        // An empty range has no smallest or largest element to read, so it is handled apart.
        if (n == 0)
        {
            sub.firstVertex = 0;
            sub.vertexCount = 0;
        }
        else
        {
            // The range includes both ends: indices 4, 9 and 6 give firstVertex 4 and vertexCount
            // 6, even though vertices 5, 7 and 8 are not used.
            const auto [low, high] = std::minmax_element(out, out + n);
            sub.firstVertex = *low;
            sub.vertexCount = static_cast<uint32_t>(*high - *low + 1);
        }
        RecalculateSubmeshBounds(static_cast<size_t>(submesh));
        NotifyObjectUsers(kDidModifyMeshBounds);
        NotifyIntermediateUsers(false);
    }
    // Channel mask 0 with true reports a change of the indices alone.
    SetChannelsDirty(0, true);
    return true;
}

// The list is cleared first, so a failed call leaves it empty. Submeshes are appended in order,
// each strip expanded on the way, so the result can be read as plain groups of three.
bool Mesh::GetTriangles(TriangleList& triangles, int64_t submesh) const
{
    triangles.clear();
    if (submesh >= 0 && static_cast<uint64_t>(submesh) >= m_SubMeshes.size())
    {
        ErrorString(kTrianglesOutOfBounds);
        return false;
    }
    const size_t first = submesh < 0 ? 0 : static_cast<size_t>(submesh);
    const size_t last = submesh < 0 ? m_SubMeshes.size() : first + 1;
    for (size_t k = first; k < last; ++k)
    {
        const SubMesh& sub = m_SubMeshes[k];
        const uint16_t* indices = GetSubMeshIndices(k);
        if (sub.isTriStrip != 0)
            AppendStripAsTriangles(indices, sub.indexCount, triangles);
        else
            triangles.insert(triangles.end(), indices, indices + sub.indexCount);
    }
    return true;
}

// A submesh stored as a triangle list is not an error: the call returns true with an empty strip.
bool Mesh::GetTriangleStrip(TriangleList& strip, int64_t submesh) const
{
    strip.clear();
    if (submesh < 0 || static_cast<uint64_t>(submesh) >= m_SubMeshes.size())
    {
        ErrorString(kTrianglesOutOfBounds);
        return false;
    }
    const SubMesh& sub = m_SubMeshes[static_cast<size_t>(submesh)];
    if (sub.isTriStrip != 0)
    {
        const uint16_t* indices = GetSubMeshIndices(static_cast<size_t>(submesh));
        strip.assign(indices, indices + sub.indexCount);
    }
    return true;
}

// Shrinking cuts indices and records off the end, and growing appends empty records. A count equal
// to the current one changes neither.
bool Mesh::SetSubMeshCount(int64_t count)
{
    if (count < 0)
    {
        ErrorString(FormatString("Mesh.subMeshCount: expected a count of 0 or more, found %lld",
                                 static_cast<long long>(count)));
        return false;
    }
    if (count > kMaxSubMeshes)
    {
        ErrorString(FormatString("Mesh.subMeshCount is too large. A mesh may not have more than %u submeshes "
                                 "(%lld asked for).",
                                 kMaxSubMeshes, static_cast<long long>(count)));
        return false;
    }
    ReleaseDrawListHandle();
    const size_t n = static_cast<size_t>(count);
    if (n == 0)
    {
        m_IndexBuffer.clear();
        m_SubMeshes.clear();
    }
    else if (n < m_SubMeshes.size())
    {
        // The records lie back to back, so the first dropped one marks where the kept indices end.
        // With three submeshes of 6 indices, a count of 1 cuts the buffer at byte 12.
        m_IndexBuffer.resize(m_SubMeshes[n].firstByte);
        m_SubMeshes.resize(n);
    }
    else if (n > m_SubMeshes.size())
    {
        // New submeshes are empty and start at the end of the buffer, which is where SetIndices
        // will insert their first indices.
        SubMesh added;
        added.firstByte = static_cast<uint32_t>(m_IndexBuffer.size());
        m_SubMeshes.resize(n, added);
        RecalculateBounds();
    }
    return true;
}

// Builds the box from the vertices the submesh's indices name, for lists and strips alike. It
// sends no message; SetIndices and RecalculateBounds do that after calling it. The submesh must
// exist.
void Mesh::RecalculateSubmeshBounds(size_t submesh)
{
    SubMesh& sub = m_SubMeshes[submesh];
    if (sub.indexCount == 0)
    {
        sub.localAABB = AABB();
        return;
    }
    MinMaxAABB box;
    const uint16_t* indices = GetSubMeshIndices(submesh);
    for (uint32_t i = 0; i < sub.indexCount; ++i)
        box.Encapsulate(GetPosition(indices[i]));
    // Turns the corners into centre and half size: a range from 1 to 5 on an axis gives centre 3
    // and extent 2.
    sub.localAABB.SetCenterAndExtent((box.m_Max + box.m_Min) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}

// Sets the box of the whole mesh and leaves the submesh boxes as they are.
void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyObjectUsers(kDidModifyMeshBounds);
    NotifyIntermediateUsers(false);
}

// The mesh box covers every vertex, including those no index uses, so it can be larger than the
// submesh boxes together.
void Mesh::RecalculateBounds()
{
    if (GetVertexCount() == 0 || !m_VertexData.HasChannel(kVertexChannelVertex))
        m_LocalAABB = AABB();
    else
    {
        MinMaxAABB box;
        for (uint32_t i = 0; i < GetVertexCount(); ++i)
            box.Encapsulate(GetPosition(i));
        m_LocalAABB.SetCenterAndExtent((box.m_Max + box.m_Min) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    }
    // The submesh boxes are rebuilt before the users are told, so a listener that reads them sees
    // the new ones.
    for (size_t k = 0; k < m_SubMeshes.size(); ++k)
        RecalculateSubmeshBounds(k);
    NotifyObjectUsers(kDidModifyMeshBounds);
    NotifyIntermediateUsers(false);
}

// Works on the triangles of all submeshes together, with strips expanded, so triangles from
// different submeshes can contribute to a vertex they share.
void Mesh::RecalculateNormals()
{
    if (GetVertexCount() != 0 && m_VertexData.HasChannel(kVertexChannelVertex))
    {
        // The normal channel has to exist before the pointers are fetched; adding it can move the
        // positions as well.
        FormatVertices(GetChannelMask() | kVertexMaskNormal);
        TriangleList triangles;
        GetTriangles(triangles);
        CalculateNormals(static_cast<const uint8_t*>(m_VertexData.GetChannelPointer(kVertexChannelVertex)),
                         m_VertexData.GetChannelStride(kVertexChannelVertex), triangles.data(), GetVertexCount(),
                         triangles.size() / 3,
                         static_cast<uint8_t*>(m_VertexData.GetChannelPointer(kVertexChannelNormal)),
                         m_VertexData.GetChannelStride(kVertexChannelNormal));
    }
    SetChannelsDirty(kVertexMaskNormal, false);
}

// Converts triangle-list submeshes to strips one at a time. A submesh that StripifyIndices doesn't
// report 1 for stays a list, so a mesh can hold both kinds afterwards.
void Mesh::Optimize()
{
    ReleaseDrawListHandle();
    RecalculateBounds();
    for (size_t k = 0; k < m_SubMeshes.size(); ++k)
    {
        if (m_SubMeshes[k].isTriStrip != 0 || m_SubMeshes[k].indexCount == 0)
            continue;
        // Read afresh for each submesh, because SetIndices has shifted the following ones whenever
        // an earlier strip came out with a different length.
        TriangleList triangles;
        GetTriangles(triangles, static_cast<int64_t>(k));
        GeometryTempIndices strip;
        if (StripifyIndices(triangles.data(), triangles.size(), strip) == 1)
            SetIndices(strip.data(), static_cast<int64_t>(strip.size()), static_cast<int64_t>(k),
                       kIndicesAreStrip | kIndicesMarkCollisionStale);
    }
    SetChannelsDirty(0, true);
}

// Leaves the mesh with one empty submesh rather than none, so that SetIndices on submesh 0 works
// straight away.
void Mesh::Clear(bool keepVertexLayout)
{
    ReleaseDrawListHandle();
    // Remembered before the vertex data go, so that the dirty call at the end can name the
    // channels that were there.
    const uint32_t before = GetChannelMask();
    m_SubMeshes.assign(1, SubMesh());
    m_IndexBuffer.clear();
    if (GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, before, nullptr);
        else
        {
            // The fresh VertexData takes over the old storage in the swap and releases it at the
            // end of this block, together with the layout.
            VertexData empty;
            m_VertexData.Swap(empty);
        }
    }
    m_Skin.clear();
    m_ColorsInDeviceOrder = false;
    ClearSkinCaches();
    SetChannelsDirty(before, true);
}

// Accepts one record per vertex, or a count of 0 to remove the skin. On a refused array m_Skin
// stays as it was, though the derived forms have been cleared and are built again on request.
bool Mesh::SetBoneWeights(const BoneInfluence* weights, size_t count)
{
    ReleaseDrawListHandle();
    ClearSkinCaches();
    if (count == 0)
    {
        m_Skin.clear();
        return true;
    }
    if (count != GetVertexCount())
    {
        ErrorString("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                    "Mesh.vertices array.");
        return false;
    }
    // The search returns count when no record has a negative bone index.
    const size_t negative = FindNegativeBoneIndex(weights, count);
    if (negative != count)
    {
        ErrorString(FormatString("Mesh.boneWeights has a negative bone index. The bone indices of vertex %zu are %d, "
                                 "%d, %d and %d; every bone index must be 0 or more.",
                                 negative, weights[negative].boneIndex[0], weights[negative].boneIndex[1],
                                 weights[negative].boneIndex[2], weights[negative].boneIndex[3]));
        return false;
    }
    m_Skin.assign(weights, weights + count);
    SetChannelsDirty(0, false);
    // The boxes per bone were grown from the old weights; GetCachedBonesBounds rebuilds them when
    // it finds the list empty.
    m_CachedBonesAABB.clear();
    return true;
}

void Mesh::SetBindposes(const Matrix4x4f* poses, size_t count)
{
    m_BindPose.assign(poses, poses + count);
}

// The forms for 1 and 2 bones are built on first request and kept until the skin caches are
// cleared. The pointer leads into the mesh's own arrays, so don't hold it across a change of the
// skin.
const void* Mesh::GetSkinInfluence(int32_t bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
    case 4:
        return m_Skin.data();
    case 1:
        // One bone per vertex keeps just the first bone index; that bone counts in full, whatever
        // its weight was.
        if (m_CachedSkin1.empty())
            for (const BoneInfluence& record : m_Skin)
                m_CachedSkin1.push_back(record.boneIndex[0]);
        return m_CachedSkin1.data();
    case 2:
        if (m_CachedSkin2.empty())
        {
            for (const BoneInfluence& record : m_Skin)
            {
                BoneInfluence2 two;
                // The two remaining weights are rescaled to add up to 1: 0.5 and 0.25 have the sum
                // 0.75 and become about 0.667 and 0.333.
                const float sum = record.weight[0] + record.weight[1];
                if (sum == 0.0f)
                {
                    // Both leading weights 0 would divide by zero: the first bone takes it all.
                    two.weight[0] = 1.0f;
                    two.weight[1] = 0.0f;
                }
                else
                {
                    const float inverse = 1.0f / sum;
                    two.weight[0] = record.weight[0] * inverse;
                    two.weight[1] = record.weight[1] * inverse;
                }
                two.boneIndex[0] = record.boneIndex[0];
                two.boneIndex[1] = record.boneIndex[1];
                m_CachedSkin2.push_back(two);
            }
        }
        return m_CachedSkin2.data();
    default:
        return nullptr;
    }
}

// The value -1 means not yet computed. A mesh without a skin yields 0, the same as one that uses
// bone 0 alone. Indices with zero weight count too.
int32_t Mesh::GetMaxBoneIndex()
{
    if (m_MaxBoneIndex != -1)
        return m_MaxBoneIndex;
    int32_t largest = 0;
    for (const BoneInfluence& record : m_Skin)
        for (int32_t index : record.boneIndex)
            largest = std::max(largest, index);
    m_MaxBoneIndex = largest;
    return largest;
}

// Grows one box per bind pose from the vertices that bone influences, with positions taken through
// the bind pose into the bone's space. The cached list is reused while it is not empty and has as
// many boxes as there are bind poses.
const Mesh::BoneBounds& Mesh::GetCachedBonesBounds()
{
    if (m_CachedBonesAABB.size() == m_BindPose.size() && !m_CachedBonesAABB.empty())
        return m_CachedBonesAABB;
    m_CachedBonesAABB.assign(m_BindPose.size(), MinMaxAABB());
    // Without positions no box grows, and a skin shorter or longer than the vertex array is read
    // only as far as both reach.
    const size_t count = m_VertexData.HasChannel(kVertexChannelVertex) ? std::min<size_t>(GetVertexCount(), m_Skin.size()) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f position = GetPosition(static_cast<uint32_t>(i));
        for (int k = 0; k < 4; ++k)
        {
            const int32_t bone = m_Skin[i].boneIndex[k];
            // Bones without a bind pose have no box to grow.
            if (!(m_Skin[i].weight[k] > 0.0f) || bone < 0 || static_cast<size_t>(bone) >= m_BindPose.size())
                continue;
            // A vertex with several weighted bones grows the box of each. A bone that no vertex
            // uses keeps its default box.
            m_CachedBonesAABB[static_cast<size_t>(bone)].Encapsulate(m_BindPose[static_cast<size_t>(bone)].MultiplyPoint3(position));
        }
    }
    return m_CachedBonesAABB;
}

// Takes indices and records as they are, without checking them. Marking the mesh dirty and
// rebuilding the bounds is left to the caller, as CombineMeshes does.
void Mesh::SetCombinedIndices(const uint16_t* indices, size_t count, const SubMesh* subMeshes, size_t subMeshCount)
{
    ReleaseDrawListHandle();
    m_IndexBuffer.resize(2 * count);
    // With no indices the source pointer may be null, so the copy is skipped.
    if (count != 0)
        std::memcpy(m_IndexBuffer.data(), indices, 2 * count);
    m_SubMeshes.assign(subMeshes, subMeshes + subMeshCount);
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    // Taking over the source's stream layout gives this mesh the same channels and vertex count,
    // so the loops below can write wherever the source has data.
    ResizeVertices(source.GetVertexCount(), source.GetChannelMask(), source.GetVertexData().GetStreams());
    const VertexData& in = source.GetVertexData();
    const uint32_t count = source.GetVertexCount();
    // The inverse transpose keeps normals perpendicular to their surface under uneven scale: with
    // x scaled by 2, the normal (1,1,0) turns into (0.5,1,0) before it is normalised.
    Matrix3x3f normalMatrix(matrix);
    normalMatrix.InvertTranspose();
    auto normalise = [](const Vector3f& v) {
        const float length = Magnitude(v);
        // Vectors this short become zero instead of being blown up by a huge factor.
        return length > 0.00001f ? v * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    };
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if (!in.HasChannel(c))
            continue;
        const uint8_t* from = static_cast<const uint8_t*>(in.GetChannelPointer(c));
        uint8_t* to = static_cast<uint8_t*>(m_VertexData.GetChannelPointer(c));
        const size_t size = static_cast<size_t>(GetVertexChannelSize(c));
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint8_t* a = from + static_cast<size_t>(i) * in.GetChannelStride(c);
            uint8_t* b = to + static_cast<size_t>(i) * m_VertexData.GetChannelStride(c);
            Vector3f v;
            if (c == kVertexChannelVertex)
            {
                std::memcpy(&v, a, 12);
                v = matrix.MultiplyPoint3(v);
                std::memcpy(b, &v, 12);
            }
            else if (c == kVertexChannelNormal || c == kVertexChannelTangent)
            {
                std::memcpy(&v, a, 12);
                v = normalise(normalMatrix.MultiplyVector3(v));
                std::memcpy(b, &v, 12);
                // The fourth tangent component is a sign and not a direction, so it is copied
                // unchanged.
                if (c == kVertexChannelTangent)
                    std::memcpy(b + 12, a + 12, 4);
            }
            else
                std::memcpy(b, a, size);
        }
    }
    m_IndexBuffer = source.m_IndexBuffer;
    m_SubMeshes = source.m_SubMeshes;
    m_Skin = source.m_Skin;
    // The colour bytes were copied as they are, so the flag that goes with them has to come along.
    m_ColorsInDeviceOrder = source.m_ColorsInDeviceOrder;
    m_LocalAABB = source.m_LocalAABB;
    SetChannelsDirty(source.GetChannelMask(), true);
    ClearSkinCaches();
}

// Gives a filter a mesh it can change without affecting other users of the shared one. A mesh
// owned by a different filter is copied like an unowned one.
Mesh* Mesh::CreateInstanceForFilter(Mesh* shared, Object& filter)
{
    // Makes repeated calls cheap: once the filter holds its own mesh, the same pointer comes back
    // and nothing is copied.
    if (shared != nullptr && shared->m_Owner == filter.GetInstanceID())
        return shared;
    auto* mesh = static_cast<Mesh*>(Object::ProduceInstance<Mesh>(kMemBaseObject, kCreationModeNormal));
    Object::AllocateAndRegisterInstanceID(mesh);
    if (shared != nullptr)
    {
        // All serialized data of the shared mesh, copied through its own write and read passes.
        dynamic_array<uint8_t> buffer(kMemSerializationTemp);
        {
            // The inner block finishes the writer and destroys it and its sink before the buffer
            // is read back.
            MemoryCacheWriter sink(buffer);
            BinaryWriter writer;
            writer.Init(sink, kNoTransferOptions);
            shared->WriteFields(writer);
            size_t written = 0;
            writer.Complete(written);
        }
        MemoryCacheReader source(buffer);
        BinaryReader reader(kNoTransferOptions);
        reader.Init(source, 0, buffer.size());
        mesh->ReadFields(reader);
        // Set after the read pass, so that nothing the read stores can replace it.
        mesh->SetName((std::string(shared->GetName()) + " Instance").c_str());
    }
    else
    {
        mesh->Reset();
        mesh->SetName(filter.GetName());
    }
    // The owner is recorded after the read pass, so the read cannot replace it; the test at the
    // top relies on it when the filter asks again.
    mesh->m_Owner = filter.GetInstanceID();
    mesh->OnLoadedOrCreated(kCreatedAtRuntime);
    return mesh;
}
