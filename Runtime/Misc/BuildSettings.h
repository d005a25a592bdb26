#pragma once
// What was built into the player: the levels in build order, the batching and debug flags, the
// build's version text and a hash per class. The global manager of slot 11, loaded from the main
// data file and read-only afterwards. After loading it derives the data file of every level
// ("mainData" holds level 0, "level0" level 1, "level1" level 2 ...) and the packed version number.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

// One entry of the class hashes: class ID and hash, a "pair" of "first" and "second" in the data.
struct RuntimeClassHash
{
    int32_t first = 0;
    uint32_t second = 0;

    bool operator==(const RuntimeClassHash&) const = default;

    ZENTRO_DECLARE_TRANSFER_STRUCT(pair)
};

class BuildSettings : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kBuildSettings;

    BuildSettings(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    // Derives the level file names and the version number (the mode is not used).
    void OnLoadedOrCreated(int32_t mode) override;

    ZENTRO_DECLARE_TRANSFER()

    int32_t GetLevelCount() const { return static_cast<int32_t>(levels.size()); }
    // The first level whose name equals name ignoring ASCII case; -1 when none does.
    int32_t GetLevelIndexByName(const std::string& name) const;
    // The level's name (its path's last component without the extension); empty out of range.
    std::string GetLevelName(int32_t index) const;
    // The data file that holds the level; empty out of range.
    std::string GetLevelFileName(int32_t index) const;

    const std::vector<std::string>& GetLevels() const { return levels; }
    bool GetEnableDynamicBatching() const { return enableDynamicBatching; }
    bool IsDebugBuild() const { return isDebugBuild; }
    const std::string& GetVersion() const { return m_Version; }
    // m_Version packed by ParseVersionNumber.
    int32_t GetIntVersion() const { return m_IntVersion; }
    // In the order read.
    const std::vector<RuntimeClassHash>& GetRuntimeClassHashes() const { return runtimeClassHashes; }

    static void RegisterClassInfo();

protected:
    ~BuildSettings() override = default;

private:
    // Serialized.
    std::vector<std::string> levels; // build paths, level 0 first
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    std::string m_Version;
    std::vector<RuntimeClassHash> runtimeClassHashes;

    // Derived after loading.
    std::vector<std::string> m_LevelFileNames;
    int32_t m_IntVersion = 0;
};

// The manager in slot 11; null until the main data file is loaded.
BuildSettings* GetBuildSettings();
// The same; start-up code uses it to tell whether the main data file was loaded yet.
BuildSettings* GetBuildSettingsPtr();

// --- Level files as the player opens them ---

// Whether a stream file of this path has been loaded from memory. The persistent manager installs
// the query; without one no stream file is loaded.
using LoadedStreamFileQuery = bool (*)(const std::string& path);
void SetLoadedStreamFileQuery(LoadedStreamFileQuery query);

// Whether a downloaded stream file provides the level: one named "BuildPlayer-" + name is loaded.
bool CanStreamedLevelBeLoaded(const std::string& name);

// The files of a level named by index, or by name when index is -1. A level of a loaded stream
// file gives "BuildPlayer-<name>" and "BuildPlayer-<name>.sharedAssets" with index -1; a level of
// the build settings whose file exists (relative to the current directory, the data folder) gives
// its level file, "sharedassets<index>.assets" and its index. Anything else reports that the level
// is not in the build settings and returns false with both paths empty and index -1.
bool GetLevelFileNames(const std::string& name, int32_t index, std::string& levelPath, std::string& sharedAssetsPath,
                       int32_t& levelIndex);
