// Textures as scripts are handed them: their size. Script creation of textures and the other
// texture members come with the rendering-from-scripts bindings.

#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BindingFile.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
int32_t Texture_Get_Custom_PropWidth(MonoObject* self)
{
    return ReceiverOrRaise<Texture>(self)->GetDataWidth();
}

int32_t Texture_Get_Custom_PropHeight(MonoObject* self)
{
    return ReceiverOrRaise<Texture>(self)->GetDataHeight();
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.Texture::get_width", &Texture_Get_Custom_PropWidth),
    Row("ZentroEngine.Texture::get_height", &Texture_Get_Custom_PropHeight),
};
}

InternalCallRows GetTextureBindings()
{
    return Rows(kRows);
}
