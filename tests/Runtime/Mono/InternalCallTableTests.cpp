// The internal-call table against the engine assembly: every external method of ZentroEngine.dll
// (found by reflection over its metadata) has a row, every row names an external method of the
// assembly, each name once, in the registration order, and the runtime binds each to its body.

#include <gtest/gtest.h>

#include <mono/metadata/loader.h>
#include <mono/metadata/tokentype.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "BehaviourTestSupport.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
// The implementation flag of a method bound by name to a native body (ECMA-335, MethodImplAttributes).
constexpr uint32_t kMethodImplInternalCall = 0x1000;

class InternalCallTable : public BehaviourFixture
{
protected:
    // "Namespace.Class::method" of every internal-call method of the engine assembly.
    std::map<std::string, MonoMethod*> ExternalMethods()
    {
        std::map<std::string, MonoMethod*> methods;
        MonoImage* image = m_Manager->GetEngineImage();
        EXPECT_NE(image, nullptr);
        if (image == nullptr)
            return methods;
        const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
        for (int row = 1; row < rows + 1; ++row)
        {
            MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | static_cast<uint32_t>(row));
            if (klass == nullptr)
                continue;
            const std::string nameSpace = mono_class_get_namespace(klass);
            const std::string className = (nameSpace.empty() ? "" : nameSpace + ".") + mono_class_get_name(klass);
            void* iterator = nullptr;
            while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
            {
                uint32_t implementationFlags = 0;
                mono_method_get_flags(method, &implementationFlags);
                if ((implementationFlags & kMethodImplInternalCall) != 0)
                    methods.emplace(className + "::" + mono_method_get_name(method), method);
            }
        }
        return methods;
    }

    static std::string Lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    }
};

TEST_F(InternalCallTable, EveryExternalMethodHasARowAndEveryRowAnExternalMethod)
{
    const std::map<std::string, MonoMethod*> external = ExternalMethods();
    EXPECT_FALSE(external.empty());
    size_t count = 0;
    const InternalCallRow* rows = GetInternalCallTable(count);
    std::set<std::string> registered;
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_NE(rows[i].body, nullptr) << rows[i].name;
        EXPECT_TRUE(registered.insert(rows[i].name).second) << "registered twice: " << rows[i].name;
        EXPECT_TRUE(external.count(rows[i].name) == 1) << "no external method of that name: " << rows[i].name;
    }
    for (const auto& [name, method] : external)
    {
        EXPECT_TRUE(registered.count(name) == 1) << "external method without a native body: " << name;
        // The runtime bound the method to the row's body.
        for (size_t i = 0; i < count; ++i)
        {
            if (name == rows[i].name)
            {
                EXPECT_EQ(mono_lookup_internal_call(method), rows[i].body) << name;
            }
        }
    }
}

TEST_F(InternalCallTable, RowsGoByClassNameWithoutCaseAndConstructorsLast)
{
    size_t count = 0;
    const InternalCallRow* rows = GetInternalCallTable(count);
    ASSERT_GT(count, 0u);
    auto split = [](const std::string& name) {
        const size_t separator = name.find("::");
        return std::make_pair(name.substr(0, separator), name.substr(separator + 2));
    };
    for (size_t i = 1; i < count; ++i)
    {
        const auto [previousClass, previousMethod] = split(rows[i - 1].name);
        const auto [thisClass, thisMethod] = split(rows[i].name);
        SCOPED_TRACE(std::string(rows[i - 1].name) + " then " + rows[i].name);
        if (previousClass == thisClass)
            EXPECT_FALSE(previousMethod == ".ctor" && thisMethod != ".ctor");
        else
            EXPECT_LT(Lower(previousClass), Lower(thisClass));
    }
}

TEST_F(InternalCallTable, ReceiverCheckRaisesForAMissingReceiver)
{
    // A managed script component that no native component owns.
    MonoObject* orphan = mono_object_new(mono_domain_get(), FixtureClass("Coroutines"));
    MonoMethod* stop =
        mono_class_get_method_from_name(m_Manager->FindClass("MonoBehaviour", "ZentroEngine"), "StopAllCoroutines", 0);
    ASSERT_NE(stop, nullptr);
    MonoObject* exception = nullptr;
    mono_runtime_invoke(stop, orphan, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
}
}
