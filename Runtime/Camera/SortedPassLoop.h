#pragma once
// What the forward and the vertex-lit render loops hold alike: the render loop they draw for, the
// object list of the current call with a record per object, the light data and scratch space the
// light manager fills, the pass records in drawing order, the batch renderer of their runs and the
// count of runs the last call started. Each loop names its own pass and per-object records.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/BatchRenderer.h"

template <class PassRecordType, class PerObjectDataType>
class SortedPassLoop
{
public:
    using PassRecord = PassRecordType;
    using PerObjectData = PerObjectDataType;

    // What the last call built, in drawing order.
    const std::vector<PassRecord>& GetPasses() const { return m_Passes; }
    const std::vector<PerObjectData>& GetPerObjectData() const { return m_PerObject; }
    // Batch runs started by the last call.
    int32_t GetRunCount() const { return m_RunCount; }

protected:
    explicit SortedPassLoop(RenderLoop& loop) : m_Loop(loop), m_LightData(8192), m_Scratch(8192) {}

    RenderLoop& m_Loop;
    std::vector<RenderObjectData>* m_Objects = nullptr;
    std::vector<PerObjectData> m_PerObject;
    GrowableBuffer m_LightData;
    GrowableBuffer m_Scratch;
    std::vector<PassRecord> m_Passes;
    BatchRenderer m_BatchRenderer;
    int32_t m_RunCount = 0;
};
