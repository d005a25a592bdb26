#pragma once
// The asset list of a level's shared-assets file (at local identifier 1): the assets a level load
// reads before the level's own objects. The unused-asset collection marks it as used without
// following its references, so listing an asset here does not keep it loaded.

#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

class PreloadData : public NamedObject
{
public:
    static constexpr int32_t kClassID = ClassID::kPreloadData;
    // Where a shared-assets file holds its preload data.
    static constexpr int32_t kLocalIdentifierInFile = 1;

    PreloadData(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    bool SkipReferencesInCollection() const override { return true; }
    ZENTRO_DECLARE_TRANSFER()

    std::vector<PPtr<Object>> m_Assets;

    static void RegisterClassInfo();

protected:
    ~PreloadData() override = default;
};
