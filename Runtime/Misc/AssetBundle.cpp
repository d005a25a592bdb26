/*
 * Moves an asset bundle's tables through a transfer object and cuts preload slices out of the
 * table once it is filled. AssetBundle::Transfer drives the rest: its containers and main asset
 * lead into the Transfer functions of the three structs.
 */
#include "Runtime/Misc/AssetBundle.h"

#include <algorithm>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"

template <class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(preloadIndex);
    TRANSFER(preloadSize);
    TRANSFER(asset);
}

template <class TransferFunction>
void AssetBundleScriptInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(className);
    TRANSFER(nameSpace);
    TRANSFER(assemblyName);
    transfer.TransferWithTypeString(hash, "hash", "UInt32");
}

template <class TransferFunction>
void AssetBundleClassValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.TransferWithTypeString(second, "second", "UInt32");
}

AssetBundle::AssetBundle(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    SetHideFlags(kDontSave);
}

template <class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    transfer.SetVersion(2);
    TRANSFER(m_PreloadTable);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
    TRANSFER(m_ScriptCompatibility);
    TRANSFER(m_ClassCompatibility);
}
ZENTRO_IMPLEMENT_TRANSFER(AssetBundle)

std::vector<PPtr<Object>> AssetBundle::GetPreloadSlice(const AssetInfo& info) const
{
    std::vector<PPtr<Object>> slice;
    const int64_t size = static_cast<int64_t>(m_PreloadTable.size());
    // Both bounds are computed in 64 bits, so index plus size cannot overflow int32. With 10 table
    // entries, index 8 and size 5 give begin 8 and end min(10, 13) = 10, so entries 8 and 9; a
    // negative size puts end before begin and the slice stays empty.
    const int64_t begin = std::max<int64_t>(0, info.preloadIndex);
    const int64_t end = std::min<int64_t>(size, static_cast<int64_t>(info.preloadIndex) + info.preloadSize);
    for (int64_t i = begin; i < end; ++i)
        slice.push_back(m_PreloadTable[static_cast<size_t>(i)]);
    return slice;
}

void AssetBundle::RegisterClassInfo()
{
    // The entry below names NamedObject as its base, so that class is registered first unless it
    // already has been.
    if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, NamedObject::kClassID, "AssetBundle", static_cast<int32_t>(sizeof(AssetBundle)),
                         &Object::ProduceInstance<AssetBundle>, false);
}
