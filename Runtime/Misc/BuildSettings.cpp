/*
 * Keeps the serialized build data and works out from it which files hold a level. Transfer fills
 * the serialized fields; OnLoadedOrCreated has to run after it, because the level file names and
 * the packed version are computed there. GetLevelFileNames is where the parts meet: it asks the
 * installed stream file query first, then looks the level up in the manager from GetBuildSettings
 * and checks that its file exists.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/FileSystem.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/VersionNumber.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kDefaultVersion = "1.6.0";
constexpr const char* kMainDataFileName = "mainData";

LoadedStreamFileQuery gLoadedStreamFileQuery = nullptr;

bool IsValidIndex(int32_t index, size_t count)
{
    return index >= 0 && static_cast<size_t>(index) < count;
}

// The last path component without its extension: Assets/Scenes/Intro.level gives Intro.
std::string LevelNameOfPath(const std::string& path)
{
    return PathWithoutExtension(PathLastComponent(path));
}
}

template <class TransferFunction>
void RuntimeClassHash::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.TransferWithTypeString(second, "second", "UInt32");
}

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Version(kDefaultVersion)
{
    // Packed here too, so that GetIntVersion agrees with the default version text before anything
    // is loaded.
    m_IntVersion = static_cast<int32_t>(ParseVersionNumber(m_Version));
}

template <class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    transfer.SetVersion(2);
    TRANSFER(levels);
    TRANSFER(enableDynamicBatching);
    TRANSFER(isDebugBuild);
    // The padding after the two flags is part of the data layout; moving or dropping it shifts
    // everything that follows.
    transfer.Align();
    TRANSFER(m_Version);
    // Held as the pairs in the order read; stored and described as a map.
    transfer.TransferWithTypeString(runtimeClassHashes, "runtimeClassHashes", "map");
}
ZENTRO_IMPLEMENT_TRANSFER(BuildSettings)

void BuildSettings::OnLoadedOrCreated(int32_t /*mode*/)
{
    // The copy only gives the list its length, since every entry is overwritten below: three
    // levels become mainData, level0 and level1.
    m_LevelFileNames = levels;
    if (levels.empty())
    {
        // A build without levels still starts one: an unnamed level in the main data file.
        m_LevelFileNames.emplace_back(kMainDataFileName);
        // Keeps both lists the same length, so index 0 is in range for the level name as well as
        // for the file name.
        levels.emplace_back();
    }
    else
    {
        m_LevelFileNames[0] = kMainDataFileName;
        for (size_t i = 1; i < m_LevelFileNames.size(); ++i)
            m_LevelFileNames[i] = FormatString("level%d", static_cast<int>(i - 1));
    }
    // Transfer may have replaced the version text since the constructor packed it.
    m_IntVersion = static_cast<int32_t>(ParseVersionNumber(m_Version));
}

int32_t BuildSettings::GetLevelIndexByName(const std::string& name) const
{
    // Paths that differ only in their folder share a name: with A/Intro.level before
    // B/Intro.level, "Intro" finds the first, and the second can be reached by index only.
    for (size_t i = 0; i < levels.size(); ++i)
        if (StrICmp(LevelNameOfPath(levels[i]), name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

std::string BuildSettings::GetLevelName(int32_t index) const
{
    if (!IsValidIndex(index, levels.size()))
        return std::string();
    return LevelNameOfPath(levels[static_cast<size_t>(index)]);
}

std::string BuildSettings::GetLevelFileName(int32_t index) const
{
    if (!IsValidIndex(index, m_LevelFileNames.size()))
        return std::string();
    return m_LevelFileNames[static_cast<size_t>(index)];
}

void BuildSettings::RegisterClassInfo()
{
    // The parent class is registered first because the entry below refers to it by ID.
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "BuildSettings",
                         static_cast<int32_t>(sizeof(BuildSettings)), &Object::ProduceInstance<BuildSettings>, false);
}

BuildSettings* GetBuildSettings()
{
    GameManager* manager = GetManagerSlot(kBuildSettingsSlot);
    return Object::InheritsFromClass(manager, BuildSettings::kClassID) ? static_cast<BuildSettings*>(manager) : nullptr;
}

BuildSettings* GetBuildSettingsPtr()
{
    return GetBuildSettings();
}

void SetLoadedStreamFileQuery(LoadedStreamFileQuery query)
{
    gLoadedStreamFileQuery = query;
}

bool CanStreamedLevelBeLoaded(const std::string& name)
{
    return gLoadedStreamFileQuery != nullptr && gLoadedStreamFileQuery(FormatString("BuildPlayer-%s", name.c_str()));
}

bool GetLevelFileNames(const std::string& name, int32_t index, std::string& levelPath, std::string& sharedAssetsPath,
                       int32_t& levelIndex)
{
    // Reset up front so that the failure path at the end needs no clean-up. The name must not be
    // the same string as either output path, or it would be emptied here.
    levelPath.clear();
    sharedAssetsPath.clear();
    levelIndex = -1;

    const BuildSettings* settings = GetBuildSettingsPtr();
    if (index == -1)
    {
        // Tried before the build settings, so a loaded stream file wins over a built-in level of
        // the same name. A caller that passes an index skips this step.
        if (CanStreamedLevelBeLoaded(name))
        {
            levelPath = FormatString("BuildPlayer-%s", name.c_str());
            sharedAssetsPath = FormatString("BuildPlayer-%s.sharedAssets", name.c_str());
            return true;
        }
        index = settings != nullptr ? settings->GetLevelIndexByName(name) : -1;
    }

    // A name that was not found leaves index at -1, which gives an empty path and so ends in the
    // error below.
    const std::string path = settings != nullptr ? settings->GetLevelFileName(index) : std::string();
    if (!path.empty() && FileExists(path))
    {
        levelPath = path;
        levelIndex = index;
        // Uses the index itself, unlike the level file: level 2 is in "level1" but its shared
        // assets are in "sharedassets2.assets".
        sharedAssetsPath = FormatString("sharedassets%d.assets", static_cast<int>(index));
        return true;
    }

    ErrorStringAt(FormatString("Level '%s' (%d) couldn't be loaded because it has not been added to the build "
                               "settings.\nTo add a level to the build settings use the menu File->Build Settings...",
                               name.c_str(), static_cast<int>(index)),
                  "Runtime/Misc/Player", __LINE__);
    return false;
}
