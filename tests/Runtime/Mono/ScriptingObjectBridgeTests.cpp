/*
 * Checks the link between native objects and their managed wrappers, and the arrays, strings and
 * exceptions that cross the same border. A wrapper stores its object's instance ID and address,
 * and the object holds a GC handle to the wrapper, so the tests follow the link from both ends:
 * after creation, after a collection, after destruction and when two threads bind at once. The
 * text rule used without a runtime is compared with Mono's own decision over several hundred
 * thousand byte sequences. The last tests let managed code call native bodies that raise
 * exceptions and compare the type and message it caught.
 */
#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>

#include <barrier>
#include <random>
#include <thread>

#include "MainBundleEnvironment.h"
#include "MonoTestSupport.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/TrackedReferenceBase.h"
#include "Runtime/Scripting/ScriptingStringValidation.h"
#include "support/ConsoleCapture.h"

namespace
{
// A native script component without its script instance, for the wrapper rule of class 114.
class TestScriptComponent : public EditorExtension
{
public:
    static constexpr int32_t kClassID = 114;
    TestScriptComponent(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    // Registers the class under ID 114 together with its factory function, which lets the tests
    // make an instance by ID like one of any other class.
    static void RegisterClassInfo()
    {
        Object::AddClassInfo(kClassID, 8, "MonoBehaviour", static_cast<int32_t>(sizeof(TestScriptComponent)),
                             &Object::ProduceInstance<TestScriptComponent>, false);
    }

protected:
    // Protected, so a test cannot delete a component or put one on the stack; it has to go through
    // the object system's own creation and destruction.
    ~TestScriptComponent() override = default;
};

class ScriptingObjectBridge : public ScriptHostFixture
{
protected:
    // Without this entry class 114 would not be among the natives this fixture adds, and the test
    // of the component without an instance could not make one.
    void AddNativeClasses(std::vector<NativeClassRegistration>& natives) override
    {
        natives.push_back({TestScriptComponent::kClassID, &TestScriptComponent::RegisterClassInfo, nullptr, nullptr});
    }
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        ConsoleCapture capture;
        m_Manager = LoadManager(MainAssemblies());
        capture.Take();
    }
    // Passes the case name to the managed Catch method and returns its answer, the full type name
    // and the message of the caught exception joined by "|". The 1 selects the overload with one
    // parameter.
    std::string CallCatch(const char* which)
    {
        MonoMethod* method =
            mono_class_get_method_from_name(m_Manager->FindClass("NativeRaise", "Fixtures"), "Catch", 1);
        void* arguments[] = {ScriptingStringNew(which)};
        return ScriptingStringToCpp(reinterpret_cast<MonoString*>(CallStaticMethod(method, arguments)));
    }

    MonoManager* m_Manager = nullptr;
};

TEST_F(ScriptingObjectBridge, WrapperFieldOffsetsComeFromTheRuntimeAndFollowTheHeader)
{
    const EngineWrapperFieldOffsets offsets = GetEngineWrapperFieldOffsets();
    // Two pointer-sized header words, the int32 instance ID, then the pointer at its alignment.
    EXPECT_EQ(offsets.instanceID, static_cast<int32_t>(sizeof(MonoObject)));
    // Rounds the end of the instance ID up to pointer alignment. With 8-byte pointers the header
    // takes 16 bytes, the ID sits at 16, and (16 + 4 + 7) / 8 * 8 gives 24; with 4-byte pointers
    // the pointer follows directly at 12.
    EXPECT_EQ(offsets.cachedPtr, static_cast<int32_t>((sizeof(MonoObject) + sizeof(int32_t) + alignof(void*) - 1) /
                                                      alignof(void*) * alignof(void*)));
    // A script class deriving from the engine's classes keeps them there.
    MonoObject* derived = m_Manager->InstantiateScriptingClass(m_Manager->FindClass("ScriptComponent", "Fixtures"));
    Object* native = Make(EditorExtension::kClassID);
    ASSERT_EQ(BindScriptingObject(derived, native), derived);
    MonoClassField* field = mono_class_get_field_from_name(m_Manager->FindEngineClass("Object"), "m_InstanceID");
    int32_t viaRuntime = 0;
    // Reads the ID through Mono's own field access on a derived script class, so the value stored
    // by the binding has to lie where the runtime believes the field to be.
    mono_field_get_value(derived, field, &viaRuntime);
    EXPECT_EQ(viaRuntime, native->GetInstanceID());
    EXPECT_EQ(GetWrapperCachedPtr(derived), native);
}

TEST_F(ScriptingObjectBridge, AnObjectHasOnePinnedWrapperMadeOnDemand)
{
    Object* object = Make(EditorExtension::kClassID);
    MonoObject* wrapper = ObjectToScriptingObject(object);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(wrapper)), "Object");
    EXPECT_EQ(GetWrapperInstanceID(wrapper), object->GetInstanceID());
    EXPECT_EQ(GetWrapperCachedPtr(wrapper), object);
    EXPECT_EQ(ObjectToScriptingObject(object), wrapper);
    // The wrapper already exists, so the flag makes no difference here: both calls return the same
    // object.
    EXPECT_EQ(InstanceIDToScriptingObject(object->GetInstanceID(), false), wrapper);
    EXPECT_EQ(InstanceIDToScriptingObject(object->GetInstanceID(), true), wrapper);
    EXPECT_EQ(ScriptingObjectToNative(wrapper), object);

    // Nothing but the handle refers to the wrapper now; the collector keeps it where it is.
    mono_gc_collect(mono_gc_max_generation());
    EXPECT_EQ(mono_gchandle_get_target(object->GetScriptingHandle()), wrapper);
    EXPECT_EQ(ObjectToScriptingObject(object), wrapper);

    // A second wrapper offered for a bound object is not bound.
    MonoObject* other = NewWrapperForClassID(EditorExtension::kClassID);
    // The call returns the wrapper that is already bound, not the one offered, so callers must go
    // on with the return value. The rejected wrapper keeps an instance ID of 0.
    EXPECT_EQ(BindScriptingObject(other, object), wrapper);
    EXPECT_EQ(GetWrapperInstanceID(other), 0);

    EXPECT_EQ(ObjectToScriptingObject(nullptr), nullptr);
    EXPECT_EQ(InstanceIDToScriptingObject(0, false), nullptr);
    EXPECT_EQ(InstanceIDToScriptingObject(0, true), nullptr);
    // Even with the flag set, an ID that belongs to no object gives null instead of a wrapper
    // without a native side.
    EXPECT_EQ(InstanceIDToScriptingObject(-424242, true), nullptr);
    EXPECT_EQ(NewWrapperForClassID(-1), nullptr);
    EXPECT_EQ(NewWrapperForClassID(100000), nullptr);
}

TEST_F(ScriptingObjectBridge, AScriptComponentWithoutItsInstanceHasNoWrapper)
{
    Object* component = Make(TestScriptComponent::kClassID);
    ASSERT_NE(component, nullptr);
    // For class 114 the managed side is the script instance itself, so no plain wrapper is made in
    // its place. The handle of 0 checked below shows that the attempt left nothing behind on the
    // component.
    EXPECT_EQ(ObjectToScriptingObject(component), nullptr);
    EXPECT_EQ(component->GetScriptingHandle(), 0u);
}

TEST_F(ScriptingObjectBridge, ADestroyedObjectsWrapperReadsAsNull)
{
    Object* object = Make(EditorExtension::kClassID);
    const int32_t instanceID = object->GetInstanceID();
    MonoObject* wrapper = ObjectToScriptingObject(object);
    // A strong handle of the test's own keeps the wrapper alive past the destruction of its
    // object, so that its fields can still be read afterwards.
    const uint32_t keep = mono_gchandle_new(wrapper, 0);
    Destroy(object);
    // Destruction clears the cached pointer but leaves the ID, and the conversion back to native
    // then gives null instead of a dangling address.
    EXPECT_EQ(GetWrapperCachedPtr(wrapper), nullptr);
    EXPECT_EQ(GetWrapperInstanceID(wrapper), instanceID) << "the wrapper keeps its instance ID";
    EXPECT_EQ(ScriptingObjectToNative(wrapper), nullptr);
    EXPECT_EQ(ScriptingObjectToNative(static_cast<MonoObject*>(nullptr)), nullptr);
    mono_gchandle_free(keep);
}

TEST_F(ScriptingObjectBridge, TwoThreadsBindingOneObjectEndWithOneWrapper)
{
    // Which thread wins depends on timing, so the race is repeated with a new object each round.
    for (int round = 0; round < 50; ++round)
    {
        Object* object = Make(EditorExtension::kClassID);
        MonoObject* results[2] = {};
        MonoObject* offered[2] = {};
        uint32_t keep[2] = {};
        std::barrier start(2);
        // Each thread attaches itself before it touches managed objects, as Mono requires, and
        // makes its own wrapper ahead of the barrier. The two threads then meet at the barrier, so
        // that the binding calls overlap as closely as possible.
        auto bind = [&](int i) {
            AttachScriptingThread(mono_get_root_domain());
            offered[i] = NewWrapperForClassID(EditorExtension::kClassID);
            // The 1 asks for a pinned handle: the raw pointers in offered are read after the
            // threads have ended, so the wrappers must neither be collected nor move until then.
            keep[i] = mono_gchandle_new(offered[i], 1);
            start.arrive_and_wait();
            results[i] = BindScriptingObject(offered[i], object);
            DetachScriptingThread();
        };
        std::thread a(bind, 0);
        std::thread b(bind, 1);
        a.join();
        b.join();
        ASSERT_EQ(results[0], results[1]);
        EXPECT_EQ(ToMonoObject(object->GetCachedScriptingObject()), results[0]);
        // Both results are the same wrapper, so the one offered by the other thread lost. If
        // offered[0] was bound, the loser is 1; it must still have an ID of 0, which means it was
        // never partly bound.
        const int loser = offered[0] == results[0] ? 1 : 0;
        EXPECT_EQ(GetWrapperInstanceID(offered[loser]), 0);
        EXPECT_EQ(GetWrapperInstanceID(results[0]), object->GetInstanceID());
        mono_gchandle_free(keep[0]);
        mono_gchandle_free(keep[1]);
        Destroy(object);
    }
}

TEST_F(ScriptingObjectBridge, ATrackedRecordOwnsOneWrapperThatPointsBack)
{
    MonoClass* handleClass = m_Manager->FindClass("DerivedTrackedHandle", "Fixtures");
    // The record stands for native data that is not an Object: its base class holds the GC handle,
    // and the wrapper stores the record's address in turn.
    struct Record : TrackedReferenceBase
    {
        int payload = 3;
    } record;
    EXPECT_EQ(TrackedObjectToScriptingObject(nullptr, handleClass), nullptr);
    MonoObject* wrapper = TrackedObjectToScriptingObject(&record, handleClass);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(record.m_MonoObjectReference, 0u);
    EXPECT_EQ(mono_gchandle_get_target(record.m_MonoObjectReference), wrapper);
    // The first field of the layout is the base class's address field.
    MonoClassField* pointer = mono_class_get_field_from_name(m_Manager->FindClass("TrackedHandle", "Fixtures"), "m_Ptr");
    void* stored = nullptr;
    mono_field_get_value(wrapper, pointer, &stored);
    EXPECT_EQ(stored, &record);
    EXPECT_EQ(TrackedObjectToScriptingObject(&record, handleClass), wrapper);
    // The record lives on the stack, so the test releases the handle here and the wrapper does not
    // stay reachable after it.
    mono_gchandle_free(record.m_MonoObjectReference);
}

TEST_F(ScriptingObjectBridge, ArraysHoldTheWrappersInOrder)
{
    Object* first = Make(EditorExtension::kClassID);
    Object* second = Make(EditorExtension::kClassID);
    MonoClass* objectClass = m_Manager->FindEngineClass("Object");
    // A null object keeps its place as a null element, so positions in the managed array match
    // those in the native list and the length is 3, not 2.
    MonoArray* array = ScriptingArrayFromObjects(objectClass, {first, nullptr, second});
    ASSERT_EQ(ScriptingArrayLength(array), 3);
    EXPECT_EQ(mono_array_get(array, MonoObject*, 0), ObjectToScriptingObject(first));
    EXPECT_EQ(mono_array_get(array, MonoObject*, 1), nullptr);
    EXPECT_EQ(mono_array_get(array, MonoObject*, 2), ObjectToScriptingObject(second));
    MonoObject* wrappers[] = {ObjectToScriptingObject(second)};
    MonoArray* copied = ScriptingArrayFromWrappers(objectClass, wrappers, 1);
    EXPECT_EQ(ScriptingArraySafeLength(copied), 1);
    EXPECT_EQ(mono_array_get(copied, MonoObject*, 0), wrappers[0]);
    // The safe variant reads a null array as empty.
    EXPECT_EQ(ScriptingArraySafeLength(nullptr), 0);
}

TEST_F(ScriptingObjectBridge, StringsCrossInBothDirections)
{
    // The texts lie on both sides of 256 bytes and include characters of two, three and four UTF-8
    // bytes. The accented one has 250 + 3 + 1 = 254 characters but 255 bytes, so a mix-up of bytes
    // and UTF-16 units shows in the length check below.
    const std::string ascii256(256, 'a');
    const std::string ascii257(257, 'b');
    const std::string accented = std::string(250, 'c') + "caf\xc3\xa9";
    for (const std::string& text : {std::string(), std::string("hello"), ascii256, ascii257, accented,
                                    std::string("\xe2\x82\xac \xf0\x9f\x98\x80")})
    {
        MonoString* managed = ScriptingStringNewFromStd(text);
        ASSERT_NE(managed, nullptr);
        EXPECT_EQ(ScriptingStringToCpp(managed), text);
    }
    EXPECT_EQ(mono_string_length(ScriptingStringNew(accented.c_str())), 254) << "UTF-16 code units";
    EXPECT_EQ(ScriptingStringToCpp(nullptr), "");
    MonoString* fromNull = ScriptingStringNewFromCpp(nullptr);
    ASSERT_NE(fromNull, nullptr);
    EXPECT_EQ(mono_string_length(fromNull), 0);
    // The byte 0xE9 opens a three-byte sequence, but the text ends right after it.
    MonoString* invalid = ScriptingStringNew("abc\xe9");
    ASSERT_NE(invalid, nullptr) << "invalid UTF-8 gives the empty string, never null";
    EXPECT_EQ(mono_string_length(invalid), 0);
}

// The text asset decides without a runtime which texts the runtime makes strings of; the runtime
// itself is the oracle.
TEST_F(ScriptingObjectBridge, TheTextRuleAgreesWithTheRuntime)
{
    MonoDomain* domain = mono_domain_get();
    size_t checked = 0;
    // Compares both decisions for one zero-terminated text and returns whether they agree, so the
    // ASSERT at the call stops at the first difference instead of printing thousands.
    auto agree = [&](const unsigned char* bytes) {
        ++checked;
        const char* text = reinterpret_cast<const char*>(bytes);
        const bool runtime = mono_string_new(domain, text) != nullptr;
        if (IsValidScriptingStringText(text) == runtime)
            return true;
        std::string hex;
        // The bytes are printed in decimal, so 0xE9 appears as 233.
        for (const unsigned char* p = bytes; *p != 0; ++p)
            hex += " " + std::to_string(*p);
        ADD_FAILURE() << "runtime " << runtime << " for bytes" << hex;
        return false;
    };
    // Room for the longest random text: seven bytes and the terminator.
    unsigned char bytes[8] = {};
    // Covers each text of one or two bytes. The first byte starts at 1 because a zero would end
    // the text, while a zero in second place gives the one-byte case.
    for (int a = 1; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
        {
            bytes[0] = static_cast<unsigned char>(a);
            bytes[1] = static_cast<unsigned char>(b);
            bytes[2] = 0;
            ASSERT_TRUE(agree(bytes));
        }
    // Samples three-byte texts with lead bytes from 0xE0 upwards. The odd steps leave out zero,
    // and the other two bytes take values both inside and outside the trailing range 0x80 to 0xBF.
    for (int a = 0xE0; a < 256; ++a)
        for (int b = 1; b < 256; b += 2)
            for (int c = 1; c < 256; c += 5)
            {
                bytes[0] = static_cast<unsigned char>(a);
                bytes[1] = static_cast<unsigned char>(b);
                bytes[2] = static_cast<unsigned char>(c);
                bytes[3] = 0;
                ASSERT_TRUE(agree(bytes));
            }
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int i = 0; i < 200000; ++i)
    {
        const int length = 1 + static_cast<int>(random() % 7);
        for (int k = 0; k < length; ++k)
        {
            unsigned value = random() % 256;
            // Mostly trailing bytes, so that long sequences occur.
            if (random() % 2 != 0)
                value = 0x80 | (value & 0x3F);
            // A zero would cut the text short of its chosen length, so 0x80 takes its place.
            bytes[k] = static_cast<unsigned char>(value == 0 ? 0x80 : value);
        }
        bytes[length] = 0;
        ASSERT_TRUE(agree(bytes));
    }
    // Guards against loops that shrink unnoticed. The counts are 255 * 256 = 65280, then 32 * 128
    // * 51 = 208896, then 200000, together 474176.
    EXPECT_GT(checked, 300000u);
}

TEST_F(ScriptingObjectBridge, NativeBodiesRaiseManagedExceptions)
{
    struct Row
    {
        const char* which;
        std::string caught;
    };
    // Nothing after the bar means an empty message. The last row names an exception class that
    // cannot be used, and the raise then falls back to System.Exception.
    const Row rows[] = {
        {"null", "System.NullReferenceException|"},
        {"range", "System.IndexOutOfRangeException|Index 7 is out of range (max 3)"},
        {"security", "System.Security.SecurityException|No access to the preferences"},
        {"zentro", "ZentroEngine.ZentroException|Tag: Enemy is not defined!"},
        {"format", "System.FormatException|Bad format: 12x"},
        {"missing", "System.Exception|fell back to System.Exception"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CallCatch(row.which), row.caught) << row.which;

    const std::string cut = CallCatch("long");
    // 6000 digits ending in 7, cut at the 5120-byte buffer: 5119 zeros.
    EXPECT_EQ(cut, "System.IndexOutOfRangeException|" + std::string(5119, '0'));
}

TEST_F(ScriptingObjectBridge, ABodyRaisesBeforeItChangesState)
{
    // The counter is global, so it is reset first. Its staying at 0 shows that the exception left
    // the native body before the counting step.
    g_ChecksThenCountsCalls = 0;
    EXPECT_EQ(CallCatch("checks"), "System.IndexOutOfRangeException|value -1 is negative");
    EXPECT_EQ(g_ChecksThenCountsCalls, 0);
}
}
