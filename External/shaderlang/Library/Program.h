#pragma once
// The GPU program variants of one program of a pass, each tagged with the keywords it was
// compiled for, and the choice of the best variant for the enabled keywords.

#include <cstdint>
#include <vector>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/ThreadSharedObject.h"

class GpuProgram;
class GpuProgramParameters;
class ShaderErrors;

namespace ShaderLang
{
class SubProgram
{
public:
    // Asks the current device to make the GPU program of the text; it may fill the parameters
    // and the channel assignments.
    SubProgram(const char* programText, ShaderErrors& errors);
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;
    ~SubProgram();

    // Four parameter records (one per fog variant) or one serving all four sets.
    void SetParameterSetCount(bool four);
    GpuProgramParameters& GetParams(int set) { return *m_ParamRefs[set & 3]; }
    int GetParameterRecordCount() const { return static_cast<int>(m_Params.size()); }
    ChannelBindings& GetChannels() { return m_Channels; }
    const ChannelBindings& GetChannels() const { return m_Channels; }
    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    void SetGpuProgram(GpuProgram* program) { m_GpuProgram = program; }

private:
    void PointParamRefs();

    std::vector<GpuProgramParameters*> m_Params;
    GpuProgramParameters* m_ParamRefs[4] = {};
    ChannelBindings m_Channels;
    GpuProgram* m_GpuProgram = nullptr;
};

class Program : public ThreadSharedObject
{
public:
    explicit Program(int32_t capacity);

    // Takes ownership. A sub-program whose GPU program is missing or unsupported marks the program
    // dropped and is destroyed; so is one beyond the capacity (reported).
    void AddSubProgram(SubProgram* subProgram, ShaderKeywordMask keywords);
    bool IsSupported() const { return m_Offered && !m_Dropped; }
    // The union of the stored sub-programs' used channels; computes the uses-shadows flag.
    uint32_t Finalize();
    SubProgram* GetMatchingSubProgram();

    int32_t GetCount() const { return m_Count; }
    int32_t GetCapacity() const { return m_Capacity; }
    SubProgram* GetSubProgram(int32_t index) const { return index >= 0 && index < m_Count ? m_SubPrograms[index] : nullptr; }
    bool WasOffered() const { return m_Offered; }
    bool WasDropped() const { return m_Dropped; }
    bool UsesShadows() const { return m_UsesShadows; }
    int32_t GetCachedChoice() const { return m_CachedChoice; }

    // popcount(enabled & mask) - 16 * popcount(mask & ~enabled)
    static int32_t ScoreVariant(ShaderKeywordMask enabled, ShaderKeywordMask variant);

protected:
    ~Program() override;

private:
    std::vector<SubProgram*> m_SubPrograms;
    std::vector<ShaderKeywordMask> m_KeywordMasks;
    int32_t m_Capacity;
    int32_t m_Count = 0;
    ShaderKeywordMask m_CachedMask = 0;
    int32_t m_CachedChoice = -1;
    bool m_Offered = false;
    bool m_Dropped = false;
    bool m_UsesShadows = false;
};

// Destroys a sub-program through the current device (or directly without one).
void DestroySubProgramOnDevice(SubProgram* subProgram);
}
