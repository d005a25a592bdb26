/*
 * Looks up operands that name a property; only the matrix tests for a literal here, as the inline
 * getters already did.
 */
#include "External/shaderlang/Library/ShaderOperands.h"

#include "External/shaderlang/Library/properties.h"

namespace ShaderLang
{
float FloatVal::GetProperty(const PropertySheet* sheet) const
{
    return ResolveFloat(sheet, nameID);
}

Vector4f VectorVal::GetProperty(const PropertySheet* sheet) const
{
    return ResolveVector(sheet, nameID);
}

Matrix4x4f MatrixVal::Get(const PropertySheet* sheet) const
{
    return nameID == -1 ? matrix : ResolveMatrix(sheet, nameID);
}
}
