#pragma once
// What the script-host tests share: one runtime per test program, started over a bundle's Data
// folder before any test runs, and a fixture that registers the engine's classes with the host's
// classes and loads script managers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Mono/MonoManager.h"

class MonoScript;

// Starts the runtime with the bundle's Data/Managed folder (the bundle becomes the host's bundle
// folder, so its Data folder is the data folder). registerCalls runs after the start and before any
// assembly loads. A runtime that can't start fails every test of the program.
class ScriptRuntimeEnvironment : public testing::Environment
{
public:
    ScriptRuntimeEnvironment(std::string bundle, void (*registerCalls)());
    void SetUp() override;

private:
    std::string m_Bundle;
    void (*m_RegisterCalls)();
};

// The bundle's Data folder.
std::string TestDataFolder();

// The engine classes plus the script host's (TextAsset, MonoScript, MonoManager), registered the
// way the player's tables will register them; the message registry gets its IDs. Everything made
// is destroyed afterwards.
class ScriptHostFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Native classes a test adds to the registry (rows of the class table).
    virtual void AddNativeClasses(std::vector<NativeClassRegistration>& /*natives*/) {}

    // A script manager with the assembly list, in manager slot 5, not loaded yet.
    MonoManager* MakeManager(const std::vector<std::string>& assemblyNames);
    // Made and loaded the way the main data file's load does it (the loaded-or-created hook).
    MonoManager* LoadManager(const std::vector<std::string>& assemblyNames);
    // A script asset naming the class, bound through the manager.
    MonoScript* MakeScript(const std::string& className, const std::string& nameSpace,
                           const std::string& assemblyName);

    template <class T = Object>
    T* Make(int32_t classID)
    {
        Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal);
        if (object != nullptr)
            m_Created.push_back(object);
        return static_cast<T*>(object);
    }
    void Destroy(Object* object);

    std::vector<Object*> m_Created;
};

// The 1-based number of the line of the file that contains the text; 0 when none does.
int LineContaining(const std::string& path, const std::string& text);
// How often the text occurs in the output.
size_t CountOf(const std::string& output, const std::string& text);
