/*
 * Concatenates the vertices and one chosen submesh of several meshes into an output mesh in three
 * passes. The first gathers the union of channels, the totals and whether the chosen submeshes are
 * strips; the second runs when they are not all strips, and expands the strips among them into
 * triangle lists. Errors are raised in these two passes or between them, so the output's geometry
 * is cleared after them. The third copies item by item, moving the vertex, bind pose and index
 * positions forward together. Finally the indices and records are handed to the output, which
 * recalculates its bounds from them.
 */
#include "Runtime/Filters/Mesh/MeshCombiner.h"

#include <cmath>
#include <cstring>

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/TriangleStrips.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The 3x3 part with each axis scaled to unit length; a zero-length axis stays zero rather than
// being divided by.
void UnitAxes(const Matrix4x4f& m, float out[9])
{
    // The axes are the matrix columns, stored as elements 0-2, 4-6 and 8-10. Dropping their
    // lengths removes scale: columns (2,0,0), (0,3,0) and (0,0,4) become the identity, so a unit
    // normal keeps its length.
    for (int axis = 0; axis < 3; ++axis)
    {
        const float x = m.m_Data[axis * 4], y = m.m_Data[axis * 4 + 1], z = m.m_Data[axis * 4 + 2];
        const float length = std::sqrt(x * x + y * y + z * z);
        const float scale = length > 0.0f ? 1.0f / length : 0.0f;
        out[axis * 3] = x * scale;
        out[axis * 3 + 1] = y * scale;
        out[axis * 3 + 2] = z * scale;
    }
}

// Multiplies by a 3x3 matrix stored column after column. The input is read into locals first, so
// in and out may be the same array, as CombineMeshes passes them.
void Rotate(const float m[9], const float* in, float* out)
{
    const float x = in[0], y = in[1], z = in[2];
    out[0] = m[0] * x + m[3] * y + m[6] * z;
    out[1] = m[1] * x + m[4] * y + m[7] * z;
    out[2] = m[2] * x + m[5] * y + m[8] * z;
}

template <class T>
using Temp = std::vector<T, STLAllocator<T, kMemGeometryTemp>>;
}

// Vertices are taken from the whole mesh of an item, not just those its chosen submesh uses, so
// two items that name the same mesh copy its vertices twice.
void MeshCombiner::CombineMeshes(const std::vector<CombineItem>& items, Mesh& output, bool mergeSubMeshes,
                                 bool useMatrices)
{
    output.ClearSkinCaches();
    uint32_t channels = 0;
    bool hasSkin = false;
    size_t bindPoseTotal = 0;
    size_t itemCount = 0;
    uint64_t vertexTotal = 0;
    bool allStrips = true;
    size_t stripTotal = 0;
    for (const CombineItem& item : items)
    {
        if (item.mesh == nullptr)
            continue;
        if (item.mesh == &output)
        {
            ErrorString("Output mesh can't be the same as one of the input meshes!");
            return;
        }
        // A channel present in one input is given to the whole output; inputs that lack it get
        // default values in the copy loop.
        channels |= item.mesh->GetChannelMask();
        if (!item.mesh->GetSkin().empty() && !item.mesh->GetBindPose().empty())
        {
            hasSkin = true;
            bindPoseTotal += item.mesh->GetBindPose().size();
        }
        ++itemCount;
        // Summed in 64 bits so that many large inputs cannot wrap around to a total below the
        // limit.
        vertexTotal += item.mesh->GetVertexCount();
        // The output stays a strip only if the chosen submesh of each item with a mesh is one.
        // After the first triangle list this block is skipped, and the next pass checks the
        // submesh indices instead.
        if (allStrips)
        {
            if (item.submesh < 0 || static_cast<size_t>(item.submesh) >= item.mesh->GetSubMeshCount())
            {
                ErrorString(FormatString("Submesh index out of range: %d!", item.submesh));
                return;
            }
            const SubMesh& sub = item.mesh->GetSubMeshes()[static_cast<size_t>(item.submesh)];
            if (sub.isTriStrip != 0)
            {
                if (sub.indexCount > 0)
                {
                    // Joining takes two extra indices, or three after an odd total: strips of 5
                    // and 4 indices need 5 + 3 + 4 = 12. The sum must match what the copy loop
                    // writes, because the index array is sized from it.
                    if (stripTotal != 0)
                        stripTotal += (stripTotal & 1u) != 0 ? 3 : 2;
                    stripTotal += sub.indexCount;
                }
            }
            else
                allStrips = false;
        }
    }
    // Indices are 16-bit: a combined mesh above the vertex limit could not address its vertices.
    if (vertexTotal > Mesh::kMaxVertices)
    {
        ErrorString(FormatString("Combined mesh would have %llu vertices; a mesh may not have more than 65535.",
                                 static_cast<unsigned long long>(vertexTotal)));
        return;
    }

    // Slot i belongs to items[i] and stays empty unless that item's strip had to be expanded, so
    // the copy loop can look it up with the same i.
    std::vector<Temp<uint32_t>> lists(items.size());
    size_t triangleTotal = 0;
    if (!allStrips)
    {
        for (size_t i = 0; i < items.size(); ++i)
        {
            const CombineItem& item = items[i];
            if (item.mesh == nullptr)
                continue;
            if (item.submesh < 0 || static_cast<size_t>(item.submesh) >= item.mesh->GetSubMeshCount())
            {
                ErrorString("Submesh index out of range!");
                return;
            }
            const SubMesh& sub = item.mesh->GetSubMeshes()[static_cast<size_t>(item.submesh)];
            if (sub.isTriStrip != 0)
            {
                Mesh::TriangleList triangles;
                item.mesh->GetTriangles(triangles, item.submesh);
                lists[i].assign(triangles.begin(), triangles.end());
                triangleTotal += lists[i].size();
            }
            else
                triangleTotal += sub.indexCount;
        }
    }

    // The last error return is behind this point, so the old contents can be dropped.
    output.Clear(true);
    std::vector<SubMesh> subMeshes(mergeSubMeshes ? 1 : itemCount);
    output.ResizeVertices(static_cast<uint32_t>(vertexTotal), channels, nullptr);
    const size_t indexTotal = allStrips ? stripTotal : triangleTotal;
    Temp<uint16_t> indices(indexTotal);
    if (hasSkin)
    {
        // Vertices that come from inputs without a skin keep these value-initialised records.
        output.EditSkin().assign(static_cast<size_t>(vertexTotal), BoneInfluence{});
        output.EditBindPose().assign(bindPoseTotal, Matrix4x4f());
    }

    VertexData& out = output.GetVertexData();
    // base is the output index of the current item's first vertex, bindPoseAt counts the bind
    // poses appended so far, and written counts the indices stored so far.
    uint32_t base = 0;
    size_t bindPoseAt = 0;
    size_t written = 0;
    size_t subIndex = 0;
    bool firstStrip = true;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const CombineItem& item = items[i];
        if (item.mesh == nullptr)
            continue;
        const Mesh& mesh = *item.mesh;
        const VertexData& in = mesh.GetVertexData();
        const uint32_t count = mesh.GetVertexCount();
        float axes[9];
        UnitAxes(item.transform, axes);
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            if ((channels & (1u << c)) == 0)
                continue;
            uint8_t* dst = static_cast<uint8_t*>(out.GetChannelPointer(c));
            const uint32_t dstStride = out.GetChannelStride(c);
            const uint8_t* src = static_cast<const uint8_t*>(in.GetChannelPointer(c));
            const uint32_t srcStride = in.GetChannelStride(c);
            const size_t size = static_cast<size_t>(GetVertexChannelSize(c));
            for (uint32_t v = 0; v < count; ++v)
            {
                uint8_t* to = dst + static_cast<size_t>(base + v) * dstStride;
                // This input lacks the channel, so it gets a default: +Y for the normal, +X with w
                // = 1 for the tangent, 255 in all four colour bytes, and zeros for the rest.
                if (src == nullptr)
                {
                    static const float kNormal[3] = {0, 1, 0};
                    static const float kTangent[4] = {1, 0, 0, 1};
                    if (c == kVertexChannelNormal)
                        std::memcpy(to, kNormal, 12);
                    else if (c == kVertexChannelTangent)
                        std::memcpy(to, kTangent, 16);
                    else if (c == kVertexChannelColor)
                        std::memset(to, 255, 4);
                    else
                        std::memset(to, 0, size);
                    continue;
                }
                const uint8_t* from = src + static_cast<size_t>(v) * srcStride;
                // Positions take the full transform, while normals and tangents below take just
                // the unit axes, without translation or scale.
                if (useMatrices && c == kVertexChannelVertex)
                {
                    float p[3];
                    std::memcpy(p, from, 12);
                    const Vector3f r = item.transform.MultiplyPoint3(Vector3f(p[0], p[1], p[2]));
                    std::memcpy(to, &r, 12);
                }
                else if (useMatrices && (c == kVertexChannelNormal || c == kVertexChannelTangent))
                {
                    float value[4];
                    std::memcpy(value, from, size);
                    // Rotate changes the first three floats, so a tangent's w passes through as it
                    // was.
                    Rotate(axes, value, value);
                    std::memcpy(to, value, size);
                }
                else
                    std::memcpy(to, from, size);
            }
        }
        if (hasSkin)
        {
            if (!mesh.GetSkin().empty())
            {
                for (uint32_t v = 0; v < count && v < mesh.GetSkin().size(); ++v)
                {
                    BoneInfluence record = mesh.GetSkin()[v];
                    // Bone numbers move past the poses of earlier items: with 20 poses already
                    // appended, bone 3 becomes 23. This has to run before the loop below advances
                    // bindPoseAt.
                    for (int32_t& bone : record.boneIndex)
                        bone += static_cast<int32_t>(bindPoseAt);
                    output.EditSkin()[base + v] = record;
                }
                for (const Matrix4x4f& pose : mesh.GetBindPose())
                    output.EditBindPose()[bindPoseAt++] = pose;
            }
        }

        // The submesh index was range-checked in one of the two earlier passes.
        const SubMesh& sub = mesh.GetSubMeshes()[static_cast<size_t>(item.submesh)];
        const uint16_t* source = mesh.GetSubMeshIndices(static_cast<size_t>(item.submesh));
        SubMesh& record = subMeshes[mergeSubMeshes ? 0 : subIndex];
        if (allStrips)
        {
            if (sub.indexCount > 0)
            {
                if (!firstStrip)
                {
                    // Repeating the last index and the next head makes degenerate triangles that
                    // draw nothing. The odd case repeats the head once more so that the next strip
                    // starts at an even position and keeps its winding: after 5 indices it starts
                    // at 8, after 4 at 6.
                    const uint16_t last = indices[written - 1];
                    const uint16_t head = static_cast<uint16_t>(source[0] + base);
                    const bool odd = (written & 1u) != 0;
                    indices[written++] = last;
                    indices[written++] = head;
                    if (odd)
                        indices[written++] = head;
                }
                firstStrip = false;
            }
            const size_t at = written;
            for (uint32_t k = 0; k < sub.indexCount; ++k)
                indices[written++] = static_cast<uint16_t>(source[k] + base);
            if (!mergeSubMeshes)
            {
                record.firstByte = static_cast<uint32_t>(2 * at);
                record.indexCount = sub.indexCount;
                record.isTriStrip = 1;
                record.triangleCount = static_cast<uint32_t>(CountStripTriangles(indices.data() + at, sub.indexCount));
                record.firstVertex = base;
                record.vertexCount = count;
            }
        }
        else
        {
            const size_t at = written;
            // An expanded strip is read from its slot in lists. The sums with base fit in 16 bits
            // because the vertex total was limited to 65535.
            if (sub.isTriStrip != 0)
                for (uint32_t v : lists[i])
                    indices[written++] = static_cast<uint16_t>(v + base);
            else
                for (uint32_t k = 0; k < sub.indexCount; ++k)
                    indices[written++] = static_cast<uint16_t>(source[k] + base);
            if (!mergeSubMeshes)
            {
                record.firstByte = static_cast<uint32_t>(2 * at);
                // Measured from what was written, since an expanded strip has a different length
                // than sub.indexCount.
                record.indexCount = static_cast<uint32_t>(written - at);
                record.isTriStrip = 0;
                record.triangleCount = record.indexCount / 3;
                record.firstVertex = base;
                record.vertexCount = count;
            }
        }
        // Advances by the item's full vertex count, matching the vertices copied above, even if
        // its submesh uses few of them.
        base += count;
        ++subIndex;
    }
    if (mergeSubMeshes)
    {
        subMeshes[0].firstByte = 0;
        subMeshes[0].indexCount = static_cast<uint32_t>(written);
        subMeshes[0].isTriStrip = allStrips ? 1 : 0;
        subMeshes[0].triangleCount =
            allStrips ? static_cast<uint32_t>(CountStripTriangles(indices.data(), written)) : static_cast<uint32_t>(written / 3);
        subMeshes[0].vertexCount = static_cast<uint32_t>(vertexTotal);
    }
    // The indices and records go in before RecalculateBounds, which walks them to build the
    // submesh boxes; the records filled above carry no box yet.
    output.SetCombinedIndices(indices.data(), written, subMeshes.data(), subMeshes.size());
    output.ClearSkinCaches();
    output.SetChannelsDirty(output.GetChannelMask(), true);
    output.RecalculateBounds();
}
