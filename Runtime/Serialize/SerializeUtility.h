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
//   // Light.cpp: includes Runtime/Serialize/SerializeImplementation.h, and SerializeTraitsMath.h or
//   // SerializeTraitsContainers.h when fields are math values, sets, lists, deques or maps.
//   template <class TransferFunction>
//   void Light::Transfer(TransferFunction& transfer)
//   {
//       ZENTRO_TRANSFER_BASE(Behaviour, transfer);
//       TRANSFER(m_Color);                                 // transfer.Transfer(m_Color, "m_Color")
//       transfer.Transfer(m_Enabled, "m_Enabled", flags);  // with meta flags
//       transfer.Align();
//   }
//   ZENTRO_IMPLEMENT_TRANSFER(Light)          // after the routine
//
// A structure transferred as a field declares ZENTRO_DECLARE_TRANSFER_STRUCT(TypeName) and defines
// its Transfer template in the header (its type-tree node is called TypeName).

#include "Runtime/Serialize/TransferFlags.h"

// In a public section of a class derived from Object: the routine and the four passes made of it.
#define ZENTRO_DECLARE_TRANSFER()                                       \
    template <class TransferFunction>                                   \
    void Transfer(TransferFunction& transfer);                          \
    void WriteFields(BinaryWriter& writer) override;                    \
    void ReadFields(BinaryReader& reader) override;                     \
    void RemapReferences(ReferenceRemapper& remapper) override;         \
    void BuildTypeTree(TypeTreeBuilder& builder) override;

// In a structure transferred as a field: its type-tree name and its routine, which the structure
// defines where its users can see it (usually its header).
#define ZENTRO_DECLARE_TRANSFER_STRUCT(TYPE_NAME)                \
    static const char* GetTypeString() { return #TYPE_NAME; }    \
    template <class TransferFunction>                            \
    void Transfer(TransferFunction& transfer);
