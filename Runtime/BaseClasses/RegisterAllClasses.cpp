#include "Runtime/BaseClasses/RegisterAllClasses.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"

namespace
{
// One row per class that has a native implementation; a class gains its size and factory by
// getting a row here. Rows without a callback entry in the class table (Object) serve only as
// bases.
const NativeClassRegistration kNativeClasses[] = {
    {Object::kClassID, &Object::RegisterClassInfo, nullptr, nullptr},
    {EditorExtension::kClassID, &EditorExtension::RegisterClassInfo, nullptr, nullptr},
    {NamedObject::kClassID, &NamedObject::RegisterClassInfo, nullptr, nullptr},
    {GameManager::kClassID, &GameManager::RegisterClassInfo, nullptr, nullptr},
    {GlobalGameManager::kClassID, &GlobalGameManager::RegisterClassInfo, nullptr, nullptr},
    {LevelGameManager::kClassID, &LevelGameManager::RegisterClassInfo, nullptr, nullptr},
    {Zentro::GameObject::kClassID, &Zentro::GameObject::RegisterClassInfo, nullptr, nullptr},
    {Zentro::Component::kClassID, &Zentro::Component::RegisterClassInfo, nullptr, nullptr},
    {TagManager::kClassID, &TagManager::RegisterClassInfo, nullptr, nullptr},
};
}

const NativeClassRegistration* GetNativeClassRegistrations(size_t& count)
{
    count = sizeof(kNativeClasses) / sizeof(kNativeClasses[0]);
    return kNativeClasses;
}

void RegisterAllClasses()
{
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    RegisterClassTable(natives, count);
}
