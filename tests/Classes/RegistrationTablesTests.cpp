/*
 * Checks the tables that bind the player's static parts together: managed module names, plugin
 * functions, and native classes matched against the class table. The first test reads its tables
 * directly and needs no set-up. The second registers the classes, initialises them, and only then
 * looks them up by ID and by name, since the lookups read what those two steps built. It ends by
 * cleaning the class system up again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Classes/RegistrationTables.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "native/plugins/NativePlugins.h"

TEST(RegistrationTablesTest, ModulesAndPluginEntriesInOrder)
{
    // The order is part of the check, since entries are compared by index. A module added to the
    // table needs its name here at the same position, because the loop runs to kStaticModuleCount.
    const std::string modules[] = {"PluginScripts", "GameScripts", "System.Core", "System.Xml",
                                   "System", "ZentroEngine", "mscorlib"};
    const char* const* registered = RegisterStaticModules();
    // Compares addresses, not text: the call must hand back the table itself.
    ASSERT_EQ(registered, kStaticModuleNames);
    for (size_t i = 0; i < kStaticModuleCount; ++i)
        EXPECT_EQ(registered[i], modules[i]) << i;

    size_t count;
    const PluginEntry* entries = GetRegisteredPluginEntries(count);
    // Fatal on a mismatch, because the fixed indices below reach up to 21.
    ASSERT_EQ(count, 22u);
    EXPECT_STREQ(entries[0].name, "Tallyo_StartSession");
    EXPECT_STREQ(entries[7].name, "PurchaseProduct");
    EXPECT_STREQ(entries[11].name, "RestoreGetProductId");
    EXPECT_STREQ(entries[18].name, "MessgeBoxMore");
    EXPECT_STREQ(entries[21].name, "Plakard_Hide");
    // Strings rather than pointers go into the set, so two entries with equal text collapse into
    // one and the size falls below count.
    std::set<std::string> distinct;
    for (size_t i = 0; i < count; ++i)
        distinct.insert(entries[i].name);
    EXPECT_EQ(distinct.size(), count);

    // Every entry is bound to the player's own function.
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(entries[i].function, nullptr) << entries[i].name;
    // The table stores untyped pointers, so each function's address is cast before comparing. The
    // sampled indices are those whose names were checked above, which ties name and function to
    // the same entry.
    EXPECT_EQ(entries[0].function, reinterpret_cast<void*>(&Tallyo_StartSession));
    EXPECT_EQ(entries[7].function, reinterpret_cast<void*>(&PurchaseProduct));
    EXPECT_EQ(entries[11].function, reinterpret_cast<void*>(&RestoreGetProductId));
    EXPECT_EQ(entries[18].function, reinterpret_cast<void*>(&MessgeBoxMore));
    EXPECT_EQ(entries[21].function, reinterpret_cast<void*>(&Plakard_Hide));
}

// Every native the player registers enters the class of the class table with a factory (unless
// abstract), and the core's natives are all among them.
TEST(RegistrationTablesTest, PlayerClassesAreTheCoreAndEveryImplementedClass)
{
    // Registration has to come before InitializeAllClasses, and both before any FindClassInfo
    // below.
    RegisterAllPlayerClasses();
    Object::InitializeAllClasses();
    size_t count;
    const NativeClassRegistration* natives = GetPlayerClassRegistrations(count);
    std::set<int32_t> ids;
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t classID = natives[i].classID;
        // The second member of insert's result is false when the ID was already there, which
        // exposes a class registered twice.
        EXPECT_TRUE(ids.insert(classID).second) << "twice: " << classID;
        const ClassTableRow* row = FindClassTableRow(classID);
        ASSERT_NE(row, nullptr) << classID;
        const ClassInfo* info = Object::FindClassInfo(classID);
        ASSERT_NE(info, nullptr) << row->className;
        EXPECT_EQ(info->className, row->className);
        // Both sides are booleans, so this fails in either direction: a concrete class without a
        // factory, or an abstract one with a factory.
        EXPECT_EQ(info->factory != nullptr, !row->isAbstract) << row->className;
    }
    size_t coreCount;
    const NativeClassRegistration* core = GetNativeClassRegistrations(coreCount);
    // Tests for a subset: the player may register more classes than the core, but may not leave
    // one of the core's out.
    for (size_t i = 0; i < coreCount; ++i)
        EXPECT_EQ(ids.count(core[i].classID), 1u) << core[i].classID;
    for (const char* name : {"Transform", "MonoBehaviour", "PlayerSettings", "TimeManager", "InputManager",
                             "BuildSettings", "QualitySettings", "DelayedCallManager", "TextAsset"})
        EXPECT_EQ(ids.count(Object::ClassIDFromName(name)), 1u) << name;
    // A class of the table the build does not implement is known by name but cannot be produced.
    for (const ClassTableRow& row : kClassTable)
    {
        // Rows with a registered native were checked in the first loop, so only the remaining ones
        // go on.
        if (ids.count(row.classID) != 0)
            continue;
        const ClassInfo* missing = Object::FindClassInfo(Object::ClassIDFromName(row.className));
        ASSERT_NE(missing, nullptr) << row.className;
        EXPECT_EQ(missing->factory, nullptr) << row.className;
    }
    // Comes after the last lookup, so no ClassInfo is read once the class table has been taken
    // down.
    Object::CleanupAllClasses();
}
