#pragma once
// The serialized fields of a script instance in the four transfer passes. The walker visits the
// fields the script class and its base script classes declare (base class first, never the fields
// of MonoBehaviour, ScriptableObject or their bases), picks each field's kind from its managed
// type and moves it in the pass's way: plain and value-type fields in place in the managed
// object, strings and references through the runtime, nested serializable objects recursively
// (at most 8 levels below the script instance), arrays and List<T> of supported elements as the
// engine's arrays. Every script field carries the meta flag 0x0800 (0x0900 for bool and byte).
// Runs on the thread that runs the pass, which must be attached to the runtime.

#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

class BinaryReader;
class BinaryWriter;
class Object;
class ReferenceRemapper;
class TypeTreeBuilder;

// Meta flags of script fields: every field, and single bool and byte fields.
constexpr int32_t kScriptFieldMetaFlags = 0x0800;
constexpr int32_t kScriptByteFieldMetaFlags = 0x0900;
// A nested object at a depth above this stops its class's walk at its first nested-class field
// (the script instance is depth 0).
constexpr int32_t kMaxScriptFieldNestingDepth = 7;

// The fields of the instance, walked as klass. owner is the script component, named in reports and
// passed to the methods the walk calls. The passes may create objects in the instance: a null
// nested object, a null list or a null element of an array of nested objects gets a new
// default-constructed one.
template <class TransferFunction>
void TransferScriptFields(TransferFunction& transfer, MonoObject* instance, MonoClass* klass, Object* owner);

extern template void TransferScriptFields<BinaryWriter>(BinaryWriter&, MonoObject*, MonoClass*, Object*);
extern template void TransferScriptFields<BinaryReader>(BinaryReader&, MonoObject*, MonoClass*, Object*);
extern template void TransferScriptFields<ReferenceRemapper>(ReferenceRemapper&, MonoObject*, MonoClass*, Object*);
extern template void TransferScriptFields<TypeTreeBuilder>(TypeTreeBuilder&, MonoObject*, MonoClass*, Object*);

// A read on the loading thread cannot make the wrapper of an object of its own load that is not yet
// integrated: such a reference is kept for the script component that holds it, and set when that
// component is integrated on the main thread, by then able to load or integrate the object.
void ResolveDeferredScriptReferences(Object& owner);

// The class carries the engine's SerializePrivateVariables attribute.
bool HasSerializePrivateVariables(MonoClass* klass);
