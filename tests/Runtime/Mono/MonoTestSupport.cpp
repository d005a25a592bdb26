/*
 * Starts the script runtime for a test program and builds the engine's class tables anew around
 * each test. The environment runs once and must come first, since the fixture loads assemblies
 * into the runtime it started. The fixture then registers classes, assigns message IDs and builds
 * the dispatch tables in that order, and hands out objects through Make, which lists them in
 * m_Created. TearDown walks that list backwards before it takes the class tables down.
 */
#include "MonoTestSupport.h"

#include <fstream>

#include "Platform/Host/Host.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "ScriptBindings/BindingTable.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Utilities/ApplicationFolders.h"
#include "Runtime/Utilities/PathNameUtility.h"

ScriptRuntimeEnvironment::ScriptRuntimeEnvironment(std::string bundle, void (*registerCalls)())
    : m_Bundle(std::move(bundle)), m_RegisterCalls(registerCalls)
{
}

void ScriptRuntimeEnvironment::SetUp()
{
    // The bundle folder has to be set before GetDataPath is asked, because the data folder is
    // found through it.
    Host::SetBundleFolder(m_Bundle);
    const std::string managed = PathJoin(GetDataPath(), "Managed");
    InstallEngineInternalCalls();
    ASSERT_TRUE(InitializeScriptRuntime({managed}, managed)) << "the runtime did not start over " << managed;
    // The callback is optional; a null pointer means the program adds no calls of its own.
    if (m_RegisterCalls != nullptr)
        m_RegisterCalls();
}

std::string TestDataFolder()
{
    return GetDataPath();
}

void ScriptHostFixture::SetUp()
{
    size_t count;
    // The call fills count, which the next line uses. The rows are copied because the registration
    // table is const and the fixture needs to extend it.
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    std::vector<NativeClassRegistration> all(natives, natives + count);
    // Until the player's tables list them, the host's classes are added here.
    for (const NativeClassRegistration& row : all)
        ASSERT_TRUE(row.classID != TextAsset::kClassID && row.classID != MonoScript::kClassID &&
                    row.classID != MonoManager::kClassID)
            << "class " << row.classID << " is registered twice";
    all.push_back({TextAsset::kClassID, &TextAsset::RegisterClassInfo, nullptr, nullptr});
    all.push_back({MonoScript::kClassID, &MonoScript::RegisterClassInfo, nullptr, nullptr});
    all.push_back({MonoManager::kClassID, &MonoManager::RegisterClassInfo, nullptr, nullptr});
    // The derived fixture sees the complete list and may replace rows as well as add some, so this
    // comes before the table is registered.
    AddNativeClasses(all);
    RegisterClassTable(all.data(), all.size());
    MessageHandler::Instance().AssignMessageIDs();
    Object::InitializeAllClasses();
    // The classes' own set-up (update managers, the script message handler) before dispatch.
    Object::CallInitializeClass();
    // Last, because the dispatch tables need both the message IDs and the classes' own set-up.
    MessageHandler::Instance().BuildDispatchTables();
}

void ScriptHostFixture::TearDown()
{
    // Scripts first: a manager's destruction takes the class tables with it.
    for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
        Object::DestroyObject(*it);
    // The pointers in the list are dead after the loop. The reverse walk destroyed the manager
    // after the scripts made through it.
    m_Created.clear();
    // The slot is emptied so that it does not name the destroyed manager during the class clean-up
    // or the next test.
    SetManagerSlot(kMonoManagerSlot, nullptr);
    Object::CleanupAllClasses();
}

MonoManager* ScriptHostFixture::MakeManager(const std::vector<std::string>& assemblyNames)
{
    MonoManager* manager = Make<MonoManager>(MonoManager::kClassID);
    if (manager == nullptr)
        return nullptr;
    manager->SetAssemblyNames(assemblyNames);
    SetManagerSlot(kMonoManagerSlot, manager);
    return manager;
}

MonoManager* ScriptHostFixture::LoadManager(const std::vector<std::string>& assemblyNames)
{
    MonoManager* manager = MakeManager(assemblyNames);
    if (manager != nullptr)
        manager->OnLoadedOrCreated(kLoadedFromFile);
    return manager;
}

MonoScript* ScriptHostFixture::MakeScript(const std::string& className, const std::string& nameSpace,
                                          const std::string& assemblyName)
{
    MonoScript* script = Make<MonoScript>(MonoScript::kClassID);
    if (script == nullptr)
        return nullptr;
    // The names come before the hook, because the hook binds the class by them.
    script->Init(className, nameSpace, assemblyName);
    script->OnLoadedOrCreated(kLoadedFromFile);
    return script;
}

void ScriptHostFixture::Destroy(Object* object)
{
    // Taken off the list first, or TearDown would destroy the object a second time.
    std::erase(m_Created, object);
    Object::DestroyObject(object);
}

int LineContaining(const std::string& path, const std::string& text)
{
    // A file that can't be opened yields no lines, so the result is 0, the same as for a text that
    // is not there.
    std::ifstream file(path);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number)
        if (line.find(text) != std::string::npos)
            return number;
    return 0;
}

size_t CountOf(const std::string& output, const std::string& text)
{
    size_t count = 0;
    // The search goes on behind each match, so overlapping matches count once: "aa" occurs once in
    // "aaa". The text must not be empty, since its length is the step.
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size()))
        ++count;
    return count;
}
