/*
 * Plain records hold the values of each stored section, and Bytes() writes them in order into one
 * byte vector, padding to four bytes after the parts whose length varies. Counts that may disagree
 * with their data are fields of their own and are written as they stand, with no check. A test can
 * start from Triangle(), change the fields it wants damaged and then call Bytes(), which leaves
 * the record unchanged.
 */
#pragma once
// Object bytes of a serialized Mesh (version 6) built field by field from the stored layout, so
// that tests can write meshes the engine's own writer never makes: damaged counts, layouts and
// packed vectors.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct PackedFloatsRecord
{
    // Written independently of data.size(), so a record can claim more items than its bytes hold.
    uint32_t numItems = 0;
    float range = 0.0f;
    float start = 0.0f;
    std::vector<uint8_t> data;
    uint8_t bitSize = 0;
};

struct PackedIntsRecord
{
    uint32_t numItems = 0;
    std::vector<uint8_t> data;
    uint8_t bitSize = 0;
};

struct SubMeshRecord
{
    uint32_t firstByte = 0, indexCount = 0, isTriStrip = 0, triangleCount = 0, firstVertex = 0, vertexCount = 0;
};

struct StreamRecord
{
    uint32_t channelMask = 0, offset = 0, stride = 0, align = 16;
};

struct MeshRecord
{
    std::string name = "Hostile";
    std::vector<SubMeshRecord> subMeshes{SubMeshRecord()};
    uint8_t compression = 0;
    std::vector<uint8_t> indexBuffer;
    std::vector<std::vector<float>> skin; // 4 weights then 4 indices (as floats of the ints)
    // Bytes() reads row i here for row i of skin, so there must be at least as many rows as in
    // skin, each with four entries.
    std::vector<std::vector<int32_t>> skinBones;
    // This count also drives the writing loop, so it matches the 64-byte matrices that follow it.
    uint32_t bindPoseCount = 0;
    uint32_t channels = 0;
    uint32_t vertexCount = 0;
    StreamRecord streams[4] = {{63, 0, 60, 16}, {}, {}, {}};
    std::vector<uint8_t> vertexBytes;
    int32_t storedDataSize = -1; // -1: the size of vertexBytes
    PackedFloatsRecord floats[5]; // vertices, uv, bind poses, normals, tangents
    PackedIntsRecord ints[6];     // weights, normal signs, tangent signs, bone indices, triangles, colours
    int32_t usageFlags = 0;

    // A triangle of three positions with its indices: a mesh that loads.
    static MeshRecord Triangle()
    {
        MeshRecord mesh;
        mesh.channels = 1;
        mesh.vertexCount = 3;
        mesh.streams[0] = {1, 0, 12, 16};
        const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        mesh.vertexBytes.resize(sizeof(positions));
        std::memcpy(mesh.vertexBytes.data(), positions, sizeof(positions));
        // The 16-bit indices 0, 1, 2 with the low byte first: six bytes for the submesh's
        // indexCount of 3.
        mesh.indexBuffer = {0, 0, 1, 0, 2, 0};
        mesh.subMeshes[0] = {0, 3, 0, 1, 0, 3};
        return mesh;
    }

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out;
        auto u32 = [&](uint32_t v) { out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); };
        auto f32 = [&](float v) { out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); };
        // Padding counts from the start of the output: the default name ends at 4 + 7 = 11 bytes,
        // so one zero follows.
        auto align = [&] { while (out.size() % 4 != 0) out.push_back(0); };
        // The size goes before the bytes but no padding goes after them, so callers align before
        // the next field.
        auto bytes = [&](const std::vector<uint8_t>& b) { u32(static_cast<uint32_t>(b.size())); out.insert(out.end(), b.begin(), b.end()); };
        u32(static_cast<uint32_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        align();
        u32(static_cast<uint32_t>(subMeshes.size()));
        for (const SubMeshRecord& s : subMeshes)
        {
            for (uint32_t v : {s.firstByte, s.indexCount, s.isTriStrip, s.triangleCount, s.firstVertex, s.vertexCount})
                u32(v);
            for (int i = 0; i < 6; ++i)
                f32(0.0f);
        }
        out.push_back(compression);
        align();
        bytes(indexBuffer);
        align();
        u32(static_cast<uint32_t>(skin.size()));
        for (size_t i = 0; i < skin.size(); ++i)
        {
            for (int k = 0; k < 4; ++k)
                f32(skin[i][k]);
            for (int k = 0; k < 4; ++k)
                u32(static_cast<uint32_t>(skinBones[i][k]));
        }
        u32(bindPoseCount);
        // Elements 0, 5, 10 and 15 are the diagonal, so each pose is an identity matrix.
        for (uint32_t p = 0; p < bindPoseCount; ++p)
            for (int e = 0; e < 16; ++e)
                f32(e % 5 == 0 ? 1.0f : 0.0f);
        u32(channels);
        u32(vertexCount);
        for (const StreamRecord& s : streams)
            for (uint32_t v : {s.channelMask, s.offset, s.stride, s.align})
                u32(v);
        // An override changes only this number, and vertexBytes is still written whole: 100 stored
        // over 36 bytes makes a reader that believes it take later fields for vertex data.
        u32(storedDataSize < 0 ? static_cast<uint32_t>(vertexBytes.size()) : static_cast<uint32_t>(storedDataSize));
        out.insert(out.end(), vertexBytes.begin(), vertexBytes.end());
        align();
        align();
        for (const PackedFloatsRecord& f : floats)
        {
            u32(f.numItems);
            f32(f.range);
            f32(f.start);
            bytes(f.data);
            align();
            // The output is aligned here, so this byte takes three zeros after it; a record
            // without data fills 20 bytes.
            out.push_back(f.bitSize);
            align();
        }
        for (const PackedIntsRecord& i : ints)
        {
            u32(i.numItems);
            bytes(i.data);
            align();
            out.push_back(i.bitSize);
            align();
        }
        for (int i = 0; i < 6; ++i)
            f32(0.0f);
        u32(static_cast<uint32_t>(usageFlags));
        return out;
    }
};
