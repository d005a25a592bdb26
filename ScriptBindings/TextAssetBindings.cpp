// Text assets: the text and the bytes of the asset.

#include <cstring>

#include "ScriptBindings/BindingFile.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Scripting/TextAsset.h"

namespace
{
// As C text: a zero byte ends it.
MonoString* TextAsset_Get_Custom_PropText(MonoObject* self)
{
    TextAsset* asset = ReceiverOrRaise<TextAsset>(self);
    // Passing c_str() drops the length, so the bytes "ab", zero, "cd" give the string "ab".
    return ScriptingStringNew(asset->GetScriptText().c_str());
}

// Every byte, zero bytes included.
MonoArray* TextAsset_Get_Custom_PropBytes(MonoObject* self)
{
    TextAsset* asset = ReceiverOrRaise<TextAsset>(self);
    // A reference, so the asset's text is copied only once, into the managed array.
    const std::string& text = asset->GetScriptText();
    // The length comes from size() and not from a terminator, so the same five bytes give five
    // elements.
    MonoArray* array = mono_array_new(mono_domain_get(), GetMonoManager().GetCommonClasses().GetClass(kCommonByte),
                                      text.size());
    // An empty asset returns a zero-length array, which has no element 0 to copy to.
    if (!text.empty())
        memcpy(mono_array_addr(array, char, 0), text.data(), text.size());
    return array;
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.TextAsset::get_text", &TextAsset_Get_Custom_PropText),
    Row("ZentroEngine.TextAsset::get_bytes", &TextAsset_Get_Custom_PropBytes),
};
}

InternalCallRows GetTextAssetBindings()
{
    return Rows(kRows);
}
