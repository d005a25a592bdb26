/*
 * Turns a folder of JSON content into the player's Data files. Build first creates the output
 * files, then makes live engine objects for managers, scenes and assets, queuing their field
 * values, because a field may refer to an object made later. The Finish steps apply those values,
 * attach components and resolve references by file and name; WriteFiles then serializes every file
 * in memory under hooks that turn instance IDs into file and path IDs. A fault in the content
 * leaves as a ContentError, and DestroyObjects destroys what m_Created has recorded.
 */
#include "tools/DataBuilder/DataBuilder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Utilities/WholeFile.h"
#include "Runtime/Utilities/Word.h"
#include "tools/DataBuilder/AudioClipGenerator.h"
#include "tools/DataBuilder/BuilderScriptHost.h"
#include "tools/DataBuilder/ContentFile.h"
#include "tools/DataBuilder/ContentKeys.h"
#include "tools/DataBuilder/MeshGenerator.h"
#include "Runtime/Graphics/Texture2D.h"
#include "tools/DataBuilder/TextureImporter.h"
#include "tools/DataBuilder/WebStreamPacker.h"

using nlohmann::json;
using Zentro::GameObject;

namespace
{
[[noreturn]] void Fail(const ContentFile& file, const std::string& pointer, const std::string& message)
{
    throw ContentError{file.Error(pointer, message)};
}

// Looks up a required key. The reference points into the parsed document, so it stays valid only
// while that ContentFile lives.
const json& Member(const ContentFile& file, const json& object, const std::string& pointer, const char* key)
{
    if (!object.is_object())
        Fail(file, pointer, "expected an object");
    auto found = object.find(key);
    if (found == object.end())
        Fail(file, pointer + "/" + key, "missing");
    return *found;
}

std::string TextMember(const ContentFile& file, const json& object, const std::string& pointer, const char* key)
{
    const json& value = Member(file, object, pointer, key);
    if (!value.is_string() || value.get_ref<const std::string&>().empty())
        Fail(file, pointer + "/" + key, "expected a non-empty text");
    return value.get<std::string>();
}

// Only the listed keys may appear: a misspelt key is a fault, not a silently ignored setting.
void CheckKeys(const ContentFile& file, const json& object, const std::string& pointer,
               std::initializer_list<const char*> allowed)
{
    if (!object.is_object())
        Fail(file, pointer, "expected an object");
    for (auto item = object.begin(); item != object.end(); ++item)
    {
        const bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* key) { return item.key() == key; });
        if (!known)
        {
            std::string names;
            for (const char* key : allowed)
                names += (names.empty() ? "" : ", ") + std::string(key);
            Fail(file, pointer + "/" + item.key(), "unknown key (expected one of: " + names + ")");
        }
    }
}

Vector3f VectorMember(const ContentFile& file, const json& object, const std::string& pointer, const char* key,
                      const Vector3f& fallback)
{
    auto found = object.find(key);
    // A missing key gives the fallback, while a present one must be complete: single axes are not
    // filled in.
    if (found == object.end())
        return fallback;
    const json& value = *found;
    if (!value.is_array() || value.size() != 3 ||
        !std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_number(); }))
        Fail(file, pointer + "/" + key, "expected an array of 3 numbers");
    return Vector3f(value[0].get<float>(), value[1].get<float>(), value[2].get<float>());
}
}

namespace
{
// Sets the stored active flag of a game object without waking its components (which would run
// script code in the builder): its own fields go through the engine's write and read passes in the
// mode for copying live objects, which leaves the component list alone.
void StoreActiveFlag(GameObject& gameObject)
{
    // The type tree describes the same field order as the buffer, so its last child tells what the
    // buffer's last byte is.
    TypeTree tree;
    BuildObjectTypeTree(gameObject, tree, kCopyingLiveObjects);
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    WriteObjectToBuffer(gameObject, bytes, kCopyingLiveObjects);
    // Guards the write below: if the layout gained a field after m_IsActive, or a wider flag, the
    // byte set would belong to something else.
    if (tree.m_Children.empty() || tree.m_Children.back().m_Name != "m_IsActive" ||
        tree.m_Children.back().m_ByteSize != 1 || bytes.empty())
        throw ContentError{FormatString("game object %s: its fields do not end with the one-byte m_IsActive",
                                        gameObject.GetName())};
    bytes[bytes.size() - 1] = 1;
    ReadObjectFromBuffer(gameObject, bytes, kCopyingLiveObjects);
}

// The record of a clip streamed from its file's streamed resource image: the clip's fields as the
// engine writes them with no bytes inline, then where its bytes lie in the image ("ri_size",
// "ri_offset"), which the reader takes in place of "m_AudioData". The bytes go to the end of image.
// An empty string, or what is wrong.
std::string StreamedClipRecord(AudioClip& clip, std::vector<uint8_t>& image, dynamic_array<uint8_t>& record)
{
    // Copied rather than referenced, since the clip's own bytes are emptied below and put back
    // afterwards.
    const std::vector<uint8_t> bytes = clip.GetAudioData();
    // Size and offset are stored as 32-bit numbers, so the image as a whole must stay within that
    // range.
    if (image.size() + bytes.size() > UINT32_MAX)
        return FormatString("audio clip %s: the streamed resource file would pass 4 GiB", clip.GetName());
    TypeTree tree;
    BuildObjectTypeTree(clip, tree, 0);
    // With no bytes inline, the record ends in the array's 4-byte count, which the place in the
    // image can replace.
    clip.SetAudioData({}, clip.GetType(), clip.GetFormat(), clip.GetLoadType(), clip.Is3D());
    WriteObjectToBuffer(clip, record, kFileReferences);
    // Restored before the check below can return, so the clip keeps its sound on either path.
    clip.SetAudioData(bytes, clip.GetType(), clip.GetFormat(), clip.GetLoadType(), clip.Is3D());
    // An empty byte array is its count alone, 0, and needs no alignment after it.
    if (tree.m_Children.empty() || tree.m_Children.back().m_Name != "m_AudioData" || record.size() < 4 ||
        std::any_of(record.end() - 4, record.end(), [](uint8_t b) { return b != 0; }))
        return FormatString("audio clip %s: its fields do not end with the byte array m_AudioData", clip.GetName());
    // Length first, then offset: a 500-byte clip added to an image already holding 1000 bytes gets
    // 500 and 1000.
    const uint32_t place[2] = {static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(image.size())};
    // Drops the 4-byte count and appends 8 bytes in its place, so the record grows by 4.
    record.resize(record.size() - 4);
    const uint8_t* placeBytes = reinterpret_cast<const uint8_t*>(place);
    for (size_t i = 0; i < sizeof place; ++i)
        record.push_back(placeBytes[i]);
    image.insert(image.end(), bytes.begin(), bytes.end());
    return {};
}

// Gives the end of a sentence whose subject is the script's class, or null when the class can sit
// on a game object.
const char* ScriptTypeProblem(int32_t type)
{
    switch (type)
    {
    case MonoScript::kScriptTypeMonoBehaviourDerived:
        return nullptr;
    case MonoScript::kScriptTypeScriptableObjectDerived:
    case MonoScript::kScriptTypeEditorScriptableObjectDerived:
        return "is a ScriptableObject, not a MonoBehaviour";
    case MonoScript::kScriptTypeClassNotDerived:
        return "does not derive from MonoBehaviour";
    case MonoScript::kScriptTypeClassIsAbstract:
        return "is abstract";
    default:
        return "is not in its assembly (or the assembly is not in the MonoManager's m_AssemblyNames)";
    }
}
}

// While the files are written, references are put in file form: an object of the file being
// written is (0, path ID), one of another file is (its external reference, path ID), added to the
// writer the first time it is needed. Loading is not possible here; those hooks do nothing.
class DataBuilder::ReferenceHooks : public PersistentObjectHooks
{
public:
    struct Location
    {
        // Compared by address to tell the file being written from the others, which works because
        // each OutputFile is allocated on its own and does not move.
        const OutputFile* file;
        int32_t pathID;
    };

    Object* LoadObject(int32_t) override { return nullptr; }
    Object* ReadObjectThreaded(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    int32_t LocalIdentifierToInstanceID(int32_t, int32_t) override { return 0; }

    // Puts one reference in file form. An ID of 0 stays (0, 0), the null reference; an ID without
    // a place is noted in m_Unplaced and also comes out as (0, 0), and WriteFiles then reports it
    // as a failure.
    void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int32_t& pathID) override
    {
        fileID = 0;
        pathID = 0;
        if (instanceID == 0)
            return;
        auto found = m_Locations.find(instanceID);
        if (found == m_Locations.end() || m_Writer == nullptr)
        {
            m_Unplaced.push_back(instanceID);
            return;
        }
        pathID = found->second.pathID;
        // File ID 0 is already set and stands for the file being written.
        if (found->second.file == m_Writing)
            return;
        // Looked up per target file, so a hundred references to one file add a single external
        // entry.
        auto external = m_ExternalIDs.find(found->second.file);
        if (external == m_ExternalIDs.end())
        {
            ExternalFileReference reference;
            // The player knows the built-in resources file by its fixed path, not by its name in
            // Data; a second name would load its objects a second time.
            reference.pathName = found->second.file->name == kDefaultResourcesFile
                                     ? std::string(PersistentManager::kBuiltinResourcesPath)
                                     : found->second.file->name;
            external = m_ExternalIDs.emplace(found->second.file, m_Writer->AddExternalReference(reference)).first;
        }
        fileID = external->second;
    }

    // Must have run for every object of every file before the first file is written, since an
    // early file may refer to a later one.
    void Place(const Object& object, const OutputFile& file, int32_t pathID)
    {
        m_Locations[object.GetInstanceID()] = Location{&file, pathID};
    }

    // Starts a file with empty bookkeeping. External IDs are handed out by one writer and mean
    // nothing in the next; m_Locations is kept, as it covers the whole build.
    void BeginFile(const OutputFile& file, SerializedFileWriter& writer)
    {
        m_Writing = &file;
        m_Writer = &writer;
        m_ExternalIDs.clear();
        m_Unplaced.clear();
    }
    void EndFile()
    {
        m_Writing = nullptr;
        m_Writer = nullptr;
    }
    const std::vector<int32_t>& Unplaced() const { return m_Unplaced; }

private:
    std::map<int32_t, Location> m_Locations;
    std::map<const OutputFile*, int32_t> m_ExternalIDs;
    std::vector<int32_t> m_Unplaced;
    const OutputFile* m_Writing = nullptr;
    SerializedFileWriter* m_Writer = nullptr;
};

DataBuilder::DataBuilder(std::string contentFolder, std::string outputFolder)
    : m_ContentFolder(std::move(contentFolder)), m_OutputFolder(std::move(outputFolder))
{
}

// Covers a Build that ended in an exception; after a finished one there is nothing left to
// destroy.
DataBuilder::~DataBuilder() { DestroyObjects(); }

// Level 0 lives in the main data file beside the global managers, so the numbering of the others
// starts one lower: index 1 is level0, index 2 is level1.
std::string DataBuilder::LevelFileName(int32_t index)
{
    return index == 0 ? std::string(kMainDataFile) : FormatString("level%d", index - 1);
}

std::string DataBuilder::SharedAssetsFileName(int32_t index) { return FormatString("sharedassets%d.assets", index); }

// Each call reads the file anew and keeps it in m_Sources. Pending entries hold pointers into the
// parsed JSON, and the separate allocation keeps those valid while m_Sources grows.
const ContentFile& DataBuilder::LoadContent(const std::string& relativePath)
{
    auto file = std::make_unique<ContentFile>();
    file->Load(m_ContentFolder + "/" + relativePath, "content/" + relativePath);
    m_Sources.push_back(std::move(file));
    return *m_Sources.back();
}

// firstPathID is where automatic numbering starts; lower IDs are left for objects with fixed
// places. The returned reference stays valid as more files are added, since m_Files holds
// pointers.
DataBuilder::OutputFile& DataBuilder::AddFile(const std::string& name, int32_t firstPathID)
{
    auto file = std::make_unique<OutputFile>();
    file->name = name;
    file->nextPathID = firstPathID;
    m_Files.push_back(std::move(file));
    return *m_Files.back();
}

DataBuilder::OutputFile* DataBuilder::FindFile(const std::string& name)
{
    for (const std::unique_ptr<OutputFile>& file : m_Files)
        if (file->name == name)
            return file.get();
    return nullptr;
}

// Makes an object, records it for destruction and gives it its path ID in the file. It does not
// enter byName, so managers and preload data, whose makers do not add them either, cannot be named
// by a reference.
Object& DataBuilder::Make(OutputFile& file, const std::string& className, int32_t pathID, const ContentFile& source,
                          const std::string& pointer)
{
    const int32_t classID = Object::ClassIDFromName(className.c_str());
    Object* object = classID >= 0 ? Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal) : nullptr;
    if (object == nullptr)
        Fail(source, pointer, "the data builder cannot make objects of class '" + className + "'");
    // Recorded before Reset, so an exception later on still leaves the object to DestroyObjects.
    m_Created.push_back(object);
    object->Reset();
    // Assignment replaces what the map held at pathID, so the caller has to pass a free one.
    file.objects[pathID] = object;
    // Keeps automatic IDs past every used one: after an object at 100 the next is 101, while one
    // placed below the current next ID changes nothing.
    file.nextPathID = std::max(file.nextPathID, pathID + 1);
    return *object;
}

// Runs the build from reading to writing, in an order that matters: every output file is
// registered before a reference is resolved, managers come first because scripts need their
// assemblies loaded, and all objects exist before the queued fields are applied.
void DataBuilder::Build()
{
    const ContentFile& build = LoadContent(ContentKeys::kBuildFile);
    CheckKeys(build, build.Root(), "", {ContentKeys::kLevels, ContentKeys::kWebStreams});
    const json& levels = Member(build, build.Root(), "", ContentKeys::kLevels);
    if (!levels.is_array() || levels.empty())
        Fail(build, std::string("/") + ContentKeys::kLevels, "expected an array of at least one level");

    // The objects of level 0 start at kFirstMainDataLevelPathID, leaving the lower IDs to the
    // global managers, which sit at their slot number plus 1.
    AddFile(kMainDataFile, kFirstMainDataLevelPathID);
    std::vector<std::string> levelPaths;
    std::vector<std::pair<const ContentFile*, const ContentFile*>> levelSources;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        const std::string pointer = FormatString("/%s/%zu", ContentKeys::kLevels, i);
        CheckKeys(build, levels[i], pointer,
                  {ContentKeys::kLevelPath, ContentKeys::kLevelScene, ContentKeys::kLevelSharedAssets});
        levelPaths.push_back(TextMember(build, levels[i], pointer, ContentKeys::kLevelPath));
        const std::string scene = TextMember(build, levels[i], pointer, ContentKeys::kLevelScene);
        const std::string shared = TextMember(build, levels[i], pointer, ContentKeys::kLevelSharedAssets);
        // Checked here so that the error points at the entry in build.json; LoadContent could name
        // only the file it failed to open.
        for (const char* key : {ContentKeys::kLevelScene, ContentKeys::kLevelSharedAssets})
        {
            const std::string relative = levels[i][key].get<std::string>();
            if (!std::filesystem::is_regular_file(m_ContentFolder + "/" + relative))
                Fail(build, pointer + "/" + key, "there is no file content/" + relative);
        }
        levelSources.emplace_back(&LoadContent(scene), &LoadContent(shared));
        // Level 0 shares the main data file added above, so only later levels get one of their
        // own.
        if (i > 0)
            AddFile(LevelFileName(static_cast<int32_t>(i)), 1);
    }
    for (size_t i = 0; i < levels.size(); ++i)
        // Path ID 1 is the preload data.
        AddFile(SharedAssetsFileName(static_cast<int32_t>(i)), 2);
    OutputFile& defaultResources = AddFile(kDefaultResourcesFile, 1);

    BuildManagers(levelPaths);
    for (size_t i = 0; i < levels.size(); ++i)
    {
        BuildScene(*FindFile(LevelFileName(static_cast<int32_t>(i))), *levelSources[i].first);
        BuildAssets(*FindFile(SharedAssetsFileName(static_cast<int32_t>(i))), *levelSources[i].second, true);
    }
    BuildAssets(defaultResources, LoadContent(ContentKeys::kDefaultResourcesFile), false);
    FinishAssets();
    FinishScriptComponents();
    // Needs the finished object graph, since components join their game objects in the two steps
    // before.
    CollectResourceDependencies();
    // Read before anything is written, so a bad web stream entry fails the build while the output
    // folder is still untouched.
    const std::vector<WebStreamPackage> packages = ReadWebStreamPackages(build);
    WriteFiles();
    // The packages are made from the written files and need no live objects.
    DestroyObjects();
    for (const WebStreamPackage& package : packages)
        PackWebStream(m_OutputFolder, package, SerializedFileWriter::kEngineVersion);
}

// Turns the optional webStreams list into packages; a missing key means none. The output files
// must be registered already, because the listed level names are checked against them.
std::vector<WebStreamPackage> DataBuilder::ReadWebStreamPackages(const ContentFile& build)
{
    std::vector<WebStreamPackage> packages;
    auto found = build.Root().find(ContentKeys::kWebStreams);
    if (found == build.Root().end())
        return packages;
    const std::string listPointer = std::string("/") + ContentKeys::kWebStreams;
    if (!found->is_array())
        Fail(build, listPointer, "expected an array of web streams");
    for (size_t i = 0; i < found->size(); ++i)
    {
        const json& item = (*found)[i];
        const std::string pointer = FormatString("%s/%zu", listPointer.c_str(), i);
        CheckKeys(build, item, pointer,
                  {ContentKeys::kWebStreamFile, ContentKeys::kWebStreamCompressed, ContentKeys::kWebStreamLevels});
        WebStreamPackage package;
        package.file = TextMember(build, item, pointer, ContentKeys::kWebStreamFile);
        // Refuses a slash and the two folder names . and .., so the entry stays a plain name.
        if (package.file.find('/') != std::string::npos || package.file == "." || package.file == "..")
            Fail(build, pointer + "/" + ContentKeys::kWebStreamFile, "expected a file name without folders");
        const json& compressed = Member(build, item, pointer, ContentKeys::kWebStreamCompressed);
        if (!compressed.is_boolean())
            Fail(build, pointer + "/" + ContentKeys::kWebStreamCompressed, "expected true or false");
        package.compressed = compressed.get<bool>();
        const json& levels = Member(build, item, pointer, ContentKeys::kWebStreamLevels);
        if (!levels.is_array() || levels.empty())
            Fail(build, pointer + "/" + ContentKeys::kWebStreamLevels, "expected an array of Data file names");
        for (size_t j = 0; j < levels.size(); ++j)
        {
            const std::string levelPointer = FormatString("%s/%s/%zu", pointer.c_str(), ContentKeys::kWebStreamLevels, j);
            if (!levels[j].is_string())
                Fail(build, levelPointer, "expected a Data file name");
            const std::string name = levels[j].get<std::string>();
            // Any file of the build may be listed, a shared-assets file included, not just levels.
            if (FindFile(name) == nullptr)
                Fail(build, levelPointer, "'" + name + "' is no file the builder writes");
            package.levels.push_back(name);
        }
        packages.push_back(std::move(package));
    }
    return packages;
}

// Makes one object per entry of managers.json in the main data file. All but the script manager
// queue their fields; that one is filled at once and starts the script runtime.
void DataBuilder::BuildManagers(const std::vector<std::string>& levelPaths)
{
    const ContentFile& source = LoadContent(ContentKeys::kManagersFile);
    const json& managers = source.Root();
    if (!managers.is_object())
        Fail(source, "", "expected an object of managers keyed by class name");
    OutputFile& mainData = *FindFile(kMainDataFile);
    // nlohmann::json keeps object keys sorted, so managers are made in alphabetical order, not in
    // the order of the file.
    for (auto item = managers.begin(); item != managers.end(); ++item)
    {
        const std::string pointer = "/" + item.key();
        // The class name decides the slot, and the slot decides the path ID: slot 4 becomes path
        // ID 5.
        int32_t slot = -1;
        for (int32_t candidate = 0; candidate < kGlobalManagerSlotCount; ++candidate)
            if (item.key() == GetManagerSlotClassName(candidate))
                slot = candidate;
        if (slot < 0)
            Fail(source, pointer, "'" + item.key() + "' is not the class of a global manager slot");
        Object& manager = Make(mainData, item.key(), slot + 1, source, pointer);
        if (!item.value().is_object())
            Fail(source, pointer, "expected an object of field values");
        const json* fields = &item.value();
        if (slot == kBuildSettingsSlot)
        {
            // The level list is the build's, from build.json; the settings cannot contradict it.
            if (fields->contains("levels"))
                Fail(source, pointer + "/levels", "the levels are listed in content/build.json");
            // The parsed document is const, so the levels are added to a copy. m_OwnedFields keeps
            // the copy alive until FinishAssets reads it through the pending entry.
            m_OwnedFields.push_back(std::make_unique<json>(*fields));
            (*m_OwnedFields.back())["levels"] = levelPaths;
            fields = m_OwnedFields.back().get();
        }
        if (slot == kMonoManagerSlot)
        {
            // The script host loads the assemblies before any script asset or component exists,
            // as the player does; the manager's fields are needed for that now.
            PatchObjectFields(manager, *fields, source, pointer, *this);
            StartScriptHost(static_cast<MonoManager&>(manager), source, pointer);
        }
        else
            m_Pending.push_back({&manager, &source, fields, pointer});
    }
}

// Starts the managed runtime, loads the assemblies the manager lists and checks that each needed
// one is there. The manager's fields must be applied before, as its assembly names are read from
// the object.
void DataBuilder::StartScriptHost(MonoManager& manager, const ContentFile& source, const std::string& pointer)
{
    const std::string namesPointer = pointer + "/m_AssemblyNames";
    const std::vector<std::string>& names = manager.GetAssemblyNames();
    if (names.empty() || names[0].empty())
        Fail(source, namesPointer, "the first entry must name the engine assembly");
    std::string error;
    // Without a folder given, the assemblies are expected in Managed inside the output folder,
    // which BuilderScriptHost requires to be called Data when it starts the runtime.
    if (!BuilderScriptHost::Start(m_ManagedFolder.empty() ? m_OutputFolder + "/Managed" : m_ManagedFolder, error))
        Fail(source, namesPointer, error);
    BuilderScriptHost::LoadAssemblies(manager);
    // From here on DestroyObjects takes the manager out of its slot before destroying it, and
    // FinishScriptComponents knows that scripts can be bound.
    m_ScriptManager = &manager;
    // The player loads the engine assembly and, from the third entry on, every assembly present.
    for (size_t i = 0; i < names.size(); ++i)
    {
        // Entry 1 is skipped whatever it holds, and empty entries from 2 on are allowed. With
        // entries 0 and 3 filled and the others empty, only those two are checked.
        if (i == 1 || (i > 1 && names[i].empty()))
            continue;
        if (manager.GetAssemblyImage(static_cast<int32_t>(i)) == nullptr)
            Fail(source, namesPointer + "/" + std::to_string(i),
                 "the assembly " + manager.GetAssemblyPath(static_cast<int32_t>(i)) +
                     " is missing from the built Data folder or does not load");
    }
}

// Builds one level into its file: the root game objects with their children, then the optional
// level managers. Field values of components and managers are only queued here.
void DataBuilder::BuildScene(OutputFile& file, const ContentFile& source)
{
    CheckKeys(source, source.Root(), "", {ContentKeys::kGameObjects, ContentKeys::kLevelManagers});
    const json& roots = Member(source, source.Root(), "", ContentKeys::kGameObjects);
    const std::string pointer = std::string("/") + ContentKeys::kGameObjects;
    if (!roots.is_array())
        Fail(source, pointer, "expected an array of game objects");
    for (size_t i = 0; i < roots.size(); ++i)
        BuildGameObject(file, source, roots[i], pointer + "/" + std::to_string(i), nullptr);

    // The level's own managers (lightmap settings, ...), after its game objects.
    auto managers = source.Root().find(ContentKeys::kLevelManagers);
    if (managers == source.Root().end())
        return;
    const std::string managersPointer = std::string("/") + ContentKeys::kLevelManagers;
    if (!managers->is_array())
        Fail(source, managersPointer, "expected an array of level managers");
    for (size_t i = 0; i < managers->size(); ++i)
    {
        const json& entry = (*managers)[i];
        const std::string entryPointer = managersPointer + "/" + std::to_string(i);
        CheckKeys(source, entry, entryPointer, {ContentKeys::kClass, ContentKeys::kFields});
        const std::string className = TextMember(source, entry, entryPointer, ContentKeys::kClass);
        // Made before its class is checked, because the check works on an object; after a failure
        // DestroyObjects still finds it in m_Created.
        Object& manager = Make(file, className, file.nextPathID, source, entryPointer + "/" + ContentKeys::kClass);
        if (!Object::InheritsFromClass(&manager, LevelGameManager::kClassID))
            Fail(source, entryPointer + "/" + ContentKeys::kClass, "'" + className + "' is not a level manager class");
        if (auto fields = entry.find(ContentKeys::kFields); fields != entry.end())
            m_Pending.push_back({&manager, &source, &*fields, entryPointer + "/" + ContentKeys::kFields});
    }
}

// Turns a tag name into its number. Built-in names are tried first, so a user tag of the same name
// is never reached.
uint16_t DataBuilder::TagNumber(const ContentFile& source, const json& value, const std::string& pointer)
{
    if (!value.is_string())
        Fail(source, pointer, "expected a tag name");
    const std::string name = value.get<std::string>();
    static const std::pair<const char*, uint16_t> kBuiltinTags[] = {
        {"Untagged", 0}, {"Respawn", 1}, {"Finish", 2}, {"EditorOnly", 3}, {"MainCamera", 5}, {"Player", 6},
        {"GameController", 7}};
    for (const auto& [builtin, number] : kBuiltinTags)
        if (name == builtin)
            return number;
    // The names come from the content and not from the TagManager object, whose fields are still
    // queued while scenes are built. User tags are numbered by position: the third name in the
    // list gets kFirstUserTag + 2, and names past kLastUserTag are not found.
    const json& managers = LoadContent(ContentKeys::kManagersFile).Root();
    if (managers.is_object())
        if (auto tagManager = managers.find("TagManager"); tagManager != managers.end() && tagManager->is_object())
            if (auto tags = tagManager->find("tags"); tags != tagManager->end() && tags->is_array())
                for (size_t i = 0; i < tags->size() && kFirstUserTag + i <= kLastUserTag; ++i)
                    if ((*tags)[i].is_string() && (*tags)[i].get<std::string>() == name)
                        return static_cast<uint16_t>(kFirstUserTag + i);
    Fail(source, pointer, "'" + name + "' is neither a built-in tag nor one of the TagManager's tags in " +
                              ContentKeys::kManagersFile);
}

// Builds a game object, its transform, its components and then its children by recursion. Path IDs
// follow that order: an object at 10 with two components has its transform at 11, the components
// at 12 and 13, and its first child at 14. ContentFile's depth limit bounds the recursion.
void DataBuilder::BuildGameObject(OutputFile& file, const ContentFile& source, const json& node,
                                  const std::string& pointer, Transform* parent)
{
    CheckKeys(source, node, pointer,
              {ContentKeys::kName, ContentKeys::kActive, ContentKeys::kPosition, ContentKeys::kRotation,
               ContentKeys::kScale, ContentKeys::kLayer, ContentKeys::kTag, ContentKeys::kChildren,
               ContentKeys::kComponents});
    const std::string name = TextMember(source, node, pointer, ContentKeys::kName);
    // Only roots must have a name of their own; children may repeat names, and byName then holds
    // several entries. The insert runs only for roots, so a root may also share its name with a
    // child.
    if (parent == nullptr && !file.uniqueNames.insert(name).second)
        Fail(source, pointer + "/" + ContentKeys::kName, "another object of " + file.name + " is called '" + name + "'");
    bool active = true;
    if (auto found = node.find(ContentKeys::kActive); found != node.end())
    {
        if (!found->is_boolean())
            Fail(source, pointer + "/" + ContentKeys::kActive, "expected true or false");
        active = found->get<bool>();
    }

    GameObject& gameObject = static_cast<GameObject&>(Make(file, "GameObject", file.nextPathID, source, pointer));
    gameObject.SetName(name.c_str());
    file.byName.emplace(name, &gameObject);
    if (auto found = node.find(ContentKeys::kLayer); found != node.end())
    {
        if (!found->is_number_integer() || found->get<int64_t>() < 0 || found->get<int64_t>() >= kLayerCount)
            Fail(source, pointer + "/" + ContentKeys::kLayer, "expected a layer from 0 to 31");
        gameObject.SetLayer(static_cast<uint32_t>(found->get<int64_t>()));
    }
    if (auto found = node.find(ContentKeys::kTag); found != node.end())
        gameObject.SetTag(TagNumber(source, *found, pointer + "/" + ContentKeys::kTag));
    Transform& transform = static_cast<Transform&>(Make(file, "Transform", file.nextPathID, source, pointer));
    gameObject.AddComponentInternal(&transform);
    transform.SetLocalPosition(VectorMember(source, node, pointer, ContentKeys::kPosition, Vector3f(0, 0, 0)));
    transform.SetLocalEulerAngles(VectorMember(source, node, pointer, ContentKeys::kRotation, Vector3f(0, 0, 0)));
    // The defaults leave an object at its parent's origin, unturned and at full size, hence 1 and
    // not 0 for the scale.
    transform.SetLocalScale(VectorMember(source, node, pointer, ContentKeys::kScale, Vector3f(1, 1, 1)));
    if (parent != nullptr && !transform.SetParent(parent, 0))
        Fail(source, pointer, "the transform cannot take its parent");

    bool hasComponents = false;
    if (auto components = node.find(ContentKeys::kComponents); components != node.end())
    {
        const std::string componentsPointer = pointer + "/" + ContentKeys::kComponents;
        if (!components->is_array())
            Fail(source, componentsPointer, "expected an array of components");
        for (size_t i = 0; i < components->size(); ++i)
        {
            const std::string componentPointer = componentsPointer + "/" + std::to_string(i);
            const json& component = (*components)[i];
            CheckKeys(source, component, componentPointer, {ContentKeys::kScript, ContentKeys::kClass, ContentKeys::kFields});
            const bool isScript = component.contains(ContentKeys::kScript);
            if (isScript == component.contains(ContentKeys::kClass))
                Fail(source, componentPointer, "a component names either a script or a class");
            hasComponents = true;
            if (isScript)
            {
                // The object gets its path ID now but its script later: the MonoScript may be an
                // asset of a file not built yet.
                Object& behaviour = Make(file, "MonoBehaviour", file.nextPathID, source, componentPointer);
                m_PendingScriptComponents.push_back({&behaviour, &gameObject, &source, &component, componentPointer});
                continue;
            }
            const std::string classPointer = componentPointer + "/" + ContentKeys::kClass;
            const std::string className = TextMember(source, component, componentPointer, ContentKeys::kClass);
            const int32_t classID = Object::ClassIDFromName(className.c_str());
            // Three refusals: a class that is no component, a transform, which each object already
            // has, and a script component, which needs a script to make its instance.
            if (classID < 0 || !Object::IsClassDerivedFrom(classID, Zentro::Component::kClassID) ||
                Object::IsClassDerivedFrom(classID, Transform::kClassID) ||
                Object::IsClassDerivedFrom(classID, MonoBehaviour::kClassID))
                Fail(source, classPointer, "'" + className + "' is not an engine component class (scripts name a \"script\")");
            Object& native = Make(file, className, file.nextPathID, source, classPointer);
            const auto fields = component.find(ContentKeys::kFields);
            // Queued even without fields, because joining the game object also happens from this
            // queue. Engine components join in FinishAssets and scripts after them, so a script
            // listed before a camera still follows it in the component list while keeping the
            // lower path ID.
            m_PendingNativeComponents.push_back({&native, &gameObject, &source,
                                                 fields != component.end() ? &*fields : nullptr,
                                                 componentPointer + "/" + ContentKeys::kFields});
        }
    }
    // Components join inactive game objects; the stored active flag is set once all have joined,
    // without waking them (which would start their engine services in the builder).
    if (active && hasComponents)
        m_PendingActivations.push_back(&gameObject);
    else if (active)
        gameObject.Activate();

    if (auto children = node.find(ContentKeys::kChildren); children != node.end())
    {
        const std::string childPointer = pointer + "/" + ContentKeys::kChildren;
        if (!children->is_array())
            Fail(source, childPointer, "expected an array of game objects");
        for (size_t i = 0; i < children->size(); ++i)
            BuildGameObject(file, source, (*children)[i], childPointer + "/" + std::to_string(i), &transform);
    }
}

// Builds an asset file: plain assets, then prefabs, then for a shared-assets file the preload
// data. Each asset is made, filled by its generator or importer if it has one, entered by name,
// and has its fields queued, so that authored fields are applied over generated values.
void DataBuilder::BuildAssets(OutputFile& file, const ContentFile& source, bool withPreloadData)
{
    // Preload lists and prefabs are accepted only in shared-assets files; in the default resources
    // either key is an unknown one.
    if (withPreloadData)
        CheckKeys(source, source.Root(), "", {ContentKeys::kPreload, ContentKeys::kAssets, ContentKeys::kGameObjects});
    else
        CheckKeys(source, source.Root(), "", {ContentKeys::kAssets});
    const json& assets = Member(source, source.Root(), "", ContentKeys::kAssets);
    const std::string pointer = std::string("/") + ContentKeys::kAssets;
    if (!assets.is_array())
        Fail(source, pointer, "expected an array of assets");
    for (size_t i = 0; i < assets.size(); ++i)
    {
        const std::string assetPointer = pointer + "/" + std::to_string(i);
        CheckKeys(source, assets[i], assetPointer,
                  {ContentKeys::kClass, ContentKeys::kName, ContentKeys::kFields, ContentKeys::kLocalIdentifier,
                   ContentKeys::kScriptFile, ContentKeys::kMesh, ContentKeys::kGenerate, ContentKeys::kImage,
                   ContentKeys::kScript});
        const std::string className = TextMember(source, assets[i], assetPointer, ContentKeys::kClass);
        const std::string name = TextMember(source, assets[i], assetPointer, ContentKeys::kName);
        // Assets of different classes may share a name: a material and a texture can both be Wood,
        // but two materials cannot. An object that is no NamedObject blocks the name for every
        // class.
        for (auto [same, end] = file.byName.equal_range(name); same != end; ++same)
            if (Object::ClassIDFromName(className.c_str()) == same->second->GetClassID() ||
                !Object::InheritsFromClass(same->second, NamedObject::kClassID))
                Fail(source, assetPointer + "/" + ContentKeys::kName,
                     "another " + className + " of " + file.name + " is called '" + name + "'");
        // An entry's own local identifier, else the built-in resources the engine asks for by class
        // and name sit at the identifiers of its fixed table; other entries take the next free path ID.
        int32_t pathID = AssetPathID(file, source, assets[i], assetPointer);
        // Applies to the default resources alone, and an explicit local identifier wins over the
        // table. An identifier of 0 means the table has no such resource, so the next free ID
        // stays.
        if (file.name == kDefaultResourcesFile && assets[i].find(ContentKeys::kLocalIdentifier) == assets[i].end())
            if (const int32_t builtin = FindBuiltinResourceIdentifier(className, name); builtin != 0)
            {
                // An earlier entry may have reached this ID by automatic numbering or by an
                // explicit identifier.
                if (file.objects.count(builtin) != 0)
                    Fail(source, assetPointer + "/" + ContentKeys::kName,
                         FormatString("the built-in identifier %d of '%s' is taken by an earlier entry", builtin, name.c_str()));
                pathID = builtin;
            }
        Object& asset = Make(file, className, pathID, source, assetPointer + "/" + ContentKeys::kClass);
        // A script object: a script component without a game object, its fields through the
        // script's own field passes once the assemblies are loaded.
        const bool isScriptObject = asset.GetClassID() == MonoBehaviour::kClassID;
        if (isScriptObject != assets[i].contains(ContentKeys::kScript))
            Fail(source, assetPointer, isScriptObject ? "a MonoBehaviour asset names its \"script\""
                                                      : "only a MonoBehaviour asset names a \"script\"");
        if (isScriptObject)
        {
            asset.SetName(name.c_str());
            file.byName.emplace(name, &asset);
            file.uniqueNames.insert(name);
            // The null game object marks a script object, which FinishScriptComponents fills but
            // attaches to nothing. The whole entry is passed, as its script and fields keys match
            // those of a component.
            m_PendingScriptComponents.push_back({&asset, nullptr, &source, &assets[i], assetPointer});
            continue;
        }
        if (auto mesh = assets[i].find(ContentKeys::kMesh); mesh != assets[i].end())
        {
            if (asset.GetClassID() != Mesh::kClassID)
                Fail(source, assetPointer + "/" + ContentKeys::kMesh, "only a Mesh asset takes a mesh description");
            GenerateMesh(static_cast<Mesh&>(asset), *mesh, source, assetPointer + "/" + ContentKeys::kMesh);
        }
        // Managers, game objects and components have entries of their own elsewhere in the
        // content.
        if (Object::InheritsFromClass(&asset, GameManager::kClassID) ||
            Object::InheritsFromClass(&asset, GameObject::kClassID) ||
            Object::InheritsFromClass(&asset, Zentro::Component::kClassID))
            Fail(source, assetPointer + "/" + ContentKeys::kClass, "'" + className + "' is not an asset class");
        asset.SetName(name.c_str());
        if (auto image = assets[i].find(ContentKeys::kImage); image != assets[i].end())
        {
            if (!Object::InheritsFromClass(&asset, Texture2D::kClassID))
                Fail(source, assetPointer + "/" + ContentKeys::kImage, "only textures take an image");
            ImportTextureImage(static_cast<Texture2D&>(asset), *image, source, assetPointer + "/" + ContentKeys::kImage,
                               m_ContentFolder);
        }
        file.byName.emplace(name, &asset);
        file.uniqueNames.insert(name);
        if (auto generate = assets[i].find(ContentKeys::kGenerate); generate != assets[i].end())
        {
            const std::string generatePointer = assetPointer + "/" + ContentKeys::kGenerate;
            // Generation runs before the fields are applied, so a clip's load type set in its
            // fields is not lost and still decides in WriteFiles whether the bytes are streamed.
            if (Object::InheritsFromClass(&asset, Texture2D::kClassID))
                GenerateTextureImage(static_cast<Texture2D&>(asset), *generate, source, generatePointer);
            else if (!Object::InheritsFromClass(&asset, AudioClip::kClassID))
                Fail(source, generatePointer, "only AudioClip and Texture2D assets are generated");
            else
                GenerateAudioClip(static_cast<AudioClip&>(asset), *generate, source, generatePointer);
        }
        const json* fields = nullptr;
        if (auto found = assets[i].find(ContentKeys::kFields); found != assets[i].end())
            fields = &*found;
        if (assets[i].contains(ContentKeys::kScriptFile))
            fields = WithScriptFile(source, assets[i], fields, assetPointer);
        if (fields != nullptr)
            m_Pending.push_back({&asset, &source, fields, assetPointer + "/" + ContentKeys::kFields});
    }

    // Prefabs take the path IDs after the file's assets.
    if (auto prefabs = source.Root().find(ContentKeys::kGameObjects); prefabs != source.Root().end())
    {
        const std::string prefabsPointer = std::string("/") + ContentKeys::kGameObjects;
        if (!prefabs->is_array())
            Fail(source, prefabsPointer, "expected an array of game objects");
        // A null parent makes each one a root, whose name must differ from those of the file's
        // assets and other roots.
        for (size_t i = 0; i < prefabs->size(); ++i)
            BuildGameObject(file, source, (*prefabs)[i], prefabsPointer + "/" + std::to_string(i), nullptr);
    }

    if (!withPreloadData)
        return;
    // The preload data lists what the loading thread reads before the level (its own path ID 1).
    // Its references are resolved once every file's objects exist.
    Object& preload = Make(file, "PreloadData", PreloadData::kLocalIdentifierInFile, source, "");
    if (auto list = source.Root().find(ContentKeys::kPreload); list != source.Root().end())
    {
        if (!list->is_array())
            Fail(source, std::string("/") + ContentKeys::kPreload, "expected an array of references");
        m_PendingPreloads.push_back({static_cast<PreloadData*>(&preload), &source, &*list});
    }
}

// Gives the entry's own identifier if it has one, else the next automatic ID, which Make keeps
// above every ID already used.
int32_t DataBuilder::AssetPathID(const OutputFile& file, const ContentFile& source, const json& asset,
                                 const std::string& pointer)
{
    auto found = asset.find(ContentKeys::kLocalIdentifier);
    if (found == asset.end())
        return file.nextPathID;
    const std::string idPointer = pointer + "/" + ContentKeys::kLocalIdentifier;
    // Checked as 64-bit before narrowing to 32: 4294967297 would otherwise come out as 1.
    if (!found->is_number_integer() || found->get<int64_t>() < 1 ||
        found->get<int64_t>() > std::numeric_limits<int32_t>::max())
        Fail(source, idPointer, "expected a local identifier from 1 to 2147483647");
    const int32_t pathID = found->get<int32_t>();
    if (file.objects.count(pathID) != 0)
        Fail(source, idPointer, FormatString("another object of %s has the local identifier %d", file.name.c_str(), pathID));
    return pathID;
}

// Returns the entry's fields with m_Script added, so the text goes through the same patching as
// any other field. The result lives in m_OwnedFields, since the queue needs it after this call
// ends.
const json* DataBuilder::WithScriptFile(const ContentFile& source, const json& asset, const json* fields,
                                        const std::string& pointer)
{
    const std::string filePointer = pointer + "/" + ContentKeys::kScriptFile;
    const std::string relative = TextMember(source, asset, pointer, ContentKeys::kScriptFile);
    // Only files of the content folder: no absolute paths and no way up out of it.
    const std::filesystem::path path(relative);
    // Any .. part is refused, even in sub/../a.shader, which would end up inside the folder again.
    if (path.is_absolute() || std::any_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; }))
        Fail(source, filePointer, "expected a path inside the content folder");
    const std::string full = m_ContentFolder + "/" + relative;
    if (!std::filesystem::is_regular_file(full))
        Fail(source, filePointer, "there is no file content/" + relative);
    std::ifstream stream(full, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (!stream.good() && !stream.eof())
        Fail(source, filePointer, "content/" + relative + " cannot be read");
    if (fields != nullptr && fields->contains("m_Script"))
        Fail(source, filePointer, "the asset's m_Script comes from its file; its fields cannot set it too");
    m_OwnedFields.push_back(std::make_unique<json>(fields != nullptr ? *fields : json::object()));
    (*m_OwnedFields.back())["m_Script"] = text;
    return m_OwnedFields.back().get();
}

// Applies the queued fields now that every file's objects exist. Assets and managers come first,
// then engine components, which join their game objects right after their own fields, and last the
// preload lists.
void DataBuilder::FinishAssets()
{
    for (const PendingFields& pending : m_Pending)
    {
        // A compressed clip is authored with plain rotation curves; its read pass would discard them
        // while the flag is set, so the flag is applied after the fields.
        auto compressed = pending.fields->find("m_Compressed");
        if (pending.object->GetClassID() == AnimationClip::kClassID && compressed != pending.fields->end() &&
            compressed->is_boolean())
        {
            nlohmann::json plain = *pending.fields;
            plain.erase("m_Compressed");
            PatchObjectFields(*pending.object, plain, *pending.source, pending.pointer, *this);
            static_cast<AnimationClip*>(pending.object)->m_Compressed = compressed->get<bool>();
            continue;
        }
        PatchObjectFields(*pending.object, *pending.fields, *pending.source, pending.pointer, *this);
    }
    m_Pending.clear();
    for (const PendingNativeComponent& pending : m_PendingNativeComponents)
    {
        if (pending.fields != nullptr)
            PatchObjectFields(*pending.component, *pending.fields, *pending.source, pending.pointer, *this);
        // The component stays in the queue until the loop ends, so for a while it is both attached
        // and queued; FindBuiltComponent tries the attached ones first.
        pending.gameObject->AddComponentInternal(static_cast<Zentro::Component*>(pending.component));
    }
    // Cleared only after the loop, because patching one component may look up a later one in this
    // queue.
    m_PendingNativeComponents.clear();
    for (const PendingPreload& pending : m_PendingPreloads)
    {
        for (size_t i = 0; i < pending.list->size(); ++i)
        {
            const std::string pointer = FormatString("/%s/%zu", ContentKeys::kPreload, i);
            // Holds the instance ID; the write hooks turn it into a file and path ID. No wanted
            // class is given, so a name that several objects of the file share cannot be used
            // here.
            pending.preload->m_Assets.emplace_back(Resolve((*pending.list)[i], *pending.source, pointer));
        }
    }
    m_PendingPreloads.clear();
}

// Gives each script component its instance, then its fields, then its place on the game object,
// and finally stores the active flags. Instances are made for all of them in one loop and fields
// in a second.
void DataBuilder::FinishScriptComponents()
{
    std::vector<MonoScript*> scripts;
    for (Object* object : m_Created)
        if (Object::InheritsFromClass(object, MonoScript::kClassID))
            scripts.push_back(static_cast<MonoScript*>(object));
    // Without scripts no managed runtime is needed, and only the active flags remain to be set.
    if (scripts.empty() && m_PendingScriptComponents.empty())
    {
        for (GameObject* gameObject : m_PendingActivations)
            StoreActiveFlag(*gameObject);
        m_PendingActivations.clear();
        return;
    }

    if (m_ScriptManager == nullptr)
        throw ContentError{std::string("content/") + ContentKeys::kManagersFile +
                           ": the content has scripts, so it needs a MonoManager listing their assemblies"};
    for (MonoScript* script : scripts)
        script->RebindScriptClass();

    for (const PendingScriptComponent& pending : m_PendingScriptComponents)
    {
        const std::string scriptPointer = pending.pointer + "/" + ContentKeys::kScript;
        // Resolve goes by name, not by class, so the result is compared with the known MonoScript
        // assets before it is used as one.
        const int32_t scriptID = Resolve((*pending.node)[ContentKeys::kScript], *pending.source, scriptPointer);
        MonoScript* script = nullptr;
        for (MonoScript* candidate : scripts)
            if (candidate->GetInstanceID() == scriptID)
            {
                script = candidate;
                break;
            }
        if (script == nullptr)
            Fail(*pending.source, scriptPointer, "the reference names no MonoScript asset");
        // A script object (no game object) may also be of a ScriptableObject class.
        const bool scriptable = script->GetScriptType() == MonoScript::kScriptTypeScriptableObjectDerived;
        // Only the plain ScriptableObject type is let through, and only without a game object; the
        // editor one is refused in both cases.
        if (const char* problem = ScriptTypeProblem(script->GetScriptType());
            problem != nullptr && !(scriptable && pending.gameObject == nullptr))
            Fail(*pending.source, scriptPointer,
                 "the script's class '" + script->GetScriptFullClassName() + "' of " + script->GetAssemblyName() +
                     " " + problem);
        auto& behaviour = *static_cast<MonoBehaviour*>(pending.behaviour);
        // Unattached, the component makes its instance (running its constructor) and calls nothing else.
        behaviour.SetScript(script);
        if (behaviour.GetInstance() == nullptr)
            Fail(*pending.source, scriptPointer,
                 "an instance of the script's class '" + script->GetScriptFullClassName() + "' could not be made");
    }
    // Fields once every component has its instance: a field may name a script component that comes
    // later in the content, which a managed field can hold only once it has been made.
    for (const PendingScriptComponent& pending : m_PendingScriptComponents)
    {
        auto& behaviour = *static_cast<MonoBehaviour*>(pending.behaviour);
        // The node is a component entry or a whole asset entry; both keep their values under the
        // same fields key.
        if (auto fields = pending.node->find(ContentKeys::kFields); fields != pending.node->end())
            PatchObjectFields(behaviour, *fields, *pending.source, pending.pointer + "/" + ContentKeys::kFields, *this);
        // Joined after its fields are set; until then lookups find the component in the queue.
        if (pending.gameObject != nullptr)
            pending.gameObject->AddComponentInternal(&behaviour);
    }
    m_PendingScriptComponents.clear();
    for (GameObject* gameObject : m_PendingActivations)
        StoreActiveFlag(*gameObject);
    m_PendingActivations.clear();
}

// Fills the ResourceManager's dependency list from its container. It must follow both Finish
// steps, which fill the container and attach the components that a prefab reaches.
void DataBuilder::CollectResourceDependencies()
{
    ResourceManager* resources = nullptr;
    for (const auto& [pathID, object] : FindFile(kMainDataFile)->objects)
        if (object->GetClassID() == ResourceManager::kClassID)
            resources = static_cast<ResourceManager*>(object);
    if (resources == nullptr)
        return;
    // Each resource lists what it reaches (a prefab's components, children and the assets they
    // use), so that loading it by path loads them too; an asset reaching nothing has no entry.
    std::vector<ResourceManager_Dependency> dependent;
    // One asset can be in the container under several paths; its ID is listed once.
    std::set<int32_t> listed;
    for (const auto& [path, reference] : resources->GetContainer())
    {
        Object* asset = reference.Resolve();
        if (asset == nullptr || !listed.insert(asset->GetInstanceID()).second)
            continue;
        std::set<int32_t> reached;
        CollectReferencedObjectIDs(*asset, reached);
        // References can lead back to the asset itself. If asset 40 reaches 40, 41 and 42, its
        // entry lists 41 and 42.
        reached.erase(asset->GetInstanceID());
        if (reached.empty())
            continue;
        ResourceManager_Dependency entry;
        entry.m_Object = PPtr<Object>(asset->GetInstanceID());
        for (int32_t id : reached)
            entry.m_Dependencies.emplace_back(id);
        dependent.push_back(std::move(entry));
    }
    resources->SetDependentAssets(std::move(dependent));
}

// Resolves a reference where no class is expected; -1 matches no class, so a shared name is then
// always ambiguous.
int32_t DataBuilder::Resolve(const json& reference, const ContentFile& file, const std::string& pointer)
{
    return ResolveOfClass(reference, file, pointer, -1);
}

// Finds the object a reference names and returns its instance ID. The class only settles a name
// that several objects share: a sole match is returned whatever its class.
int32_t DataBuilder::ResolveOfClass(const json& reference, const ContentFile& file, const std::string& pointer,
                                    int32_t wantedClass)
{
    if (!reference.is_object())
        Fail(file, pointer, "expected a reference {\"file\": ..., \"name\": ...}");
    CheckKeys(file, reference, pointer,
              {ContentKeys::kReferenceFile, ContentKeys::kReferenceName, ContentKeys::kReferenceComponent});
    const std::string fileName = TextMember(file, reference, pointer, ContentKeys::kReferenceFile);
    const std::string name = TextMember(file, reference, pointer, ContentKeys::kReferenceName);
    OutputFile* target = FindFile(fileName);
    if (target == nullptr)
        Fail(file, pointer + "/" + ContentKeys::kReferenceFile, "the build writes no file '" + fileName + "'");
    auto [found, end] = target->byName.equal_range(name);
    if (found == end)
        Fail(file, pointer + "/" + ContentKeys::kReferenceName, fileName + " holds no object called '" + name + "'");
    // Exactly one candidate may fit the wanted class. With a texture and a material both called
    // Wood, a material field takes the material; with -1 nothing matches and the reference is
    // refused.
    if (std::next(found) != end)
    {
        auto match = end;
        int matches = 0;
        for (auto candidate = found; candidate != end; ++candidate)
            if (wantedClass >= 0 && Object::InheritsFromClass(candidate->second, wantedClass))
                match = candidate, ++matches;
        if (matches != 1)
            Fail(file, pointer + "/" + ContentKeys::kReferenceName,
                 fileName + " holds several objects called '" + name + "' and the field takes any of them");
        found = match;
    }
    if (!reference.contains(ContentKeys::kReferenceComponent))
        return found->second->GetInstanceID();
    const std::string componentPointer = pointer + "/" + ContentKeys::kReferenceComponent;
    const std::string className = TextMember(file, reference, pointer, ContentKeys::kReferenceComponent);
    // byName also holds assets, so the match may be no game object at all.
    auto* gameObject = dynamic_cast<GameObject*>(found->second);
    if (gameObject == nullptr)
        Fail(file, componentPointer, "'" + name + "' is not a game object; only game objects have components");
    const int32_t classID = Object::ClassIDFromName(className.c_str());
    Object* component = classID >= 0 ? FindBuiltComponent(*gameObject, classID) : nullptr;
    if (component == nullptr)
        Fail(file, componentPointer, "the game object '" + name + "' has no '" + className + "' component");
    return component->GetInstanceID();
}

// Finds a component of the class whether it is attached or still queued, since references are
// resolved while components are joining. Null means the object has none in either state.
Object* DataBuilder::FindBuiltComponent(GameObject& gameObject, int32_t classID) const
{
    if (Zentro::Component* attached = gameObject.FindComponentOfClass(classID))
        return attached;
    // Engine components join their game object once their own fields are set, in the order of the
    // content: a reference to the object's own component, or to one of a later object, finds it here.
    for (const PendingNativeComponent& pending : m_PendingNativeComponents)
        if (pending.gameObject == &gameObject && Object::InheritsFromClass(pending.component, classID))
            return pending.component;
    // Script components join once their fields are set, in the same order.
    for (const PendingScriptComponent& pending : m_PendingScriptComponents)
        if (pending.gameObject == &gameObject && Object::InheritsFromClass(pending.behaviour, classID))
            return pending.behaviour;
    return nullptr;
}

// Finds a game object's component by the class name of its script, among attached components and
// then queued ones. The name has to be equal; a script derived from that class does not match.
Object* DataBuilder::FindBuiltScriptComponent(GameObject& gameObject, const std::string& className)
{
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentClassIDAt(i) == MonoBehaviour::kClassID)
            if (auto* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentAt(i));
                behaviour != nullptr && behaviour->GetScript() != nullptr &&
                behaviour->GetScript()->GetScriptClassName() == className)
                return behaviour;
    for (const PendingScriptComponent& pending : m_PendingScriptComponents)
    {
        if (pending.gameObject != &gameObject)
            continue;
        // A queued component may not have its script yet, as during FinishAssets, so the script
        // reference is resolved from its content entry.
        const int32_t scriptID = Resolve((*pending.node)[ContentKeys::kScript], *pending.source,
                                         pending.pointer + "/" + ContentKeys::kScript);
        // The reference may name an asset of another class; the cast then gives null and the entry
        // is passed over here. FinishScriptComponents reports it.
        auto* script = dynamic_cast<MonoScript*>(InstanceIDToObject(scriptID));
        if (script != nullptr && script->GetScriptClassName() == className)
            return pending.behaviour;
    }
    return nullptr;
}

// Resolves a reference for a field of a known type. Where the field wants a component and the
// reference names a game object, the fitting component of that object is taken, so the content
// need not spell it out.
int32_t DataBuilder::ResolveTyped(const json& reference, const ContentFile& file, const std::string& pointer,
                                  const std::string& type)
{
    // Cuts the class out of the type text: PPtr<Camera> has 12 characters, so 6 are taken from
    // index 5, giving Camera. Fewer than 6 characters would make the subtraction wrap.
    std::string className =
        type.size() >= 6 && type.back() == '>' ? type.substr(5, type.size() - 6) : std::string();
    // A script's fields name their class with a '$' before it, an engine class as much as a script's.
    const bool ofScript = className.size() > 1 && className[0] == '$';
    if (ofScript)
        className.erase(0, 1);
    // With its '$' removed, Transform has a class ID like any engine class; a script's own class
    // such as Door has none and stays negative.
    const int32_t classID = className.empty() ? -1 : Object::ClassIDFromName(className.c_str());
    const int32_t id = ResolveOfClass(reference, file, pointer, classID);
    auto* gameObject = dynamic_cast<GameObject*>(InstanceIDToObject(id));
    // An object that is not a game object is returned as found, without comparing its class again.
    if (gameObject == nullptr || className.empty())
        return id;
    // A field of a script's own type: the game object stands for its component of that script.
    if (ofScript && classID < 0)
    {
        // Without such a component the game object's own ID is returned instead of an error.
        Object* behaviour = FindBuiltScriptComponent(*gameObject, className);
        return behaviour != nullptr ? behaviour->GetInstanceID() : id;
    }
    // A field for a GameObject or a plain Object keeps the game object itself.
    if (classID < 0 || !Object::IsClassDerivedFrom(classID, Zentro::Component::kClassID))
        return id;
    // For an engine class a missing component is a fault, unlike the script case above.
    if (Object* component = FindBuiltComponent(*gameObject, classID))
        return component->GetInstanceID();
    Fail(file, pointer, "the game object '" + std::string(gameObject->GetName()) + "' has no " + className + " component");
}

// Serializes all files in memory, then writes them. References are resolved by hooks installed for
// the duration, and the three lists m_Files, writers and streamedImages run in step by index.
void DataBuilder::WriteFiles()
{
    std::error_code error;
    std::filesystem::create_directories(m_OutputFolder, error);
    if (error)
        throw ContentError{m_OutputFolder + ": cannot create the folder: " + error.message()};

    ReferenceHooks hooks;
    for (const std::unique_ptr<OutputFile>& file : m_Files)
        for (const auto& [pathID, object] : file->objects)
            hooks.Place(*object, *file, pathID);

    // Every file is built in memory first: a fault leaves no half-written Data folder behind.
    std::vector<std::unique_ptr<SerializedFileWriter>> writers;
    // Each file's streamed resource image: the bytes of its clips that stream from disc.
    std::vector<std::vector<uint8_t>> streamedImages;
    // Kept to be put back afterwards, as hooks is a local object that must not stay installed.
    PersistentObjectHooks* installed = GetPersistentObjectHooks();
    SetPersistentObjectHooks(&hooks);
    // Faults are noted here and break out of both loops instead of throwing, so the earlier hooks
    // are restored before the error leaves.
    std::string failure;
    for (const std::unique_ptr<OutputFile>& file : m_Files)
    {
        writers.push_back(std::make_unique<SerializedFileWriter>());
        hooks.BeginFile(*file, *writers.back());
        streamedImages.emplace_back();
        for (const auto& [pathID, object] : file->objects)
        {
            bool added;
            if (Object::InheritsFromClass(object, AudioClip::kClassID) &&
                static_cast<AudioClip*>(object)->GetLoadType() == AudioClip::kStreamFromDisc)
            {
                dynamic_array<uint8_t> record(kMemSerializationTemp);
                failure = StreamedClipRecord(*static_cast<AudioClip*>(object), streamedImages.back(), record);
                if (!failure.empty())
                    break;
                // The clip goes in as ready-made bytes, because its record holds a place in the
                // image where AddObject would write the sound itself.
                added = writers.back()->AddObjectData(pathID, AudioClip::kClassID, record.data(), record.size());
            }
            else
                added = writers.back()->AddObject(pathID, *object);
            // The unplaced list is checked after each object, so the message can name the one
            // holding the bad reference.
            if (!added)
                failure = FormatString("%s: the object with path ID %d could not be written", file->name.c_str(), pathID);
            else if (!hooks.Unplaced().empty())
                failure = FormatString("%s: the object with path ID %d (class %s) references an object that no "
                                       "built file holds (instance ID %d)",
                                       file->name.c_str(), pathID, Object::ClassNameOfInstance(object),
                                       hooks.Unplaced().front());
            if (!failure.empty())
                break;
        }
        // Runs on failure too, since the break above leaves only the inner loop.
        hooks.EndFile();
        if (!failure.empty())
            break;
    }
    SetPersistentObjectHooks(installed);
    if (!failure.empty())
        throw ContentError{failure};

    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        const std::string path = m_OutputFolder + "/" + m_Files[i]->name;
        if (!writers[i]->WriteToFile(path))
            throw ContentError{path + ": the file could not be written"};
        // The reader opens the streamed image next to its file by this name; a stale one goes.
        const std::string imagePath = path + ".resS";
        // With an error code passed, remove does not throw, and a missing image is no fault.
        if (streamedImages[i].empty())
            std::filesystem::remove(imagePath, error);
        else if (!WriteBytesToFile(streamedImages[i].data(), streamedImages[i].size(), imagePath))
            throw ContentError{imagePath + ": the file could not be written"};
    }
}

// Destroys every object the build made and empties the files' tables, which would otherwise point
// at them. A second call finds nothing, so both Build and the destructor may call it.
void DataBuilder::DestroyObjects()
{
    // The slot has to be cleared while the manager still exists.
    if (m_ScriptManager != nullptr)
        BuilderScriptHost::ReleaseManager();
    m_ScriptManager = nullptr;
    // Components go before their game objects, which would otherwise destroy them a second time.
    std::stable_partition(m_Created.begin(), m_Created.end(), [](Object* object) {
        return Object::InheritsFromClass(object, Zentro::Component::kClassID);
    });
    for (Object* object : m_Created)
        Object::DestroyObject(object);
    m_Created.clear();
    for (const std::unique_ptr<OutputFile>& file : m_Files)
    {
        file->objects.clear();
        file->byName.clear();
        file->uniqueNames.clear();
    }
}
