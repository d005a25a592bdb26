/*
 * Loads the game's managed assemblies into the runtime and answers lookups of classes, methods and
 * images in them. The load hook picks the assemblies by index, then ReloadAssembly unbinds
 * existing wrappers, opens each image, and builds the class and vtable tables that the lookups and
 * wrapper creation read. The image list runs parallel to the name list but may be shorter and
 * holds null for what did not load, so each lookup checks both. Nothing is found before the load
 * hook has run, and a failed engine assembly empties the whole image list.
 */
#include "Runtime/Mono/MonoManager.h"

#include <chrono>
#include <cstdint>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Utilities/ApplicationFolders.h"
#include "Runtime/Utilities/FileSystem.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/WholeFile.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kEngineNamespace = "ZentroEngine";
constexpr const char* kEditorNamespace = "ZentroEditor";
constexpr const char* kEditorInternalNamespace = "ZentroEditorInternal";

// One assembly file in memory (temporary STL label, 117) for as long as the runtime opens it; the
// runtime copies the data.
class AssemblyFileBuffer
{
public:
    AssemblyFileBuffer() = default;
    // The destructor frees m_Data, so a copy would free the same block twice.
    AssemblyFileBuffer(const AssemblyFileBuffer&) = delete;
    AssemblyFileBuffer& operator=(const AssemblyFileBuffer&) = delete;
    ~AssemblyFileBuffer()
    {
        if (m_Data != nullptr)
            ZENTRO_FREE(kMemSTLTemp, m_Data);
    }

    // True means the file's content is known, which includes an empty file: that returns true with
    // null data and size 0, and the caller has to check the size. A missing file, a negative
    // length or one above INT32_MAX gives false. Call it once per buffer, since it overwrites
    // m_Data without freeing an earlier block.
    bool Read(const std::string& path)
    {
        if (!FileExists(path))
            return false;
        const int64_t length = GetFileLength(path);
        if (length <= 0 || length > INT32_MAX)
            return length == 0;
        m_Data = static_cast<char*>(ZENTRO_MALLOC(kMemSTLTemp, static_cast<size_t>(length)));
        // After a failed read the block stays in m_Data for the destructor to free, and m_Size
        // stays 0.
        if (m_Data == nullptr || !ReadFileIntoBuffer(path, m_Data, static_cast<size_t>(length)))
            return false;
        m_Size = static_cast<uint32_t>(length);
        return true;
    }
    char* Data() const { return m_Data; }
    uint32_t Size() const { return m_Size; }

private:
    char* m_Data = nullptr;
    uint32_t m_Size = 0;
};

// Carries the wanted names into the runtime's assembly walk and the result back out, since the
// callback receives just one untyped pointer.
struct ClassSearch
{
    const char* nameSpace;
    const char* className;
    MonoClass* found;
};

void KeepClassOfAssembly(void* assembly, void* userData)
{
    ClassSearch* search = static_cast<ClassSearch*>(userData);
    MonoImage* image = mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
    if (image == nullptr)
        return;
    // A hit replaces an earlier one and a miss leaves it alone, so the last assembly that has the
    // class decides.
    if (MonoClass* klass = mono_class_from_name(image, search->nameSpace, search->className))
        search->found = klass;
}

// Null on either side gives false, so a base class that was never found matches nothing. The last
// argument decides whether an implemented interface counts as a base.
bool IsSameOrSubclass(MonoClass* klass, MonoClass* base, bool interfaces)
{
    return klass != nullptr && base != nullptr && (klass == base || mono_class_is_subclass_of(klass, base, interfaces));
}

std::string DataFolderWithSlash()
{
    std::string folder = GetDataPath();
    // An empty path stays empty; adding the slash would turn it into the file system's root.
    // "/game/Data" becomes "/game/Data/", and a path that already ends in a slash is unchanged.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}
}

// --- Serialization and class registration ---

template <class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    // The base step goes straight to GlobalGameManager and passes over the direct base
    // ScriptingManager, which is why the inherited m_Scripts is transferred here. The order of
    // these calls is the order of the stored fields, so changing it breaks reading of existing
    // data.
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Scripts);
    TRANSFER(m_AssemblyNames);
}
ZENTRO_IMPLEMENT_TRANSFER(MonoManager)

void MonoManager::RegisterClassInfo()
{
    // The parent's record has to exist before this class names it as its base; another manager's
    // registration may already have added it, hence the test.
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "MonoManager", static_cast<int32_t>(sizeof(MonoManager)),
                         &Object::ProduceInstance<MonoManager>, false);
}

MonoManager::~MonoManager()
{
    // RebuildClassTables handed out the address of a member table, so that is withdrawn before the
    // member is destroyed.
    SetWrapperVTables(nullptr);
    SetLogMessageHook(nullptr);
}

// --- Loading the assemblies ---

void MonoManager::OnLoadedOrCreated(int32_t /*mode*/)
{
    // The assembly load reaches the host through the manager slot (exception reports, class
    // lookups), so the manager is reachable there before the slot loaders run.
    if (GetManagerSlot(kMonoManagerSlot) == nullptr)
        SetManagerSlot(kMonoManagerSlot, this);
    // The result is not used here: failures stay in m_LoadFailures and the image list, from which
    // GetUnloadedAssemblies describes them later.
    ReloadAssembly(GetAssembliesToLoad());
}

DynamicBitset MonoManager::GetAssembliesToLoad() const
{
    DynamicBitset assemblies;
    assemblies.Resize(m_AssemblyNames.size());
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const int32_t index = static_cast<int32_t>(i);
        // The engine's bit is set without looking for its file, so a missing engine assembly is
        // still tried and recorded as a failure. A missing script assembly just keeps a clear bit.
        // With four names of which the file at index 3 is absent, bits 0 and 2 are set.
        if (index == kEngineAssembly || (index >= kFirstScriptAssembly && FileExists(GetAssemblyFullPath(index))))
            assemblies.Set(i);
        else if (index >= kFirstScriptAssembly && DirectoryExists(GetAssemblyFullPath(index)))
            // Something else stands in the file's place: named, then left out like a missing file.
            ErrorString(FormatString("The assembly '%s' is a folder, not a file; it is not loaded",
                                     GetAssemblyFullPath(index).c_str()));
    }
    return assemblies;
}

std::string MonoManager::GetAssemblyFullPath(int32_t index) const
{
    const std::string relative = GetAssemblyPath(index);
    return IsAbsolutePath(relative) ? relative : PathJoin(GetDataPath(), relative);
}

// Expects one bit per listed name, as GetAssembliesToLoad sizes the set. A failed script assembly
// does not stop the rest: the tables are still built and the result tells of it. A failed engine
// assembly ends the load with empty tables.
MonoManager::AssemblyLoadResult MonoManager::ReloadAssembly(const DynamicBitset& assembliesToLoad)
{
    console_printf("Begin MonoManager ReloadAssembly\n");
    const auto start = std::chrono::steady_clock::now();
    AssemblyLoadResult result = kEverythingLoaded;

    // A repeated call is reported but not stopped; the steps below then replace the images and
    // tables.
    if (!m_AssemblyImages.empty())
        ErrorString("Reload Assembly may not be called multiple times in the player");

    // Every bound pair is dropped first: no wrapper may outlive the classes it was made of.
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(Object::kClassID, &objects, false);
    for (Object* object : objects)
    {
        // A script component also lets go of its class and method caches.
        if (auto* behaviour = dynamic_cast<MonoBehaviour*>(object))
            behaviour->ReleaseScriptInstance();
        else if (object->GetCachedScriptingObject() != nullptr)
            Object::SetScriptingObject(object, nullptr);
    }

    m_CommonClasses.Clear();
    m_LoadFailures.clear();
    // The runtime's own security and verification modes are off by default in this runtime.
    InstallPlatformAssemblyCallback();

    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const int32_t index = static_cast<int32_t>(i);
        if (!assembliesToLoad.Test(i))
        {
            if (i < m_AssemblyImages.size())
                m_AssemblyImages[i] = nullptr;
            continue;
        }
        // The list grows only as far as the highest index asked for, with null in the gaps. Bits 0
        // and 2 of four names give three entries, where entry 1 is null and index 3 lies past the
        // end; GetAssemblyImage answers null for both.
        if (m_AssemblyImages.size() < i + 1)
            m_AssemblyImages.resize(i + 1, nullptr);
        // Cleared before the attempt because LoadAssemblyImage writes the entry only on success;
        // null afterwards therefore means failure.
        m_AssemblyImages[i] = nullptr;
        LoadAssemblyImage(index);
    }

    // A second pass reports assemblies that were asked for and have no image. Those left out by
    // their bit are skipped, so an absent script file causes no message here.
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (!assembliesToLoad.Test(i) || (i < m_AssemblyImages.size() && m_AssemblyImages[i] != nullptr))
            continue;
        ReportLogMessageString("Loading script assembly \"" + GetAssemblyPath(static_cast<int32_t>(i)) + "\" failed!",
                               0, __FILE__, __LINE__, kLogModeLog | kLogModeImportError, 0, 0);
        result = kFailedLoadingScriptAssemblies;
    }

    // Asking for the highest generation makes this a full collection, run after the old instances
    // were let go above.
    mono_gc_collect(mono_gc_max_generation());

    // Without the engine's classes the script assemblies are of no use, so their images are
    // forgotten too and every later lookup gives null. This result takes the place of a script
    // assembly failure found above. m_LoadFailures is kept, so the reason can still be told.
    if (GetEngineImage() == nullptr)
    {
        for (MonoImage*& image : m_AssemblyImages)
            image = nullptr;
        ResetClassTables();
        return kFailedLoadingEngineAssembly;
    }

    RebuildClassTables();
    SetupCommonClasses();
    // With no container given, the call just yields the count. Script components and script assets
    // are expected to be created after the assemblies are loaded; finding one earlier is logged
    // and the load still counts as done.
    if (Object::FindAllDerivedObjects(ClassID::kMonoBehaviour, nullptr, false) != 0)
        ErrorString("Object::FindAllDerivedObjects (ClassID(MonoBehaviour), NULL) != 0");
    if (Object::FindAllDerivedObjects(ClassID::kMonoScript, nullptr, false) != 0)
        ErrorString("Object::FindAllDerivedObjects (ClassID(MonoScript), NULL) != 0");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    console_printf("- Completed reload, in %6.3f seconds\n", seconds);
    return result;
}

// Fills the entry at the index or records in m_LoadFailures why it could not. ReloadAssembly must
// have grown the image list to cover the index first, since the last line writes without a range
// check.
void MonoManager::LoadAssemblyImage(int32_t index)
{
    const std::string relative = GetAssemblyPath(index);
    const std::string full = GetAssemblyFullPath(index);
    AssemblyFileBuffer file;
    if (!file.Read(full))
    {
        m_LoadFailures[index] = "cannot be read";
        return;
    }

    // The runtime's image loader trusts the file: a damaged one is refused here, by name, as the
    // runtime refuses one it cannot open.
    const std::string damage = CheckAssemblyImage(reinterpret_cast<const uint8_t*>(file.Data()), file.Size());
    if (!damage.empty())
    {
        ErrorString(FormatString("The assembly '%s' is damaged: %s", full.c_str(), damage.c_str()));
        console_printf("Failed loading assembly %s\n", relative.c_str());
        m_LoadFailures[index] = "is damaged: " + damage;
        return;
    }
    // Starts as invalid so that an empty file, for which the open is skipped, falls into the same
    // failure branch as an image the runtime rejects.
    MonoImageOpenStatus status = MONO_IMAGE_IMAGE_INVALID;
    MonoImage* image = nullptr;
    // The runtime takes its own copy of the bytes, which lets the buffer be freed when this method
    // returns while the image lives on.
    if (file.Size() > 0)
        image = mono_image_open_from_data_with_name(file.Data(), file.Size(), /*need_copy*/ 1, &status,
                                                    /*refonly*/ 0, full.c_str());
    if (status != MONO_IMAGE_OK || image == nullptr)
    {
        console_printf("Failed loading assembly %s\n", relative.c_str());
        m_LoadFailures[index] = "is not an image the runtime can open";
        return;
    }
    console_printf("Loading %s into Zentro Child Domain\n", full.c_str());
    MonoAssembly* assembly = mono_assembly_load_from_full(image, full.c_str(), &status, /*refonly*/ 0);
    // The assembly holds its own reference to the image now (or the load failed).
    mono_image_close(image);
    if (status != MONO_IMAGE_OK || assembly == nullptr)
    {
        console_printf("Failed loading assembly '%s'\n", relative.c_str());
        m_LoadFailures[index] = "is refused by the runtime";
        return;
    }
    // The image is asked from the assembly because the reference from the open was given up above;
    // the assembly keeps this one alive.
    m_AssemblyImages[static_cast<size_t>(index)] = mono_assembly_get_image(assembly);
}

std::vector<std::string> MonoManager::GetUnloadedAssemblies() const
{
    std::vector<std::string> unloaded;
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const int32_t index = static_cast<int32_t>(i);
        if ((index != kEngineAssembly && index < kFirstScriptAssembly) || m_AssemblyNames[i].empty() ||
            GetAssemblyImage(index) != nullptr)
            continue;
        const std::string full = GetAssemblyFullPath(index);
        const auto failure = m_LoadFailures.find(index);
        // The recorded failure comes first as the most exact reason; the others cover assemblies
        // that were never tried. A missing script file thus reads "is missing", while a missing
        // engine file, which is always tried, reads "cannot be read".
        const std::string why = failure != m_LoadFailures.end() ? failure->second
                                : DirectoryExists(full)         ? "is a folder, not a file"
                                : FileExists(full)              ? "is not loaded"
                                                                : "is missing";
        unloaded.push_back("'" + full + "' " + why);
        // Without the engine assembly the others are dropped too, loaded or not.
        if (index == kEngineAssembly)
            break;
    }
    return unloaded;
}

// Withdraws the vtable table from the wrapper code along with emptying it, so no wrapper is made
// from classes of a failed load.
void MonoManager::ResetClassTables()
{
    m_ClassIDToClass.clear();
    m_ClassIDToVTable.clear();
    SetWrapperVTables(nullptr);
    m_CommonClasses.Clear();
}

void MonoManager::RebuildClassTables()
{
    // The base fills m_ClassIDToClass, which the loop below reads, so it has to run first.
    ScriptingManager::RebuildClassTables();
    MonoDomain* domain = mono_domain_get();
    // Both tables share one index. An entry without a managed class keeps a null vtable, and
    // readers have to expect that.
    m_ClassIDToVTable.assign(m_ClassIDToClass.size(), nullptr);
    for (size_t i = 0; i < m_ClassIDToClass.size(); ++i)
        if (MonoClass* klass = m_ClassIDToClass[i])
            m_ClassIDToVTable[i] = mono_class_vtable(domain, klass);
    SetWrapperVTables(&m_ClassIDToVTable);
}

MonoObject* MonoManager::InstantiateScriptingClass(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    return mono_object_new(mono_domain_get(), klass);
}

void MonoManager::SetupCommonClasses()
{
    // The table must be filled before the next line reads the wrapper class from it.
    m_CommonClasses.Fill(*this);
    SetEngineObjectWrapperClass(m_CommonClasses.GetClass(kCommonObject));

    MonoMethod* setProjectFolder = FindEngineMethod("StackTraceUtility", "SetProjectFolder");
    if (setProjectFolder == nullptr)
        return;
    // The runtime takes arguments as an array of pointers; a reference type such as this string is
    // passed as the object itself.
    void* arguments[] = {ScriptingStringNewFromStd(DataFolderWithSlash())};
    CallStaticMethod(setProjectFolder, arguments);
}

// --- Lookups ---

std::string MonoManager::GetAssemblyPath(int32_t index) const
{
    // An index outside the list gives an empty string, not "Managed/"; a name "A.dll" at a valid
    // index gives "Managed/A.dll".
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyNames.size())
        return std::string();
    return "Managed/" + m_AssemblyNames[static_cast<size_t>(index)];
}

int32_t MonoManager::GetAssemblyIndex(MonoImage* image) const
{
    // Entries of assemblies that did not load are null, so without this test a null image would
    // match the first of them and return its index.
    if (image == nullptr)
        return -1;
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return static_cast<int32_t>(i);
    return -1;
}

MonoImage* MonoManager::GetAssemblyImage(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyImages.size())
        return nullptr;
    return m_AssemblyImages[static_cast<size_t>(index)];
}

MonoClass* MonoManager::FindClass(const char* className, const char* nameSpace) const
{
    // List order makes the engine assembly win when a script assembly declares a class of the same
    // name and namespace.
    for (MonoImage* image : m_AssemblyImages)
        if (image != nullptr)
            if (MonoClass* klass = mono_class_from_name(image, nameSpace, className))
                return klass;
    return nullptr;
}

MonoClass* MonoManager::FindEngineClass(const char* className, bool optional) const
{
    // Looks in the engine image alone, unlike FindClass; with no engine image the class counts as
    // missing and is reported the same way.
    MonoImage* engine = GetEngineImage();
    MonoClass* klass = engine != nullptr ? mono_class_from_name(engine, kEngineNamespace, className) : nullptr;
    if (klass == nullptr && !optional)
        ErrorString(FormatString("Mono Class %s couldn't be found! This might lead to random crashes later on!",
                                 className));
    return klass;
}

MonoMethod* MonoManager::FindEngineMethodSilent(const char* className, const char* methodName) const
{
    MonoClass* klass = FindClass(className, kEngineNamespace);
    // A parameter count of -1 matches any, so for an overloaded method the caller cannot choose
    // which overload comes back.
    return klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

MonoMethod* MonoManager::FindEngineMethod(const char* className, const char* methodName) const
{
    MonoMethod* method = FindEngineMethodSilent(className, methodName);
    if (method == nullptr)
        ErrorString(FormatString(
            "Mono Class %s and method %s couldn't be found! This might lead to random crashes later on!", className,
            methodName));
    return method;
}

MonoMethod* MonoManager::FindEngineOrEditorMethod(const char* className, const char* methodName) const
{
    for (const char* nameSpace : {kEngineNamespace, kEditorNamespace, kEditorInternalNamespace})
        if (MonoClass* klass = FindClass(className, nameSpace))
            return mono_class_get_method_from_name(klass, methodName, -1);
    return nullptr;
}

MonoClass* MonoManager::GetScriptClass(const std::string& assemblyName, const std::string& nameSpace,
                                       const std::string& className) const
{
    MonoImage* image = nullptr;
    bool listed = false;
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyNames[i] == assemblyName)
        {
            // Remembers that the name was in the list even if its image is null. A listed assembly
            // that failed to load then gives null and is not looked up again among the runtime's
            // own.
            listed = true;
            image = i < m_AssemblyImages.size() ? m_AssemblyImages[i] : nullptr;
            break;
        }
    }
    if (!listed)
    {
        if (MonoAssemblyName* name = mono_assembly_name_new(assemblyName.c_str()))
        {
            // Finds an assembly the runtime already holds and does not load one, so asking for an
            // unknown name has no side effect on the loaded set.
            if (MonoAssembly* assembly = mono_assembly_loaded(name))
                image = mono_assembly_get_image(assembly);
            mono_assembly_name_free(name);
        }
    }
    if (image == nullptr)
        return nullptr;
    return mono_class_from_name(image, nameSpace.c_str(), className.c_str());
}

bool MonoManager::IsEngineClass(MonoClass* klass) const
{
    // The image test comes first, so script classes leave here at once, whatever they derive from.
    if (klass == nullptr || mono_class_get_image(klass) != GetEngineImage())
        return false;
    // MonoBehaviour itself counts as derived and gives false. If the common-classes table has no
    // MonoBehaviour, the helper gives false and each class of the engine assembly passes.
    return !IsSameOrSubclass(klass, m_CommonClasses.GetClass(kCommonMonoBehaviour), false);
}

// --- The manager's accessors and runtime-wide lookups ---

MonoManager* GetMonoManagerPtr()
{
    // The cast is unchecked, so only a MonoManager may be put into this slot.
    return static_cast<MonoManager*>(GetManagerSlot(kMonoManagerSlot));
}

MonoManager& GetMonoManager()
{
    // Requires the slot to be filled; code that may run before the manager is loaded should use
    // the pointer form and test it.
    MonoManager* manager = GetMonoManagerPtr();
    ZENTRO_ASSERT(manager != nullptr);
    return *manager;
}

ScriptingManager& GetScriptingManager()
{
    return GetMonoManager();
}

MonoClass* FindCoreLibraryClass(const char* nameSpace, const char* className)
{
    MonoImage* corlib = mono_get_corlib();
    return corlib != nullptr ? mono_class_from_name(corlib, nameSpace, className) : nullptr;
}

MonoClass* FindClassInAnyAssembly(const char* nameSpace, const char* className)
{
    ClassSearch search{nameSpace, className, nullptr};
    // The walk visits each loaded assembly before it returns, so the search record can live on the
    // stack.
    mono_assembly_foreach(&KeepClassOfAssembly, &search);
    return search.found;
}
