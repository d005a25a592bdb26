/*
 * Collects the parameters of a GPU program and looks them up by property ID. The Add methods
 * append records and mark the indexes stale; the first Find call after that sorts the records and
 * rebuilds both indexes. Matrices with a built-in name bypass all this and go to fixed slots.
 * Adding or rebuilding can move the records, so a pointer from a Find method shouldn't be kept
 * across either.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <algorithm>

#include "External/shaderlang/Library/FastPropertyName.h"

GpuProgramParameters::GpuProgramParameters() = default;

void GpuProgramParameters::AddValueParam(const char* name, int32_t location, int32_t cols)
{
    m_ValueParams.push_back({FastPropertyName::Init(name), location, 1, 1, static_cast<uint8_t>(cols)});
    // A vector counts as 16 bytes whatever its cols; with 64 per matrix below, two vectors and one
    // matrix come to 96.
    m_ConstantSize += 16;
    m_IndexState = 1;
}

void GpuProgramParameters::AddMatrixParam(const char* name, int32_t location, int32_t rows, int32_t cols)
{
    int builtin = -1;
    // A built-in matrix only fills its slot: it adds no record or constant size and leaves the
    // indexes valid.
    if (LookupBuiltinDeviceMatrix(name, &builtin))
    {
        m_BuiltinParams[builtin].location = location;
        m_BuiltinParams[builtin].rows = static_cast<int16_t>(rows);
        m_BuiltinParams[builtin].cols = static_cast<int16_t>(cols);
        return;
    }
    m_ValueParams.push_back(
        {FastPropertyName::Init(name), location, 1, static_cast<uint8_t>(rows), static_cast<uint8_t>(cols)});
    m_ConstantSize += 64;
    m_IndexState = 1;
}

void GpuProgramParameters::AddTextureParam(int32_t location, const char* name, int32_t dimension)
{
    // Not sorted or indexed, so the order of these calls fixes each record's position.
    m_TextureParams.push_back({FastPropertyName::Init(name), location, dimension});
    m_ConstantSize += 80;
}

void GpuProgramParameters::BuildIndexes()
{
    if (m_IndexState == 1)
    {
        // The records must be sorted before the indexes store positions. IDs 9 (vector), 4
        // (matrix) and 7 (vector) become 4, 7, 9, giving vector entries 7 at 1 and 9 at 2, and
        // matrix entry 4 at 0.
        std::sort(m_ValueParams.begin(), m_ValueParams.end(),
                  [](const ValueParameter& a, const ValueParameter& b) { return a.nameID < b.nameID; });
        m_VectorIndex.clear();
        m_MatrixIndex.clear();
        for (size_t i = 0; i < m_ValueParams.size(); ++i)
        {
            const IndexEntry entry{m_ValueParams[i].nameID, static_cast<int32_t>(i)};
            (m_ValueParams[i].rows == 1 ? m_VectorIndex : m_MatrixIndex).push_back(entry);
        }
        auto byID = [](const IndexEntry& a, const IndexEntry& b) { return a.nameID < b.nameID; };
        std::stable_sort(m_VectorIndex.begin(), m_VectorIndex.end(), byID);
        std::stable_sort(m_MatrixIndex.begin(), m_MatrixIndex.end(), byID);
    }
    m_IndexState = 2;
}

const GpuProgramParameters::ValueParameter* GpuProgramParameters::Find(const std::vector<IndexEntry>& index,
                                                                       int32_t nameID)
{
    for (const IndexEntry& entry : index)
        if (entry.nameID == nameID)
            return &m_ValueParams[static_cast<size_t>(entry.position)];
    return nullptr;
}

const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindValueParam(int32_t nameID)
{
    if (m_IndexState == 1)
        BuildIndexes();
    return Find(m_VectorIndex, nameID);
}

const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindMatrixParam(int32_t nameID)
{
    if (m_IndexState == 1)
        BuildIndexes();
    return Find(m_MatrixIndex, nameID);
}
