#pragma once
// The table of contents of an asset bundle, a serialized file that names its assets by path: per
// asset the slice of the preload table that must be loaded with it, a main asset, and the script
// and class versions the bundle was built against. Read from its file, read-only afterwards and
// destroyed with its file's objects; destroying it directly is refused. It opts out of the
// unused-asset collection's traversal, so its tables do not keep its assets loaded.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"

// One asset of the bundle: its slice [preloadIndex, preloadIndex + preloadSize) of the preload table.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    ZENTRO_DECLARE_TRANSFER_STRUCT(AssetInfo)
};

// A script class that the bundle's objects were built against.
struct AssetBundleScriptInfo
{
    std::string className;
    std::string nameSpace;
    std::string assemblyName;
    uint32_t hash = 0;

    ZENTRO_DECLARE_TRANSFER_STRUCT(AssetBundleScriptInfo)
};

// A value per class ID as the build recorded it: a "pair" of int32 "first" and UInt32 "second".
struct AssetBundleClassValue
{
    int32_t first = 0;
    uint32_t second = 0;

    ZENTRO_DECLARE_TRANSFER_STRUCT(pair)
};

class AssetBundle : public NamedObject
{
public:
    static constexpr int32_t kClassID = ClassID::kAssetBundle;

    // Keyed by the asset path; equal keys keep the order in which they were read.
    using Container = std::multimap<std::string, AssetInfo>;
    using Range = std::pair<Container::const_iterator, Container::const_iterator>;

    // Every table empty; hidden with the DontSave flag (4).
    AssetBundle(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    bool SkipReferencesInCollection() const override { return true; }

    ZENTRO_DECLARE_TRANSFER()

    // The entries stored under exactly this path.
    Range GetPathRange(const std::string& path) const { return m_Container.equal_range(path); }
    // The preload-table references of an entry's slice; a slice reaching outside the table is cut to
    // the part inside it.
    std::vector<PPtr<Object>> GetPreloadSlice(const AssetInfo& info) const;

    const std::vector<AssetBundleScriptInfo>& GetScriptCompatibility() const { return m_ScriptCompatibility; }
    const std::vector<AssetBundleClassValue>& GetClassCompatibility() const { return m_ClassCompatibility; }
    const std::vector<PPtr<Object>>& GetPreloadTable() const { return m_PreloadTable; }
    const AssetInfo& GetMainAsset() const { return m_MainAsset; }
    const Container& GetContainer() const { return m_Container; }

    static void RegisterClassInfo();

protected:
    ~AssetBundle() override = default;

private:
    std::vector<AssetBundleScriptInfo> m_ScriptCompatibility;
    std::vector<AssetBundleClassValue> m_ClassCompatibility;
    std::vector<PPtr<Object>> m_PreloadTable;
    AssetInfo m_MainAsset;
    Container m_Container;
};
