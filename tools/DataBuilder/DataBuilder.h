#pragma once
// Builds the player's Data folder from the content folder: "mainData" (the global managers under
// local identifier slot + 1, then level 0), "level%d" for the later levels, "sharedassets%d.assets"
// for every level, and the built-in resources file. The objects are made with the engine's classes
// and written with the engine's serialized-file writer; references between the files become the
// writer's external references. Script components are made through the hosted managed runtime
// (BuilderScriptHost): their instances hold the script fields that the engine's passes write.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/DataBuilder/FieldPatcher.h"
#include "tools/DataBuilder/WebStreamPacker.h"

class ContentFile;
class MonoManager;
class Object;
class PreloadData;
class Transform;
namespace Zentro
{
class GameObject;
}

class DataBuilder : private ReferenceResolver
{
public:
    static constexpr const char* kMainDataFile = "mainData";
    static constexpr const char* kDefaultResourcesFile = "zentro default resources";
    // Level 0's objects follow the slots of every manager, level and global.
    static constexpr int32_t kFirstMainDataLevelPathID = 24;

    DataBuilder(std::string contentFolder, std::string outputFolder);
    // The built Managed folder (Data/Managed) over which the managed runtime starts when the
    // content has scripts; by default the output folder's Managed folder.
    void SetManagedFolder(std::string managedFolder) { m_ManagedFolder = std::move(managedFolder); }
    ~DataBuilder() override;
    DataBuilder(const DataBuilder&) = delete;
    DataBuilder& operator=(const DataBuilder&) = delete;

    // Reads every content file, makes the objects and writes the files. Throws ContentError with
    // one message naming the file, line and field of the first fault; nothing is written then.
    void Build();

    // The data file of level index: "mainData", then "level%d" from 0.
    static std::string LevelFileName(int32_t index);
    static std::string SharedAssetsFileName(int32_t index);

private:
    // The web streams of build.json, checked against the files the build writes.
    std::vector<WebStreamPackage> ReadWebStreamPackages(const ContentFile& build);

    struct OutputFile
    {
        std::string name;
        int32_t nextPathID = 1;
        // Path ID order is the writer's; the map keeps it.
        std::map<int32_t, Object*> objects;
        // Named objects that references find. Assets of different classes may share a name (the
        // built-in font, its texture and its material are all "Arial.ttf"); a reference to such a
        // name takes the one of the class its field holds.
        std::multimap<std::string, Object*> byName;
        // The names of the file's assets and top-level game objects, which are unique in it; child
        // objects may share names (a hierarchy is searched by its children's names), and a
        // reference to a shared name is refused as ambiguous.
        std::set<std::string> uniqueNames;
    };
    class ReferenceHooks;

    OutputFile& AddFile(const std::string& name, int32_t firstPathID);
    OutputFile* FindFile(const std::string& name);
    Object& Make(OutputFile& file, const std::string& className, int32_t pathID, const ContentFile& source,
                 const std::string& pointer);

    const ContentFile& LoadContent(const std::string& relativePath);
    void BuildManagers(const std::vector<std::string>& levelPaths);
    void BuildScene(OutputFile& file, const ContentFile& source);
    void BuildGameObject(OutputFile& file, const ContentFile& source, const nlohmann::json& node,
                         const std::string& pointer, Transform* parent);
    // The number of the tag a game object names: a built-in tag, or user tag kFirstUserTag + i for
    // the i-th name of managers.json's "TagManager" "tags".
    uint16_t TagNumber(const ContentFile& source, const nlohmann::json& value, const std::string& pointer);
    // The assets are made first and their fields set in FinishAssets, once every file's objects
    // exist, so that any of them can be referenced.
    void BuildAssets(OutputFile& file, const ContentFile& source, bool withPreloadData);
    // The asset's fixed local identifier, or the file's next free one.
    int32_t AssetPathID(const OutputFile& file, const ContentFile& source, const nlohmann::json& asset,
                        const std::string& pointer);
    // The asset's fields with m_Script set to the bytes of its script file.
    const nlohmann::json* WithScriptFile(const ContentFile& source, const nlohmann::json& asset,
                                         const nlohmann::json* fields, const std::string& pointer);
    void FinishAssets();
    // Starts the script host, binds the script assets and gives every script component its script,
    // its instance and its fields, then attaches it and activates its game object.
    void FinishScriptComponents();
    // Fills the resource manager's dependency lists from what each resource references.
    void CollectResourceDependencies();
    // Starts the managed runtime over the built Managed folder and loads the manager's assemblies.
    void StartScriptHost(MonoManager& manager, const ContentFile& source, const std::string& pointer);
    void WriteFiles();
    void DestroyObjects();

    int32_t Resolve(const nlohmann::json& reference, const ContentFile& file, const std::string& pointer) override;
    // The named object, of wantedClass or a class derived from it when several share the name
    // (-1: the name must be unique); a component is looked for on a named game object.
    int32_t ResolveOfClass(const nlohmann::json& reference, const ContentFile& file, const std::string& pointer,
                           int32_t wantedClass);
    int32_t ResolveTyped(const nlohmann::json& reference, const ContentFile& file, const std::string& pointer,
                         const std::string& type) override;
    // The game object's component of the class (or derived from it), attached or still waiting to join.
    Object* FindBuiltComponent(Zentro::GameObject& gameObject, int32_t classID) const;
    // The game object's script component whose script's class has the name (a field of a script
    // type, "PPtr<$Name>"), attached or still waiting for its fields; null when it has none.
    Object* FindBuiltScriptComponent(Zentro::GameObject& gameObject, const std::string& className);

    std::string m_ContentFolder;
    std::string m_OutputFolder;
    std::vector<std::unique_ptr<ContentFile>> m_Sources;
    std::vector<std::unique_ptr<OutputFile>> m_Files;
    std::vector<Object*> m_Created;
    struct PendingFields
    {
        Object* object;
        const ContentFile* source;
        const nlohmann::json* fields;
        std::string pointer;
    };
    std::vector<PendingFields> m_Pending;
    struct PendingPreload
    {
        PreloadData* preload;
        const ContentFile* source;
        const nlohmann::json* list;
    };
    std::vector<PendingPreload> m_PendingPreloads;
    struct PendingScriptComponent
    {
        Object* behaviour;
        // Null for a script-object asset.
        Zentro::GameObject* gameObject;
        const ContentFile* source;
        const nlohmann::json* node;
        std::string pointer;
    };
    std::vector<PendingScriptComponent> m_PendingScriptComponents;
    // Engine components get their fields before they join their game objects.
    struct PendingNativeComponent
    {
        Object* component;
        Zentro::GameObject* gameObject;
        const ContentFile* source;
        const nlohmann::json* fields;
        std::string pointer;
    };
    std::vector<PendingNativeComponent> m_PendingNativeComponents;
    // Game objects that hold script components are activated once those are attached.
    std::vector<Zentro::GameObject*> m_PendingActivations;
    MonoManager* m_ScriptManager = nullptr;
    std::string m_ManagedFolder;
    // Field objects the builder composes (the build settings with their levels).
    std::vector<std::unique_ptr<nlohmann::json>> m_OwnedFields;
};
