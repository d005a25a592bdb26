/*
 * Serializes the asset list after the base-class data and registers the class with its parent and
 * factory in the object system.
 */
#include "Runtime/Misc/PreloadData.h"

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/SerializeImplementation.h"

template <class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    TRANSFER(m_Assets);
}
ZENTRO_IMPLEMENT_TRANSFER(PreloadData)

void PreloadData::RegisterClassInfo()
{
    // The parent entry has to exist first, and the check keeps it from being added twice.
    if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, NamedObject::kClassID, "PreloadData", static_cast<int32_t>(sizeof(PreloadData)),
                         &Object::ProduceInstance<PreloadData>, false);
}
