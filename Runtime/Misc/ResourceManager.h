#pragma once
// Finding assets by name instead of by reference.
//
// ResourceManager is the global manager of slot 14, loaded from the main data file: it maps the
// lower-case paths of the project's loadable resources to their assets (several assets may share
// a path) and records, per asset, the other assets that must be loaded with it. It opts out of the
// unused-asset collection's traversal, so being listed here does not keep an asset loaded.
//
// BuiltinResourceManager is a fixed table of the engine's own resources in the built-in resources
// file, filled once at start-up and searched by class ID and name.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"

// The assets that one asset needs loaded with it.
struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    ZENTRO_DECLARE_TRANSFER_STRUCT(ResourceManager_Dependency)
};

class ResourceManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kResourceManager;

    // Keyed by the path as the build wrote it; equal keys keep the order in which they were read.
    using Container = std::multimap<std::string, PPtr<Object>>;
    using Range = std::pair<Container::const_iterator, Container::const_iterator>;

    ResourceManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    // Marked as used by the unused-asset collection without following its references.
    bool SkipReferencesInCollection() const override { return true; }

    ZENTRO_DECLARE_TRANSFER()

    // The entries whose key equals the lower-cased path exactly.
    Range GetPathRange(const std::string& path) const;
    // Loads everything the asset needs, transitively; every asset with an entry is visited once.
    void PreloadDependencies(int32_t instanceID);
    // The first asset of the path's range that is of the class (or derives from it), or is a game
    // object with a component of it; its dependencies are preloaded. Null when none is.
    Object* FindResource(const std::string& path, int32_t classID);

    const Container& GetContainer() const { return m_Container; }
    // Sorted by the instance ID of m_Object.
    const std::vector<ResourceManager_Dependency>& GetDependentAssets() const { return m_DependentAssets; }
    // The data builder's lists; kept sorted by the asset's instance ID, as a read leaves them.
    void SetDependentAssets(std::vector<ResourceManager_Dependency> dependent);

    static void RegisterClassInfo();

protected:
    ~ResourceManager() override = default;

private:
    Container m_Container;
    std::vector<ResourceManager_Dependency> m_DependentAssets;
};

// The manager in slot 14, or null.
ResourceManager* GetResourceManager();

class BuiltinResourceManager
{
public:
    struct Resource
    {
        std::string name;
        int32_t classID = 0;
        int32_t localIdentifier = 0;
        int32_t instanceID = 0;
    };

    // Fills the table from the fixed list (replacing any earlier contents); the persistent manager
    // must exist, since it gives the instance IDs.
    void InitializeResources();
    // The built-in object of exactly this class ID and name, loaded on first request. Null without a
    // message when no record matches; null with an error when the record's object cannot be loaded
    // or is not of the class.
    Object* GetResource(int32_t classID, const std::string& name);

    const std::string& GetFilePath() const { return m_FilePath; }
    // Sorted by name, then class ID.
    const std::vector<Resource>& GetResources() const { return m_Resources; }

private:
    std::vector<Resource> m_Resources;
    std::string m_FilePath;
};

BuiltinResourceManager& GetBuiltinResourceManager();
// The local identifier the built-in resources file gives the resource of this class name and
// name, or 0 when the fixed table has none.
int32_t FindBuiltinResourceIdentifier(const std::string& className, const std::string& name);

Object* GetBuiltinShader(const std::string& name);
Object* GetBuiltinFont(const std::string& name);
Object* GetBuiltinMaterial(const std::string& name);
