// Gizmos: the editor's scene-view drawing; this player draws and stores nothing.

#include "ScriptBindings/BindingFile.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f* /*from*/, const Vector3f* /*to*/)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere(const Vector3f* /*center*/, float /*radius*/)
{
}

void Gizmos_CUSTOM_INTERNAL_set_color(const ColorRGBAf* /*color*/)
{
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.Gizmos::INTERNAL_CALL_DrawLine", &Gizmos_CUSTOM_INTERNAL_CALL_DrawLine),
    Row("ZentroEngine.Gizmos::INTERNAL_CALL_DrawSphere", &Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere),
    Row("ZentroEngine.Gizmos::INTERNAL_set_color", &Gizmos_CUSTOM_INTERNAL_set_color),
};
}

InternalCallRows GetGizmosBindings()
{
    return Rows(kRows);
}
