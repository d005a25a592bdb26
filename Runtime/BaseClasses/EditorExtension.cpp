/*
 * Enters EditorExtension with its size and factory, after making sure that its base, Object, has
 * been entered.
 */
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectFactory.h"

void EditorExtension::RegisterClassInfo()
{
    if (Object::FindClassInfo(Object::kClassID) == nullptr)
        Object::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Object::kClassID, "EditorExtension", static_cast<int32_t>(sizeof(EditorExtension)),
                         &Object::ProduceInstance<EditorExtension>, false);
}
