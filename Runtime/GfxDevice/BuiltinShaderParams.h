#pragma once
// The engine-provided shader values that shaders read by name: four name tables that give each
// name a small index, the lookups over them, and the storage of the values in the device.

#include <cstdint>

#include "External/shaderlang/Library/texenv.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"

enum BuiltinShaderParamCounts : int32_t
{
    kShaderInstanceMatCount = 16, // device matrices computed per draw
    kShaderVecCount = 96,
    kShaderMatCount = 12,
    kShaderTexEnvCount = 14,
};

// Device matrices (table 1).
enum BuiltinShaderDeviceMatrix : int32_t
{
    kShaderInstanceMatMVP = 0,
    kShaderInstanceMatMV,
    kShaderInstanceMatM,
    kShaderInstanceMatP,
    kShaderInstanceMatInvM,
    kShaderInstanceMatTransMV,
    kShaderInstanceMatInvTransMV,
    kShaderInstanceMatTexture0,
    kShaderInstanceMatNormalMatrix = 15,
};

// Built-in vectors (table 2) that the device itself writes.
enum BuiltinShaderVector : int32_t
{
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 4,
    kShaderVecTime = 48,
    kShaderVecScale = 40,
    kShaderVecFFColor = 79,
    kShaderVecFogParams = 95,
};

const char* GetBuiltinDeviceMatrixName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinTexEnvName(int index);

// Fills the four lookup arrays (each name with its index, then the aliases) sorted by name; run by
// the first property-name registration.
void BuildBuiltinParamTables();
void FreeBuiltinParamTables();

// Exact, case-sensitive search; writes the index when found (index may be null).
bool LookupBuiltinDeviceMatrix(const char* name, int* index);
bool LookupBuiltinVector(const char* name, int* index);
bool LookupBuiltinMatrix(const char* name, int* index);
bool LookupBuiltinTexEnv(const char* name, int* index);

// The values a device holds, indexed like the tables.
class BuiltinShaderParamValues
{
public:
    BuiltinShaderParamValues();

    const Vector4f& GetVectorParam(int index) const { return m_Vectors[index]; }
    Vector4f& GetWritableVectorParam(int index) { return m_Vectors[index]; }
    void SetVectorParam(int index, const Vector4f& value) { m_Vectors[index] = value; }
    const Matrix4x4f& GetMatrixParam(int index) const { return m_Matrices[index]; }
    void SetMatrixParam(int index, const Matrix4x4f& value) { m_Matrices[index] = value; }
    ShaderLang::TexEnv& GetTexEnvParam(int index) { return m_TexEnvs[index]; }
    const ShaderLang::TexEnv& GetTexEnvParam(int index) const { return m_TexEnvs[index]; }

private:
    Vector4f m_Vectors[kShaderVecCount];
    Matrix4x4f m_Matrices[kShaderMatCount];
    ShaderLang::TexEnv m_TexEnvs[kShaderTexEnvCount];
};
