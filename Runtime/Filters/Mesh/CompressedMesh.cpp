/*
 * Packs a mesh's vertices, indices and skin into bit-packed vectors and rebuilds a mesh from them.
 * Compress resets the object and fills it from the mesh; Decompress goes the other way and runs
 * CheckStored first, because its later steps index the vectors by the vertex count derived from
 * m_Vertices. Both directions must keep to conventions the data do not spell out: z of a normal or
 * tangent is stored only as a sign, the second uv set follows the whole first set, and a vertex's
 * weight items end once their sum reaches 31.
 */
#include "Runtime/Filters/Mesh/CompressedMesh.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Bits stored per float for each kind of channel. Fewer bits give a smaller file and a coarser
// rounding step.
struct LevelBits
{
    int positions, uv, normals, tangents;
};

LevelBits BitsForLevel(int level)
{
    // At these widths a position takes 3 * 20 = 60 bits instead of 96, and a normal 2 * 8 bits
    // plus its sign item.
    if (level >= 1 && level <= 3)
        return {20, 16, 8, 8};
    return {0, 0, 0, 0};
}

template <class T>
using TempArray = std::vector<T, STLAllocator<T, kMemGeometryTemp>>;
}

// Starting from a fresh object means nothing of an earlier call survives, and a channel the mesh
// lacks stays an empty vector, which Decompress takes as "channel absent". Bind poses are not
// packed here: Mesh::TransferMeshData writes them raw in either form.
void CompressedMesh::Compress(Mesh& mesh, int level)
{
    const LevelBits bits = BitsForLevel(level);
    VertexData& data = mesh.GetVertexData();
    const size_t n = data.GetVertexCount();
    *this = CompressedMesh();

    if (data.HasChannel(kVertexChannelVertex))
        m_Vertices.PackFloats(static_cast<const float*>(data.GetChannelPointer(kVertexChannelVertex)), 3,
                              data.GetChannelStride(kVertexChannelVertex), n, bits.positions, false);

    const Mesh::IndexBuffer& indexBuffer = mesh.GetIndexBuffer();
    // The index buffer is raw bytes, two per index, so 12 bytes give 6 indices. The guard below
    // keeps memcpy from being handed the pointer of an empty vector, which may be null.
    TempArray<uint16_t> indices(indexBuffer.size() / 2);
    if (!indices.empty())
        std::memcpy(indices.data(), indexBuffer.data(), indices.size() * 2);
    m_Triangles.PackInts(indices.data(), indices.size());

    const bool hasUV0 = data.HasChannel(kVertexChannelUV0);
    const bool hasUV1 = data.HasChannel(kVertexChannelUV1);
    if (hasUV0 && !hasUV1)
        m_UV.PackFloats(static_cast<const float*>(data.GetChannelPointer(kVertexChannelUV0)), 2,
                        data.GetChannelStride(kVertexChannelUV0), n, bits.uv, true);
    else if (hasUV0 && hasUV1)
    {
        // Two uv sets go into one vector, the whole of UV0 and then the whole of UV1. With n =
        // 100, vertex 5 of the second set is pair 105 and starts at float 210. Decompress tells
        // one set from two by the item count, 2n or 4n.
        TempArray<float> pairs(4 * n);
        for (int set = 0; set < 2; ++set)
        {
            const int channel = set == 0 ? kVertexChannelUV0 : kVertexChannelUV1;
            const uint8_t* in = static_cast<const uint8_t*>(data.GetChannelPointer(channel));
            for (size_t i = 0; i < n; ++i)
                std::memcpy(&pairs[(set * n + i) * 2], in + i * data.GetChannelStride(channel), 8);
        }
        m_UV.PackFloats(pairs.data(), 2, 8, 2 * n, bits.uv, true);
    }
    else if (hasUV1)
        ErrorString("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs will be dropped.");

    if (data.HasChannel(kVertexChannelNormal))
    {
        const uint8_t* in = static_cast<const uint8_t*>(data.GetChannelPointer(kVertexChannelNormal));
        const size_t stride = data.GetChannelStride(kVertexChannelNormal);
        // Two floats per vertex are packed, x and y. Decompress recovers the size of z from the
        // unit length, so a normal that is not of length 1 does not come back as it was.
        m_Normals.PackFloats(reinterpret_cast<const float*>(in), 2, stride, n, bits.normals, false);
        TempArray<uint32_t> signs(n);
        for (size_t i = 0; i < n; ++i)
        {
            float z;
            std::memcpy(&z, in + i * stride + 8, 4);
            // A z of exactly zero gets sign 0, the same as a negative one.
            signs[i] = z > 0.0f ? 1u : 0u;
        }
        m_NormalSigns.PackInts(signs.data(), n);
    }
    if (data.HasChannel(kVertexChannelTangent))
    {
        const uint8_t* in = static_cast<const uint8_t*>(data.GetChannelPointer(kVertexChannelTangent));
        const size_t stride = data.GetChannelStride(kVertexChannelTangent);
        m_Tangents.PackFloats(reinterpret_cast<const float*>(in), 2, stride, n, bits.tangents, false);
        // Tangents need two signs per vertex, interleaved as z then w. Item 2i is the sign of z
        // and item 2i + 1 that of w, which Decompress turns back into exactly 1 or -1.
        TempArray<uint32_t> signs(2 * n);
        for (size_t i = 0; i < n; ++i)
        {
            float zw[2];
            std::memcpy(zw, in + i * stride + 8, 8);
            signs[2 * i] = zw[0] > 0.0f ? 1u : 0u;
            signs[2 * i + 1] = zw[1] > 0.0f ? 1u : 0u;
        }
        m_TangentSigns.PackInts(signs.data(), 2 * n);
    }
    if (data.HasChannel(kVertexChannelColor))
    {
        const uint8_t* in = static_cast<const uint8_t*>(data.GetChannelPointer(kVertexChannelColor));
        // The four colour bytes travel as one 32-bit integer, so colours are packed without
        // quantising.
        TempArray<uint32_t> colors(n);
        for (size_t i = 0; i < n; ++i)
            std::memcpy(&colors[i], in + i * data.GetChannelStride(kVertexChannelColor), 4);
        m_Colors.PackInts(colors.data(), n);
    }

    const Mesh::Skin& skin = mesh.GetSkin();
    if (!skin.empty())
    {
        // Two streams of varying length per vertex, with no stored vertex boundaries. Weights are
        // whole 31sts; a vertex ends when its sum reaches 31 or after three items, in which case
        // the fourth weight is implied and only its bone is stored.
        TempArray<uint32_t> weights;
        TempArray<uint32_t> bones;
        for (const BoneInfluence& record : skin)
        {
            const float* w = record.weight;
            // The last slot with a non-zero weight. Zero slots before it are still written, since
            // the decoder fills slots in order; a vertex with no weight at all still writes slot
            // 0.
            const int last = w[3] != 0.0f ? 3 : w[2] != 0.0f ? 2 : w[1] != 0.0f ? 1 : 0;
            uint32_t sum = 0;
            int written = 0;
            for (int l = 0; l < 3 && l <= last && sum <= 30; ++l)
            {
                // The cast truncates, so the items of weights that add up to 1 can fall short of
                // 31 but not exceed it. The shortfall is dealt with after the loop.
                const uint32_t item = static_cast<uint32_t>(w[l] * 31.0f);
                weights.push_back(item);
                bones.push_back(static_cast<uint32_t>(record.boneIndex[l]));
                sum += item;
                ++written;
            }
            // Weights 0.5, 0.3, 0.2 become 15, 9, 6 with sum 30, so the fourth bone is stored and
            // decodes with the implied weight 1/31. Weights 0.5, 0.5 become 15, 15; the missing 1
            // is added to the last item, giving 15, 16, because the decoder would otherwise take
            // the next vertex's item as part of this one.
            if (written == 3)
            {
                if (sum <= 30)
                    bones.push_back(static_cast<uint32_t>(record.boneIndex[3]));
            }
            else if (sum <= 30)
                weights.back() += 31 - sum;
        }
        m_Weights.PackInts(weights.data(), weights.size());
        m_BoneIndices.PackInts(bones.data(), bones.size());
    }
}

// Fills problem and returns false at the first mismatch. It cannot compare m_Weights with
// m_BoneIndices, as the number of bone items depends on the weight values; Decompress checks that
// while it walks them.
bool CompressedMesh::CheckStored(std::string& problem) const
{
    const struct
    {
        const PackedBitVector* vector;
        const char* field;
    } kVectors[] = {
        {&m_Vertices, "m_CompressedMesh.m_Vertices"}, {&m_UV, "m_CompressedMesh.m_UV"},
        {&m_BindPoses, "m_CompressedMesh.m_BindPoses"}, {&m_Normals, "m_CompressedMesh.m_Normals"},
        {&m_Tangents, "m_CompressedMesh.m_Tangents"}, {&m_Weights, "m_CompressedMesh.m_Weights"},
        {&m_NormalSigns, "m_CompressedMesh.m_NormalSigns"}, {&m_TangentSigns, "m_CompressedMesh.m_TangentSigns"},
        {&m_BoneIndices, "m_CompressedMesh.m_BoneIndices"}, {&m_Triangles, "m_CompressedMesh.m_Triangles"},
        {&m_Colors, "m_CompressedMesh.m_Colors"},
    };
    for (const auto& entry : kVectors)
        if (!entry.vector->CheckStored(entry.field, problem))
            return false;
    const uint32_t items = m_Vertices.m_NumItems;
    if (items % 3 != 0)
    {
        problem = FormatString("m_CompressedMesh.m_Vertices.m_NumItems: expected a multiple of 3, found %u", items);
        return false;
    }
    // Held in 64 bits so that the products with the per-vertex counts below cannot wrap.
    const uint64_t n = items / 3;
    if (n > Mesh::kMaxVertices)
    {
        problem = FormatString("m_CompressedMesh.m_Vertices.m_NumItems: expected at most %u vertices, found %llu",
                               Mesh::kMaxVertices, static_cast<unsigned long long>(n));
        return false;
    }
    const struct
    {
        const PackedBitVector* vector;
        uint64_t perVertex;
        const char* field;
    } kPerVertex[] = {
        {&m_Normals, 2, "m_CompressedMesh.m_Normals.m_NumItems"},
        {&m_NormalSigns, 1, "m_CompressedMesh.m_NormalSigns.m_NumItems"},
        {&m_Tangents, 2, "m_CompressedMesh.m_Tangents.m_NumItems"},
        {&m_TangentSigns, 2, "m_CompressedMesh.m_TangentSigns.m_NumItems"},
        {&m_Colors, 1, "m_CompressedMesh.m_Colors.m_NumItems"},
    };
    for (const auto& entry : kPerVertex)
    {
        // A sign vector counts as present when its x/y vector is, whatever its own size. Normals
        // without signs are thus refused here, before Decompress indexes one sign per vertex;
        // signs without normals are ignored.
        const bool present = entry.vector == &m_NormalSigns   ? m_Normals.m_NumItems != 0
                             : entry.vector == &m_TangentSigns ? m_Tangents.m_NumItems != 0
                                                               : entry.vector->m_NumItems != 0;
        if (present && entry.vector->m_NumItems != entry.perVertex * n)
        {
            problem = FormatString("%s: expected %llu, found %u", entry.field,
                                   static_cast<unsigned long long>(entry.perVertex * n), entry.vector->m_NumItems);
            return false;
        }
    }
    // Empty, one set of two floats per vertex, or two sets.
    if (m_UV.m_NumItems != 0 && m_UV.m_NumItems != 2 * n && m_UV.m_NumItems != 4 * n)
    {
        problem = FormatString("m_CompressedMesh.m_UV.m_NumItems: expected %llu or %llu, found %u",
                               static_cast<unsigned long long>(2 * n), static_cast<unsigned long long>(4 * n),
                               m_UV.m_NumItems);
        return false;
    }
    // Each bind pose is a 4x4 matrix of 16 floats.
    if (m_BindPoses.m_NumItems % 16 != 0)
    {
        problem = FormatString("m_CompressedMesh.m_BindPoses.m_NumItems: expected a multiple of 16, found %u",
                               m_BindPoses.m_NumItems);
        return false;
    }
    return true;
}

// The steps that can fail, CheckStored and the skin decoding, come before the first change to the
// mesh.
bool CompressedMesh::Decompress(Mesh& mesh, std::string& problem) const
{
    if (!CheckStored(problem))
        return false;
    const uint32_t n = m_Vertices.m_NumItems / 3;

    // The skin is decoded first into a temporary so that a bad item stream leaves the mesh as it was.
    TempArray<BoneInfluence> skin;
    if (m_Weights.m_NumItems != 0)
    {
        TempArray<uint32_t> weights(m_Weights.m_NumItems);
        TempArray<uint32_t> bones(m_BoneIndices.m_NumItems);
        m_Weights.UnpackInts(weights.data());
        m_BoneIndices.UnpackInts(bones.data());
        // One record per vertex, zeroed, so slots the stream does not reach have weight 0 and bone
        // 0.
        skin.assign(n, BoneInfluence{});
        size_t vertex = 0;
        size_t bone = 0;
        int slot = 0;
        uint32_t sum = 0;
        for (size_t item = 0; item < weights.size(); ++item)
        {
            // Tested before each item, since a damaged stream can hold more items than the
            // vertices or bones account for.
            if (vertex >= n || bone >= bones.size())
            {
                problem = FormatString("m_CompressedMesh.m_BoneIndices: the items run out at weight item %zu of %zu "
                                       "(vertex %zu of %u, %zu bone items)",
                                       item, weights.size(), vertex, n, bones.size());
                return false;
            }
            const uint32_t w = weights[item];
            BoneInfluence& record = skin[vertex];
            record.weight[slot] = static_cast<float>(w / 31.0);
            record.boneIndex[slot] = static_cast<int32_t>(bones[bone++]);
            ++slot;
            sum += w;
            // Items 15 and 16 reach 31 after two slots, so the next item belongs to the next
            // vertex.
            if (sum > 30)
            {
                // The remaining slots stay zero.
                ++vertex;
                slot = 0;
                sum = 0;
            }
            else if (slot == 3)
            {
                // The fourth influence takes a bone item but no weight item, so the bone stream
                // needs its own check here.
                if (bone >= bones.size())
                {
                    problem = FormatString("m_CompressedMesh.m_BoneIndices: no fourth bone item for vertex %zu", vertex);
                    return false;
                }
                // After items 15, 9, 6 this gives 1/31. The sum is at most 30 on this path, so the
                // implied weight is above zero.
                record.weight[3] = static_cast<float>((31 - sum) / 31.0);
                record.boneIndex[3] = static_cast<int32_t>(bones[bone++]);
                ++vertex;
                slot = 0;
                sum = 0;
            }
        }
    }

    Mesh::IndexBuffer& indexBuffer = mesh.EditIndexBuffer();
    indexBuffer.assign(static_cast<size_t>(m_Triangles.m_NumItems) * 2, 0);
    if (m_Triangles.m_NumItems != 0)
    {
        TempArray<uint32_t> indices(m_Triangles.m_NumItems);
        m_Triangles.UnpackInts(indices.data());
        for (size_t i = 0; i < indices.size(); ++i)
        {
            const uint16_t value = static_cast<uint16_t>(indices[i]);
            std::memcpy(indexBuffer.data() + 2 * i, &value, 2);
        }
    }

    uint32_t channels = 0;
    if (m_Vertices.m_NumItems != 0)
        channels |= kVertexMaskVertex;
    if (m_Normals.m_NumItems != 0)
        channels |= kVertexMaskNormal;
    if (m_UV.m_NumItems != 0)
        channels |= kVertexMaskUV0;
    // 4n floats mean that a second uv set follows the first.
    if (m_UV.m_NumItems != 0 && m_UV.m_NumItems == 4 * n)
        channels |= kVertexMaskUV1;
    if (m_Tangents.m_NumItems != 0)
        channels |= kVertexMaskTangent;
    if (m_Colors.m_NumItems != 0)
        channels |= kVertexMaskColor;
    // Cleared before the resize because ResizeVertices would resize an existing skin to the new
    // count. The decoded skin goes in at the end, and a mesh without weights ends up with none.
    mesh.EditSkin().clear();
    mesh.ResizeVertices(n, channels);
    // Channel pointers must be taken after ResizeVertices, which lays out the vertex block anew.
    VertexData& data = mesh.GetVertexData();

    if (n != 0)
        m_Vertices.UnpackFloats(static_cast<float*>(data.GetChannelPointer(kVertexChannelVertex)), 3,
                                data.GetChannelStride(kVertexChannelVertex), 0, -1);
    if ((channels & kVertexMaskUV0) != 0)
        m_UV.UnpackFloats(static_cast<float*>(data.GetChannelPointer(kVertexChannelUV0)), 2,
                          data.GetChannelStride(kVertexChannelUV0), 0, n);
    if ((channels & kVertexMaskUV1) != 0)
        m_UV.UnpackFloats(static_cast<float*>(data.GetChannelPointer(kVertexChannelUV1)), 2,
                          data.GetChannelStride(kVertexChannelUV1), 2 * static_cast<size_t>(n), n);
    // With no packed poses the mesh keeps the ones it has, which Mesh::ReadFrom has already read
    // from the raw field.
    if (m_BindPoses.m_NumItems != 0)
    {
        Mesh::BindPoses& poses = mesh.EditBindPose();
        poses.assign(m_BindPoses.m_NumItems / 16, Matrix4x4f());
        m_BindPoses.UnpackFloats(poses.front().GetPtr(), 16, sizeof(Matrix4x4f), 0, -1);
    }
    const struct
    {
        int channel;
        const PackedFloatVector* values;
        const PackedIntVector* signs;
    } kUnitVectors[] = {
        {kVertexChannelNormal, &m_Normals, &m_NormalSigns},
        {kVertexChannelTangent, &m_Tangents, &m_TangentSigns},
    };
    for (const auto& entry : kUnitVectors)
    {
        if (!data.HasChannel(entry.channel))
            continue;
        TempArray<float> xy(2 * static_cast<size_t>(n));
        entry.values->UnpackFloats(xy.data(), 2, 8, 0, -1);
        TempArray<uint32_t> signs(entry.signs->m_NumItems);
        entry.signs->UnpackInts(signs.data());
        const bool tangent = entry.channel == kVertexChannelTangent;
        uint8_t* out = static_cast<uint8_t*>(data.GetChannelPointer(entry.channel));
        const size_t stride = data.GetChannelStride(entry.channel);
        for (uint32_t i = 0; i < n; ++i)
        {
            float v[4] = {xy[2 * i], xy[2 * i + 1], 0.0f, 0.0f};
            // For x = 0.6, y = 0 this is 0.64 and z becomes 0.8. Rounding can push x and y
            // slightly outside the unit circle and make it negative.
            const float t = 1.0f - v[0] * v[0] - v[1] * v[1];
            if (t >= 0.0f)
                v[2] = std::sqrt(t);
            else
            {
                // Scales x and y back onto the circle and leaves z at 0. The length is above 1
                // here, so the division is well defined.
                const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
                v[0] /= length;
                v[1] /= length;
            }
            const uint32_t zSign = tangent ? signs[2 * i] : signs[i];
            if (zSign == 0)
                v[2] = -v[2];
            if (tangent)
                v[3] = signs[2 * i + 1] != 0 ? 1.0f : -1.0f;
            // A tangent has four floats and a normal three; copying 16 bytes for a normal would
            // run into the data after it.
            std::memcpy(out + i * stride, v, tangent ? 16 : 12);
        }
    }
    if (data.HasChannel(kVertexChannelColor))
    {
        TempArray<uint32_t> colors(n);
        m_Colors.UnpackInts(colors.data());
        uint8_t* out = static_cast<uint8_t*>(data.GetChannelPointer(kVertexChannelColor));
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(out + i * data.GetChannelStride(kVertexChannelColor), &colors[i], 4);
    }
    if (!skin.empty())
        mesh.EditSkin().assign(skin.begin(), skin.end());
    return true;
}
