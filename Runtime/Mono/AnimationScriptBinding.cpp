// Script fields for curve binding: which serialized field of a script behaviour a "."-separated
// path names, its curve type and its byte offset inside the managed object. The animation layer
// forms the address from the behaviour's current managed object at every write, so no raw field
// address is kept across frames (the collector moves unpinned objects).

#include "Runtime/Mono/AnimationEventDispatch.h"

#include <string>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
MonoBehaviour* AsBehaviour(Zentro::Component& component)
{
    return component.GetClassID() == MonoBehaviour::kClassID ? static_cast<MonoBehaviour*>(&component) : nullptr;
}

// The offset of the field path inside an instance of klass: value-type members nest in place, a
// member of a referenced object lies elsewhere and is refused.
bool FieldOffset(MonoClass* klass, const std::string& path, int32_t& offset, int32_t& monoType)
{
    offset = 0;
    size_t start = 0;
    bool nested = false;
    while (true)
    {
        const size_t dot = path.find('.', start);
        const std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        MonoClassField* field = nullptr;
        for (MonoClass* k = klass; k != nullptr && field == nullptr; k = mono_class_get_parent(k))
            field = mono_class_get_field_from_name(k, name.c_str());
        if (field == nullptr || (mono_field_get_flags(field) & 0x10 /* static */) != 0)
            return false;
        int32_t fieldOffset = static_cast<int32_t>(mono_field_get_offset(field));
        if (nested)
            fieldOffset -= static_cast<int32_t>(sizeof(MonoObject));
        offset += fieldOffset;
        MonoType* type = mono_field_get_type(field);
        monoType = mono_type_get_type(type);
        if (dot == std::string::npos)
            return true;
        if (monoType != MONO_TYPE_VALUETYPE)
            return false;
        klass = mono_class_from_mono_type(type);
        nested = true;
        start = dot + 1;
    }
}

bool BindScriptField(Zentro::Component& component, const char* path, int32_t& type, int32_t& offset)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    if (behaviour == nullptr || behaviour->GetInstance() == nullptr || behaviour->GetClass() == nullptr)
        return false;
    // Only serialized fields animate: the script's type tree says which and of what type.
    TypeTree tree;
    BuildObjectTypeTree(*behaviour, tree, 0);
    type = GetFieldCurveType(FindTypeTreeNodeByPath(tree, path));
    if (type == kUnbound)
        return false;
    int32_t monoType = 0;
    if (!FieldOffset(behaviour->GetClass(), path, offset, monoType))
        return false;
    const bool matches = (type == kBindFloat && monoType == MONO_TYPE_R4) || (type == kBindBool && monoType == MONO_TYPE_BOOLEAN);
    const int32_t size = static_cast<int32_t>(mono_class_instance_size(behaviour->GetClass()));
    return matches && offset >= static_cast<int32_t>(sizeof(MonoObject)) && offset < size;
}

void* ManagedObject(Zentro::Component& component)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    return behaviour != nullptr ? static_cast<void*>(behaviour->GetInstance()) : nullptr;
}

int32_t ScriptInstanceID(Zentro::Component& component)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    MonoScript* script = behaviour != nullptr ? behaviour->GetScript() : nullptr;
    return script != nullptr ? script->GetInstanceID() : 0;
}
} // namespace

void InstallAnimationScriptHooks()
{
    AnimationScriptHooks hooks;
    hooks.bindField = &BindScriptField;
    hooks.managedObject = &ManagedObject;
    hooks.scriptInstanceID = &ScriptInstanceID;
    SetAnimationScriptHooks(hooks);
}
