#include "Runtime/Mono/ScriptFieldTransfer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Animation/AnimationCurveTransfer.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/PlainHandle.h"
#include "Runtime/Mono/ManagedTypeClassID.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Field attribute flags of the runtime's metadata.
constexpr uint32_t kFieldAccessMask = 0x0007;
constexpr uint32_t kFieldPrivateBit = 0x0001;
constexpr uint32_t kFieldAccessFamily = 0x0004;
constexpr uint32_t kFieldStatic = 0x0010;
constexpr uint32_t kFieldInitOnly = 0x0020;
constexpr uint32_t kFieldNotSerialized = 0x0080;
// Type attribute flag of a class marked [Serializable].
constexpr uint32_t kTypeSerializable = 0x2000;
}

// A reference to an engine object as the byte and remapping passes move it: the instance ID, in
// files m_FileID and m_PathID. The type tree of a reference is built by hand, since its type name
// carries the field's class.
struct ScriptReference
{
    int32_t instanceID = 0;
};

template <>
struct SerializeTraits<ScriptReference>
{
    static const char* GetTypeString() { return "PPtr<$>"; }
    static constexpr bool kMightContainReferences = true;
    static constexpr bool kStoredAsMemory = false;
    template <class TransferFunction>
    static void Transfer(ScriptReference& data, TransferFunction& transfer)
    {
        transfer.TransferPPtr(data.instanceID);
    }
};

// The managed LayerMask as the engine stores it.
struct ScriptBitField
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.TransferWithTypeString(m_Bits, "m_Bits", "UInt32");
    }
};

namespace
{
// The state of one object walk.
struct SerializableObjectContext
{
    // Null only where a type tree is built without an instance.
    MonoObject* instance;
    // The class whose declared fields are walked: the instance's class or one of its bases.
    MonoClass* klass;
    bool serializePrivate;
    const CommonScriptingClasses* common;
    int32_t depth;
    Object* owner;
};

// Elements of a nested array whose class stores no field take no bytes, so their count can't be
// checked against the bytes left; a count above this is taken as a damaged file.
constexpr int32_t kMaxSerializableArrayElements = 1 << 20;

// The value kinds a field or an array element can have, besides references and nested objects.
enum class ValueKind
{
    kNone,
    kBool,
    kByte,
    kInt,
    kFloat,
    kDouble,
    kString,
    kVector2,
    kVector3,
    kVector4,
    kRect,
    kQuaternion,
    kMatrix4x4,
    kBounds,
    kColor,
    kColor32,
    kLayerMask,
    kUnsupportedEnum,
};

int32_t OwnerID(const Object* owner)
{
    return owner != nullptr ? owner->GetInstanceID() : 0;
}

bool ClassHasAttribute(MonoClass* klass, MonoClass* attribute)
{
    if (klass == nullptr || attribute == nullptr)
        return false;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_class(klass);
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, attribute) != 0;
    mono_custom_attrs_free(attributes);
    return has;
}

bool FieldHasAttribute(MonoClass* klass, MonoClassField* field, MonoClass* attribute)
{
    if (attribute == nullptr)
        return false;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_field(klass, field);
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, attribute) != 0;
    mono_custom_attrs_free(attributes);
    return has;
}

bool Is(MonoClass* klass, const CommonScriptingClasses& common, int32_t index)
{
    MonoClass* entry = common.GetClass(index);
    return entry != nullptr && klass == entry;
}

// The value-type classes in the order the walker compares them.
ValueKind ValueTypeKind(MonoClass* klass, const CommonScriptingClasses& common)
{
    static const struct
    {
        int32_t index;
        ValueKind kind;
    } kValueTypes[] = {
        {kCommonVector3, ValueKind::kVector3},     {kCommonVector2, ValueKind::kVector2},
        {kCommonVector4, ValueKind::kVector4},     {kCommonRect, ValueKind::kRect},
        {kCommonQuaternion, ValueKind::kQuaternion}, {kCommonMatrix4x4, ValueKind::kMatrix4x4},
        {kCommonBounds, ValueKind::kBounds},       {kCommonColor, ValueKind::kColor},
        {kCommonColor32, ValueKind::kColor32},     {kCommonLayerMask, ValueKind::kLayerMask},
    };
    for (const auto& row : kValueTypes)
        if (Is(klass, common, row.index))
            return row.kind;
    if (mono_class_is_enum(klass))
    {
        MonoType* base = mono_class_enum_basetype(klass);
        const int code = base != nullptr ? mono_type_get_type(base) : 0;
        if (code == MONO_TYPE_U1)
            return ValueKind::kByte;
        if (code == MONO_TYPE_I4)
            return ValueKind::kInt;
        return ValueKind::kUnsupportedEnum;
    }
    return ValueKind::kNone;
}

// A field's value kind from its type code; references, nested objects and arrays are kNone.
ValueKind FieldValueKind(int typeCode, MonoType* type, const CommonScriptingClasses& common)
{
    switch (typeCode)
    {
    case MONO_TYPE_BOOLEAN:
        return ValueKind::kBool;
    case MONO_TYPE_U1:
        return ValueKind::kByte;
    case MONO_TYPE_I4:
        return ValueKind::kInt;
    case MONO_TYPE_R4:
        return ValueKind::kFloat;
    case MONO_TYPE_R8:
        return ValueKind::kDouble;
    case MONO_TYPE_STRING:
        return ValueKind::kString;
    case MONO_TYPE_VALUETYPE:
        return ValueTypeKind(mono_class_from_mono_type(type), common);
    default:
        return ValueKind::kNone;
    }
}

void ReportUnsupportedEnum(const char* fieldName, const Object* owner)
{
    ZENTRO_REPORT(FormatString("Unsupported enum type: %s", fieldName), kLogModeError, OwnerID(owner));
}

char* FieldAddress(MonoObject* container, MonoClassField* field)
{
    return reinterpret_cast<char*>(container) + mono_field_get_offset(field);
}

MonoObject* GetReferenceField(MonoObject* container, MonoClassField* field)
{
    MonoObject* value = nullptr;
    if (container != nullptr)
        mono_field_get_value(container, field, &value);
    return value;
}

void SetReferenceField(MonoObject* container, MonoClassField* field, void* value)
{
    if (container != nullptr)
        mono_field_set_value(container, field, value);
}

bool ThreadedPass(int32_t options)
{
    return (options & kLoadingThreadRead) != 0;
}

// The wrapper of the referenced object when it fits the declared class; an object of another
// class (a damaged or hand-made file) reads as null rather than landing in a field of the wrong type.
MonoObject* ResolveReference(int32_t instanceID, bool threaded, MonoClass* declared)
{
    MonoObject* wrapper = InstanceIDToScriptingObject(instanceID, threaded);
    return wrapper != nullptr && mono_object_isinst(wrapper, declared) != nullptr ? wrapper : nullptr;
}

// A reference read on the loading thread to an object not yet live: the field (or the array
// element) it goes into, held by a handle, and the object it names.
struct DeferredReference
{
    uint32_t holder;
    MonoClassField* field;
    int32_t index;
    int32_t instanceID;
    MonoClass* declared;
};
Mutex s_DeferredMutex;
std::unordered_map<int32_t, std::vector<DeferredReference>> s_DeferredByOwner;
// The script component whose fields the loading thread is reading.
thread_local Object* t_ThreadedOwner = nullptr;

// On the loading thread an object of the same load may be read but not integrated, or not read
// yet; asking for it there would integrate it half-loaded or read it twice. It is set later.
MonoObject* ResolveOrDefer(int32_t instanceID, bool threaded, MonoClass* declared, MonoObject* holder,
                           MonoClassField* field, int32_t index)
{
    if (!threaded || t_ThreadedOwner == nullptr || instanceID == 0)
        return ResolveReference(instanceID, threaded, declared);
    {
        MutexLock lock(Object::GetRegistryMutex());
        if (Object* live = Object::FindByInstanceIDLocked(instanceID))
        {
            MonoObject* wrapper = ObjectToScriptingObject(live);
            return wrapper != nullptr && mono_object_isinst(wrapper, declared) != nullptr ? wrapper : nullptr;
        }
    }
    MutexLock lock(s_DeferredMutex);
    s_DeferredByOwner[t_ThreadedOwner->GetInstanceID()].push_back(
        {mono_gchandle_new(holder, false), field, index, instanceID, declared});
    return nullptr;
}

std::string ReferenceTypeName(MonoClass* klass)
{
    return std::string("PPtr<$") + (klass != nullptr ? mono_class_get_name(klass) : "") + ">";
}

// A value of the engine type T kept in the managed object's field storage: copied out, moved by
// the pass, copied back after reading. Without an instance a default value carries the pass.
template <class T, class TransferFunction>
void TransferInPlace(TransferFunction& transfer, MonoObject* container, MonoClassField* field, const char* name,
                     int32_t metaFlags)
{
    T value{};
    char* address = container != nullptr ? FieldAddress(container, field) : nullptr;
    if (address != nullptr)
        memcpy(&value, address, sizeof(T));
    transfer.Transfer(value, name, metaFlags);
    if constexpr (TransferFunction::IsReading())
        if (address != nullptr)
            memcpy(address, &value, sizeof(T));
}

template <class TransferFunction>
void TransferByte(TransferFunction& transfer, MonoObject* container, MonoClassField* field, const char* name,
                  int32_t metaFlags)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferInPlace<uint8_t>(transfer, container, field, name, metaFlags);
    transfer.Align();
}

// A bool is one byte in the file; a managed bool must hold 0 or 1, so any other stored byte reads
// as true.
template <class TransferFunction>
void TransferBool(TransferFunction& transfer, MonoObject* container, MonoClassField* field, const char* name)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferByte(transfer, container, field, name, kScriptByteFieldMetaFlags);
    if constexpr (TransferFunction::IsReading())
        if (char* address = container != nullptr ? FieldAddress(container, field) : nullptr)
            *address = *address != 0 ? 1 : 0;
}

template <class TransferFunction>
void TransferStringField(TransferFunction& transfer, MonoObject* container, MonoClassField* field, const char* name)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    std::string text;
    if constexpr (TransferFunction::IsWriting())
        text = ScriptingStringToCpp(reinterpret_cast<MonoString*>(GetReferenceField(container, field)));
    transfer.Transfer(text, name, kScriptFieldMetaFlags);
    if constexpr (TransferFunction::IsReading())
        SetReferenceField(container, field, ScriptingStringNewFromStd(text));
}

// Moves one value of a plain or value-type kind; false for a kind that has no single-field form.
template <class TransferFunction>
bool TransferValueField(TransferFunction& transfer, ValueKind kind, MonoObject* container, MonoClassField* field,
                        const char* name)
{
    constexpr int32_t flags = kScriptFieldMetaFlags;
    switch (kind)
    {
    case ValueKind::kBool:
        TransferBool(transfer, container, field, name);
        return true;
    case ValueKind::kByte:
        // A byte-based enum comes here too, with the plain script flag.
        TransferByte(transfer, container, field, name,
                     mono_type_get_type(mono_field_get_type(field)) == MONO_TYPE_U1 ? kScriptByteFieldMetaFlags : flags);
        return true;
    case ValueKind::kInt:
        TransferInPlace<int32_t>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kFloat:
        TransferInPlace<float>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kDouble:
        TransferInPlace<double>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kString:
        TransferStringField(transfer, container, field, name);
        return true;
    case ValueKind::kVector2:
        TransferInPlace<Vector2f>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kVector3:
        TransferInPlace<Vector3f>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kVector4:
        TransferInPlace<Vector4f>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kRect:
        TransferInPlace<Rectf>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kQuaternion:
        TransferInPlace<Quaternionf>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kMatrix4x4:
        TransferInPlace<Matrix4x4f>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kBounds:
        TransferInPlace<AABB>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kColor:
        TransferInPlace<ColorRGBAf>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kColor32:
        TransferInPlace<ColorRGBA32>(transfer, container, field, name, flags);
        return true;
    case ValueKind::kLayerMask:
        TransferInPlace<ScriptBitField>(transfer, container, field, name, flags);
        return true;
    default:
        return false;
    }
}

template <class TransferFunction>
void TransferReferenceField(TransferFunction& transfer, MonoObject* container, MonoClassField* field,
                            MonoClass* fieldClass, const char* name)
{
    ScriptReference reference;
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.BeginNode(name, ReferenceTypeName(fieldClass), nullptr, kScriptFieldMetaFlags);
        transfer.TransferPPtr(reference.instanceID);
        transfer.EndNode();
    }
    else
    {
        if constexpr (!TransferFunction::IsReading())
            reference.instanceID = InstanceIDOfManagedObject(GetReferenceField(container, field));
        transfer.Transfer(reference, name, kScriptFieldMetaFlags);
        bool store = TransferFunction::IsReading();
        if constexpr (TransferFunction::IsRemapping())
            store = transfer.IsWritingBack();
        if (store)
            SetReferenceField(container, field,
                              ResolveOrDefer(reference.instanceID, ThreadedPass(transfer.GetFlags()), fieldClass,
                                             container, field, -1));
    }
}

// A class whose objects the walk may nest: [Serializable], not abstract, not of the core library,
// from one of the script manager's loaded assemblies.
bool IsNestableClass(MonoClass* klass)
{
    // An abstract class can't be made: its field stays null.
    if (klass == nullptr || (mono_class_get_flags(klass) & kTypeSerializable) == 0 ||
        (mono_class_get_flags(klass) & MONO_TYPE_ATTR_ABSTRACT) != 0)
        return false;
    MonoImage* image = mono_class_get_image(klass);
    if (image == mono_get_corlib())
        return false;
    const MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && manager->GetAssemblyIndex(image) != -1;
}

MonoObject* NewDefaultObject(MonoClass* klass)
{
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    if (object != nullptr)
        InvokeDefaultConstructorLogged(object);
    return object;
}

// The nested object of a field: its current value, else a new default-constructed one stored in
// the field. Without a container an unconstructed object only carries the walk.
bool PrepareNestedObject(MonoClassField* field, MonoClass* klass, const SerializableObjectContext& container,
                         SerializableObjectContext& nested)
{
    if (!IsNestableClass(klass))
        return false;
    MonoObject* instance = nullptr;
    if (container.instance != nullptr)
    {
        instance = GetReferenceField(container.instance, field);
        if (instance == nullptr)
        {
            instance = NewDefaultObject(klass);
            SetReferenceField(container.instance, field, instance);
        }
    }
    else
        instance = mono_object_new(mono_domain_get(), klass);
    nested = SerializableObjectContext{instance, klass, HasSerializePrivateVariables(klass), container.common,
                                       container.depth + 1, container.owner};
    return instance != nullptr;
}

template <class TransferFunction>
void TransferSerializableObject(const SerializableObjectContext& context, TransferFunction& transfer);

// The native curve behind a curve field, the field given a new curve (its default constructor
// makes the native one) when it is null; null without a container.
AnimationCurve* GetOrCreateAnimationCurve(MonoClassField* field, MonoObject* container, MonoClass* curveClass)
{
    if (container == nullptr)
        return nullptr;
    MonoObject* wrapper = GetReferenceField(container, field);
    if (wrapper == nullptr)
    {
        wrapper = NewDefaultObject(curveClass);
        if (wrapper == nullptr)
            return nullptr;
        SetReferenceField(container, field, wrapper);
    }
    return GetPlainHandle<AnimationCurve>(wrapper);
}

// Every pass makes the curve when it is missing; the remapper finds no references in it.
template <class TransferFunction>
void TransferCurveField(TransferFunction& transfer, MonoObject* container, MonoClassField* field, MonoClass* curveClass,
                        const char* name)
{
    AnimationCurve* curve = GetOrCreateAnimationCurve(field, container, curveClass);
    if constexpr (TransferFunction::IsRemapping())
        return;
    if (curve == nullptr)
    {
        AnimationCurve scratch;
        transfer.Transfer(scratch, name, kScriptFieldMetaFlags);
        return;
    }
    transfer.Transfer(*curve, name, kScriptFieldMetaFlags);
}

// --- Arrays and lists ---

// Where an array field's items live: the array field itself, or the item array of a List<T>.
struct ArrayField
{
    MonoObject* container;
    MonoClassField* itemField;
    MonoClass* elementClass;
    int elementTypeCode;
    // The list's count field; null for an array, whose length counts.
    MonoClassField* countField;
};

int32_t* CountAddress(const ArrayField& array)
{
    if (array.countField == nullptr || array.container == nullptr)
        return nullptr;
    return reinterpret_cast<int32_t*>(FieldAddress(array.container, array.countField));
}

MonoArray* ItemArray(const ArrayField& array)
{
    return reinterpret_cast<MonoArray*>(GetReferenceField(array.container, array.itemField));
}

// The element count that the writer and the remapper move: the list's count, else the array's
// length; 0 for a null item array.
size_t ElementCount(const ArrayField& array, MonoArray* items)
{
    if (items == nullptr)
        return 0;
    const size_t length = mono_array_length(items);
    if (const int32_t* count = CountAddress(array))
        return *count < 0 ? 0 : std::min(static_cast<size_t>(*count), length);
    return length;
}

void StoreItems(const ArrayField& array, MonoArray* items, size_t count)
{
    SetReferenceField(array.container, array.itemField, items);
    if (int32_t* countAddress = CountAddress(array))
        *countAddress = static_cast<int32_t>(count);
}

// Plain and value-type elements: one contiguous native array of T between the managed array and
// the pass.
template <class T, class TransferFunction>
void TransferPlainArray(TransferFunction& transfer, const ArrayField& array, const char* name, int32_t metaFlags,
                        bool alignAfter, bool boolElements = false)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    if (static_cast<size_t>(mono_class_array_element_size(array.elementClass)) != sizeof(T))
        return;
    std::vector<T> values;
    if constexpr (TransferFunction::IsWriting())
    {
        MonoArray* items = ItemArray(array);
        values.resize(ElementCount(array, items));
        if (!values.empty())
            memcpy(values.data(), mono_array_addr_with_size(items, sizeof(T), 0), values.size() * sizeof(T));
    }
    transfer.Transfer(values, name, metaFlags);
    if (alignAfter)
        transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (array.container == nullptr)
            return;
        if constexpr (sizeof(T) == 1)
            if (boolElements)
                for (T& value : values)
                    value = value != 0 ? 1 : 0;
        MonoArray* items = mono_array_new(mono_domain_get(), array.elementClass, values.size());
        if (items == nullptr)
            return;
        if (!values.empty())
            memcpy(mono_array_addr_with_size(items, sizeof(T), 0), values.data(), values.size() * sizeof(T));
        StoreItems(array, items, values.size());
    }
}

template <class TransferFunction>
void TransferStringArray(TransferFunction& transfer, const ArrayField& array, const char* name)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    std::vector<std::string> values;
    if constexpr (TransferFunction::IsWriting())
    {
        MonoArray* items = ItemArray(array);
        values.resize(ElementCount(array, items));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = ScriptingStringToCpp(mono_array_get(items, MonoString*, i));
    }
    transfer.Transfer(values, name, kScriptFieldMetaFlags);
    if constexpr (TransferFunction::IsReading())
    {
        if (array.container == nullptr)
            return;
        MonoArray* items = mono_array_new(mono_domain_get(), array.elementClass, values.size());
        if (items == nullptr)
            return;
        for (size_t i = 0; i < values.size(); ++i)
            mono_array_setref(items, i, ScriptingStringNewFromStd(values[i]));
        StoreItems(array, items, values.size());
    }
}

template <class TransferFunction>
void TransferReferenceArray(TransferFunction& transfer, const ArrayField& array, const char* name)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.BeginNode(name, "vector", nullptr, kScriptFieldMetaFlags);
        transfer.BeginArrayNode("Array", "Array", kNoTransferFlags);
        transfer.BeginNode("data", ReferenceTypeName(array.elementClass), nullptr, kNoTransferFlags);
        int32_t instanceID = 0;
        transfer.TransferPPtr(instanceID);
        transfer.EndNode();
        transfer.EndArrayNode();
        transfer.EndNode();
    }
    else
    {
        std::vector<ScriptReference> references;
        MonoArray* items = nullptr;
        if constexpr (!TransferFunction::IsReading())
        {
            items = ItemArray(array);
            references.resize(ElementCount(array, items));
            for (size_t i = 0; i < references.size(); ++i)
                references[i].instanceID = InstanceIDOfManagedObject(mono_array_get(items, MonoObject*, i));
        }
        transfer.Transfer(references, name, kScriptFieldMetaFlags);
        bool store = TransferFunction::IsReading();
        if constexpr (TransferFunction::IsRemapping())
            store = transfer.IsWritingBack();
        if (!store || array.container == nullptr)
            return;
        // The remapper fills the existing array in place; the reader always makes a new one.
        if (items == nullptr || mono_array_length(items) < references.size())
            items = mono_array_new(mono_domain_get(), array.elementClass, references.size());
        if (items == nullptr)
            return;
        const bool threaded = ThreadedPass(transfer.GetFlags());
        for (size_t i = 0; i < references.size(); ++i)
            mono_array_setref(items, i,
                              ResolveOrDefer(references[i].instanceID, threaded, array.elementClass,
                                             reinterpret_cast<MonoObject*>(items), nullptr, static_cast<int32_t>(i)));
        StoreItems(array, items, references.size());
    }
}

MonoObject* GetOrCreateArrayElement(MonoArray* items, size_t index, MonoClass* elementClass)
{
    MonoObject* element = mono_array_get(items, MonoObject*, index);
    if (element == nullptr)
    {
        element = NewDefaultObject(elementClass);
        mono_array_setref(items, index, element);
    }
    return element;
}

// Arrays of nested serializable objects: the count, then each element's fields.
template <class TransferFunction>
void TransferSerializableArray(TransferFunction& transfer, const ArrayField& array, const char* name,
                               const SerializableObjectContext& walked)
{
    const int32_t depth = walked.depth + 1;
    const bool serializePrivate = HasSerializePrivateVariables(array.elementClass);
    auto walkElement = [&](MonoObject* element) {
        TransferSerializableObject(
            SerializableObjectContext{element, array.elementClass, serializePrivate, walked.common, depth, walked.owner},
            transfer);
    };
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.BeginNode(name, mono_class_get_name(array.elementClass), nullptr, kScriptFieldMetaFlags);
        transfer.BeginArrayNode("Array", "Array", kNoTransferFlags);
        transfer.BeginNode("data", "Generic Mono", nullptr, kNoTransferFlags);
        walkElement(nullptr);
        transfer.EndNode();
        transfer.EndArrayNode();
        transfer.EndNode();
    }
    else if constexpr (TransferFunction::IsReading())
    {
        int32_t stored = 0;
        transfer.Transfer(stored, "size");
        if (stored < 0 || stored > kMaxSerializableArrayElements)
        {
            ErrorString(FormatString("The serialized array '%s' has an impossible element count %d.", name, stored));
            return;
        }
        const size_t elementCount = static_cast<size_t>(stored);
        MonoArray* items = ItemArray(array);
        if (array.container != nullptr && (items == nullptr || mono_array_length(items) != elementCount))
        {
            items = mono_array_new(mono_domain_get(), array.elementClass, elementCount);
            if (items == nullptr)
                return;
            StoreItems(array, items, elementCount);
        }
        else if (int32_t* count = CountAddress(array))
            *count = stored;
        // A damaged file stops the walk at its end instead of making the remaining elements.
        for (size_t i = 0; i < elementCount && !transfer.IsOutOfBounds(); ++i)
            walkElement(items != nullptr ? GetOrCreateArrayElement(items, i, array.elementClass) : nullptr);
    }
    else
    {
        MonoArray* items = ItemArray(array);
        const size_t count = ElementCount(array, items);
        if constexpr (TransferFunction::IsWriting())
        {
            int32_t size = static_cast<int32_t>(count);
            transfer.Transfer(size, "size");
        }
        else
            transfer.PushMetaFlags(kScriptFieldMetaFlags);
        for (size_t i = 0; i < count; ++i)
            walkElement(GetOrCreateArrayElement(items, i, array.elementClass));
        if constexpr (TransferFunction::IsRemapping())
            transfer.PopMetaFlags();
    }
}

// Finds where an array or List<T> field keeps its items. For a list the list object becomes the
// container (made when missing: constructed when it has a container to go into).
bool ResolveArrayField(int typeCode, MonoType* type, MonoClassField* field, MonoObject* container, ArrayField& array)
{
    MonoClass* fieldClass = mono_class_from_mono_type(type);
    if (fieldClass == nullptr)
        return false;
    if (typeCode == MONO_TYPE_SZARRAY)
    {
        array = ArrayField{container, field, mono_class_get_element_class(fieldClass), 0, nullptr};
    }
    else
    {
        if (std::strcmp(mono_class_get_name(fieldClass), "List`1") != 0 ||
            mono_class_get_image(fieldClass) != mono_get_corlib())
            return false;
        // The core library's list keeps its items in _items and its count in _size.
        MonoClassField* items = mono_class_get_field_from_name(fieldClass, "_items");
        MonoClassField* size = mono_class_get_field_from_name(fieldClass, "_size");
        MonoClass* itemsClass = items != nullptr ? mono_class_from_mono_type(mono_field_get_type(items)) : nullptr;
        if (size == nullptr || itemsClass == nullptr || mono_class_get_rank(itemsClass) != 1)
            return false;
        MonoObject* list = nullptr;
        if (container != nullptr)
        {
            list = GetReferenceField(container, field);
            if (list == nullptr)
                list = NewDefaultObject(fieldClass);
        }
        array = ArrayField{list, items, mono_class_get_element_class(itemsClass), 0, size};
    }
    if (array.elementClass == nullptr)
        return false;
    array.elementTypeCode = mono_type_get_type(mono_class_get_type(array.elementClass));
    return true;
}

enum class ElementKind
{
    kNone,
    kPlain,
    kReference,
    kNested,
};

// The element kinds in the order they are tested; a plain kind also gives its value kind.
ElementKind ArrayElementKind(const ArrayField& array, const CommonScriptingClasses& common, ValueKind& value)
{
    value = ValueKind::kNone;
    switch (array.elementTypeCode)
    {
    case MONO_TYPE_I4:
        value = ValueKind::kInt;
        return ElementKind::kPlain;
    case MONO_TYPE_R4:
        value = ValueKind::kFloat;
        return ElementKind::kPlain;
    case MONO_TYPE_U1:
        value = ValueKind::kByte;
        return ElementKind::kPlain;
    case MONO_TYPE_STRING:
        value = ValueKind::kString;
        return ElementKind::kPlain;
    case MONO_TYPE_BOOLEAN:
        value = ValueKind::kBool;
        return ElementKind::kPlain;
    case MONO_TYPE_VALUETYPE:
        value = ValueTypeKind(array.elementClass, common);
        // Arrays have no Bounds form.
        if (value == ValueKind::kBounds)
            value = ValueKind::kNone;
        return value != ValueKind::kNone ? ElementKind::kPlain : ElementKind::kNone;
    case MONO_TYPE_CLASS:
        return ClassIDOfManagedType(array.elementClass) != -1 ? ElementKind::kReference : ElementKind::kNested;
    default:
        return ElementKind::kNone;
    }
}

template <class TransferFunction>
void TransferPlainElements(TransferFunction& transfer, ValueKind kind, const ArrayField& array, const char* name)
{
    constexpr int32_t flags = kScriptFieldMetaFlags;
    switch (kind)
    {
    case ValueKind::kInt:
        TransferPlainArray<int32_t>(transfer, array, name, flags, false);
        break;
    case ValueKind::kFloat:
        TransferPlainArray<float>(transfer, array, name, flags, false);
        break;
    case ValueKind::kByte:
        TransferPlainArray<uint8_t>(transfer, array, name, flags, true);
        break;
    case ValueKind::kBool:
        TransferPlainArray<uint8_t>(transfer, array, name, kScriptByteFieldMetaFlags, true, true);
        break;
    case ValueKind::kString:
        TransferStringArray(transfer, array, name);
        break;
    case ValueKind::kVector3:
        TransferPlainArray<Vector3f>(transfer, array, name, flags, false);
        break;
    case ValueKind::kVector2:
        TransferPlainArray<Vector2f>(transfer, array, name, flags, false);
        break;
    case ValueKind::kVector4:
        TransferPlainArray<Vector4f>(transfer, array, name, flags, false);
        break;
    case ValueKind::kQuaternion:
        TransferPlainArray<Quaternionf>(transfer, array, name, flags, false);
        break;
    case ValueKind::kMatrix4x4:
        TransferPlainArray<Matrix4x4f>(transfer, array, name, flags, false);
        break;
    case ValueKind::kColor:
        TransferPlainArray<ColorRGBAf>(transfer, array, name, flags, false);
        break;
    case ValueKind::kColor32:
        TransferPlainArray<ColorRGBA32>(transfer, array, name, flags, false);
        break;
    case ValueKind::kRect:
        TransferPlainArray<Rectf>(transfer, array, name, flags, false);
        break;
    case ValueKind::kLayerMask:
        TransferPlainArray<ScriptBitField>(transfer, array, name, flags, false);
        break;
    default:
        break;
    }
}

template <class TransferFunction>
void TransferArrayField(const SerializableObjectContext& walked, MonoClassField* field, const char* name,
                        MonoType* type, int typeCode, TransferFunction& transfer)
{
    ArrayField array{};
    if (!ResolveArrayField(typeCode, type, field, walked.instance, array))
        return;
    ValueKind value;
    switch (ArrayElementKind(array, *walked.common, value))
    {
    case ElementKind::kPlain:
        if (value == ValueKind::kUnsupportedEnum)
        {
            ReportUnsupportedEnum(name, walked.owner);
            return;
        }
        TransferPlainElements(transfer, value, array, name);
        break;
    case ElementKind::kReference:
        TransferReferenceArray(transfer, array, name);
        break;
    case ElementKind::kNested:
        // Only this field is skipped past the depth limit; the class's walk goes on.
        if (walked.depth > kMaxScriptFieldNestingDepth || !IsNestableClass(array.elementClass))
            return;
        TransferSerializableArray(transfer, array, name, walked);
        break;
    case ElementKind::kNone:
        return;
    }
    // A list made here (or the one already there) goes into its field.
    if (array.countField != nullptr && walked.instance != nullptr)
        SetReferenceField(walked.instance, field, array.container);
}

// --- The object walk ---

void ApplyGUIStyleAfterTransfer(const SerializableObjectContext& context)
{
    if (context.instance == nullptr || !Is(context.klass, *context.common, kCommonGUIStyle))
        return;
    CallInstanceMethod(context.instance, "Apply", nullptr, context.owner);
}

// Whether the field's access lets it be serialized: public (and the two access codes that are
// neither), or private, internal and protected ones with SerializeField or in a class with
// SerializePrivateVariables.
bool IsSerializedAccess(const SerializableObjectContext& context, MonoClassField* field, uint32_t flags)
{
    const uint32_t access = flags & kFieldAccessMask;
    if ((flags & kFieldPrivateBit) == 0 && access != kFieldAccessFamily)
        return true;
    return context.serializePrivate ||
           FieldHasAttribute(context.klass, field, context.common->GetClass(kCommonSerializeField));
}

template <class TransferFunction>
void TransferSerializableObject(const SerializableObjectContext& context, TransferFunction& transfer)
{
    const CommonScriptingClasses& common = *context.common;
    MonoClass* parent = mono_class_get_parent(context.klass);
    if (parent != nullptr && !Is(parent, common, kCommonMonoBehaviour) && !Is(parent, common, kCommonScriptableObject))
    {
        SerializableObjectContext base = context;
        base.klass = parent;
        base.serializePrivate = HasSerializePrivateVariables(parent);
        TransferSerializableObject(base, transfer);
    }

    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(context.klass, &iterator))
    {
        const uint32_t flags = mono_field_get_flags(field);
        if ((flags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized)) != 0)
            continue;
        if (!IsSerializedAccess(context, field, flags))
            continue;
        const char* name = mono_field_get_name(field);
        MonoType* type = mono_field_get_type(field);
        const int typeCode = mono_type_get_type(type);

        const ValueKind kind = FieldValueKind(typeCode, type, common);
        if (kind == ValueKind::kUnsupportedEnum)
        {
            ReportUnsupportedEnum(name, context.owner);
            continue;
        }
        if (TransferValueField(transfer, kind, context.instance, field, name))
            continue;

        if (typeCode == MONO_TYPE_CLASS)
        {
            MonoClass* fieldClass = mono_class_from_mono_type(type);
            if (fieldClass == nullptr)
                continue;
            if (ClassIDOfManagedType(fieldClass) != -1)
            {
                TransferReferenceField(transfer, context.instance, field, fieldClass, name);
                continue;
            }
            if (Is(fieldClass, common, kCommonAnimationCurve))
            {
                TransferCurveField(transfer, context.instance, field, fieldClass, name);
                continue;
            }
            if (fieldClass == context.klass)
                continue;
            // Past the depth limit the walk of this class ends at its first nested-class field.
            if (context.depth > kMaxScriptFieldNestingDepth)
                break;
            SerializableObjectContext nested{};
            if (!PrepareNestedObject(field, fieldClass, context, nested))
                continue;
            if constexpr (TransferFunction::IsBuildingTypeTree())
            {
                transfer.BeginNode(name, mono_class_get_name(fieldClass), nullptr, kScriptFieldMetaFlags);
                TransferSerializableObject(nested, transfer);
                transfer.EndNode();
            }
            else if constexpr (TransferFunction::IsRemapping())
            {
                transfer.PushMetaFlags(kScriptFieldMetaFlags);
                TransferSerializableObject(nested, transfer);
                transfer.PopMetaFlags();
            }
            else
                TransferSerializableObject(nested, transfer);
        }
        else if (typeCode == MONO_TYPE_GENERICINST || typeCode == MONO_TYPE_SZARRAY)
            TransferArrayField(context, field, name, type, typeCode, transfer);
    }

    if constexpr (TransferFunction::IsReading())
        ApplyGUIStyleAfterTransfer(context);
    else if constexpr (TransferFunction::IsRemapping())
        if (transfer.IsWritingBack())
            ApplyGUIStyleAfterTransfer(context);
}
}

bool HasSerializePrivateVariables(MonoClass* klass)
{
    const MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return false;
    return ClassHasAttribute(klass, manager->GetCommonClasses().GetClass(kCommonSerializePrivateVariables));
}

template <class TransferFunction>
void TransferScriptFields(TransferFunction& transfer, MonoObject* instance, MonoClass* klass, Object* owner)
{
    const MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || instance == nullptr || klass == nullptr)
        return;
    const SerializableObjectContext context{instance, klass, HasSerializePrivateVariables(klass),
                                            &manager->GetCommonClasses(), 0, owner};
    Object* const outer = t_ThreadedOwner;
    if constexpr (TransferFunction::IsReading())
        if (owner != nullptr && ThreadedPass(transfer.GetFlags()))
            t_ThreadedOwner = owner;
    TransferSerializableObject(context, transfer);
    t_ThreadedOwner = outer;
}

void ResolveDeferredScriptReferences(Object& owner)
{
    std::vector<DeferredReference> deferred;
    {
        MutexLock lock(s_DeferredMutex);
        auto found = s_DeferredByOwner.find(owner.GetInstanceID());
        if (found == s_DeferredByOwner.end())
            return;
        deferred.swap(found->second);
        s_DeferredByOwner.erase(found);
    }
    for (const DeferredReference& reference : deferred)
    {
        MonoObject* holder = mono_gchandle_get_target(reference.holder);
        MonoObject* target = ResolveReference(reference.instanceID, false, reference.declared);
        if (holder != nullptr && target != nullptr)
        {
            if (reference.field != nullptr)
                SetReferenceField(holder, reference.field, target);
            else
                mono_array_setref(reinterpret_cast<MonoArray*>(holder), reference.index, target);
        }
        mono_gchandle_free(reference.holder);
    }
}

template void TransferScriptFields<BinaryWriter>(BinaryWriter&, MonoObject*, MonoClass*, Object*);
template void TransferScriptFields<BinaryReader>(BinaryReader&, MonoObject*, MonoClass*, Object*);
template void TransferScriptFields<ReferenceRemapper>(ReferenceRemapper&, MonoObject*, MonoClass*, Object*);
template void TransferScriptFields<TypeTreeBuilder>(TypeTreeBuilder&, MonoObject*, MonoClass*, Object*);
