// Object: equality, names, copies, destruction, the scene search and the text form.

#include "Runtime/BaseClasses/BaseObject.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingObjectLifetime.h"
#include "Runtime/Mono/ScriptingObjectSearch.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The receiver check of Object's members: any engine object.
Object* Self(MonoObject* self)
{
    return ScriptingObjectToNativeOrRaise(self, Object::kClassID);
}

// The members that accept a null or destroyed object.
Object* SelfOrNull(MonoObject* self)
{
    return ScriptingObjectToNativeOfClass(self, Object::kClassID);
}

MonoBoolean Object_CUSTOM_CompareBaseObjects(MonoObject* lhs, MonoObject* rhs)
{
    return CompareBaseObjects(lhs, rhs) ? 1 : 0;
}

MonoObject* Object_CUSTOM_Internal_CloneSingle(MonoObject* data)
{
    Object* source = Self(data);
    return ObjectToScriptingObject(CloneObject(*source));
}

MonoObject* Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* data, const Vector3f* position,
                                                                   const Quaternionf* rotation)
{
    Object* source = Self(data);
    return ObjectToScriptingObject(InstantiateObject(*source, *position, *rotation));
}

// The instance ID as the wrapper holds it: a destroyed object is looked up and found missing.
void Object_CUSTOM_Destroy(MonoObject* object, float delay)
{
    DestroyObjectDelayed(GetWrapperInstanceID(object), delay);
}

// Assets can't be told from scene objects here, so the flag changes nothing.
void Object_CUSTOM_DestroyImmediate(MonoObject* object, MonoBoolean /*allowDestroyingAssets*/)
{
    DestroyImmediateFromScript(SelfOrNull(object));
}

// Never null: a type the search refuses (reported there) gives an empty array.
MonoArray* Object_CUSTOM_FindObjectsOfType(MonoReflectionType* type)
{
    if (MonoArray* found = FindAllObjectsOfType(type, kFindSceneObjects))
        return found;
    MonoManager* host = GetMonoManagerPtr();
    MonoClass* objectClass = host != nullptr ? host->GetCommonClasses().GetClass(kCommonObject) : nullptr;
    return mono_array_new(mono_domain_get(), objectClass != nullptr ? objectClass : mono_get_object_class(), 0);
}

MonoString* Object_Get_Custom_PropName(MonoObject* self)
{
    return ScriptingStringNew(Self(self)->GetName());
}

void Object_Set_Custom_PropName(MonoObject* self, MonoString* value)
{
    Object* object = Self(self);
    object->SetName(ScriptingStringToCpp(value).c_str());
}

void Object_CUSTOM_DontDestroyOnLoad(MonoObject* target)
{
    if (Object* object = SelfOrNull(target))
        DontDestroyOnLoad(object);
}

void Object_Set_Custom_PropHideFlags(MonoObject* self, int32_t value)
{
    Self(self)->SetHideFlags(value);
}

// "name (type)": a script component names its script's full class name, any other object its
// engine class.
MonoString* Object_CUSTOM_ToString(MonoObject* self)
{
    Object* object = SelfOrNull(self);
    if (object == nullptr)
        return ScriptingStringNew("null");
    std::string type;
    if (object->GetClassID() == MonoBehaviour::kClassID)
        type = static_cast<MonoBehaviour*>(object)->GetScriptClassName();
    else
        type = std::string("ZentroEngine.") + Object::ClassNameOfInstance(object);
    return ScriptingStringNewFromStd(FormatString("%s (%s)", object->GetName(), type.c_str()));
}

const InternalCallRow kRows[] = {
    RawRow("ZentroEngine.Object::CompareBaseObjects", &Object_CUSTOM_CompareBaseObjects),
    Row("ZentroEngine.Object::Internal_CloneSingle", &Object_CUSTOM_Internal_CloneSingle),
    Row("ZentroEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",
        &Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle),
    Row("ZentroEngine.Object::Destroy", &Object_CUSTOM_Destroy),
    Row("ZentroEngine.Object::DestroyImmediate", &Object_CUSTOM_DestroyImmediate),
    Row("ZentroEngine.Object::FindObjectsOfType", &Object_CUSTOM_FindObjectsOfType),
    RawRow("ZentroEngine.Object::get_name", &Object_Get_Custom_PropName),
    Row("ZentroEngine.Object::set_name", &Object_Set_Custom_PropName),
    Row("ZentroEngine.Object::DontDestroyOnLoad", &Object_CUSTOM_DontDestroyOnLoad),
    Row("ZentroEngine.Object::set_hideFlags", &Object_Set_Custom_PropHideFlags),
    Row("ZentroEngine.Object::ToString", &Object_CUSTOM_ToString),
};
}

InternalCallRows GetObjectBindings()
{
    return Rows(kRows);
}
