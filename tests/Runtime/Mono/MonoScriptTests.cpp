/*
 * Checks how a script asset finds its managed class in a fixture assembly, classifies it and fills
 * its method slots. The fixture loads a manager over three assembly names and only then installs a
 * log hook, so what is reported during a bind lands in s_Reports while the console text lands in
 * m_Output. Tests that go through Bind get a fresh script and fresh reports each time, then ask
 * the script about slots, names or messages. The others drive run-time creation, the load hooks
 * and the transfer passes directly. s_Reports is one list for the whole program, so the fixture's
 * set-up empties it.
 */
#include <gtest/gtest.h>

#include <mono/metadata/class.h>

#include "MonoTestSupport.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "support/ConsoleCapture.h"

namespace
{
constexpr const char* kFixtures = "ScriptAssetFixtures.dll";

// The part of a log hook call that the tests compare; RecordReport drops the other arguments.
struct Report
{
    std::string message;
    int32_t mode;
    int32_t instanceID;
};
// Lives outside the fixture because the log hook is a plain function pointer and has no fixture
// object to write to.
std::vector<Report> s_Reports;

// The parameter list has to match the hook's signature, so the unused arguments stay unnamed. The
// message is copied into a std::string, and so the record does not depend on how long the caller's
// text lives.
void RecordReport(const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t mode,
                  int32_t instanceID)
{
    s_Reports.push_back({message, mode, instanceID});
}

class MonoScriptTest : public ScriptHostFixture
{
protected:
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        ConsoleCapture capture;
        // The empty middle name still takes up an index, which puts the fixture assembly at index
        // 2, the one checked below.
        m_Manager = LoadManager({"ZentroEngine.dll", "", kFixtures});
        capture.Take();
        // A fatal failure here leaves SetUp before the hook is installed. The test body is then
        // skipped, but TearDown still runs.
        ASSERT_NE(m_Manager->GetAssemblyImage(2), nullptr);
        // The reports are emptied and the hook is set after the load, so messages from loading the
        // assemblies are never counted as a script's own.
        s_Reports.clear();
        SetLogMessageHook(&RecordReport);
    }
    void TearDown() override
    {
        // The hook and the callback go before the base class destroys the scripts, so nothing
        // logged or announced during the destruction reaches test code.
        SetLogMessageHook(nullptr);
        // Repeats what the remote procedure test does itself, for the case that a test ends early
        // with its callback still set.
        SetRPCRegistrationCallback(nullptr);
        ScriptHostFixture::TearDown();
    }

    // Binds a script of the class; what it reported is in m_Output and s_Reports.
    MonoScript* Bind(const std::string& className, const std::string& nameSpace = "")
    {
        // Clearing first makes s_Reports describe this bind alone. A later direct
        // RebindScriptClass does not pass here and adds to the same list.
        s_Reports.clear();
        ConsoleCapture capture;
        MonoScript* script = MakeScript(className, nameSpace, kFixtures);
        m_Output = capture.Take();
        return script;
    }
    // Engine messages follow the fixed slots: the message with ID 0 sits at slot
    // kMessageSlotCount, the one with ID 3 at kMessageSlotCount + 3.
    static int32_t MessageSlot(const char* name)
    {
        const int32_t id = MessageHandler::Instance().GetMessageIDByName(name);
        // This has to be an EXPECT, because gtest's ASSERT macros return without a value and don't
        // compile in a function that returns one.
        EXPECT_NE(id, -1) << name;
        return MonoScript::kMessageSlotCount + id;
    }
    static std::string MethodName(MonoScript* script, int32_t slot)
    {
        MonoMethod* method = script->GetMethod(slot);
        return method != nullptr ? GetMethodName(method) : "<none>";
    }

    // Not owned here: the manager is in m_Created, and the base TearDown destroys it.
    MonoManager* m_Manager = nullptr;
    std::string m_Output;
};

TEST_F(MonoScriptTest, TheClassDecidesTheScriptType)
{
    struct Row
    {
        const char* className;
        const char* nameSpace;
        int32_t type;
    };
    // "Named" appears twice because the namespace is part of the lookup: with "Game" the class is
    // found, with an empty namespace it is not.
    const Row rows[] = {
        {"PlainScript", "", MonoScript::kScriptTypeMonoBehaviourDerived},
        {"DataAsset", "", MonoScript::kScriptTypeScriptableObjectDerived},
        {"NotAScript", "", MonoScript::kScriptTypeClassNotDerived},
        {"AbstractScript", "", MonoScript::kScriptTypeClassIsAbstract},
        {"PlainScriptRenamed", "", MonoScript::kScriptTypeClassNotFound},
        {"Named", "Game", MonoScript::kScriptTypeMonoBehaviourDerived},
        {"Named", "", MonoScript::kScriptTypeClassNotFound},
    };
    for (const Row& row : rows)
    {
        MonoScript* script = Bind(row.className, row.nameSpace);
        EXPECT_EQ(script->GetScriptType(), row.type) << row.className;
        // Just the two derived types count as usable. A class that is abstract or not derived from
        // a script base is still found, so it has a script class but an empty method list; a class
        // that is not found has neither.
        const bool usable = row.type == MonoScript::kScriptTypeMonoBehaviourDerived ||
                            row.type == MonoScript::kScriptTypeScriptableObjectDerived;
        EXPECT_EQ(script->GetMethods().empty(), !usable) << row.className;
        EXPECT_EQ(script->GetScriptClass() != nullptr, row.type != MonoScript::kScriptTypeClassNotFound)
            << row.className;
    }
    // An assembly that is neither listed nor loaded finds nothing.
    MonoScript* elsewhere = Make<MonoScript>(MonoScript::kClassID);
    // Init only stores the names. The class lookup happens in the explicit rebind, which here
    // meets an assembly name the manager was not given.
    elsewhere->Init("PlainScript", "", "Elsewhere.dll");
    elsewhere->RebindScriptClass();
    EXPECT_EQ(elsewhere->GetScriptType(), MonoScript::kScriptTypeClassNotFound);
    // The namespace and its dot appear only when there is a namespace.
    EXPECT_EQ(Bind("Named", "Game")->GetScriptFullClassName(), "Game.Named");
    EXPECT_EQ(Bind("PlainScript")->GetScriptFullClassName(), "PlainScript");
}

TEST_F(MonoScriptTest, FixedSlotsHoldTheValidMethods)
{
    MonoScript* plain = Bind("PlainScript");
    EXPECT_EQ(m_Output, "");
    EXPECT_EQ(MethodName(plain, MonoScript::kUpdate), "Update");
    EXPECT_EQ(MethodName(plain, MonoScript::kLateUpdate), "LateUpdate");
    EXPECT_EQ(MethodName(plain, MonoScript::kStart), "Start");
    // A Start that is no coroutine fills both the kStart and the kCoroutineStart slot; the
    // CoroutineStart class below fills the second one alone.
    EXPECT_EQ(MethodName(plain, MonoScript::kCoroutineStart), "Start");
    EXPECT_EQ(MethodName(plain, MonoScript::kGUI), "OnGUI");
    EXPECT_EQ(MethodName(plain, MonoScript::kFixedUpdate), "<none>") << "static methods are left out";
    EXPECT_EQ(MethodName(plain, MonoScript::kAwake), "<none>");
    // GetMethodEntry gives null right after the bind, although GetMethod has already returned the
    // method of the same slot.
    EXPECT_EQ(plain->GetMethodEntry(MonoScript::kUpdate), nullptr);

    MonoScript* coroutine = Bind("CoroutineStart");
    EXPECT_EQ(m_Output, "");
    EXPECT_EQ(MethodName(coroutine, MonoScript::kStart), "<none>");
    EXPECT_EQ(MethodName(coroutine, MonoScript::kCoroutineStart), "Start");
}

TEST_F(MonoScriptTest, InvalidMessageMethodsAreReportedOncePerBind)
{
    MonoScript* coroutineUpdate = Bind("CoroutineUpdate");
    // An ASSERT, because the lines below index the first report and must not run on an empty list.
    ASSERT_EQ(s_Reports.size(), 1u) << m_Output;
    EXPECT_EQ(s_Reports[0].message, "Script error: Update() can not be a coroutine.");
    EXPECT_EQ(s_Reports[0].mode, 0x804);
    EXPECT_EQ(s_Reports[0].instanceID, coroutineUpdate->GetInstanceID());
    EXPECT_EQ(MethodName(coroutineUpdate, MonoScript::kUpdate), "<none>");

    MonoScript* withParameters = Bind("UpdateWithParameter");
    EXPECT_EQ(CountOf(m_Output, "Script error: Update() can not take parameters."), 1u) << m_Output;
    EXPECT_EQ(CountOf(m_Output, "Script error: Start() can not take parameters."), 1u) << m_Output;
    // A refused Start leaves both of its slots empty, not just the plain one.
    EXPECT_EQ(MethodName(withParameters, MonoScript::kStart), "<none>");
    EXPECT_EQ(MethodName(withParameters, MonoScript::kCoroutineStart), "<none>");
    // Binding again reports again.
    withParameters->RebindScriptClass();
    // Bind left two reports, for Update and Start, and the direct rebind adds the same two without
    // clearing the list: 2 + 2 = 4.
    EXPECT_EQ(s_Reports.size(), 4u);
}

TEST_F(MonoScriptTest, EngineMessagesAcceptTheParametersTheirKindAllows)
{
    struct Row
    {
        const char* className;
        const char* message;
        // Whether the slot must hold the method; if not, it must be empty.
        bool bound;
        // The exact text of the expected report. An empty text skips the search for one, as for
        // OnTransformChanged, which is neither bound nor reported.
        std::string report;
    };
    const Row rows[] = {
        {"CollisionHandlers", "OnCollisionEnter", true, ""},
        {"CollisionHandlers", "OnCollisionStay", true, ""},
        {"CollisionHandlers", "OnCollisionExit", false,
         "Script error: OnCollisionExit\nThis message parameter has to be of type: Collision\nThe message will be "
         "ignored."},
        {"TriggerHandlers", "OnTriggerEnter", true, ""},
        {"TriggerHandlers", "OnTriggerExit", false,
         "Script error: OnTriggerExit\nThis message parameter has to be of type: Collider\nThe message will be "
         "ignored."},
        {"TriggerHandlers", "OnTriggerStay", false,
         "Script error: OnTriggerStay\nThe message must have 0 or 1 parameters.\nThe message will be ignored."},
        {"MessageParameters", "OnBecameVisible", false,
         "Script error: OnBecameVisible\nThe message may not have any parameters.\nThe message will be ignored."},
        {"MessageParameters", "OnPlayerConnected", true, ""},
        {"MessageParameters", "OnServerInitialized", true, ""},
        // Messages that name a managed class print no expected type.
        {"MessageParameters", "OnLevelWasLoaded", false,
         "Script error: OnLevelWasLoaded\nThis message parameter has to be of type: \nThe message will be ignored."},
        {"MessageParameters", "OnApplicationPause", true, ""},
        {"MessageParameters", "OnJointBreak", true, ""},
        {"MessageParameters", "OnConnectedToServer", true, ""},
        {"MessageParameters", "OnParticleCollision", true, ""},
        {"MessageParameters", "OnControllerColliderHit", true, ""},
        {"MessageParameters", "OnTransformChanged", false, ""},
    };
    // Rows of one class stand together, so each class is bound once and its rows share the script
    // and the reports. MessageParameters has to stay last, because the count after the loop looks
    // at the last class bound: OnBecameVisible and OnLevelWasLoaded make 2.
    std::string boundClass;
    MonoScript* script = nullptr;
    std::vector<Report> reports;
    for (const Row& row : rows)
    {
        if (boundClass != row.className)
        {
            script = Bind(row.className);
            // A copy, so the rows that follow compare against the reports of this class's own
            // bind.
            reports = s_Reports;
            boundClass = row.className;
        }
        SCOPED_TRACE(row.message);
        EXPECT_EQ(MethodName(script, MessageSlot(row.message)), row.bound ? row.message : "<none>");
        if (!row.report.empty())
        {
            size_t found = 0;
            // Whole messages are compared, so a report with extra or different text is not
            // counted, and a repeated one makes the count 2.
            for (const Report& report : reports)
                if (report.message == row.report)
                    ++found;
            EXPECT_EQ(found, 1u) << m_Output;
        }
    }
    // Exactly the refused ones were reported.
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(MonoScriptTest, SignaturesOfFilterAndNetworkMethodsAreChecked)
{
    MonoScript* filters = Bind("Filters");
    EXPECT_EQ(m_Output, "");
    EXPECT_EQ(MethodName(filters, MonoScript::kRenderImageFilter), "OnRenderImage");
    EXPECT_EQ(MethodName(filters, MonoScript::kAudioFilterRead), "OnAudioFilterRead");
    EXPECT_EQ(MethodName(filters, MonoScript::kSerializeNetView), "OnSerializeNetworkView");
    EXPECT_EQ(MethodName(filters, MonoScript::kNetworkInstantiate), "OnNetworkInstantiate");

    MonoScript* bad = Bind("BadFilters");
    // A method with a wrong signature is reported and also left out of its slot, so both effects
    // are checked.
    EXPECT_EQ(MethodName(bad, MonoScript::kRenderImageFilter), "<none>");
    EXPECT_EQ(MethodName(bad, MonoScript::kAudioFilterRead), "<none>");
    EXPECT_EQ(CountOf(m_Output, "Script error: OnRenderImage.\nThe function must have exactly 2 parameters.\nThe "
                                "function will be ignored."),
              1u)
        << m_Output;
    EXPECT_EQ(CountOf(m_Output, "Script error: OnAudioFilterRead.\nThe function parameters have to be of type: "
                                "Single[] and Int32.\nThe function will be ignored."),
              1u)
        << m_Output;
}

TEST_F(MonoScriptTest, TheMethodMapPrefersTheMostDerivedAndStopsAtMonoBehaviour)
{
    MonoScript* child = Bind("ChildScript");
    MonoMethod* who = child->FindMessageMethod("Who");
    ASSERT_NE(who, nullptr);
    // The class that declares the method tells the two apart: ChildScript's own Who must win over
    // an inherited one of the same name.
    EXPECT_STREQ(mono_class_get_name(mono_method_get_class(who)), "ChildScript");
    EXPECT_NE(child->FindMessageMethod("Awake"), nullptr) << "the parent's methods are there";
    EXPECT_EQ(MethodName(child, MonoScript::kAwake), "Awake");
    EXPECT_EQ(child->FindMessageMethod("GetInstanceID"), nullptr) << "MonoBehaviour's bases are not";
    // A scriptable object takes its whole chain.
    EXPECT_NE(Bind("DataAsset")->FindMessageMethod("GetInstanceID"), nullptr);
    // A script whose class was not found still answers lookups, with null.
    EXPECT_EQ(Bind("NoSuchClass")->FindMessageMethod("Update"), nullptr);
}

TEST_F(MonoScriptTest, RemoteProceduresAreAnnouncedWhenTheClassIsBound)
{
    // Static, so that the lambda can use it without a capture; a lambda that captures does not
    // convert to a plain function pointer.
    static std::vector<std::string> s_Announced;
    // A static list outlives the test, so a repeated run in the same process would otherwise start
    // with old names.
    s_Announced.clear();
    SetRPCRegistrationCallback([](const char* name) { s_Announced.push_back(name); });
    Bind("RemoteCalls");
    // The comparison covers the order as well as the names.
    EXPECT_EQ(s_Announced, (std::vector<std::string>{"Fire", "Reload"}));
    SetRPCRegistrationCallback(nullptr);
    Bind("RemoteCalls");
    // Without a callback the second bind announces nothing, so the count stays at the two names of
    // the first.
    EXPECT_EQ(s_Announced.size(), 2u);
}

TEST_F(MonoScriptTest, ARuntimeScriptIsMadeBoundAndListed)
{
    MonoClass* klass = m_Manager->FindClass("Named", "Game");
    MonoScript* script = MonoScript::CreateRuntimeScript(klass);
    ASSERT_NE(script, nullptr);
    // The script was not made through Make, so it is listed by hand; otherwise TearDown would not
    // destroy it.
    m_Created.push_back(script);
    EXPECT_LT(script->GetInstanceID(), 0) << "a run-time instance ID";
    EXPECT_EQ(script->GetClassName(), "Named");
    EXPECT_EQ(script->GetNameSpace(), "Game");
    EXPECT_EQ(script->GetAssemblyName(), kFixtures);
    EXPECT_EQ(script->GetPropertiesHash(), 0u);
    EXPECT_FALSE(script->IsEditorScript());
    EXPECT_EQ(script->GetScriptClass(), klass);
    EXPECT_EQ(MethodName(script, MonoScript::kUpdate), "Update");
    EXPECT_EQ(m_Manager->FindScriptByClass(klass), script);
    EXPECT_EQ(m_Manager->FindScriptByClassName("Named"), script);
    // A null class is answered with null, not with an unbound script.
    EXPECT_EQ(MonoScript::CreateRuntimeScript(nullptr), nullptr);
}

TEST_F(MonoScriptTest, TheLoadHooksRebindUnlessTheLoadingThreadDidIt)
{
    MonoScript* script = Make<MonoScript>(MonoScript::kClassID);
    script->Init("PlainScript", "", kFixtures);
    // With this mode the hook leaves binding to the loading thread, so the type stays
    // uninitialized until OnLoadedThreaded is called below.
    script->OnLoadedOrCreated(kLoadedAndIntegrated);
    EXPECT_EQ(script->GetScriptType(), MonoScript::kScriptTypeNotInitialized);
    // The script asset does not look into the loading thread's record.
    alignas(16) unsigned char record[64] = {};
    script->OnLoadedThreaded(*reinterpret_cast<IntegrationEntry*>(record));
    EXPECT_EQ(script->GetScriptType(), MonoScript::kScriptTypeMonoBehaviourDerived);
    MonoScript* created = Make<MonoScript>(MonoScript::kClassID);
    created->Init("DataAsset", "", kFixtures);
    // With the run-time creation mode the same hook binds at once, without a threaded step.
    created->OnLoadedOrCreated(kCreatedAtRuntime);
    EXPECT_EQ(created->GetScriptType(), MonoScript::kScriptTypeScriptableObjectDerived);
    EXPECT_TRUE(created->SkipReferencesInCollection());
    EXPECT_EQ(created->GetScriptClassName(), "DataAsset");
}

TEST_F(MonoScriptTest, TheNamingFieldsSurviveTheTransferPasses)
{
    MonoScript* source = Make<MonoScript>(MonoScript::kClassID);
    source->Init("Named", "Game", kFixtures);
    // A negative order shows that the sign survives the round trip.
    source->SetExecutionOrder(-20);
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*source, buffer, kNoTransferOptions);
    MonoScript* target = Make<MonoScript>(MonoScript::kClassID);
    ReadObjectFromBuffer(*target, buffer, kNoTransferOptions);
    EXPECT_EQ(target->GetClassName(), "Named");
    EXPECT_EQ(target->GetNameSpace(), "Game");
    EXPECT_EQ(target->GetAssemblyName(), kFixtures);
    EXPECT_EQ(target->GetExecutionOrder(), -20);
    EXPECT_EQ(target->GetScriptType(), MonoScript::kScriptTypeNotInitialized) << "reading binds nothing";

    TypeTree tree;
    BuildObjectTypeTree(*source, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Type, "MonoScript");
    EXPECT_EQ(tree.m_Version, 4);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    const std::vector<std::string> fields = {"m_ExecutionOrder", "m_PropertiesHash", "m_ClassName",
                                             "m_Namespace",      "m_AssemblyName",   "m_IsEditorScript"};
    // Guards the iterator arithmetic below, which steps back six names from the end and needs at
    // least that many.
    ASSERT_GE(names.size(), fields.size());
    // The name of the named-object base may come first; the text-asset fields never appear.
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(fields.size()), names.end()), fields);
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_Script"), nullptr);
    // Only the low byte of the flags is compared. m_IsEditorScript has its own value there, and
    // m_Name is passed over because it belongs to the base class.
    for (const TypeTree& child : tree.m_Children)
    {
        if (child.m_Name == "m_IsEditorScript")
        {
            EXPECT_EQ(child.m_MetaFlag & 0xFF, 1);
        }
        else if (child.m_Name != "m_Name")
        {
            EXPECT_EQ(child.m_MetaFlag & 0xFF, 16) << child.m_Name;
        }
    }
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_PropertiesHash")->m_Type, "UInt32");
}
}
