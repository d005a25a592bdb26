/*
 * Stores the compiled variants of a program and picks the one that best fits the enabled keywords.
 * Variants are added first, Finalize then gathers their channels and shadow use, and
 * GetMatchingSubProgram chooses among them at draw time. A Program owns its sub-programs and
 * destroys them through the device when there is one.
 */
#include "External/shaderlang/Library/Program.h"

#include <bit>
#include <climits>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Utilities/LogAssert.h"

namespace ShaderLang
{
SubProgram::SubProgram(const char* programText, ShaderErrors& errors)
{
    m_Params.push_back(new GpuProgramParameters);
    // The parameter record must exist and be reachable through GetParams before the device creates
    // the program, because the device may fill it in.
    PointParamRefs();
    if (GfxDevice* device = GetGfxDevicePtr())
        m_GpuProgram = device->CreateGpuProgram(this, programText, errors);
}

SubProgram::~SubProgram()
{
    delete m_GpuProgram;
    for (GpuProgramParameters* params : m_Params)
        delete params;
}

// With four records each set gets its own; with one, all four sets share record 0. It has to run
// after each change to m_Params, or the references could point at deleted records.
void SubProgram::PointParamRefs()
{
    for (int i = 0; i < 4; ++i)
        m_ParamRefs[i] = m_Params[m_Params.size() == 4 ? static_cast<size_t>(i) : 0];
}

void SubProgram::SetParameterSetCount(bool four)
{
    const size_t wanted = four ? 4 : 1;
    while (m_Params.size() < wanted)
        m_Params.push_back(new GpuProgramParameters);
    // Shrinking removes from the back, so record 0 and its contents survive.
    while (m_Params.size() > wanted)
    {
        delete m_Params.back();
        m_Params.pop_back();
    }
    PointParamRefs();
}

void DestroySubProgramOnDevice(SubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DestroySubProgram(subProgram);
    else
        delete subProgram;
}

Program::Program(int32_t capacity) : m_Capacity(capacity > 0 ? capacity : 0)
{
    m_SubPrograms.reserve(static_cast<size_t>(m_Capacity));
    m_KeywordMasks.reserve(static_cast<size_t>(m_Capacity));
}

Program::~Program()
{
    for (int32_t i = 0; i < m_Count; ++i)
        DestroySubProgramOnDevice(m_SubPrograms[static_cast<size_t>(i)]);
}

void Program::AddSubProgram(SubProgram* subProgram, ShaderKeywordMask keywords)
{
    if (subProgram == nullptr)
        return;
    // Null variants return before this, so they neither count as offered nor mark the program
    // dropped. Three variants with one null still give a supported program; three nulls do not.
    m_Offered = true;
    const GpuProgram* gpuProgram = subProgram->GetGpuProgram();
    if (gpuProgram == nullptr || !gpuProgram->IsSupported())
    {
        // One unusable variant makes the whole program unsupported, even if others were stored.
        m_Dropped = true;
        DestroySubProgramOnDevice(subProgram);
        return;
    }
    if (m_Count >= m_Capacity)
    {
        ErrorString("Program variant " + std::to_string(m_Count + 1) + " refused: the program holds at most " +
                    std::to_string(m_Capacity) + " variants");
        DestroySubProgramOnDevice(subProgram);
        return;
    }
    m_SubPrograms.push_back(subProgram);
    m_KeywordMasks.push_back(keywords);
    ++m_Count;
}

uint32_t Program::Finalize()
{
    static const int32_t kShadowKeywords[3] = {
        ShaderKeyword::Create("SHADOWS_DEPTH"), ShaderKeyword::Create("SHADOWS_CUBE"),
        ShaderKeyword::Create("SHADOWS_SCREEN")};
    ShaderKeywordMask shadowMask = 0;
    // A keyword numbered beyond the mask has no bit, and shifting by its number would be
    // undefined.
    for (int32_t keyword : kShadowKeywords)
        if (keyword < kMaxShaderKeywords)
            shadowMask |= ShaderKeywordMask(1) << keyword;
    m_UsesShadows = false;
    uint32_t channels = 0;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        if ((m_KeywordMasks[static_cast<size_t>(i)] & shadowMask) != 0)
            m_UsesShadows = true;
        channels |= m_SubPrograms[static_cast<size_t>(i)]->GetChannels().sourceMap;
    }
    return channels;
}

int32_t Program::ScoreVariant(ShaderKeywordMask enabled, ShaderKeywordMask variant)
{
    // An unwanted keyword costs as much as sixteen matches earn. With enabled 0b011, variant 0b001
    // scores 1, the empty variant 0, and 0b101 scores 1 - 16 = -15.
    return std::popcount(enabled & variant) - 16 * std::popcount(variant & ~enabled);
}

SubProgram* Program::GetMatchingSubProgram()
{
    const ShaderKeywordMask enabled = GetEnabledShaderKeywords();
    // The choice is tested as well because the cached mask starts at 0, which is also a valid
    // keyword state. Adding a variant does not reset the cache, so variants belong in before the
    // first lookup.
    if (m_CachedChoice != -1 && enabled == m_CachedMask)
        return m_SubPrograms[static_cast<size_t>(m_CachedChoice)];
    int32_t best = INT_MIN;
    int32_t choice = -1;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        const int32_t score = ScoreVariant(enabled, m_KeywordMasks[static_cast<size_t>(i)]);
        // The strict comparison keeps the earliest variant on a tie.
        if (score > best)
        {
            best = score;
            choice = i;
        }
    }
    m_CachedMask = enabled;
    m_CachedChoice = choice;
    return choice >= 0 ? m_SubPrograms[static_cast<size_t>(choice)] : nullptr;
}
}
