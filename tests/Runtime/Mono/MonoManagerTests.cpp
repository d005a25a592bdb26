/*
 * Checks the hosting of managed scripts against real assemblies: which files a MonoManager picks
 * and loads, how classes, methods and scripts are then found, how its data is serialized, and what
 * happens to wrappers around a reload. Where loaded classes are just the setting, LoadManager
 * supplies them; where loading itself is the subject, the test triggers it by hand and reads what
 * was printed. A ConsoleCapture collects text until Take, so the point at which it is opened
 * decides which messages a check sees. The plain TEST cases need no manager but count on a runtime
 * already started in the process, and the thread tests share its one table of attached threads, so
 * each must leave that table empty.
 */
#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "MainBundleEnvironment.h"
#include "MonoTestSupport.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "support/ConsoleCapture.h"

namespace
{
using MonoManagerTest = ScriptHostFixture;

// Gives the full path that the "Loading ..." messages are expected to print. The failure messages
// are matched against the short form "Managed/<name>" instead, so the two forms are not
// interchangeable in the rows below.
std::string ManagedPath(const std::string& name)
{
    return PathJoin(TestDataFolder(), "Managed/" + name);
}

// One assembly list with the outcome its load must have. Position in names is the assembly index,
// and an empty name keeps a place without naming a file, so a file can be put at index 2 with
// nothing at 1. Indices absent from loadedIndices must have no image, and the printed texts are
// searched for as substrings, in no particular order.
struct LoadCase
{
    const char* what;
    std::vector<std::string> names;
    MonoManager::AssemblyLoadResult result;
    std::vector<int32_t> loadedIndices;
    std::vector<std::string> printed;
    std::vector<std::string> notPrinted;
};

TEST_F(MonoManagerTest, LoadResultsFollowTheListAndTheFiles)
{
    // The result tells a broken engine assembly from a broken script assembly. With a bad file at
    // index 2 the engine image at 0 stays loaded; with index 0 missing nothing is loaded, not even
    // the valid file at 2, and no completion message is printed.
    const LoadCase cases[] = {
        {"the engine assembly alone", {"ZentroEngine.dll"}, MonoManager::kEverythingLoaded, {0},
         {"Begin MonoManager ReloadAssembly\n", "Loading " + ManagedPath("ZentroEngine.dll") + " into Zentro Child Domain\n",
          "- Completed reload, in "},
         {"failed"}},
        {"index 1 is never loaded although its file exists",
         {"ZentroEngine.dll", "SecondEntry.dll", "ScriptFixtures.dll"}, MonoManager::kEverythingLoaded, {0, 2},
         {"Loading " + ManagedPath("ScriptFixtures.dll") + " into Zentro Child Domain\n"}, {"SecondEntry"}},
        {"a listed file that is missing is not asked for", {"ZentroEngine.dll", "", "Absent.dll"},
         MonoManager::kEverythingLoaded, {0}, {}, {"Absent"}},
        {"a file that is no assembly", {"ZentroEngine.dll", "", "NotAnAssembly.dll"},
         MonoManager::kFailedLoadingScriptAssemblies, {0},
         {"Failed loading assembly Managed/NotAnAssembly.dll\n",
          "Loading script assembly \"Managed/NotAnAssembly.dll\" failed!"},
         {"Loading " + ManagedPath("NotAnAssembly.dll")}},
        {"a missing engine assembly", {"Absent.dll", "", "ScriptFixtures.dll"}, MonoManager::kFailedLoadingEngineAssembly,
         {}, {"Loading script assembly \"Managed/Absent.dll\" failed!"}, {"- Completed reload"}},
    };
    for (const LoadCase& row : cases)
    {
        SCOPED_TRACE(row.what);
        MonoManager* manager = MakeManager(row.names);
        // Opened after MakeManager so that the output searched below is that of the reload and not
        // of the set-up.
        ConsoleCapture capture;
        const MonoManager::AssemblyLoadResult result = manager->ReloadAssembly(manager->GetAssembliesToLoad());
        const std::string output = capture.Take();
        EXPECT_EQ(result, row.result);
        // Walks all listed indices, not just the expected ones, so an image that was loaded by
        // mistake fails the row too. For {0, 2} with three names the expectations are loaded, not
        // loaded, loaded.
        for (int32_t index = 0; index < static_cast<int32_t>(row.names.size()); ++index)
        {
            const bool loaded = std::find(row.loadedIndices.begin(), row.loadedIndices.end(), index) !=
                                row.loadedIndices.end();
            EXPECT_EQ(manager->GetAssemblyImage(index) != nullptr, loaded) << "index " << index;
        }
        for (const std::string& text : row.printed)
            EXPECT_NE(output.find(text), std::string::npos) << text << "\nin:\n" << output;
        for (const std::string& text : row.notPrinted)
            EXPECT_EQ(output.find(text), std::string::npos) << text << "\nin:\n" << output;
        // Each row uses a manager of its own, given up before the next is made. A second reload of
        // the same manager prints an extra complaint, which would blur the rows.
        Destroy(manager);
    }
}

// After a failed engine load the lookups must answer null instead of failing harder, from the
// manager's own finders through to the free function that makes wrappers.
TEST_F(MonoManagerTest, WithoutTheEngineAssemblyNoClassCanBeFound)
{
    MonoManager* manager = MakeManager({"Absent.dll", "", "ScriptFixtures.dll"});
    ConsoleCapture capture;
    ASSERT_EQ(manager->ReloadAssembly(manager->GetAssembliesToLoad()), MonoManager::kFailedLoadingEngineAssembly);
    capture.Take();
    // ScriptFixtures.dll does load at index 2 when the engine assembly is there, so the null here
    // comes from the engine failure alone.
    EXPECT_EQ(manager->GetAssemblyImage(2), nullptr);
    EXPECT_EQ(manager->FindClass("Calls", "Fixtures"), nullptr);
    EXPECT_EQ(manager->GetClassForClassID(Object::kClassID), nullptr);
    EXPECT_EQ(manager->GetCommonClasses().GetClass(kCommonObject), nullptr);
    EXPECT_EQ(NewWrapperForClassID(Object::kClassID), nullptr);
}

TEST_F(MonoManagerTest, TheLoadHookMakesTheManagerTheScriptManagerAndLoadsOnce)
{
    // Emptied first, so that finding the manager in the slot afterwards proves that the hook put
    // it there.
    SetManagerSlot(kMonoManagerSlot, nullptr);
    MonoManager* manager = Make<MonoManager>(MonoManager::kClassID);
    manager->SetAssemblyNames(MainAssemblies());
    ConsoleCapture capture;
    manager->OnLoadedOrCreated(kLoadedFromFile);
    EXPECT_EQ(GetMonoManagerPtr(), manager);
    EXPECT_NE(manager->GetAssemblyImage(2), nullptr);
    // The hook's own load counts as the first one and must pass without the complaint.
    EXPECT_EQ(CountOf(capture.Take(), "Reload Assembly may not be called multiple times in the player"), 0u);

    // A fresh capture separates the second load from the first. Repeating the load is reported
    // once but still returns kEverythingLoaded, so the result alone does not tell a caller that it
    // loaded twice.
    ConsoleCapture again;
    EXPECT_EQ(manager->ReloadAssembly(manager->GetAssembliesToLoad()), MonoManager::kEverythingLoaded);
    EXPECT_EQ(CountOf(again.Take(), "Reload Assembly may not be called multiple times in the player"), 1u);
}

// The bits are worked out from the list and the files before anything is loaded. Index 0 is set
// even for a name without a file, which leaves it to the load to report the missing engine; index
// 1 is clear; from index 2 on a bit follows the file's presence, so 2 is set and 3, again
// Absent.dll, is clear.
TEST_F(MonoManagerTest, TheBitsToLoadTakeTheEngineAlwaysTheSecondNeverTheRestWhenPresent)
{
    MonoManager* manager = MakeManager({"Absent.dll", "SecondEntry.dll", "ScriptFixtures.dll", "Absent.dll"});
    const DynamicBitset bits = manager->GetAssembliesToLoad();
    ASSERT_EQ(bits.GetBitCount(), 4u);
    EXPECT_TRUE(bits.Test(0));
    EXPECT_FALSE(bits.Test(1));
    EXPECT_TRUE(bits.Test(2));
    EXPECT_FALSE(bits.Test(3));
    EXPECT_EQ(manager->GetAssemblyPath(2), "Managed/ScriptFixtures.dll");
}

TEST_F(MonoManagerTest, EachEngineClassMapsToItsOwnManagedClassOrItsNearestBases)
{
    ConsoleCapture capture;
    MonoManager* manager = LoadManager(MainAssemblies());
    capture.Take();
    struct Row
    {
        int32_t classID;
        const char* managedClass;
    };
    // Pairs of engine class ID and expected managed class. The MonoManager row is the one that
    // tests the walk up the bases: it has no managed class of its own name, so the answer is that
    // of the nearest base that has one, Object.
    const Row rows[] = {
        {Object::kClassID, "Object"},
        {2, "Component"},       // Component
        {8, "Behaviour"},       // Behaviour
        {114, "MonoBehaviour"}, // MonoBehaviour
        {4, "Transform"},       // Transform
        {1, "GameObject"},      // GameObject
        {116, "Object"},        // MonoManager, through GlobalGameManager and GameManager
        {49, "TextAsset"},      // TextAsset
    };
    for (const Row& row : rows)
    {
        MonoClass* klass = manager->GetClassForClassID(row.classID);
        // An ASSERT, because the name checks that follow would hand a null class to Mono.
        ASSERT_NE(klass, nullptr) << row.classID;
        EXPECT_STREQ(mono_class_get_name(klass), row.managedClass) << row.classID;
        EXPECT_STREQ(mono_class_get_namespace(klass), "ZentroEngine");
    }
    // IDs below and beyond the known range must give null and not an access outside a table.
    EXPECT_EQ(manager->GetClassForClassID(-1), nullptr);
    EXPECT_EQ(manager->GetClassForClassID(100000), nullptr);
}

// Runs the finders side by side, as they differ in where they look, what they print and even in
// argument order: FindClass takes the class name before the namespace, while
// FindClassInAnyAssembly and GetScriptClass take the namespace first. Swapping the two strings
// compiles without complaint and simply finds nothing.
TEST_F(MonoManagerTest, ClassesAreFoundByTheRulesOfEachFinder)
{
    ConsoleCapture load;
    MonoManager* manager = LoadManager(MainAssemblies());
    load.Take();
    MonoImage* fixtures = manager->GetAssemblyImage(2);
    ASSERT_NE(fixtures, nullptr);

    MonoClass* calls = manager->FindClass("Calls", "Fixtures");
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(mono_class_get_image(calls), fixtures);
    EXPECT_EQ(manager->GetAssemblyIndex(fixtures), 2);
    // An image that is not in the manager's list, such as the core library's, has index -1, so a
    // result must be checked before it is used as an index.
    EXPECT_EQ(manager->GetAssemblyIndex(mono_get_corlib()), -1);

    {
        ConsoleCapture capture;
        // Calls exists in the script assembly only, so the engine finder must miss it and say so.
        // The true passed on the next line turns that report off.
        EXPECT_EQ(manager->FindEngineClass("Calls"), nullptr);
        EXPECT_EQ(manager->FindEngineClass("NoSuchEngineClass", true), nullptr);
        EXPECT_NE(manager->FindEngineClass("MonoBehaviour"), nullptr);
        EXPECT_EQ(manager->FindEngineMethodSilent("StackTraceUtility", "NoSuchMethod"), nullptr);
        const std::string output = capture.Take();
        // Three of the four lookups above miss, but just the first may speak. The full message
        // pins its wording, and the shorter text, also counted once, shows that the two silent
        // misses printed nothing.
        EXPECT_EQ(CountOf(output, "Mono Class Calls couldn't be found! This might lead to random crashes later on!"), 1u);
        EXPECT_EQ(CountOf(output, "couldn't be found"), 1u) << output;
    }
    {
        ConsoleCapture capture;
        EXPECT_NE(manager->FindEngineMethod("StackTraceUtility", "SetProjectFolder"), nullptr);
        EXPECT_EQ(manager->FindEngineMethod("StackTraceUtility", "NoSuchMethod"), nullptr);
        // A missing method on an existing class is reported with both names; the successful lookup
        // before it adds nothing to the count.
        EXPECT_EQ(CountOf(capture.Take(), "Mono Class StackTraceUtility and method NoSuchMethod couldn't be found! "
                                          "This might lead to random crashes later on!"),
                  1u);
    }
    EXPECT_NE(manager->FindEngineOrEditorMethod("SetupCoroutine", "InvokeMember"), nullptr);
    EXPECT_EQ(manager->FindEngineOrEditorMethod("SetupCoroutine", "NoSuchMethod"), nullptr);
    EXPECT_EQ(manager->FindEngineOrEditorMethod("NoSuchClass", "InvokeMember"), nullptr);

    EXPECT_EQ(FindCoreLibraryClass("System", "String"), mono_get_string_class());
    EXPECT_EQ(FindClassInAnyAssembly("Fixtures", "Calls"), calls);
    EXPECT_EQ(FindClassInAnyAssembly("Fixtures", "NoSuchClass"), nullptr);

    EXPECT_EQ(manager->GetScriptClass("ScriptFixtures.dll", "Fixtures", "Calls"), calls);
    EXPECT_EQ(manager->GetScriptClass("ScriptFixtures.dll", "Fixtures", "NoSuchClass"), nullptr);
    // Listed but not loaded (index 1).
    EXPECT_EQ(manager->GetScriptClass("SecondEntry.dll", "Fixtures", "SecondEntryClass"), nullptr);
    // Not listed: the assemblies the runtime has loaded, by assembly name.
    EXPECT_EQ(manager->GetScriptClass("mscorlib", "System", "String"), mono_get_string_class());
    // An assembly that is neither listed nor loaded gives null, unlike mscorlib above, which the
    // runtime has loaded.
    EXPECT_EQ(manager->GetScriptClass("System.Xml", "System.Xml", "XmlDocument"), nullptr);

    // Being in the engine assembly is not enough: Component counts as an engine class but
    // MonoBehaviour, the base that scripts derive from, does not. Null is accepted as input and
    // gives false.
    EXPECT_TRUE(manager->IsEngineClass(manager->FindEngineClass("Component")));
    EXPECT_FALSE(manager->IsEngineClass(manager->FindEngineClass("MonoBehaviour")));
    EXPECT_FALSE(manager->IsEngineClass(calls));
    EXPECT_FALSE(manager->IsEngineClass(nullptr));

    MonoObject* instance = manager->InstantiateScriptingClass(manager->FindClass("WithConstructor", "Fixtures"));
    ASSERT_NE(instance, nullptr);
    MonoClassField* value = mono_class_get_field_from_name(mono_object_get_class(instance), "m_Value");
    // Starts at -1 so that the expected 0 must have been read from the object. A new Mono object
    // has zeroed fields, so 0 also means that the constructor has not touched this one.
    int32_t stored = -1;
    mono_field_get_value(instance, value, &stored);
    EXPECT_EQ(stored, 0) << "no constructor may run";
    EXPECT_EQ(manager->InstantiateScriptingClass(nullptr), nullptr);
}

// Writes a manager to a buffer, reads it into a second one and then builds the type tree, so that
// the three transfer passes are held to the same layout: the script set first, the assembly names
// after it.
TEST_F(MonoManagerTest, AssemblyNamesAndScriptsSurviveTheTransferPasses)
{
    MonoManager* source = MakeManager({"ZentroEngine.dll", "", "ScriptFixtures.dll"});
    MonoScript* first = Make<MonoScript>(MonoScript::kClassID);
    MonoScript* second = Make<MonoScript>(MonoScript::kClassID);
    // Added in the reverse of the order they were made in, so that a list kept in insertion order
    // would not match the sorted IDs expected below.
    source->AddScript(second);
    source->AddScript(first);

    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*source, buffer, kNoTransferOptions);
    MonoManager* target = Make<MonoManager>(MonoManager::kClassID);
    ReadObjectFromBuffer(*target, buffer, kNoTransferOptions);
    EXPECT_EQ(target->GetAssemblyNames(), source->GetAssemblyNames());
    std::vector<int32_t> ids;
    for (const PPtr<MonoScript>& script : target->GetScripts())
        ids.push_back(script.GetInstanceID());
    std::vector<int32_t> expected = {first->GetInstanceID(), second->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected) << "ordered by instance ID";
    int32_t count;
    // The set opens with its element count, so the first four bytes of the buffer hold 2. A layout
    // that put the assembly names first would put their count there, which is 3.
    memcpy(&count, buffer.data(), sizeof(count));
    EXPECT_EQ(count, 2) << "the script set comes first";

    TypeTree tree;
    BuildObjectTypeTree(*source, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Type, "MonoManager");
    EXPECT_EQ(tree.m_Version, 2);
    ASSERT_EQ(tree.m_Children.size(), 2u);
    // The order of the children must mirror the order of the bytes written above, as a reader that
    // goes by the tree takes the fields in that sequence.
    EXPECT_EQ(tree.m_Children.front().m_Name, "m_Scripts");
    EXPECT_EQ(tree.m_Children.front().m_Type, "set");
    EXPECT_EQ(tree.m_Children.back().m_Name, "m_AssemblyNames");
    const TypeTree* element = FindTypeTreeNodeByPath(tree, "m_Scripts.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_Type, "PPtr<MonoScript>");
}

// The manager refers to scripts by PPtr and does not keep them alive. A script destroyed behind
// its back must neither be found nor linger in the list.
TEST_F(MonoManagerTest, ScriptListFindsDropDestroyedScripts)
{
    ConsoleCapture load;
    MonoManager* manager = LoadManager(MainAssemblies());
    load.Take();
    MonoScript* gone = MakeScript("Calls", "Fixtures", "ScriptFixtures.dll");
    MonoScript* kept = MakeScript("WithConstructor", "Fixtures", "ScriptFixtures.dll");
    manager->AddScript(gone);
    manager->AddScript(kept);
    Destroy(gone);
    EXPECT_EQ(manager->FindScriptByClassName("Calls"), nullptr);
    // Read after the failed find, since it is the finds that clear out dead entries: two scripts
    // were added, one was destroyed, and one is left.
    EXPECT_EQ(manager->GetScripts().size(), 1u);
    EXPECT_EQ(manager->FindScriptByClassName("WithConstructor"), kept);
    EXPECT_EQ(manager->FindScriptByClass(kept->GetScriptClass()), kept);
    EXPECT_EQ(manager->FindScriptByClass(manager->FindClass("Calls", "Fixtures")), nullptr);
}

// Leaves an object with its wrapper and a script alive while their manager goes, then loads with a
// new manager. The reload has to cut the ties of objects it did not create, since their wrappers
// belong to the old load.
TEST_F(MonoManagerTest, AReloadDropsEveryBoundPairAndComplainsAboutLiveScripts)
{
    ConsoleCapture first;
    MonoManager* manager = LoadManager(MainAssemblies());
    first.Take();
    Object* object = Make(18); // EditorExtension: wrapped as ZentroEngine.Object
    MonoObject* wrapper = ObjectToScriptingObject(object);
    ASSERT_NE(wrapper, nullptr);
    // Kept alive on purpose, to be the one MonoScript that the reload complains about. No
    // MonoBehaviour is made, hence the count of 0 for the other message.
    MakeScript("Calls", "Fixtures", "ScriptFixtures.dll");
    Destroy(manager);

    MonoManager* reloaded = MakeManager(MainAssemblies());
    ConsoleCapture second;
    reloaded->ReloadAssembly(reloaded->GetAssembliesToLoad());
    const std::string output = second.Take();
    // The pair must be cut from both sides: the object forgets its wrapper and handle, and the
    // wrapper forgets its native pointer. A link left on either side would lead to the wrong
    // partner later.
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
    EXPECT_EQ(object->GetScriptingHandle(), 0u);
    EXPECT_EQ(GetWrapperCachedPtr(wrapper), nullptr);
    EXPECT_EQ(CountOf(output, "Object::FindAllDerivedObjects (ClassID(MonoScript), NULL) != 0"), 1u);
    EXPECT_EQ(CountOf(output, "Object::FindAllDerivedObjects (ClassID(MonoBehaviour), NULL) != 0"), 0u);
}

TEST_F(MonoManagerTest, DestroyingTheManagerTakesItsWrapperTablesAlong)
{
    ConsoleCapture load;
    MonoManager* manager = LoadManager(MainAssemblies());
    load.Take();
    // The same call is made before and after the destruction, so the null at the end is due to the
    // manager's going and not to a class ID without a wrapper class.
    MonoObject* wrapper = NewWrapperForClassID(2);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(wrapper)), "Component");
    EXPECT_EQ(GetWrapperInstanceID(wrapper), 0) << "a new wrapper is unbound";
    Destroy(manager);
    EXPECT_EQ(GetMonoManagerPtr(), nullptr);
    EXPECT_EQ(NewWrapperForClassID(2), nullptr);
}

TEST(ScriptRuntime, PlatformAssembliesAreThoseInTheSearchPaths)
{
    const std::string managed = PathJoin(TestDataFolder(), "Managed");
    // The rows below are built on this single search path, so the test stops here if the runtime
    // was started with others.
    ASSERT_EQ(GetScriptRuntimeSearchPaths(), std::vector<std::string>{managed});
    struct Row
    {
        std::string path;
        bool platform;
        std::string printed;
    };
    // The same file spelled with backslashes. It must be recognized too, and the message shows the
    // path with forward slashes again.
    std::string backslashed = managed + "/mscorlib.dll";
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // A path counts as platform if its file lies directly in a search path. Sub/Game.dll is below
    // the managed folder but not directly in it, so a mere prefix comparison would give the wrong
    // answer for that row.
    const Row rows[] = {
        {managed + "/mscorlib.dll", true, "Platform assembly: " + managed + "/mscorlib.dll (this message is harmless)\n"},
        {backslashed, true, "Platform assembly: " + managed + "/mscorlib.dll (this message is harmless)\n"},
        {managed + "/Sub/Game.dll", false,
         "Non platform assembly: " + managed + "/Sub/Game.dll (this message is harmless)\n"},
        {"/elsewhere/Game.dll", false, "Non platform assembly: /elsewhere/Game.dll (this message is harmless)\n"},
    };
    for (const Row& row : rows)
    {
        ConsoleCapture capture;
        EXPECT_EQ(IsPlatformAssemblyPath(row.path.c_str()), row.platform) << row.path;
        // Compared as a whole and not searched, so each call must print exactly this one line.
        EXPECT_EQ(capture.Take(), row.printed);
    }
}

// The paths are printed before the start is refused, so seeing them in the log does not mean that
// they took effect. The refusal must also leave the running runtime as it was.
TEST(ScriptRuntime, AStartedRuntimeRefusesASecondStart)
{
    ConsoleCapture capture;
    EXPECT_FALSE(InitializeScriptRuntime({"/nowhere"}, "/nowhere"));
    const std::string output = capture.Take();
    EXPECT_NE(output.find("Mono path[0] = '/nowhere'\n"), std::string::npos);
    EXPECT_NE(output.find("The script runtime is already started"), std::string::npos);
    EXPECT_TRUE(IsScriptRuntimeStarted());
}

TEST_F(MonoManagerTest, FloatArithmeticIsEvaluatedInDoublePrecision)
{
    ConsoleCapture load;
    MonoManager* manager = LoadManager(MainAssemblies());
    load.Take();
    MonoMethod* method = mono_class_get_method_from_name(manager->FindClass("FloatPrecision", "Fixtures"),
                                                         "SumThenDifference", 2);
    ASSERT_NE(method, nullptr);
    // 16777216 is 2 to the power of 24, from where a float can no longer hold each whole number.
    // The sum 16777217 therefore survives only if the intermediate value is kept in double.
    float a = 16777216.0f;
    float b = 1.0f;
    void* arguments[] = {&a, &b};
    MonoObject* result = CallStaticMethod(method, arguments);
    ASSERT_NE(result, nullptr);
    // In single precision 16777216 + 1 rounds back to 16777216 and the difference is 0.
    EXPECT_EQ(*static_cast<float*>(mono_object_unbox(result)), 1.0f);
}

TEST(ScriptingThreads, AThreadIsAttachedOnceAndDetachedAtItsLastDetach)
{
    // Runs on a thread of its own because attachment is counted per thread. Two attaches need two
    // detaches; the third finds nothing left to undo and returns false, as does the first detach
    // of a thread that was not attached.
    std::thread worker([] {
        const ThreadID self = Thread::CurrentThreadID();
        EXPECT_TRUE(pthread_equal(AttachScriptingThread(mono_get_root_domain()), self));
        EXPECT_NE(mono_thread_current(), nullptr);
        EXPECT_TRUE(pthread_equal(AttachScriptingThread(mono_get_root_domain()), self));
        EXPECT_TRUE(DetachScriptingThread());
        EXPECT_TRUE(DetachScriptingThread());
        EXPECT_FALSE(DetachScriptingThread());
    });
    worker.join();
    std::thread stranger([] { EXPECT_FALSE(DetachScriptingThread()); });
    stranger.join();
}

// Fills the table with four threads and lets a fifth try. This works only if the table is empty at
// the start, so a test that leaves a thread attached would make this one fail.
TEST(ScriptingThreads, AFifthThreadFindsTheTableFull)
{
    constexpr int kHolders = 4;
    // Each barrier counts the four holders and the test thread. The first makes sure that all four
    // are attached before the fifth tries; the second keeps them attached until it has finished.
    std::barrier attached(kHolders + 1);
    std::barrier release(kHolders + 1);
    std::atomic<int> attachedCount{0};
    std::vector<std::thread> holders;
    for (int i = 0; i < kHolders; ++i)
        holders.emplace_back([&] {
            // Counted instead of asserted, so that a holder that was refused still reaches both
            // barriers. If one returned early, the others would wait forever.
            if (AttachScriptingThread(mono_get_root_domain()) != ThreadID{})
                ++attachedCount;
            attached.arrive_and_wait();
            release.arrive_and_wait();
            EXPECT_TRUE(DetachScriptingThread());
        });
    attached.arrive_and_wait();
    EXPECT_EQ(attachedCount.load(), kHolders);
    std::thread fifth([] {
        EXPECT_EQ(AttachScriptingThread(mono_get_root_domain()), ThreadID{});
        EXPECT_FALSE(DetachScriptingThread());
    });
    // Joined before the release, as otherwise a holder could free its entry while the fifth thread
    // is still asking.
    fifth.join();
    release.arrive_and_wait();
    for (std::thread& holder : holders)
        holder.join();
    // The entries are free again.
    std::thread later([] {
        EXPECT_NE(AttachScriptingThread(mono_get_root_domain()), ThreadID{});
        EXPECT_TRUE(DetachScriptingThread());
    });
    later.join();
}
}

namespace
{
TEST_F(MonoManagerTest, ScriptConstructorsReachTheRegisteredInternalCall)
{
    ConsoleCapture load;
    MonoManager* manager = LoadManager(MainAssemblies());
    load.Take();
    MonoObject* script = manager->InstantiateScriptingClass(manager->FindClass("ScriptWithConstructor", "Fixtures"));
    MonoObject* exception = nullptr;
    // InstantiateScriptingClass runs no constructor, so it is called here explicitly. The 7 read
    // below can only have been stored by it, as the field starts at 0.
    InvokeDefaultConstructor(script, &exception);
    EXPECT_EQ(exception, nullptr);
    int32_t value = 0;
    mono_field_get_value(script, mono_class_get_field_from_name(mono_object_get_class(script), "m_Value"), &value);
    EXPECT_EQ(value, 7);
}

TEST_F(MonoManagerTest, TheEngineLearnsRequiredComponentsAndEditorScriptsByName)
{
    ConsoleCapture load;
    MonoManager* manager = LoadManager(MainAssemblies());
    load.Take();
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    // The managed methods called here take a System.Type, so the class found by name is turned
    // into its reflection object first. A misspelled fixture name would hand a null class to Mono.
    auto typeOf = [&](const char* name) {
        return mono_type_get_object(mono_domain_get(), mono_class_get_type(manager->FindClass(name, "Fixtures")));
    };
    auto required = [&](const char* name) {
        void* arguments[] = {typeOf(name)};
        return reinterpret_cast<MonoArray*>(CallStaticMethod(common.GetMethod(kCommonGetRequiredComponents), arguments));
    };
    // The answer comes back as a boxed boolean. A null result is read as false, so the test for
    // null must come before the unboxing.
    auto isEditorScript = [&](const char* name) {
        void* arguments[] = {typeOf(name)};
        MonoObject* result = CallStaticMethod(common.GetMethod(kCommonCheckIsEditorScript), arguments);
        return result != nullptr && *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
    };
    // Counts the filled slots, because the length of the array alone does not say how many
    // components are required: NeedsOne gives length 3 but a count of 1.
    auto nonNull = [](MonoArray* array) {
        size_t count = 0;
        for (uintptr_t i = 0; i < mono_array_length(array); ++i)
            count += mono_array_get(array, MonoObject*, i) != nullptr;
        return count;
    };

    // One attribute straight on a MonoBehaviour: its three slots as they are.
    MonoArray* one = required("NeedsOne");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(mono_array_length(one), 3u);
    EXPECT_EQ(nonNull(one), 1u);
    MonoArray* two = required("NeedsTwo");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(mono_array_length(two), 2u);
    // Collected along the chain once a class's base is not MonoBehaviour: no nulls.
    MonoArray* more = required("NeedsMore");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(mono_array_length(more), 2u);
    EXPECT_EQ(nonNull(more), 2u);
    // Without requirements the method returns null and not an empty array, so callers have to
    // check before they ask for the length.
    EXPECT_EQ(required("NeedsNone"), nullptr);

    EXPECT_TRUE(isEditorScript("EditorTool"));
    EXPECT_TRUE(isEditorScript("DerivedTool"));
    EXPECT_FALSE(isEditorScript("NeedsNone"));
}

TEST_F(MonoManagerTest, TheRealEngineAssemblyFillsItsCommonEntries)
{
    ConsoleCapture load;
    MonoManager* manager = LoadManager(MainAssemblies());
    const std::string output = load.Take();
    // The rendering interface's classes are no longer among those the start-up reports missing.
    for (const char* name : {"Camera", "RenderTexture", "LayerMask", "Mesh"})
        EXPECT_EQ(CountOf(output, std::string("Mono Class ") + name + " couldn't be found!"), 0u) << name;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    // Each entry is also checked for its namespace, so a class of the same name from elsewhere
    // does not pass. The ASSERT protects the namespace lookup from a null class.
    for (int32_t index : {kCommonMonoBehaviour, kCommonComponent, kCommonScriptableObject, kCommonSerializeField,
                          kCommonObject, kCommonHideInInspector, kCommonSerializePrivateVariables,
                          kCommonImageEffectOpaque, kCommonImageEffectTransformsToLDR, kCommonCamera,
                          kCommonRenderTexture, kCommonLayerMask, kCommonMesh})
    {
        ASSERT_NE(common.GetClass(index), nullptr) << index;
        EXPECT_STREQ(mono_class_get_namespace(common.GetClass(index)), "ZentroEngine");
    }
    for (int32_t index : {kCommonInvokeMember, kCommonInvokeStatic, kCommonGetRequiredComponents,
                          kCommonCheckIsEditorScript, kCommonExtractStackTrace, kCommonExtractStringFromException,
                          kCommonPostprocessStacktrace})
        EXPECT_NE(common.GetMethod(index), nullptr) << index;
    // This entry has an index but no class and must stay null after a full load, so code that
    // walks the table by index has to expect gaps.
    EXPECT_EQ(common.GetClass(kCommonUnused36), nullptr);
}
}

// A thread that calls scripts block after block (an audio thread) takes one entry for as long as it
// lives; a thread that finds the table full is refused, with one report however often it asks.
TEST(ScriptingThreads, AThreadCallingScriptsAttachesOnceUntilItEndsAndIsRefusedWhenTheTableIsFull)
{
    // Three holders and the mixer fill the table of four. The barriers count five, as the test
    // thread takes part as well.
    constexpr int kHolders = 3;
    std::barrier attached(kHolders + 2);
    std::barrier release(kHolders + 2);
    std::vector<std::thread> holders;
    for (int i = 0; i < kHolders; ++i)
        holders.emplace_back([&] {
            EXPECT_NE(AttachScriptingThread(mono_get_root_domain()), ThreadID{});
            attached.arrive_and_wait();
            release.arrive_and_wait();
            EXPECT_TRUE(DetachScriptingThread());
        });
    std::thread mixer([&] {
        // Three calls on one thread must take a single entry. The thread does not detach itself:
        // its entry has to be given back when it ends, which is why the mixer is joined before the
        // table is tried again.
        for (int block = 0; block < 3; ++block)
            EXPECT_TRUE(EnsureScriptingThread(mono_get_root_domain(), "A test mixer"));
        attached.arrive_and_wait();
        release.arrive_and_wait();
    });
    attached.arrive_and_wait();
    // Opened once all four are attached and read after the refused thread has ended, so the report
    // is looked for in that thread's time only.
    ConsoleCapture capture;
    std::thread refused([] {
        for (int block = 0; block < 3; ++block)
            EXPECT_FALSE(EnsureScriptingThread(mono_get_root_domain(), "A refused mixer"));
    });
    refused.join();
    const std::string output = capture.Take();
    const std::string report = "A refused mixer: this thread cannot call scripts: the runtime's table of 4 attached "
                               "threads is full";
    EXPECT_NE(output.find(report), std::string::npos) << output;
    // The first and the last occurrence are the same position if there is just one. They would
    // also match if there were none, which is why the text is first checked to be present.
    EXPECT_EQ(output.find(report), output.rfind(report)) << "reported once: " << output;
    release.arrive_and_wait();
    for (std::thread& holder : holders)
        holder.join();
    mixer.join();
    // Every entry is free again: the mixer's went with its thread.
    std::vector<std::thread> later;
    for (int i = 0; i < 4; ++i)
        later.emplace_back([] {
            EXPECT_NE(AttachScriptingThread(mono_get_root_domain()), ThreadID{});
            EXPECT_TRUE(DetachScriptingThread());
        });
    for (std::thread& thread : later)
        thread.join();
}
