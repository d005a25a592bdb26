/*
 * Stores a text asset's content, filtering it when the managed runtime could not read it, and
 * describes the class to the serializer and the class registry.
 */
#include "Runtime/Scripting/TextAsset.h"

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Scripting/ScriptingStringValidation.h"
#include "Runtime/Serialize/SerializeImplementation.h"

bool TextAsset::SetScriptText(const std::string& text, bool raw)
{
    if (raw || IsValidScriptingStringText(text.c_str()))
    {
        m_Script = text;
        return true;
    }
    std::string filtered;
    filtered.reserve(text.size());
    // Bytes from 127 up are dropped one by one, so a multi-byte character vanishes whole: 63 61 66
    // E9 becomes 63 61 66.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 126)
            filtered += c;
    m_Script = std::move(filtered);
    return true;
}

template <class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    transfer.Transfer(m_Script, "m_Script", kEditorFieldFlag);
    transfer.Transfer(m_PathName, "m_PathName", kEditorFieldFlag);
}
ZENTRO_IMPLEMENT_TRANSFER(TextAsset)

void TextAsset::RegisterClassInfo()
{
    // The base class is registered first, and only if nothing has done so yet.
    if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, NamedObject::kClassID, "TextAsset", static_cast<int32_t>(sizeof(TextAsset)),
                         &Object::ProduceInstance<TextAsset>, false);
}
