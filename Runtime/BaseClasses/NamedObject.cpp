/*
 * Sets, serializes and registers the name that named assets share.
 */
#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

#include "Runtime/Serialize/SerializeImplementation.h"

void NamedObject::SetName(const char* name)
{
    // Null becomes an empty name, because neither strcmp nor the string assignment accepts null.
    if (name == nullptr)
        name = "";
    if (strcmp(m_Name.c_str(), name) != 0)
        m_Name = name;
}

template <class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(EditorExtension, transfer);
    transfer.Transfer(m_Name, "m_Name", kEditorFieldFlag);
    // The name's length varies, so padding realigns the stream for the fields of derived classes.
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(NamedObject)

void NamedObject::RegisterClassInfo()
{
    if (Object::FindClassInfo(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClassInfo();
    Object::AddClassInfo(kClassID, EditorExtension::kClassID, "NamedObject", static_cast<int32_t>(sizeof(NamedObject)),
                         nullptr, true);
}
