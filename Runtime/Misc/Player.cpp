/*
 * Starts, pauses and shuts down the player around its main data file. Start-up has two halves with
 * the graphics device created between them: the first registers the classes and reads a few
 * settings managers, the second starts the graphics services and fills the global manager slots.
 * PlayerLoadFirstLevel relies on both. Other layers take part through hooks; a null hook is
 * skipped, or replaced by the built-in step for class registration. Quitting notifies the game
 * objects, stops preloading, optionally destroys all objects, and lets the persistent manager go
 * near the end, because the object cleanup still uses it.
 */
#include "Runtime/Misc/Player.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/TextureServices.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileSystem.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kMainDataFileName = "mainData";
constexpr const char* kBuiltinResourcesBundleFile = "Data/zentro default resources";
constexpr const char* kEngineVersion = "3.5.6f4";
// The slots PreloadGlobalManagers reads before the graphics device exists, in this order.
constexpr int32_t kPreloadedSlots[] = {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot,
                                       kRenderManagerSlot, kQualitySettingsSlot};

PlayerHooks gHooks;
int32_t gPlayerPauseState = kPlayerRunning;
// Makes InitializeEngineGraphics do its work once; ShutdownEngine clears it so that it can run
// again.
bool gEngineGraphicsInitialized = false;
std::string gDataFolder;
std::string gManagedFolder;
std::unique_ptr<PathNamePersistentManager> gPersistentManager;

void Print(const char* line)
{
    // Flushed at once, so that a failure line is out before the process ends.
    fputs(line, stdout);
    fflush(stdout);
}

void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

// Classes this build has no implementation of cannot fill a slot; their slots stay empty.
bool CanProduce(int32_t classID)
{
    const ClassInfo* info = Object::FindClassInfo(classID);
    return info != nullptr && info->factory != nullptr && !info->isAbstract;
}

// The object under a local identifier of the main data file, loaded on demand.
Object* ResolveMainDataObject(const std::string& mainDataPath, int32_t localIdentifier)
{
    PersistentManager* manager = PersistentManager::Instance();
    if (manager == nullptr)
        return nullptr;
    const int32_t instanceID = manager->InstanceIDFromPathAndLocalID(mainDataPath, localIdentifier);
    return Object::FindOrLoadByInstanceID(instanceID);
}

// Why the global manager of a slot could not be taken from the main data file: the file, the
// object and what was expected and found. Printed on the line before the fatal line, which names
// only the slot.
std::string DescribeMainDataManager(const std::string& mainDataPath, int32_t slot, int32_t expectedClassID,
                                    const Object* found)
{
    // Manager slots map to path IDs one higher: slot 0 is the object with path ID 1, slot 4 the
    // one with path ID 5.
    const int32_t localIdentifier = slot + 1;
    const char* expectedName = expectedClassID != -1 ? Object::ClassNameOfID(expectedClassID) : "no class";
    PersistentManager* manager = PersistentManager::Instance();
    // The causes are tried from the outside in: no persistent manager, unreadable file, absent
    // object, object of another class, and last an object that is there but could not be read.
    if (manager == nullptr)
        return FormatString("The main data file '%s' cannot be read: there is no persistent manager",
                            mainDataPath.c_str());
    const std::string realPath = manager->RemapPathName(mainDataPath);
    SerializedFile* file = manager->GetSerializedFileByPath(mainDataPath);
    if (file == nullptr)
    {
        const std::string why = manager->GetStreamOpenFailure(mainDataPath);
        return FormatString("The main data file '%s' cannot be read: %s", realPath.c_str(),
                            why.empty() ? "it cannot be opened" : why.c_str());
    }
    if (!file->IsAvailable(localIdentifier))
        return FormatString("The main data file '%s' holds no object with path ID %d: expected global game manager "
                            "#%d of class %s there",
                            realPath.c_str(), localIdentifier, slot, expectedName);
    const int32_t storedClassID = file->GetClassIDOfObject(localIdentifier);
    // The callers come here after a failure, so an object that was found is one of an unsuitable
    // class.
    if (found != nullptr)
        return FormatString("The main data file '%s': the object with path ID %d is of class %s (class ID %d); "
                            "global game manager #%d must be of class %s (class ID %d)",
                            realPath.c_str(), localIdentifier, Object::ClassNameOfInstance(found),
                            found->GetClassID(), slot, expectedName, expectedClassID);
    return FormatString("The main data file '%s': the object with path ID %d (class ID %d) could not be read: "
                        "expected global game manager #%d of class %s (class ID %d)",
                        realPath.c_str(), localIdentifier, storedClassID, slot, expectedName, expectedClassID);
}

void DestroyLooseGameObjects()
{
    std::vector<int32_t> ids;
    Object::FindAllDerivedObjectIDs(Zentro::GameObject::kClassID, &ids, false);
    // IDs are collected first and looked up one at a time, because destroying one game object may
    // take others in the list with it. Objects stored in files and those flagged kDontSave are
    // left alone.
    for (int32_t id : ids)
    {
        Object* object = InstanceIDToObject(id);
        if (object == nullptr || object->IsPersistent() || (object->GetHideFlags() & kDontSave) != 0)
            continue;
        DestroyObjectImmediately(object);
    }
}

// Deletes every object that passes the filter; objects whose deletion took others along are
// looked up again by ID.
template <class Filter>
void DeleteObjects(Filter filter)
{
    std::vector<int32_t> ids;
    Object::FindAllDerivedObjectIDs(Object::kClassID, &ids, false);
    for (int32_t id : ids)
    {
        Object* object = InstanceIDToObject(id);
        if (object != nullptr && filter(*object))
            Object::DestroyObject(object);
    }
}
}

void SendToAllGameObjects(const MessageIdentifier& message, MessageData data)
{
    // The list is a snapshot: a game object created by a receiver during the send does not get
    // this message.
    std::vector<int32_t> ids;
    Object::FindAllDerivedObjectIDs(Zentro::GameObject::kClassID, &ids, false);
    // By ID: a receiver may destroy other game objects.
    for (int32_t id : ids)
        if (Object* object = InstanceIDToObject(id))
            static_cast<Zentro::GameObject*>(object)->SendMessageAny(message, data);
}

void SetPlayerHooks(const PlayerHooks* hooks)
{
    // The hooks are copied, so the caller's structure need not outlive the call; null puts back
    // the empty set.
    gHooks = hooks != nullptr ? *hooks : PlayerHooks();
}

const PlayerHooks& GetPlayerHooks()
{
    return gHooks;
}

const std::string& GetPlayerDataFolder()
{
    return gDataFolder;
}

const std::string& GetPlayerManagedFolder()
{
    return gManagedFolder;
}

// Runs the start-up steps in their required order and stops at the first failure. Steps already
// done are not undone, so after false the caller is expected to end the process, as PlayerInit
// does.
bool PlayerInitOrReport(const std::string& bundlePath)
{
    gDataFolder = PathJoin(bundlePath, "Data");
    gManagedFolder = PathJoin(gDataFolder, "Managed");

    // The runtime prints its own failure line.
    if (gHooks.initializeScriptRuntime != nullptr && !gHooks.initializeScriptRuntime(gDataFolder))
        return false;

    if (!PlayerInitEngineNoGraphics(gDataFolder, bundlePath))
    {
        Print("   engine intialization failed\n");
        return false;
    }

    if (gHooks.applyOrientationSettings != nullptr)
    {
        // Available at this point because the player settings are among the slots preloaded by the
        // step above. Without them all four orientations are allowed and the default is 0.
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        bool allowed[4] = {true, true, true, true};
        int32_t defaultOrientation = 0;
        if (settings != nullptr)
        {
            for (int32_t orientation = 0; orientation < 4; ++orientation)
                allowed[orientation] = settings->GetAutorotationAllowed(orientation);
            defaultOrientation = settings->GetDefaultScreenOrientation();
        }
        gHooks.applyOrientationSettings(allowed, defaultOrientation);
    }

    if (gHooks.createGfxDevice != nullptr && !gHooks.createGfxDevice())
    {
        Print("   gfx device intialization failed\n");
        return false;
    }

    if (!PlayerInitEngineGraphics())
    {
        Print("   gfx intialization failed\n");
        return false;
    }

    Call(gHooks.initializeTouchInput);
    return true;
}

// Ends the process with status 1 on failure, so a return means that start-up succeeded.
void PlayerInit(const std::string& bundlePath)
{
    if (!PlayerInitOrReport(bundlePath))
        exit(1);
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath)
{
    // Checked under the folder's path, because the current directory changes only further down.
    if (!FileExists(PathJoin(dataFolder, kMainDataFileName)))
    {
        Print("No mainData file was found, quitting player!\n");
        return false;
    }

    if (gPersistentManager == nullptr)
        gPersistentManager = std::make_unique<PathNamePersistentManager>(0, 2);
    // From here on the bare main data file name resolves inside the data folder, so this must
    // precede the preloading of the managers.
    SetCurrentDirectory(dataFolder);
    // Requests for the built-in resources are redirected to the file in the bundle; the remap must
    // be in place before anything loads from them.
    gPersistentManager->SetPathRemap(PersistentManager::kBuiltinResourcesPath,
                                     PathJoin(bundlePath, kBuiltinResourcesBundleFile));

    // The manager objects can be produced only once their classes are registered and the slot
    // table knows its class IDs, so this precedes the preloading.
    if (!InitializeEngineNoGraphics())
    {
        Print("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    const std::string error = PreloadGlobalManagers(kMainDataFileName);
    if (!error.empty())
    {
        Print(FormatString("PlayerInitEngineNoGraphics settings: %s\n", error.c_str()).c_str());
        return false;
    }
    return true;
}

bool InitializeEngineNoGraphics()
{
    // Set up before the other steps, which may need temporary memory; PlayerQuit releases it as
    // its last act.
    MemoryManager::SetupThreadTempAllocator(kMainThreadTempAllocatorSize);
    Thread::RecordMainThread();
    if (gHooks.registerAllClasses != nullptr)
        gHooks.registerAllClasses();
    else
        RegisterAllClasses();
    Object::InitializeAllClasses();
    MessageHandler::Instance().AssignMessageIDs();
    InitializeManagerClassIDs();
    RegisterDefaultTagsAndLayers();
    // Object.Destroy and every other delayed destruction run the immediate one with its checks.
    InstallDelayedDestroyFunction();
    // The load-time repair of a game object without a transform adds one through the component rules.
    InstallAddComponentFunction();
    InstallTextureServices();
    Call(gHooks.createScreenManager);
    return true;
}

bool InitializeEngineGraphics()
{
    if (gEngineGraphicsInitialized)
        return true;
    Print(FormatString("Initialize engine version: %s\n", kEngineVersion).c_str());
    // The built-in resources' table, before the graphics services ask it for their shaders.
    GetBuiltinResourceManager().InitializeResources();
    Call(gHooks.initializeGraphicsServices);
    Object::CallInitializeClass();
    MessageHandler::Instance().BuildDispatchTables();
    gEngineGraphicsInitialized = true;
    return true;
}

// Fills the few slots needed before graphics start. An empty string means success; otherwise the
// text names the slot, and the detailed reason has already been printed.
std::string PreloadGlobalManagers(const std::string& mainDataPath)
{
    const ManagerSlotTable& table = GetManagerSlotTable();
    for (int32_t slot : kPreloadedSlots)
    {
        const int32_t classID = table.managerClassIDs[slot];
        // A manager this build has no implementation of cannot be read; its subsystem is absent.
        if (classID != -1 && !CanProduce(classID))
            continue;
        Object* object = ResolveMainDataObject(mainDataPath, slot + 1);
        // A slot without a class ID counts as a failure here, whereas PlayerLoadGlobalManagers
        // passes over it: the slots in this list are required.
        if (object == nullptr || classID == -1 || !Object::InheritsFromClass(object, classID))
        {
            Print((DescribeMainDataManager(mainDataPath, slot, classID, object) + "\n").c_str());
            return FormatString("Could not preload global game manager #%i", slot);
        }
        SetManagerSlot(slot, static_cast<GameManager*>(object));
    }
    return std::string();
}

// Goes through all global slots, including the preloaded ones. A slot is filled from the file if a
// global manager is stored at its path ID, and otherwise with a new manager holding default
// values.
std::string PlayerLoadGlobalManagers(const std::string& mainDataPath)
{
    PersistentManager* manager = PersistentManager::Instance();
    const ManagerSlotTable& table = GetManagerSlotTable();
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const int32_t classID = table.managerClassIDs[slot];
        if (classID == -1)
            continue;
        const int32_t storedClassID =
            manager != nullptr ? manager->GetClassIDFromPathAndLocalID(mainDataPath, slot + 1) : -1;
        // The stored class is tested before loading. If path ID 4 holds something other than a
        // global manager, slot 3 gets a default one; if it holds a global manager of the wrong
        // class, loading stops with an error.
        if (storedClassID != -1 && Object::IsClassDerivedFrom(storedClassID, GlobalGameManager::kClassID))
        {
            Object* object = ResolveMainDataObject(mainDataPath, slot + 1);
            if (object == nullptr || !Object::InheritsFromClass(object, classID))
            {
                Print((DescribeMainDataManager(mainDataPath, slot, classID, object) + "\n").c_str());
                return FormatString("Could not load global game manager #%i\n", slot);
            }
            SetManagerSlot(slot, static_cast<GameManager*>(object));
            continue;
        }
        if (!CanProduce(classID))
            continue;
        Object* created = Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal);
        if (created == nullptr)
            continue;
        // The defaults must be set before OnLoadedOrCreated runs, as the new object has had no
        // data read into it.
        created->Reset();
        created->OnLoadedOrCreated(kCreatedAtRuntime);
        created->SetName(Object::ClassNameOfID(classID));
        SetManagerSlot(slot, static_cast<GameManager*>(created));
    }

    // Rebuilds the slots from the live objects, which also reveals a second instance of a manager
    // that the loop above cannot notice.
    const std::string missing = CheckGlobalManagers();
    if (!missing.empty())
        return FormatString("PlayerLoadGlobalManagers: %s\n", missing.c_str());
    if (manager != nullptr)
        manager->RaiseNextInstanceID();
    Object::ReserveRuntimeInstanceIDs();
    return std::string();
}

// Points each slot at the single live object of its class and gathers the problems of the global
// slots in one text, so that several can be reported together. An empty text means none.
std::string CheckGlobalManagers()
{
    std::string text;
    const ManagerSlotTable& table = GetManagerSlotTable();
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
    {
        // Cleared first, so a slot ends up null when it has no class, or when its class has no
        // instance or more than one.
        SetManagerSlot(slot, nullptr);
        const int32_t classID = table.managerClassIDs[slot];
        if (classID == -1)
            continue;
        std::vector<Object*> found;
        Object::FindAllDerivedObjects(classID, &found, true);
        if (found.size() == 1)
            SetManagerSlot(slot, static_cast<GameManager*>(found.front()));
        // The slots from kGlobalManagerSlotCount up are refilled like the others, but an absent or
        // duplicate manager there is not reported.
        if (slot >= kGlobalManagerSlotCount)
            continue;
        if (found.size() > 1)
            text += std::string(" Too many instances of ") + Object::ClassNameOfID(classID);
        // A manager this build cannot make is not missing: its subsystem is not part of it.
        else if (found.empty() && CanProduce(classID))
            text += std::string(" Missing ") + Object::ClassNameOfID(classID);
    }
    return text;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        Print("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const std::string error = PlayerLoadGlobalManagers(kMainDataFileName);
    if (!error.empty())
    {
        Print(FormatString("PlayerInitEngineGraphics: %s\n", error.c_str()).c_str());
        return false;
    }
    return true;
}

// The blocks a level file's check keeps at once: its header and metadata are read once, in order.
constexpr size_t kProbeCacheBlocks = 2;

// Opens the files of all levels in the build settings ahead of time and describes the first one
// that is present but unreadable. Without build settings or a persistent manager there is nothing
// to go through, and the result is empty as for success.
std::string CheckLevelFiles()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    PersistentManager* manager = PersistentManager::Instance();
    if (settings == nullptr || manager == nullptr)
        return std::string();
    for (int32_t index = 0; index < settings->GetLevelCount(); ++index)
    {
        // Two files belong to a level: for index 2 these are its level file and
        // "sharedassets2.assets".
        const std::string files[] = {settings->GetLevelFileName(index),
                                     FormatString("sharedassets%d.assets", static_cast<int>(index))};
        for (const std::string& file : files)
        {
            // A file that is not there is the level's own business: its load reports it. The others
            // are opened on their own, as their loads will open them, and closed again: the
            // persistent manager opens each when its level is loaded.
            const std::string realPath = manager->RemapPathName(file);
            // A file whose stream is already loaded has been opened before, so it is not probed a
            // second time.
            if (file.empty() || !FileExists(realPath) || manager->IsStreamLoaded(file))
                continue;
            SerializedFile probe;
            if (probe.InitializeFromFile(realPath, nullptr, PersistentManager::kStreamBlockSize, kProbeCacheBlocks, 0, 0))
                continue;
            return FormatString("The file '%s' of the level '%s' (index %d) is not a readable serialized file: %s",
                                realPath.c_str(), settings->GetLevelName(index).c_str(), static_cast<int>(index),
                                probe.GetErrorDescription().empty() ? "its header or metadata was refused"
                                                                    : probe.GetErrorDescription().c_str());
        }
    }
    return std::string();
}

bool PlayerLoadFirstLevel()
{
    // Done before any level state is touched, so a damaged file stops the start while the state is
    // still unchanged.
    const std::string damaged = CheckLevelFiles();
    if (!damaged.empty())
    {
        Print((damaged + "\n   level files check failed\n").c_str());
        return false;
    }
    ResetPlayerLevelState();
    // Must follow the reset, which sets the index to -1. It is set ahead of the load, so code that
    // runs during the load already sees level 0.
    SetLoadedLevelIndex(0);
    AssignLevelManagers(std::vector<int32_t>());
    PreloadLevelOperation* operation =
        QueueLevelLoadOperation(kMainDataFileName, "sharedassets0.assets", 0, kLoadFirstLevel, true);
    PreloadManager& preload = GetPreloadManager();
    // The queued load must complete at the next update, which performs the whole queue.
    while (preload.IsLoadingOrQueued())
        preload.UpdatePreloading();
    // Read before Release, since the operation may be gone once this reference is given up.
    const bool failed = operation == nullptr || operation->HasFailed();
    if (operation != nullptr)
        operation->Release();
    if (failed)
    {
        // Reported by the load, with the file it could not read.
        Print("The first level cannot be loaded from 'mainData' and 'sharedassets0.assets'; quitting player!\n"
              "   first level loading failed\n");
        return false;
    }
    if (TimeManager* time = GetTimeManager())
        time->ResetTime();
    return true;
}

int32_t GetPlayerPause()
{
    return gPlayerPauseState;
}

// Acts on changes only: a repeated state returns early, so game objects get one message per
// change. Any state other than kPlayerPaused is treated and stored as kPlayerRunning.
void SetPlayerPause(int32_t state)
{
    if (state == gPlayerPauseState || GetBuildSettingsPtr() == nullptr)
        return;
    if (gHooks.pauseAudio != nullptr)
        gHooks.pauseAudio(state == kPlayerPaused);
    // Marked on pausing as well as on resuming.
    if (TimeManager* time = GetTimeManager())
        time->MarkFirstFrameAfterPause();
    if (state == kPlayerPaused)
    {
        if (gHooks.releaseCursor != nullptr)
            gHooks.releaseCursor(false);
        // Stored before the message goes out, so a receiver that asks for the pause state gets the
        // new one, and a receiver that sets the same state again returns at once instead of
        // recursing.
        gPlayerPauseState = kPlayerPaused;
        SendToAllGameObjects(kOnApplicationPause, MessageData::FromBool(true));
    }
    else
    {
        gPlayerPauseState = kPlayerRunning;
        SendToAllGameObjects(kOnApplicationPause, MessageData::FromBool(false));
    }
}

void PlayerSetPaused(bool paused)
{
    SetPlayerPause(paused ? kPlayerPaused : kPlayerRunning);
    // Saved on each call, even if the pause state did not change.
    PlayerPrefsSave();
}

bool GetRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetRunInBackground();
}

void SetRunInBackground(bool run)
{
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->SetRunInBackground(run);
    // Allowing background running resumes a paused player; forbidding it does not pause a running
    // one.
    if (run)
        SetPlayerPause(kPlayerRunning);
}

bool NotifyPlayerQuit()
{
    // Without player settings the notification is skipped altogether, including the stop of the
    // preload manager. Both paths return true, so the result cannot hold back a quit.
    if (GetPlayerSettingsPtr() == nullptr)
        return true;
    // Raised before the message, so that quit handlers find it already set.
    if (InputManager* input = GetInputManager())
        input->SetQuitRequested(true);
    SendToAllGameObjects(kOnApplicationQuit, MessageData());
    Call(gHooks.stopVideoTextures);
    for (int32_t slot : {kNetworkManagerSlot, kMasterServerInterfaceSlot})
        if (GameManager* manager = GetManagerSlot(slot))
            manager->NetworkOnApplicationQuit();
    if (gHooks.releaseCursor != nullptr)
        gHooks.releaseCursor(true);
    // Stopped here, while its destruction is left to PlayerQuit, after the notification has
    // returned.
    StopPreloadManager();
    return true;
}

void PlayerQuit(bool cleanupEverything)
{
    // Set directly rather than through SetPlayerPause, so quitting sends no pause message and
    // leaves the audio hook alone.
    gPlayerPauseState = kPlayerPaused;
    NotifyPlayerQuit();
    DestroyPreloadManager();
    // Comes after the quit message, so that preferences changed by the handlers are saved too.
    PlayerPrefsSave();
    // Without the full clean-up the engine's objects are not destroyed here; the steps outside
    // this block run either way.
    if (cleanupEverything)
    {
        ShutdownEngine();
        Call(gHooks.cleanupScriptingThreads);
    }
    Call(gHooks.shutdownTouchInput);
    // Must come after ShutdownEngine, whose object clean-up locks the persistent manager and
    // detaches stored managers from their files through it.
    gPersistentManager.reset();
    // Last: the shut-down above still allocates temporary memory on the main thread.
    MemoryManager::ReleaseThreadTempAllocator();
}

// Rendering and the screenshot thread are finished first, as they may still use engine objects.
// The objects go before the class data and the graphics services, which their destructors may
// need.
void ShutdownEngine()
{
    Call(gHooks.finishRendering);
    WaitForScreenshotSaveThread();
    CleanupAllObjects();
    Object::CleanupAllClasses();
    Call(gHooks.releaseGraphicsServices);
    Call(gHooks.releaseScreenManager);
    // Lets a later InitializeEngineGraphics run in full instead of returning early.
    gEngineGraphicsInitialized = false;
}

// Deletes in stages: loose game objects, then other objects without kDontSave, then those with it,
// then the managers by slot, and finally whatever is left. Managers go late because destructors
// may still call on them, as components do when they post their destruction through the
// notification manager.
void CleanupAllObjects()
{
    // Twice: the first pass's destruction messages may create game objects.
    DestroyLooseGameObjects();
    DestroyLooseGameObjects();

    // The lock order is the persistent manager's main mutex, then the object registry: deleting an
    // object stored in a file makes it unpersistent under the first while this holds the second.
    PersistentManager* persistent = PersistentManager::Instance();
    // Held to the end of the function, across all the deletions below.
    if (persistent != nullptr)
        persistent->Lock();
    Mutex& registry = Object::GetRegistryMutex();
    registry.Lock();
    // The game objects left (those stored in files) and their components are deleted below one by
    // one in ID order: first they forget each other, so that no destructor reaches one deleted
    // already (a renderer leaving the scene would tell its deleted game object).
    std::vector<int32_t> gameObjects;
    Object::FindAllDerivedObjectIDs(Zentro::GameObject::kClassID, &gameObjects, false);
    for (int32_t id : gameObjects)
        if (Object* object = InstanceIDToObject(id))
            static_cast<Zentro::GameObject*>(object)->DetachAllComponents();
    const auto isManager = [](const Object& object) {
        return Object::InheritsFromClass(&object, GameManager::kClassID);
    };
    DeleteObjects([&](const Object& object) { return !isManager(object) && (object.GetHideFlags() & kDontSave) == 0; });
    // The second pass takes the kDontSave objects that the first one spared.
    DeleteObjects([&](const Object& object) { return !isManager(object); });
    // Runs from the highest slot down and stops at 1; the manager of slot 0 outlives the others
    // and falls to the final sweep.
    for (int32_t slot = kManagerSlotCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = GetManagerSlot(slot);
        if (manager == nullptr)
            continue;
        // The link to the file is cut while the manager still exists and its ID can be read.
        if (persistent != nullptr)
            persistent->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
        // Emptied before the deletion, so code reached from the destructor finds a null slot and
        // not a manager that is being destroyed.
        SetManagerSlot(slot, nullptr);
        Object::DestroyObject(manager);
    }
    // Takes the manager of slot 0 and any manager that sat in no slot, such as a duplicate that
    // CheckGlobalManagers left out.
    DeleteObjects([](const Object&) { return true; });
    // The sweep deletes without touching the slots, so slot 0 would otherwise keep pointing at a
    // deleted manager.
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        SetManagerSlot(slot, nullptr);
    // Released in the reverse of the order in which the locks were taken.
    registry.Unlock();
    if (persistent != nullptr)
        persistent->Unlock();
}
