#pragma once
// The implementation side of SerializeUtility.h, for the .cpp file of a serializable class: the
// functors, the transfer of the standard types, and the macro that makes the four passes.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

// The fields of the nearest base that has a Transfer routine; nothing when none has (Object).
template <class Base, class Derived, class TransferFunction>
inline void TransferBaseClass(Derived& object, TransferFunction& transfer)
{
    static_assert(std::is_base_of_v<Base, Derived>);
    if constexpr (requires { object.Base::Transfer(transfer); })
        object.Base::Transfer(transfer);
}

// Opens the type tree's root ("Base", the class's registered name) around the class's fields.
template <class T>
inline void BuildObjectTypeTreeRoot(T& object, TypeTreeBuilder& builder)
{
    builder.BeginNode("Base", Object::ClassNameOfInstance(&object), &object, kNoTransferFlags);
    object.Transfer(builder);
    builder.EndNode();
}

// After the definition of CLASS::Transfer: instantiates it for the four functors (so that derived
// classes in other files can transfer it as their base) and defines the four passes.
#define ZENTRO_IMPLEMENT_TRANSFER(CLASS)                                                               \
    template void CLASS::Transfer<BinaryWriter>(BinaryWriter&);                                        \
    template void CLASS::Transfer<BinaryReader>(BinaryReader&);                                        \
    template void CLASS::Transfer<ReferenceRemapper>(ReferenceRemapper&);                              \
    template void CLASS::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);                                  \
    void CLASS::WriteFields(BinaryWriter& writer) { Transfer(writer); }                                \
    void CLASS::ReadFields(BinaryReader& reader) { Transfer(reader); }                                 \
    void CLASS::RemapReferences(ReferenceRemapper& remapper) { Transfer(remapper); }                   \
    void CLASS::BuildTypeTree(TypeTreeBuilder& builder) { BuildObjectTypeTreeRoot(*this, builder); }

// Inside a class's routine: the base class's fields first.
#define ZENTRO_TRANSFER_BASE(BASE, transfer) TransferBaseClass<BASE>(*this, transfer)

// Transfers a member under its own name: TRANSFER(m_Color) is transfer.Transfer(m_Color, "m_Color").
#define TRANSFER(field) transfer.Transfer(field, #field)
