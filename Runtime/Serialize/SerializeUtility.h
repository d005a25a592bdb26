#pragma once
// What a serializable class needs: one template routine, Transfer, names its persistent fields in
// order (base class first), and the four transfer passes of Object are made from it.
//
//   class Light : public Behaviour
//   {
//   public:
//       ZENTRO_DECLARE_TRANSFER()            // in a public section of the class
//   ...
//   };
//
//   // Light.cpp
//   template <class TransferFunction>
//   void Light::Transfer(TransferFunction& transfer)
//   {
//       ZENTRO_TRANSFER_BASE(Behaviour, transfer);
//       transfer.Transfer(m_Color, "m_Color");
//       transfer.Transfer(m_Enabled, "m_Enabled");
//       transfer.Align();
//   }
//   ZENTRO_IMPLEMENT_TRANSFER(Light)          // after the routine
//
// A structure transferred as a field declares ZENTRO_DECLARE_TRANSFER_STRUCT(TypeName) and defines
// its Transfer template in the header (its type-tree node is called TypeName).

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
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

#define ZENTRO_DECLARE_TRANSFER()                                       \
    template <class TransferFunction>                                   \
    void Transfer(TransferFunction& transfer);                          \
    void WriteFields(BinaryWriter& writer) override;                    \
    void ReadFields(BinaryReader& reader) override;                     \
    void RemapReferences(ReferenceRemapper& remapper) override;         \
    void BuildTypeTree(TypeTreeBuilder& builder) override;

#define ZENTRO_IMPLEMENT_TRANSFER(CLASS)                                                               \
    template void CLASS::Transfer<BinaryWriter>(BinaryWriter&);                                        \
    template void CLASS::Transfer<BinaryReader>(BinaryReader&);                                        \
    template void CLASS::Transfer<ReferenceRemapper>(ReferenceRemapper&);                              \
    template void CLASS::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);                                  \
    void CLASS::WriteFields(BinaryWriter& writer) { Transfer(writer); }                                \
    void CLASS::ReadFields(BinaryReader& reader) { Transfer(reader); }                                 \
    void CLASS::RemapReferences(ReferenceRemapper& remapper) { Transfer(remapper); }                   \
    void CLASS::BuildTypeTree(TypeTreeBuilder& builder) { BuildObjectTypeTreeRoot(*this, builder); }

#define ZENTRO_TRANSFER_BASE(BASE, transfer) TransferBaseClass<BASE>(*this, transfer)

#define ZENTRO_DECLARE_TRANSFER_STRUCT(TYPE_NAME)         \
    static const char* GetTypeString() { return #TYPE_NAME; } \
    template <class TransferFunction>                     \
    void Transfer(TransferFunction& transfer);

// Transfers a member under its own name: TRANSFER(m_Color) is transfer.Transfer(m_Color, "m_Color").
#define TRANSFER(field) transfer.Transfer(field, #field)
