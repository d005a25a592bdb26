#include "External/shaderlang/Library/ShaderOperands.h"

#include "External/shaderlang/Library/properties.h"

namespace ShaderLang
{
float FloatVal::Get(const PropertySheet* sheet) const
{
    return nameID == -1 ? val : ResolveFloat(sheet, nameID);
}

Vector4f VectorVal::Get(const PropertySheet* sheet) const
{
    if (nameID != -1)
        return ResolveVector(sheet, nameID);
    return Vector4f(x.Get(sheet), y.Get(sheet), z.Get(sheet), w.Get(sheet));
}

Matrix4x4f MatrixVal::Get(const PropertySheet* sheet) const
{
    return nameID == -1 ? matrix : ResolveMatrix(sheet, nameID);
}
}
