/*
 * Builds a small engine around each shader test and takes it down again. SetUp registers classes,
 * makes a device current, starts the shader language, hooks the log and opens a manager over a
 * temporary folder; TearDown undoes this, objects first and classes last. Between the two, tests
 * write asset files through WriteFile, read them back through the manager on the calling thread or
 * a second one, or load a whole sample data folder. Device, log callback, manager slot, hooks and
 * current directory are process-wide, so whatever changes them has to put them back.
 */
#include "ShaderAssetFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "support/ConsoleCapture.h"
#include "support/EngineClasses.h"

namespace
{
// The log callback is a plain function with no user data, so it reaches the running test's list
// through this pointer. It is null while no fixture is set up.
std::vector<std::string>* s_Errors = nullptr;

// Keeps errors and asserts only; warnings and plain messages are dropped, so a test can expect an
// empty list even when the engine is talkative.
void CollectErrors(const char* message, const char*, int32_t logType)
{
    if (s_Errors != nullptr && (logType == kLogTypeError || logType == kLogTypeAssert))
        s_Errors->push_back(message);
}

// Stands in for the persistent manager while a file is written. Only the ID translation does any
// work; the loading calls answer that nothing is there.
class EncodedReferenceHooks : public PersistentObjectHooks
{
public:
    Object* LoadObject(int32_t) override { return nullptr; }
    Object* ReadObjectThreaded(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    int32_t LocalIdentifierToInstanceID(int32_t, int32_t) override { return 0; }
    // The reverse of the fixture's Encoded: 200005 becomes file 2, path 5, and 17 becomes file 0,
    // path 17. Zero and negative IDs become the null reference 0, 0. Path IDs have to stay below
    // 100000, or they would spill into the file ID.
    void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int32_t& pathID) override
    {
        fileID = instanceID > 0 ? instanceID / 100000 : 0;
        pathID = instanceID > 0 ? instanceID % 100000 : 0;
    }
};

// The arguments for ReadAll, packed because a thread entry takes a single pointer. The manager is
// borrowed, not owned.
struct ThreadedRead
{
    PathNamePersistentManager* manager;
    std::string path;
};

void* ReadAll(void* data)
{
    auto* read = static_cast<ThreadedRead*>(data);
    read->manager->LoadFileCompletelyThreaded(read->path, nullptr, nullptr, -1, false, nullptr);
    return nullptr;
}
}

void ShaderTestTexture::RegisterClassInfo()
{
    // The base class has to be known before a class can be derived from it, and it may already
    // have been registered by another row.
    if (Object::FindClassInfo(Texture::kClassID) == nullptr)
        Texture::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Texture::kClassID, "Texture2D", static_cast<int32_t>(sizeof(ShaderTestTexture)),
                         &Object::ProduceInstance<ShaderTestTexture>, false);
}

void ShaderAssetFixture::SetUp()
{
    // The fixture's rows are merged in two steps: extra classes replace rows of the same class
    // here, then the result replaces rows of the same class in the engine's list, so a class ID of
    // the fixture's is not registered twice.
    std::vector<NativeClassRegistration> rows = {
        {TextAsset::kClassID, &TextAsset::RegisterClassInfo, nullptr, nullptr},
        {Shader::kClassID, &Shader::RegisterClassInfo, nullptr, nullptr},
        {Zentro::Material::kClassID, &Zentro::Material::RegisterClassInfo, nullptr, nullptr},
        {ScriptMapper::kClassID, &ScriptMapper::RegisterClassInfo, nullptr, nullptr},
        {ShaderTestTexture::kClassID, &ShaderTestTexture::RegisterClassInfo, nullptr, nullptr},
    };
    const auto sameClass = [](int32_t classID) {
        // The ID is captured by value, because the predicate outlives the call that made it.
        return [classID](const NativeClassRegistration& row) { return row.classID == classID; };
    };
    for (const NativeClassRegistration& extra : ExtraClasses())
    {
        rows.erase(std::remove_if(rows.begin(), rows.end(), sameClass(extra.classID)), rows.end());
        rows.push_back(extra);
    }
    std::vector<NativeClassRegistration> all = NativeClassesWith({});
    for (const NativeClassRegistration& row : rows)
        all.erase(std::remove_if(all.begin(), all.end(), sameClass(row.classID)), all.end());
    all.insert(all.end(), rows.begin(), rows.end());
    RegisterClasses(all);
    InitializeManagerClassIDs();

    m_Device = CreateDevice();
    ASSERT_NE(m_Device, nullptr);
    SetGfxDevice(m_Device.get());
    ShaderLang::InitShaderLang();
    Shader::InstallShaderFinder();
    // Set before the callback is installed, so no report is lost in between.
    s_Errors = &m_Errors;
    SetLogCallback(&CollectErrors, false);

    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/zentro-shaders-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
}

// Called from SetUp, so a test class that wants another renderer kind has to set m_RendererKind in
// its constructor. An override that returns something other than a recording device must not be
// combined with Recording(), which casts unchecked.
std::unique_ptr<GfxDevice> ShaderAssetFixture::CreateDevice()
{
    return std::make_unique<RecordingGfxDevice>(m_RendererKind);
}

void ShaderAssetFixture::TearDown()
{
    // Materials and mapper first (they reach shaders), then shaders; then the library and device.
    for (int32_t classID : {Zentro::Material::kClassID, ScriptMapper::kClassID, Object::kClassID})
    {
        // Collected afresh for each class, so objects destroyed in an earlier round are not met
        // again when the last round asks for everything derived from Object.
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(classID, &alive, false);
        for (Object* object : alive)
            Object::DestroyObject(object);
    }
    // The mapper has just been destroyed; the slot would otherwise keep a dangling pointer into
    // the next test.
    SetManagerSlot(kScriptMapperSlot, nullptr);
    m_Manager.reset();
    SetLogCallback(nullptr, false);
    s_Errors = nullptr;
    Shader::Cleanup();
    SetGfxDevice(nullptr);
    m_Device.reset();
    // A test may have switched the colour space, which is global, so the next one starts from
    // gamma again.
    SetActiveColorSpace(kGammaColorSpace);
    Object::CleanupAllClasses();
    std::error_code error;
    // The error_code form does not throw, so a folder that cannot be removed does not fail the
    // test.
    std::filesystem::remove_all(m_Folder, error);
}

std::string ShaderAssetFixture::WriteFile(const std::string& name, const std::vector<FileObject>& objects,
                                          const std::vector<std::string>& externals)
{
    EncodedReferenceHooks encoding;
    PersistentObjectHooks* installed = GetPersistentObjectHooks();
    // The hooks object lives on this stack frame, so the installed hooks have to be back before
    // the function returns.
    SetPersistentObjectHooks(&encoding);
    SerializedFileWriter writer;
    for (const std::string& external : externals)
    {
        ExternalFileReference reference;
        reference.pathName = PathIn(external);
        writer.AddExternalReference(reference);
    }
    for (const FileObject& entry : objects)
    {
        // EXPECT rather than ASSERT: a fatal check cannot be used in a function returning a value,
        // and the loop must go on to destroy the objects and restore the hooks.
        EXPECT_TRUE(writer.AddObject(entry.pathID, *entry.object)) << "path ID " << entry.pathID;
        Object::DestroyObject(entry.object);
    }
    SetPersistentObjectHooks(installed);
    EXPECT_TRUE(writer.WriteToFile(PathIn(name))) << name;
    return PathIn(name);
}

void ShaderAssetFixture::ReadFileThreaded(const std::string& path)
{
    ThreadedRead read{m_Manager.get(), path};
    Thread thread;
    thread.SetName("ZentroPreload");
    thread.Run(&ReadAll, &read);
    // Waiting here keeps the stack-held arguments alive for as long as the thread uses them, and
    // means the read is finished when the caller goes on.
    thread.WaitForExit(false);
}

Shader* ShaderAssetFixture::MakeShader(const std::string& text)
{
    Shader* shader = Make<Shader>();
    shader->SetScriptText(text);
    return shader;
}

Zentro::Material* ShaderAssetFixture::MakeMaterial(Shader* shader)
{
    return Zentro::Material::CreateMaterial(shader, 0);
}

// The slot only points at the mapper; TearDown destroys it by class and then clears the slot.
ScriptMapper* ShaderAssetFixture::InstallMapper()
{
    ScriptMapper* mapper = Make<ScriptMapper>();
    SetManagerSlot(kScriptMapperSlot, mapper);
    return mapper;
}

ShaderAssetFixture::SampleData ShaderAssetFixture::LoadSampleData(const std::string& dataFolder)
{
    SampleData data;
    // Remembered because the relative names below resolve against the current directory, which is
    // put back once everything is loaded.
    const std::string previous = GetCurrentDirectory();
    SetCurrentDirectory(dataFolder);
    m_Manager->SetPathRemap(PersistentManager::kBuiltinResourcesPath, dataFolder + "/zentro default resources");
    GetBuiltinResourceManager().InitializeResources();

    // Everything is loaded (and parsed) with the console captured; checks come after.
    ConsoleCapture console;
    // Null when the object is absent or of another class; the shader list then stays empty.
    data.mapper = dynamic_cast<ScriptMapper*>(Load("mainData", 5));
    SetManagerSlot(kScriptMapperSlot, data.mapper);
    if (data.mapper != nullptr)
        for (const auto& [reference, name] : data.mapper->GetShaders().m_ObjectToName)
            data.shaders.emplace_back(name, data.mapper->FindShader(name));
    // Other objects join the shared assets over time: the materials are found by class and name.
    const std::string shared = "sharedassets0.assets";
    // (The object table rather than GetAllObjectIDs: that reports the classes these tests do not
    // register.)
    std::vector<int32_t> pathIDs;
    // Without the file no IDs are gathered and the materials map comes back empty, which is left
    // to the caller to check.
    if (SerializedFile* file = m_Manager->GetSerializedFileByPath(shared))
        for (const auto& entry : file->GetObjectTable())
            if (entry.classID == Zentro::Material::kClassID)
                pathIDs.push_back(entry.pathID);
    // Loading starts only after the walk over the object table has ended. If two materials share a
    // name, emplace keeps the one loaded first.
    for (int32_t pathID : pathIDs)
        if (auto* material = dynamic_cast<Zentro::Material*>(Load(shared, pathID)))
            data.materials.emplace(material->GetName(), material);
    data.builtin = GetDefaultParticleMaterial("Default-Diffuse.mat");
    data.output = console.Take();
    SetCurrentDirectory(previous);
    return data;
}
