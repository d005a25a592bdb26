// Runs the [ZentroTests.Test] methods of a managed test assembly inside the engine host, one
// GoogleTest test each: the internal-call table installed, the runtime started over the bundle's
// Data/Managed folder, the player's engine classes registered and a script manager in its slot
// loaded with the engine assembly and the test assembly.

#include <gtest/gtest.h>

#include <mono/metadata/tokentype.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "support/ManagedTests.h"
#include "support/ScriptEngineHost.h"

namespace
{
// A function-local static, because ZENTRO_MANAGED_TEST_SETUP adds to the list from static
// initialisers of other source files. The vector is constructed on first use, whichever
// initialiser runs first.
std::vector<void (*)()>& SetUps()
{
    static std::vector<void (*)()> setUps;
    return setUps;
}

std::string ExceptionText(MonoObject* exception)
{
    // ToString is managed code and may itself throw or return null; the exception's class name
    // then stands in for the text.
    MonoObject* failure = nullptr;
    MonoString* text = mono_object_to_string(exception, &failure);
    if (text == nullptr || failure != nullptr)
        return mono_class_get_name(mono_object_get_class(exception));
    return ScriptingStringToCpp(text);
}

class ManagedTest : public testing::Test
{
public:
    explicit ManagedTest(MonoMethod* method) : m_Method(method) {}

    void TestBody() override
    {
        MonoObject* exception = nullptr;
        // No target object and no arguments are passed, which is why RegisterManagedTests accepts
        // only static methods without parameters. The exception is returned through the last
        // argument and becomes a test failure.
        mono_runtime_invoke(m_Method, nullptr, nullptr, &exception);
        if (exception != nullptr)
            FAIL() << ExceptionText(exception);
    }

private:
    MonoMethod* m_Method;
};

bool StartEngine(const std::string& testAssembly)
{
    if (!StartScriptEngine(ManagedTests::kBundle))
        return false;
    for (void (*setUp)() : SetUps())
        setUp();

    // The test assembly must stay third: the check below and main both fetch its image by index 2.
    // Further assemblies are appended behind it so that they do not shift it.
    std::vector<std::string> assemblies = {"ZentroEngine.dll", "", testAssembly};
    for (const char* const* reference = ManagedTests::kReferences; *reference != nullptr; ++reference)
        assemblies.push_back(*reference);
    MonoManager* manager = LoadScriptAssemblies(assemblies);
    if (manager->GetAssemblyImage(2) == nullptr)
    {
        fprintf(stderr, "the test assembly %s did not load\n", testAssembly.c_str());
        return false;
    }
    return true;
}

// Every public static method without parameters that carries the test attribute. -1 (after a
// message) when a marked method is not such a method.
int RegisterManagedTests(MonoImage* image)
{
    // The attribute is looked up in the test assembly itself; without it there can be no tests,
    // and main reports the 0.
    MonoClass* testAttribute = mono_class_from_name(image, "ZentroTests", "TestAttribute");
    if (testAttribute == nullptr)
        return 0;
    int registered = 0;
    const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
    // Metadata rows count from 1, so the last row is included. Row 3 becomes the type token
    // 0x02000003.
    for (int row = 1; row <= rows; ++row)
    {
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | static_cast<uint32_t>(row));
        if (klass == nullptr)
            continue;
        // A null iterator starts the walk at the class's first method; Mono advances it and
        // returns null after the last.
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            // The attribute info belongs to the caller. It is queried first and then freed before
            // the continue, so unmarked methods do not leak it.
            MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(method);
            const bool isTest = attributes != nullptr && mono_custom_attrs_has_attr(attributes, testAttribute);
            if (attributes != nullptr)
                mono_custom_attrs_free(attributes);
            if (!isTest)
                continue;
            uint32_t implementationFlags = 0;
            const uint32_t flags = mono_method_get_flags(method, &implementationFlags);
            const std::string where = std::string(mono_class_get_name(klass)) + "." + mono_method_get_name(method);
            if ((flags & MONO_METHOD_ATTR_STATIC) == 0 ||
                mono_signature_get_param_count(mono_method_signature(method)) != 0)
            {
                fprintf(stderr, "%s: a test must be static and take no parameters\n", where.c_str());
                return -1;
            }
            // GoogleTest calls the factory later, during RUN_ALL_TESTS, and deletes the test it
            // returns. The method pointer is therefore captured by value.
            testing::RegisterTest(mono_class_get_name(klass), mono_method_get_name(method), nullptr, nullptr,
                                  __FILE__, __LINE__, [method]() -> testing::Test* { return new ManagedTest(method); });
            ++registered;
        }
    }
    return registered;
}
}

void ManagedTests::AddSetUp(void (*setUp)())
{
    SetUps().push_back(setUp);
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const std::string testAssembly = ManagedTests::kAssembly;
    if (!StartEngine(testAssembly))
        return 1;
    MonoManager* manager = GetMonoManagerPtr();
    const int registered = RegisterManagedTests(manager->GetAssemblyImage(2));
    // Zero tests count as a failure too, since RUN_ALL_TESTS would otherwise succeed without
    // having run anything. For -1 the message has already been printed.
    if (registered <= 0)
    {
        if (registered == 0)
            fprintf(stderr, "%s holds no [ZentroTests.Test] methods\n", testAssembly.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
