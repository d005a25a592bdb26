/*
 * Checks how native code calls managed methods: how an argument is matched to a parameter, what is
 * logged when a call cannot be made, how methods are looked up, which constructor runs, and how a
 * compiled entry stands in for the runtime. The fixture loads the main assemblies and makes one
 * Calls instance before each test. Many of the managed methods answer with a string that names
 * what they received, so a test turns the result into text and compares it. Errors are checked
 * through captured console output, the log hook or the exception slot, and a capture therefore has
 * to begin before the call it observes.
 */
#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <functional>

#include "MainBundleEnvironment.h"
#include "MonoTestSupport.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "support/ConsoleCapture.h"

namespace
{
class ScriptingInvocation : public ScriptHostFixture
{
protected:
    // The capture opens before the assemblies load, and Take discards what loading printed. A
    // failed ASSERT here makes gtest skip the test body, so the tests use m_Calls and m_Instance
    // without checking them again.
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        ConsoleCapture capture;
        m_Manager = LoadManager(MainAssemblies());
        capture.Take();
        m_Calls = m_Manager->FindClass("Calls", "Fixtures");
        ASSERT_NE(m_Calls, nullptr);
        m_Instance = m_Manager->InstantiateScriptingClass(m_Calls);
        ASSERT_NE(m_Instance, nullptr);
    }

    MonoClass* Fixture(const char* name) { return m_Manager->FindClass(name, "Fixtures"); }
    // With the default count of -1 Mono accepts a method with any number of parameters. A name
    // that is not found gives null, which the invocation helpers report instead of calling.
    MonoMethod* Method(MonoClass* klass, const char* name, int count = -1)
    {
        return mono_class_get_method_from_name(klass, name, count);
    }
    // mono_value_box copies the value into the new object, so the address of a parameter is enough
    // and need not outlive the call.
    static MonoObject* BoxInt(int32_t value) { return mono_value_box(mono_domain_get(), mono_get_int32_class(), &value); }
    static MonoObject* BoxFloat(float value) { return mono_value_box(mono_domain_get(), mono_get_single_class(), &value); }
    static MonoObject* BoxDouble(double value)
    {
        return mono_value_box(mono_domain_get(), mono_get_double_class(), &value);
    }
    static MonoObject* BoxBool(bool value)
    {
        // The box is filled from memory of the managed type's size, so the C++ bool is first
        // turned into a MonoBoolean of 0 or 1.
        MonoBoolean flag = value ? 1 : 0;
        return mono_value_box(mono_domain_get(), mono_get_boolean_class(), &flag);
    }
    // Gives a null result and a result of another type their own markers, so a comparison fails
    // with a readable text instead of reading a non-string object as a string. Comparing the class
    // exactly is enough because System.String is sealed.
    static std::string Text(MonoObject* result)
    {
        if (result == nullptr)
            return "<null>";
        if (mono_object_get_class(result) != mono_get_string_class())
            return "<not a string>";
        return ScriptingStringToCpp(reinterpret_cast<MonoString*>(result));
    }

    MonoManager* m_Manager = nullptr;
    MonoClass* m_Calls = nullptr;
    MonoObject* m_Instance = nullptr;
};

TEST_F(ScriptingInvocation, TheArgumentIsMatchedToTheParameterOrConvertedByReflection)
{
    // Boxing copies raw bytes, so the order and size of these fields must agree with the managed
    // Point. The values 1 and 2 come back from TakePoint as "point 1,2".
    struct Point
    {
        int32_t x;
        int32_t y;
    };
    Point point{1, 2};
    MonoObject* boxedPoint = mono_value_box(mono_domain_get(), Fixture("Point"), &point);
    // mono_object_new allocates the object without running a constructor. These two objects serve
    // for their class alone: one fits the Component parameter and the other does not.
    MonoObject* component = mono_object_new(mono_domain_get(), m_Manager->FindEngineClass("Component"));
    MonoObject* notAComponent = mono_object_new(mono_domain_get(), Fixture("WithConstructor"));

    // One call with its expected outcome. A result of "<null>" stands for a null return, as Text
    // writes it, and an empty logged text means that the call must print nothing at all.
    struct Row
    {
        const char* method;
        MonoObject* argument;
        std::string result;
        std::string logged;
    };
    const Row rows[] = {
        {"TakeFloat", BoxFloat(2.5f), "float 2.5", ""},
        // Not a float: reflection widens the int (passed as it is, its bits would read as 4.2E-45).
        {"TakeFloat", BoxInt(3), "float 3", ""},
        {"TakeInt", BoxInt(7), "int 7", ""},
        // Reflection finds no method that takes a float.
        {"TakeInt", BoxFloat(1.5f), "<null>", "MissingMethodException: Method 'Fixtures.Calls.TakeInt' not found."},
        {"TakeBool", BoxBool(true), "bool True", ""},
        {"TakeDouble", BoxDouble(0.25), "double 0.25", ""},
        {"TakeString", reinterpret_cast<MonoObject*>(ScriptingStringNew("hi")), "string hi", ""},
        {"TakeString", BoxInt(4), "<null>", "MissingMethodException: Method 'Fixtures.Calls.TakeString' not found."},
        {"TakePoint", boxedPoint, "point 1,2", ""},
        {"TakeComponent", notAComponent, "<null>",
         "MissingMethodException: Method 'Fixtures.Calls.TakeComponent' not found."},
        {"NoArguments", BoxInt(9), "no arguments", ""},
        {"TakeTwo", BoxInt(1), "<null>",
         "Failed to call function TakeTwo of class Calls\nCalling function TakeTwo with 1 parameter but the function "
         "requires 2."},
        {"TakeTwo", nullptr, "<null>",
         "Failed to call function TakeTwo of class Calls\nCalling function TakeTwo with no parameters but the function "
         "requires 2."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.method));
        // A fresh capture for each row keeps one row's messages from satisfying or spoiling the
        // check of the next.
        ConsoleCapture capture;
        // The class is left null because these are instance methods and m_Instance is the target;
        // a static method would be refused without its class. The last argument is the context
        // object for error messages, which this test does not need.
        MonoObject* result = InvokeScriptingMethodChecked(nullptr, m_Instance, Method(m_Calls, row.method),
                                                          row.argument, nullptr);
        const std::string output = capture.Take();
        EXPECT_EQ(Text(result), row.result);
        if (row.logged.empty())
            EXPECT_EQ(output, "");
        else
            EXPECT_NE(output.find(row.logged), std::string::npos) << output;
    }

    // Objects are passed as they are.
    MonoObject* boxed = BoxInt(5);
    // The pointers are compared, so a boxed int that was unpacked and boxed again on the way would
    // fail even though its value were equal.
    EXPECT_EQ(InvokeScriptingMethodChecked(nullptr, m_Instance, Method(m_Calls, "TakeObject"), boxed, nullptr), boxed);
    EXPECT_EQ(InvokeScriptingMethodChecked(nullptr, m_Instance, Method(m_Calls, "TakeComponent"), component, nullptr),
              component);
}

// A static method takes its target from the class argument, so it runs the same with an instance
// or with null in that place. The conversion rule holds here too: the boxed int 2 arrives as
// "static float 2".
TEST_F(ScriptingInvocation, StaticMethodsAreCalledOnTheClass)
{
    MonoMethod* method = Method(m_Calls, "StaticTakeFloat");
    EXPECT_EQ(Text(InvokeScriptingMethodChecked(m_Calls, m_Instance, method, BoxFloat(1.5f), nullptr)),
              "static float 1.5");
    EXPECT_EQ(Text(InvokeScriptingMethodChecked(m_Calls, nullptr, method, BoxInt(2), nullptr)), "static float 2");
}

TEST_F(ScriptingInvocation, MissingPartsAreReportedWithTheContextObject)
{
    Object* context = Make(18);
    int32_t reportedInstanceID = 0;
    // A lambda without captures cannot name the local variable, so the hook writes through this
    // static pointer, which is set again on each run of the test.
    static int32_t* s_Reported;
    s_Reported = &reportedInstanceID;
    SetLogMessageHook([](const char*, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t,
                         int32_t instanceID) { *s_Reported = instanceID; });
    struct Row
    {
        std::function<MonoObject*()> call;
        std::string message;
    };
    // The calls are wrapped in functions so that each one runs inside its own capture in the loop
    // below, not while the table is built. The rows cover a null method, an instance method
    // without an instance, a static method without a class, and a call by name that has no
    // instance to take a class from.
    const Row rows[] = {
        {[&] { return InvokeScriptingMethodChecked(m_Calls, m_Instance, nullptr, nullptr, context); },
         "Failed to call function because it was null"},
        {[&] { return InvokeScriptingMethodChecked(m_Calls, nullptr, Method(m_Calls, "TakeInt"), BoxInt(1), context); },
         "Failed to call function TakeInt because the instance was null"},
        {[&] {
             return InvokeScriptingMethodChecked(nullptr, nullptr, Method(m_Calls, "StaticNoArguments"), nullptr,
                                                 context);
         },
         "Failed to call function StaticNoArguments because the class was null"},
        {[&] { return CallInstanceMethod(nullptr, "TakeInt", nullptr, context); },
         "Failed to call function TakeInt because the instance was null"},
    };
    for (const Row& row : rows)
    {
        // Cleared for each row; otherwise the ID left by the previous row would pass the check
        // even if this message carried no context.
        reportedInstanceID = 0;
        ConsoleCapture capture;
        EXPECT_EQ(row.call(), nullptr);
        const std::string output = capture.Take();
        // The added line break requires the message to end there, so a longer text with the same
        // beginning does not match.
        EXPECT_NE(output.find(row.message + "\n"), std::string::npos) << output;
        EXPECT_EQ(reportedInstanceID, context->GetInstanceID()) << row.message;
    }
    // The hook writes to a local of this test and must be removed before the test returns. The
    // checks above are EXPECTs, which do not leave the function early; an ASSERT among them could
    // skip this line.
    SetLogMessageHook(nullptr);
}

TEST_F(ScriptingInvocation, MethodsAreFoundThroughTheClassChain)
{
    MonoClass* derived = Fixture("DerivedCalls");
    MonoClass* base = Fixture("BaseCalls");
    MonoObject* instance = m_Manager->InstantiateScriptingClass(derived);

    EXPECT_EQ(Text(CallInstanceMethod(instance, "Who", nullptr, nullptr)), "derived");
    // The last argument chooses the kind: true looks for static methods, false for instance
    // methods. StaticWho is declared on the base and is still found from the derived class, while
    // asking for the wrong kind gives null.
    EXPECT_EQ(mono_method_get_class(FindMethodByNameAndKind(derived, "StaticWho", true)), base);
    EXPECT_EQ(FindMethodByNameAndKind(derived, "StaticWho", false), nullptr);
    EXPECT_EQ(FindMethodByNameAndKind(derived, "Who", true), nullptr);
    // An explicit interface implementation carries the interface's full name in its metadata, so a
    // lookup by the plain name "get_Current" would miss it. Matching the end of the name finds it.
    MonoMethod* current = FindInstanceMethodBySuffix(derived, "get_Current");
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(GetMethodName(current), "System.Collections.IEnumerator.get_Current");
    MonoMethod* who = FindParameterlessInstanceMethod(derived, "Who");
    ASSERT_NE(who, nullptr);
    EXPECT_EQ(GetMethodParameterCount(who), 0);
    EXPECT_EQ(mono_method_get_class(who), derived);
    EXPECT_EQ(FindParameterlessInstanceMethod(derived, "StaticWho"), nullptr);

    EXPECT_EQ(GetReturnClass(Method(m_Calls, "ReturnsTrue")), mono_get_boolean_class());
    EXPECT_STREQ(GetClassName(derived), "DerivedCalls");
    EXPECT_STREQ(GetClassNamespace(derived), "Fixtures");
    MonoReflectionType* type = mono_type_get_object(mono_domain_get(), mono_class_get_type(derived));
    EXPECT_EQ(GetClassFromType(type), derived);
    EXPECT_EQ(GetClassFromType(nullptr), nullptr);

    MonoClass* withList = Fixture("WithList");
    MonoType* listType = mono_field_get_type(mono_class_get_field_from_name(withList, "m_List"));
    MonoType* arrayType = mono_field_get_type(mono_class_get_field_from_name(withList, "m_Array"));
    // A generic list keeps its elements in an inner array field, and that field is what the helper
    // returns. An array type has no such field to offer, so the same call for m_Array gives null.
    MonoClassField* items = GetListFieldOfGenericList(mono_type_get_type(listType), listType);
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(mono_field_get_name(items), "_items");
    EXPECT_EQ(GetListFieldOfGenericList(mono_type_get_type(arrayType), arrayType), nullptr);
}

TEST_F(ScriptingInvocation, StaticCallsByMethodByNameAndByClassName)
{
    EXPECT_EQ(Text(CallStaticMethodByName(m_Calls, "StaticNoArguments", nullptr)), "static");
    {
        ConsoleCapture capture;
        EXPECT_EQ(CallStaticMethodByName(m_Calls, "NoSuchMethod", nullptr), nullptr);
        EXPECT_NE(capture.Take().find("Couldn't call method NoSuchMethod in class Calls because it wasn't found."),
                  std::string::npos);
    }
    MonoBoolean strip = 1;
    void* arguments[] = {ScriptingStringNew("at Game.Thing.Run () [0x00001] in Assets/Thing.cs:3"), &strip};
    EXPECT_EQ(Text(CallMethodByClassName("StackTraceUtility", "PostprocessStacktrace", arguments)),
              "Game.Thing.Run () (at Assets/Thing.cs:3)\n");
    {
        ConsoleCapture capture;
        EXPECT_EQ(CallMethodByClassName("StackTraceUtility", "NoSuchMethod", nullptr), nullptr);
        EXPECT_NE(capture.Take().find("Couldn't call method NoSuchMethod because the method NoSuchMethod couldn't be found."),
                  std::string::npos);
    }

    MonoObject* exception = nullptr;
    ConsoleCapture capture;
    // When the method throws, the call returns null, logs the exception and also hands it over
    // through the slot, so a caller can tell a throw from a method that returned null.
    EXPECT_EQ(CallStaticMethod(Method(m_Calls, "StaticThrows"), nullptr, &exception), nullptr);
    ASSERT_NE(exception, nullptr) << "the twin leaves the exception for the caller";
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "ArgumentException");
    EXPECT_NE(capture.Take().find("ArgumentException: thrown by a static method"), std::string::npos);
}

TEST_F(ScriptingInvocation, OnlyTheClassesOwnParameterlessConstructorRuns)
{
    MonoClass* withConstructor = Fixture("WithConstructor");
    MonoClassField* value = mono_class_get_field_from_name(withConstructor, "m_Value");
    auto valueOf = [&](MonoObject* object) {
        // Starts at -1, which neither case expects, so a read that wrote nothing is not mistaken
        // for the 0 or the 42 checked below.
        int32_t stored = -1;
        mono_field_get_value(object, value, &stored);
        return stored;
    };

    MonoObject* exception = nullptr;
    MonoObject* object = m_Manager->InstantiateScriptingClass(withConstructor);
    InvokeDefaultConstructor(object, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(valueOf(object), 42);

    MonoObject* derived = m_Manager->InstantiateScriptingClass(Fixture("DerivedWithoutConstructor"));
    // The field still holds the zero of a new object, so neither the instantiation nor this call
    // ran the parent's constructor, which would have stored 42. Finding no constructor is not an
    // error either: the slot stays null.
    InvokeDefaultConstructor(derived, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(valueOf(derived), 0) << "the parent's constructor is not searched";

    MonoObject* throwing = m_Manager->InstantiateScriptingClass(Fixture("ThrowingConstructor"));
    InvokeDefaultConstructor(throwing, &exception);
    EXPECT_NE(exception, nullptr);
    // Opened after the first throw, so the text found below must come from the logged variant,
    // which takes no slot and reports the exception itself.
    ConsoleCapture capture;
    InvokeDefaultConstructorLogged(throwing);
    EXPECT_NE(capture.Take().find("InvalidOperationException: thrown by a constructor"), std::string::npos);
}

TEST_F(ScriptingInvocation, CallsWithAnEntryGoDirectOthersThroughTheRuntime)
{
    EXPECT_EQ(GetMethodEntry(Method(m_Calls, "NoArguments")), nullptr) << "no entries under the JIT";

    MonoObject* exception = nullptr;
    // With a null entry the call goes through the runtime by its MonoMethod.
    EXPECT_EQ(Text(InvokeWithEntry(Method(m_Calls, "NoArguments"), nullptr, m_Instance, &exception)), "no arguments");
    EXPECT_TRUE(InvokeWithEntryReturnsTrue(Method(m_Calls, "ReturnsTrue"), nullptr, m_Instance, &exception));
    EXPECT_FALSE(InvokeWithEntryReturnsTrue(Method(m_Calls, "ReturnsFalse"), nullptr, m_Instance, &exception));
    EXPECT_EQ(exception, nullptr);
    // A throw counts as false, so a caller that must tell it from a plain false has to look at the
    // slot.
    EXPECT_FALSE(InvokeWithEntryReturnsTrue(Method(m_Calls, "ThrowsInStep"), nullptr, m_Instance, &exception));
    EXPECT_NE(exception, nullptr);

    // Compiled entries take the instance and the exception slot, as the runtime's thunks do.
    auto entryOf = [&](const char* name) {
        return reinterpret_cast<ScriptingMethodEntry>(mono_method_get_unmanaged_thunk(Method(m_Calls, name)));
    };
    // The method is null here, so the entry alone can have produced the result. The slot still
    // held the exception of ThrowsInStep from above, and the null checked next shows that a
    // successful call clears it.
    EXPECT_EQ(Text(InvokeWithEntry(nullptr, entryOf("NoArguments"), m_Instance, &exception)), "no arguments");
    EXPECT_EQ(exception, nullptr);
    EXPECT_TRUE(InvokeWithEntryReturnsTrue(nullptr, entryOf("ReturnsTrue"), m_Instance, &exception));
    EXPECT_FALSE(InvokeWithEntryReturnsTrue(nullptr, entryOf("ReturnsFalse"), m_Instance, &exception));
    EXPECT_FALSE(InvokeWithEntryReturnsTrue(nullptr, entryOf("ThrowsInStep"), m_Instance, &exception));
    EXPECT_NE(exception, nullptr);
}
}
