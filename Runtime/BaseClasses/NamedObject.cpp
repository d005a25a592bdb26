#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (strcmp(m_Name.c_str(), name) != 0)
        m_Name = name;
}

void NamedObject::RegisterClassInfo()
{
    if (Object::FindClassInfo(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClassInfo();
    Object::AddClassInfo(kClassID, EditorExtension::kClassID, "NamedObject", static_cast<int32_t>(sizeof(NamedObject)),
                         nullptr, true);
}
