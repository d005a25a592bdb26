#pragma once
// The device's counters of one frame, and the timing of the frame.

#include <cstdint>

struct GfxDeviceStats
{
    // The per-frame part: ResetFrameStats zeroes it.
    uint32_t renderTextureChanges;
    uint32_t vboUploads;
    uint32_t vboUploadBytes;
    uint32_t ibUploads;
    uint32_t ibUploadBytes;
    uint32_t drawCalls;
    uint32_t triangles;
    uint32_t primitives;
    uint32_t vertices;
    uint32_t batches;
    uint32_t batchedDrawCalls;
    uint32_t batchedTriangles;
    uint32_t batchedVertices;
    uint64_t drawTicks;
    uint64_t batchTicks;
    uint32_t unusedCounterA;
    uint32_t unusedCounterB;
    uint64_t unusedTicks;
    uint64_t clearTicks;
    // Screen facts and render-texture memory: kept by reset, save and restore.
    uint32_t screenWidth;
    uint32_t screenHeight;
    uint32_t screenAntialias;
    uint32_t screenBytes;
    int32_t renderTextureBytes;
    // Frame timing.
    double frameStartTime;
    float frameTime;
    uint8_t timingActive;

    GfxDeviceStats();
    void ResetFrame();
    // Everything except the screen fields, render-texture bytes and the frame start time.
    void CopyFrom(const GfxDeviceStats& other);

    void AddDrawCall(uint32_t tris, uint32_t verts, uint32_t prims, uint64_t ticks)
    {
        ++drawCalls;
        triangles += tris;
        vertices += verts;
        primitives += prims;
        drawTicks += ticks;
    }
    void AddBatch(uint32_t prims, uint32_t verts, uint32_t meshes, uint64_t ticks)
    {
        ++batches;
        batchedDrawCalls += meshes;
        batchedTriangles += prims;
        batchedVertices += verts;
        batchTicks += ticks;
    }
};
