/*
 * Checks the table of common managed classes and methods that a manager fills while it loads the
 * engine assembly. The load's console output is captured and searched for the reports of missing
 * entries, and then the table is read entry by entry. Required entries that are missing must be
 * reported once and read as null, while optional ones stay silent.
 */
#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>

#include "MonoTestSupport.h"
#include "support/ConsoleCapture.h"

namespace
{
using CommonScriptingClassesTest = ScriptHostFixture;

TEST_F(CommonScriptingClassesTest, MissingClassesAreReportedOncePerLoadUnlessOptional)
{
    // The second pass shows that the reports come once for each load and not once for the whole
    // process.
    for (int load = 0; load < 2; ++load)
    {
        ConsoleCapture capture;
        MonoManager* manager = LoadManager({"ZentroEngine.dll"});
        const std::string output = capture.Take();
        const CommonScriptingClasses& common = manager->GetCommonClasses();

        // The stand-in engine has no Coroutine, which the engine needs, and no WWW, which it may lack.
        EXPECT_EQ(CountOf(output, "Mono Class Coroutine couldn't be found! This might lead to random crashes later on!"),
                  1u);
        EXPECT_EQ(common.GetClass(kCommonCoroutine), nullptr);
        EXPECT_EQ(CountOf(output, "Mono Class WWW "), 0u);
        EXPECT_EQ(common.GetClass(kCommonWWW), nullptr);
        EXPECT_EQ(CountOf(output, "Mono Class SetupCoroutine and method InvokeMember couldn't be found!"), 1u);
        EXPECT_EQ(CountOf(output, "Mono Class GUIUtility and method BeginGUI"), 0u) << "optional";

        EXPECT_EQ(common.GetClass(kCommonUnused36), nullptr);
        EXPECT_EQ(common.GetMethod(kCommonUnused36), nullptr);
        EXPECT_STREQ(mono_class_get_name(common.GetClass(kCommonMonoBehaviour)), "MonoBehaviour");
        EXPECT_STREQ(mono_class_get_name(common.GetClass(kCommonObject)), "Object");
        EXPECT_STREQ(mono_class_get_name(common.GetClass(kCommonRPC)), "RPC");
        EXPECT_STREQ(mono_class_get_name(common.GetClass(kCommonCollision)), "Collision");
        // Core library classes are compared by pointer with Mono's own getters, which is stricter
        // than the name checks above.
        EXPECT_EQ(common.GetClass(kCommonEnum), mono_get_enum_class());
        EXPECT_EQ(common.GetClass(kCommonInt32), mono_get_int32_class());
        EXPECT_EQ(common.GetClass(kCommonString), mono_get_string_class());
        EXPECT_STREQ(mono_class_get_name(common.GetClass(kCommonIEnumerator)), "IEnumerator");
        EXPECT_EQ(mono_class_get_element_class(common.GetClass(kCommonFloatArray)), mono_get_single_class());
        // The count is one past the last entry; it and -1 must give null instead of reading
        // outside the table.
        EXPECT_EQ(common.GetClass(kCommonScriptingClassCount), nullptr);
        EXPECT_EQ(common.GetClass(-1), nullptr);
        // A class entry holds no method.
        EXPECT_EQ(common.GetMethod(kCommonObject), nullptr);
        Destroy(manager);
    }
}
}
