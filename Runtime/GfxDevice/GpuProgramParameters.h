#pragma once
// The uniforms and samplers one GPU program variant reads: value parameters (vectors and
// matrices) found by property ID through two sorted indexes, texture parameters (a record's
// position is its texture unit) and the 16 built-in matrix slots the device fills per draw.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t nameID;
        int32_t index; // uniform location
        int32_t arraySize;
        uint8_t rows;
        uint8_t cols;
    };

    struct TextureParameter
    {
        int32_t nameID;
        int32_t index;
        int32_t dimension;
    };

    struct IndexEntry
    {
        int32_t nameID;
        int32_t position;
    };

    GpuProgramParameters();

    void AddValueParam(const char* name, int32_t location, int32_t cols);
    void AddMatrixParam(const char* name, int32_t location, int32_t rows, int32_t cols);
    void AddTextureParam(int32_t location, const char* name, int32_t dimension);
    void BuildIndexes();
    const ValueParameter* FindValueParam(int32_t nameID);
    const ValueParameter* FindMatrixParam(int32_t nameID);

    const std::vector<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const std::vector<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    BuiltinMatrixParam* GetBuiltinParams() { return m_BuiltinParams; }
    const BuiltinMatrixParam& GetBuiltinParam(int index) const { return m_BuiltinParams[index]; }
    int32_t GetConstantSize() const { return m_ConstantSize; }
    int32_t GetIndexState() const { return m_IndexState; }

private:
    const ValueParameter* Find(const std::vector<IndexEntry>& index, int32_t nameID);

    std::vector<ValueParameter> m_ValueParams;
    std::vector<IndexEntry> m_VectorIndex;
    std::vector<IndexEntry> m_MatrixIndex;
    std::vector<TextureParameter> m_TextureParams;
    BuiltinMatrixParam m_BuiltinParams[kShaderInstanceMatCount];
    int32_t m_ConstantSize = 0;
    int32_t m_IndexState = 1; // 1: indexes must be rebuilt, 2: built
};
