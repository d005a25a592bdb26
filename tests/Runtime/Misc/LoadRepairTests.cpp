// Objects read through the persistent manager are repaired before they wake: damaged managers
// and hierarchies are written to a file and loaded the ways the player loads them (on the main
// thread, object by object; on the loading thread, integrated all at once or within a per-frame
// budget), and each ends repaired.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/Host.h"
#include "Platform/Host/UserDefaults.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Misc/SettingsTestSupport.h"
#include "support/EngineClasses.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
// What a probe component heard, in order: "check" for CheckConsistency, "wake <mode>" for
// OnLoadedOrCreated.
std::vector<std::string>& ProbeLog()
{
    // Built on first use, so the log needs no static initialisation order. One list serves every
    // probe in the process, which is why the fixture and each table row clear it before loading.
    static std::vector<std::string> log;
    return log;
}

// A component without fields of its own that records the calls the loader makes on it; it takes
// the class table's row 33, a component without a native implementation here.
class RepairProbe : public Component
{
public:
    static constexpr int32_t kClassID = 33;
    RepairProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    void CheckConsistency() override
    {
        // The entry is written before the base class runs, and the base call must stay: the row in
        // which a probe is missing from its game object's list expects the ordinary component
        // repair to happen to a probe too.
        ProbeLog().push_back("check");
        Component::CheckConsistency();
    }
    void OnLoadedOrCreated(int32_t mode) override
    {
        // The mode goes into the log as a number, so a row can tell a main thread wake-up ("wake
        // 1") from one after threaded loading ("wake 3").
        ProbeLog().push_back("wake " + std::to_string(mode));
        Component::OnLoadedOrCreated(mode);
    }

    static void RegisterClassInfo()
    {
        // The base class has to be known before a class derived from it is added. It is registered
        // here only when nothing else has done so, because the fixture's list does not name
        // Component itself.
        if (Object::FindClassInfo(Component::kClassID) == nullptr)
            Component::RegisterClassInfo();
        // The name given here is the one the loader's reports print, so the expected texts below
        // say MeshFilter and not RepairProbe. Changing it means changing those texts as well.
        Object::AddClassInfo(kClassID, Component::kClassID, "MeshFilter", static_cast<int32_t>(sizeof(RepairProbe)),
                             &Object::ProduceInstance<RepairProbe>, false);
    }

protected:
    // Protected, so a probe cannot be deleted directly or placed on the stack; it ends through
    // Object::DestroyObject like the other engine objects here.
    ~RepairProbe() override = default;
};

// Errors from any thread.
class ErrorLog
{
public:
    // The hook is a lambda without captures and cannot reach a particular ErrorLog, so the
    // messages live in a static list. Two logs alive at once would therefore share that list, and
    // the first to die would remove the hook for both.
    ErrorLog()
    {
        // Emptied before the hook is set: errors kept from an earlier row would otherwise satisfy,
        // or spoil, the checks of this one.
        Messages().clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&,
                             int32_t mode, int32_t) {
            // The mode is a set of bits. Messages without the error bit are dropped, so a plain
            // log line or a warning cannot break a row that expects silence.
            if (mode & kLogModeError)
            {
                // The hook runs on whichever thread logs, so the loading thread may append while
                // the main thread does the same or reads.
                MutexLock lock(Guard());
                Messages().push_back(message);
            }
        });
    }
    ~ErrorLog() { SetLogMessageHook(nullptr); }
    // Matches by substring, so a row can name just the telling part of a report and leave out
    // object names or text around it.
    bool Holds(const std::string& text)
    {
        MutexLock lock(Guard());
        return std::any_of(Messages().begin(), Messages().end(),
                           [&](const std::string& message) { return message.find(text) != std::string::npos; });
    }
    // Joins the messages with a line break after each one. An empty result means that no error was
    // logged, which is what rows without reports compare against.
    std::string All()
    {
        MutexLock lock(Guard());
        std::string all;
        for (const std::string& message : Messages())
            all += message + "\n";
        return all;
    }

private:
    static Mutex& Guard()
    {
        // Static like the messages it protects, and for the same reason: the hook has no object to
        // take them from.
        static Mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
};

// Receives what the quality settings would apply to the graphics side and ignores it. It reports
// no LOD group manager, so the tests need neither a device nor a renderer.
class QuietApplyTarget final : public QualityApplyTarget
{
public:
    void SetAnisotropicFilteringMode(int32_t) override {}
    void SetMasterTextureLimit(int32_t, bool) override {}
    bool HasLODGroupManager() override { return false; }
    void SetLODBias(float) override {}
    void SetMaximumLODLevel(int32_t) override {}
};

// --- The bytes of the objects, as their read passes take them ---

struct StoredObject
{
    // Path IDs are the identity of an object within its file. References in the bytes of other
    // objects use the same numbers, and 0 stands for no object.
    int32_t pathID;
    int32_t classID;
    std::vector<uint8_t> bytes;
};

// (class ID, path ID) of each component; the game object is inactive, so nothing wakes scripts.
StoredObject GameObjectAt(int32_t pathID, const std::string& name,
                          const std::vector<std::pair<int32_t, int32_t>>& components)
{
    // Writes the component count, then three ints for each component: class ID, file 0 and path
    // ID. The class ID is stored apart from the object it points to, so a row can let the two
    // disagree, as the row naming a game object as a component does.
    DataBytes bytes;
    bytes.Int(static_cast<int32_t>(components.size()));
    for (const auto& [classID, componentPathID] : components)
        bytes.Int(classID).Int(0).Int(componentPathID);
    bytes.UInt(0).String(name);
    // The length is passed explicitly because the bytes are zeros, which would end an ordinary C
    // string at once.
    bytes.Raw("\0\0\0", 3); // tag 0, inactive
    return {pathID, GameObject::kClassID, bytes.Bytes()};
}

// Rows fill this by position, as in {1, {}, {6}, 0}: game object 1, position at the origin, child
// 6, no father. Reordering the fields would silently change the meaning of those rows, since three
// of them are built from plain integers.
struct TransformRecipe
{
    int32_t gameObject = 0;
    Vector3f position;
    std::vector<int32_t> children;
    int32_t father = 0;
};

StoredObject TransformAt(int32_t pathID, const TransformRecipe& recipe)
{
    DataBytes bytes;
    // References are pairs of ints, file 0 and a path ID. After the owner come ten floats: the
    // rotation (0, 0, 0, 1), which turns nothing, then the recipe's position and a scale of 1 on
    // each axis. The children follow with their count in front, and the father comes last.
    bytes.Int(0).Int(recipe.gameObject);
    for (float value : {0.0f, 0.0f, 0.0f, 1.0f, recipe.position.x, recipe.position.y, recipe.position.z, 1.0f, 1.0f,
                        1.0f})
        bytes.Float(value);
    // The count is taken from the recipe as it stands. Missing, repeated or looping children are
    // written without complaint, because producing such damage is the purpose.
    bytes.Int(static_cast<int32_t>(recipe.children.size()));
    for (int32_t child : recipe.children)
        bytes.Int(0).Int(child);
    bytes.Int(0).Int(recipe.father);
    return {pathID, Transform::kClassID, bytes.Bytes()};
}

StoredObject ProbeAt(int32_t pathID, int32_t gameObject)
{
    // A probe adds no fields to Component, so the reference to its game object is the whole of its
    // data.
    DataBytes bytes;
    bytes.Int(0).Int(gameObject);
    return {pathID, RepairProbe::kClassID, bytes.Bytes()};
}

StoredObject TimeManagerAt(int32_t pathID, float fixedStep, float maximumStep, float scale)
{
    // The floats go in unchecked, so NaN, 0 or a huge value reaches the file just as the row gives
    // it.
    DataBytes bytes;
    bytes.Float(fixedStep).Float(maximumStep).Float(scale);
    return {pathID, TimeManager::kClassID, bytes.Bytes()};
}

// A manager's own bytes, as a fresh one writes them, changed by patch.
StoredObject ManagerAt(int32_t pathID, int32_t classID, const std::function<void(std::vector<uint8_t>&)>& patch)
{
    // Producing the manager needs its class to be registered, so this may run only after SetUp.
    // The temporary manager is destroyed before the patch is applied; the patch sees bytes alone
    // and no second manager is left alive during the load.
    Object* manager = Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal);
    std::vector<uint8_t> bytes = WrittenBytes(*manager);
    Object::DestroyObject(manager);
    patch(bytes);
    return {pathID, classID, bytes};
}

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Copied with memcpy since the offset into a byte vector need not be aligned for an int. The
    // caller must make sure that four bytes exist from the offset on; nothing is checked here.
    int32_t value = 0;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

void SetIntAt(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    // Overwrites four bytes in place and leaves the length as it was, so offsets computed before
    // the call stay valid after it.
    memcpy(bytes.data() + offset, &value, sizeof(value));
}

// The player settings' rendering path and colour space follow the two name strings: a bool and
// five ints (24 bytes), the company and product names, then four screen sizes.
size_t RenderingPathOffset(const std::vector<uint8_t>& bytes)
{
    // Each name takes 4 bytes for its length plus its characters rounded up to a multiple of 4.
    // With names of 5 and 0 characters the offset goes from 24 to 24 + 4 + 8 = 36, then to 36 + 4
    // = 40, and the four screen sizes bring it to 56. The colour space follows 4 bytes later, at
    // 60.
    size_t offset = 24;
    for (int name = 0; name < 2; ++name)
        offset += 4 + ((static_cast<size_t>(IntAt(bytes, offset)) + 3) & ~size_t(3));
    return offset + 16;
}

// --- The ways the player loads ---

enum class LoadPath
{
    // MainThread asks for each object by itself. The other two read the whole file on a second
    // thread and differ in when the main thread integrates the result: after the reader has ended,
    // or while it waits.
    MainThread,
    LoadingThreadAllAtOnce,
    LoadingThreadWithinBudget,
};

// The loaded file: objects by path ID.
class LoadedFile
{
public:
    // Keeps a reference to the manager and must not outlive it. Objects are found through the path
    // and path ID, so this serves ordinary loads and not scene loads, which hand out fresh
    // instance IDs.
    LoadedFile(PersistentManager& manager, std::string path) : m_Manager(manager), m_Path(std::move(path)) {}
    template <class T = Object>
    T* Get(int32_t pathID) const
    {
        // The cast is not checked at run time: T has to be the class, or a base of the class,
        // stored under that path ID.
        return static_cast<T*>(InstanceIDToObject(m_Manager.InstanceIDFromPathAndLocalID(m_Path, pathID)));
    }

private:
    PersistentManager& m_Manager;
    std::string m_Path;
};

struct Row
{
    // The objects are made by a function rather than stored, because the table is built before any
    // test runs, when no class is registered and ManagerAt could not produce its manager. Each
    // text in reports must occur in some logged error. An empty list is stricter: it demands that
    // no error is logged at all.
    const char* name;
    std::vector<StoredObject> (*objects)();
    std::vector<const char*> reports;
    void (*check)(const LoadedFile& file, LoadPath path);
};

// Each row pairs damaged data with the state it must reach, and is run once for each load path.
// Rows with several game objects put the objects at consecutive path IDs, usually a game object
// followed by its transform, so the numbers in a recipe can be read off the order.
const Row kRows[] = {
    {"a fixed time step of 0 and a NaN time scale",
     [] { return std::vector<StoredObject>{TimeManagerAt(1, 0.0f, 0.33333334f, std::nanf(""))}; },
     {"TimeManager: m_TimeScale nan from the data is out of range"},
     [](const LoadedFile& file, LoadPath) {
         TimeManager* time = file.Get<TimeManager>(1);
         ASSERT_NE(time, nullptr);
         // The step of 0 is raised to 0.0001. The scale has no nearest valid value, as NaN
         // compares with nothing, so it falls back to 1.
         EXPECT_EQ(time->GetFixedDeltaTime(), 0.0001f);
         EXPECT_EQ(time->GetTimeScale(), 1.0f);
         // The post-load step saw the repaired step: no step of 0 to divide by.
         EXPECT_EQ(time->GetFixedTime().invDeltaTime, 1.0f / 0.0001f);
     }},
    {"a NaN fixed time step, a NaN maximum and a time scale of 1e30",
     [] {
         return std::vector<StoredObject>{TimeManagerAt(1, std::nanf(""), std::nanf(""), 1e30f)};
     },
     {"TimeManager: m_TimeScale 1e+30 from the data is out of range"},
     [](const LoadedFile& file, LoadPath) {
         TimeManager* time = file.Get<TimeManager>(1);
         ASSERT_NE(time, nullptr);
         EXPECT_EQ(time->GetFixedDeltaTime(), 0.0001f);
         // A NaN maximum ends equal to the repaired fixed step. The next row shows the same
         // relation at the other end of the range.
         EXPECT_EQ(time->GetMaximumTimestep(), 0.0001f);
         EXPECT_EQ(time->GetTimeScale(), 1.0f);
     }},
    {"a fixed time step of 20",
     [] { return std::vector<StoredObject>{TimeManagerAt(1, 20.0f, 0.33333334f, 1.0f)}; },
     {},
     [](const LoadedFile& file, LoadPath) {
         TimeManager* time = file.Get<TimeManager>(1);
         ASSERT_NE(time, nullptr);
         // 20 is cut to 10, and the maximum of a third of a second is then too small for such a
         // step, so it is raised to 10 as well. The row lists no reports: both changes happen
         // silently.
         EXPECT_EQ(time->GetFixedDeltaTime(), 10.0f);
         EXPECT_EQ(time->GetMaximumTimestep(), 10.0f);
     }},
    {"player settings with rendering path 7 and colour space -3",
     [] {
         return std::vector<StoredObject>{ManagerAt(1, PlayerSettings::kClassID, [](std::vector<uint8_t>& bytes) {
             // The offset has to be computed from these bytes, as it depends on the lengths of the
             // two stored names.
             const size_t offset = RenderingPathOffset(bytes);
             SetIntAt(bytes, offset, 7);
             SetIntAt(bytes, offset + 4, -3);
         })};
     },
     {},
     [](const LoadedFile& file, LoadPath) {
         PlayerSettings* settings = file.Get<PlayerSettings>(1);
         ASSERT_NE(settings, nullptr);
         // The two values leave their ranges in opposite directions: 7 comes back as 2 and -3 as
         // 0. Neither change is reported.
         EXPECT_EQ(settings->GetRenderingPath(), 2);
         EXPECT_EQ(settings->GetActiveColorSpace(), 0);
     }},
    {"quality settings without levels",
     [] { return std::vector<StoredObject>{ManagerAt(1, QualitySettings::kClassID, [](std::vector<uint8_t>&) {})}; },
     {},
     [](const LoadedFile& file, LoadPath) {
         // The patch in this row changes nothing, so the object is loaded from just what a fresh
         // manager writes. One level must exist afterwards, with the current index pointing at it.
         QualitySettings* settings = file.Get<QualitySettings>(1);
         ASSERT_NE(settings, nullptr);
         EXPECT_EQ(settings->GetQualitySettings().size(), 1u);
         EXPECT_EQ(settings->GetCurrentIndex(), 0);
     }},
    {"a transform with a NaN position, a missing child and itself as father",
     [] {
         // Three kinds of damage in one transform at path ID 2: a father that is the transform
         // itself, a child 99 that the file does not hold, and a position with one bad axis. Each
         // must be repaired without hiding the others.
         TransformRecipe broken;
         broken.gameObject = 1;
         broken.position = Vector3f(std::nanf(""), 2.0f, 3.0f);
         broken.children = {99};
         broken.father = 2;
         return std::vector<StoredObject>{GameObjectAt(1, "Broken", {{Transform::kClassID, 2}}), TransformAt(2, broken)};
     },
     {"has a parent chain that loops back to it", "CheckConsistency: Transform child can't be loaded"},
     [](const LoadedFile& file, LoadPath) {
         Transform* transform = file.Get<Transform>(2);
         ASSERT_NE(transform, nullptr);
         EXPECT_EQ(transform->GetParent(), nullptr);
         EXPECT_EQ(transform->GetChildrenCount(), 0);
         // Only the NaN axis is set to 0; the valid 2 and 3 are kept.
         EXPECT_EQ(transform->GetPosition(), Vector3f(0.0f, 2.0f, 3.0f));
     }},
    {"a child listed by two parents",
     [] {
         // Transforms 2 and 4 both list 6, while 6 names 2 as its father.
         return std::vector<StoredObject>{
             GameObjectAt(1, "Father", {{Transform::kClassID, 2}}), TransformAt(2, {1, {}, {6}, 0}),
             GameObjectAt(3, "Stranger", {{Transform::kClassID, 4}}), TransformAt(4, {3, {}, {6}, 0}),
             GameObjectAt(5, "Child", {{Transform::kClassID, 6}}), TransformAt(6, {5, {}, {}, 2})};
     },
     {"CheckConsistency: Transform child has another parent"},
     [](const LoadedFile& file, LoadPath) {
         // The child's own reference decides: 2 keeps it and 4 loses its entry. The result must
         // not depend on which of the two parents was loaded first.
         ASSERT_NE(file.Get<Transform>(2), nullptr);
         ASSERT_EQ(file.Get<Transform>(2)->GetChildrenCount(), 1);
         EXPECT_EQ(file.Get<Transform>(2)->GetChild(0), file.Get<Transform>(6));
         EXPECT_EQ(file.Get<Transform>(4)->GetChildrenCount(), 0);
         EXPECT_EQ(file.Get<Transform>(6)->GetParent(), file.Get<Transform>(2));
     }},
    {"a father that does not list its child, and a listed child that names no father",
     [] {
         // One link is missing in each direction. Transform 4 names father 2 without being listed
         // there, and 6 is listed by 2 without naming a father. Unlike the row before, no second
         // parent competes, so both links are completed instead of dropped.
         return std::vector<StoredObject>{
             GameObjectAt(1, "Father", {{Transform::kClassID, 2}}), TransformAt(2, {1, {}, {6}, 0}),
             GameObjectAt(3, "Forgotten", {{Transform::kClassID, 4}}), TransformAt(4, {3, {}, {}, 2}),
             GameObjectAt(5, "Orphan", {{Transform::kClassID, 6}}), TransformAt(6, {5, {}, {}, 0})};
     },
     {"CheckConsistency: Transform child Orphan has no parent. Making Father its parent."},
     [](const LoadedFile& file, LoadPath) {
         Transform* father = file.Get<Transform>(2);
         ASSERT_NE(father, nullptr);
         ASSERT_EQ(father->GetChildrenCount(), 2);
         EXPECT_EQ(file.Get<Transform>(4)->GetParent(), father);
         EXPECT_EQ(file.Get<Transform>(6)->GetParent(), father);
         // The two children are searched for rather than compared by index, so either order
         // passes.
         const std::vector<Transform*> children = {father->GetChild(0), father->GetChild(1)};
         EXPECT_NE(std::find(children.begin(), children.end(), file.Get<Transform>(4)), children.end());
         EXPECT_NE(std::find(children.begin(), children.end(), file.Get<Transform>(6)), children.end());
     }},
    {"a component owned by another game object",
     [] {
         // Probe 5 is listed by game objects 1 and 3, but its own data names 3 as the owner.
         return std::vector<StoredObject>{
             GameObjectAt(1, "Thief", {{Transform::kClassID, 2}, {RepairProbe::kClassID, 5}}),
             TransformAt(2, {1, {}, {}, 0}), GameObjectAt(3, "Owner", {{Transform::kClassID, 4}, {RepairProbe::kClassID, 5}}),
             TransformAt(4, {3, {}, {}, 0}), ProbeAt(5, 3)};
     },
     {"Failed to load component (MeshFilter)! Removing it!"},
     [](const LoadedFile& file, LoadPath) {
         GameObject* thief = file.Get<GameObject>(1);
         ASSERT_NE(thief, nullptr);
         // The entry is removed and not left empty, so only the transform remains in the count.
         EXPECT_EQ(thief->GetComponentCount(), 1);
         EXPECT_EQ(thief->FindComponentExactClass(RepairProbe::kClassID), nullptr);
         // The rightful owner still has the same probe: removing the entry from the other list
         // neither destroyed nor moved the component.
         EXPECT_EQ(file.Get<GameObject>(3)->FindComponentExactClass(RepairProbe::kClassID), file.Get<Component>(5));
         EXPECT_EQ(file.Get<Component>(5)->GetHideFlags(), 13);
     }},
    {"a component whose game object does not list it",
     [] {
         // The probe names game object 1, whose list holds only the transform. Here the
         // component's reference wins over the list, and the list is extended.
         return std::vector<StoredObject>{GameObjectAt(1, "Forgetful", {{Transform::kClassID, 2}}),
                                          TransformAt(2, {1, {}, {}, 0}), ProbeAt(3, 1)};
     },
     {"CheckConsistency: GameObject does not reference component MeshFilter. Fixing."},
     [](const LoadedFile& file, LoadPath) {
         GameObject* gameObject = file.Get<GameObject>(1);
         ASSERT_NE(gameObject, nullptr);
         EXPECT_EQ(gameObject->FindComponentExactClass(RepairProbe::kClassID), file.Get<Component>(3));
         EXPECT_EQ(file.Get<Component>(3)->GetGameObject(), gameObject);
     }},
    {"a game object without a transform, whose list names a game object as a component",
     [] {
         // The entry claims class 33, but path ID 2 holds a game object. The second game object
         // has a transform of its own, so the first is the only damaged one.
         return std::vector<StoredObject>{GameObjectAt(1, "Bare", {{RepairProbe::kClassID, 2}}),
                                          GameObjectAt(2, "NoComponent", {{Transform::kClassID, 3}}),
                                          TransformAt(3, {2, {}, {}, 0})};
     },
     {"Failed to load component (MeshFilter)! Removing it!",
      "Transform component could not be found on game object. Adding one!"},
     [](const LoadedFile& file, LoadPath) {
         GameObject* bare = file.Get<GameObject>(1);
         ASSERT_NE(bare, nullptr);
         // The bad entry goes first, leaving an empty list, and the transform is added afterwards.
         // A count of 1 shows that both steps took place.
         ASSERT_EQ(bare->GetComponentCount(), 1);
         EXPECT_NE(bare->FindComponentExactClass(Transform::kClassID), nullptr);
     }},
    {"a transform its game object does not list, loaded while that list is being resolved",
     [] {
         // Resolving the game object's first entry loads its transform, whose father is the
         // unlisted one: that repair appends to the list being resolved.
         return std::vector<StoredObject>{GameObjectAt(1, "Holder", {{Transform::kClassID, 2}}),
                                          TransformAt(2, {1, {}, {}, 3}), TransformAt(3, {1, {}, {2}, 0})};
     },
     {"CheckConsistency: GameObject does not reference component Transform. Fixing."},
     [](const LoadedFile& file, LoadPath) {
         GameObject* holder = file.Get<GameObject>(1);
         ASSERT_NE(holder, nullptr);
         // Both transforms stay. The entry being resolved keeps index 0 and the repaired one is
         // appended at index 1, so growing the list must not disturb the entry in progress.
         ASSERT_EQ(holder->GetComponentCount(), 2);
         EXPECT_EQ(holder->GetComponentAt(0), file.Get<Component>(2));
         EXPECT_EQ(holder->GetComponentAt(1), file.Get<Component>(3));
         EXPECT_EQ(file.Get<Transform>(2)->GetParent(), file.Get<Transform>(3));
     }},
    {"a child loop under a transform its game object does not list",
     [] {
         // Transform 2 lists 4 and 4 lists 2, while game object 1 lists no components at all. Only
         // 4 names a father, so the link from 2 to 4 agrees on both sides and the one from 4 to 2
         // does not.
         return std::vector<StoredObject>{GameObjectAt(1, "Forgetful", {}), TransformAt(2, {1, {}, {4}, 0}),
                                          GameObjectAt(3, "Looped", {{Transform::kClassID, 4}}),
                                          TransformAt(4, {3, {}, {2}, 2})};
     },
     {"CheckConsistency: GameObject does not reference component Transform. Fixing."},
     [](const LoadedFile& file, LoadPath) {
         Transform* top = file.Get<Transform>(2);
         ASSERT_NE(top, nullptr);
         EXPECT_EQ(top->GetParent(), nullptr);
         // The agreed link survives and the loop is cut at the other one, leaving 4 without
         // children.
         ASSERT_EQ(top->GetChildrenCount(), 1);
         EXPECT_EQ(top->GetChild(0), file.Get<Transform>(4));
         EXPECT_EQ(file.Get<Transform>(4)->GetChildrenCount(), 0);
         // Breaking the loop must not shift the child: it still has the position the file gave it.
         EXPECT_EQ(file.Get<Transform>(4)->GetPosition(), Vector3f());
     }},
    {"a consistent component: checked once, before its wake-up",
     [] {
         return std::vector<StoredObject>{GameObjectAt(1, "Sound", {{Transform::kClassID, 2}, {RepairProbe::kClassID, 3}}),
                                          TransformAt(2, {1, {}, {}, 0}), ProbeAt(3, 1)};
     },
     {},
     [](const LoadedFile&, LoadPath path) {
         const std::string wake = path == LoadPath::MainThread ? "wake 1" : "wake 3";
         // Compares the whole log, so a second check, a second wake-up or a wake-up before the
         // check would each fail. The game object's own activity plays no part, as it is stored
         // inactive.
         EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"check", wake}));
     }},
};

// Brings up just enough of the engine to load files: the registered classes, message tables, a
// temporary home folder and a persistent manager. These are mostly process-wide, so TearDown has
// to take back what SetUp installs, or the next test would start on leftovers.
class LoadRepairFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ProbeLog().clear();
        // The calling thread is recorded as the main one before anything is loaded, since the
        // loads below also use a second thread.
        Thread::RecordMainThread();
        // Each class that a row stores has to be listed here. Player settings is the one entry
        // that also passes a class initialiser.
        RegisterClassesWith({
            {PlayerSettings::kClassID, &PlayerSettings::RegisterClassInfo, &PlayerSettings::InitializeClass, nullptr},
            {QualitySettings::kClassID, &QualitySettings::RegisterClassInfo, nullptr, nullptr},
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
            {InputManager::kClassID, &InputManager::RegisterClassInfo, nullptr, nullptr},
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {RepairProbe::kClassID, &RepairProbe::RegisterClassInfo, nullptr, nullptr},
        });
        // The order is fixed: message IDs are assigned first, the class initialisers run next, and
        // the dispatch tables are built last.
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        Object::CallInitializeClass();
        handler.BuildDispatchTables();
        InstallAddComponentFunction();

        // An array and not a pointer to a literal, because mkdtemp replaces the six X characters
        // in place.
        char pattern[] = "/tmp/zentro-load-repair-XXXXXX";
        // A failure returns from SetUp at once and leaves m_Folder empty, a state that TearDown
        // has to cope with.
        ASSERT_NE(mkdtemp(pattern), nullptr) << "cannot create a temporary folder: " << strerror(errno);
        m_Folder = pattern;
        // The home folder is moved before the user defaults are reset, so the tests work in the
        // temporary folder instead of the home of whoever runs them.
        Host::SetHomeFolder(m_Folder);
        Host::UserDefaults::ResetForTests();
        QualitySettings::SetApplyTarget(&m_ApplyTarget);
        m_Persistent = std::make_unique<PathNamePersistentManager>(0, 2);
    }

    void TearDown() override
    {
        // Takes a snapshot of the living objects. The loop below then relies on each DestroyObject
        // call ending just the object it is given, as the remaining pointers are used afterwards.
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        // Components are moved to the front and so die while their game objects still exist. The
        // stable form keeps the order within both groups.
        std::stable_partition(alive.begin(), alive.end(),
                              [](Object* object) { return Object::InheritsFromClass(object, Component::kClassID); });
        for (Object* object : alive)
            Object::DestroyObject(object);
        // Released only after the loaded objects are gone, and before the process-wide hooks are
        // cleared.
        m_Persistent.reset();
        // The setting points at a member of this fixture, so it must be cleared before the fixture
        // is destroyed.
        QualitySettings::SetApplyTarget(nullptr);
        Host::UserDefaults::ResetForTests();
        Host::SetHomeFolder("");
        GameObject::SetHierarchyCollector(nullptr);
        GameObject::SetAddComponentFunction(nullptr);
        SetPersistentObjectHooks(nullptr);
        Object::CleanupAllClasses();
        // The name is empty when no temporary folder could be made; there is nothing to remove
        // then.
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder);
    }

    std::string Write(const std::string& name, const std::vector<StoredObject>& objects)
    {
        // The checks here are EXPECT and not ASSERT, as ASSERT returns without a value and cannot
        // be used in a function that returns a string. A failed write therefore shows up here
        // first and then again in the load.
        SerializedFileWriter writer;
        for (const StoredObject& object : objects)
            EXPECT_TRUE(writer.AddObjectData(object.pathID, object.classID, object.bytes.data(), object.bytes.size()));
        const std::string path = m_Folder + "/" + name;
        EXPECT_TRUE(writer.WriteToFile(path));
        return path;
    }

    // A scene load (loading thread only) gives fresh instance IDs and objects that are not
    // persistent, as a level's are.
    void Load(const std::string& path, const std::vector<StoredObject>& objects, LoadPath loadPath, bool scene = false)
    {
        PersistentManager& manager = *m_Persistent;
        if (loadPath == LoadPath::MainThread)
        {
            // An object already pulled in by a reference from an earlier one is found instead of
            // loaded twice. This makes the order of the list matter: the first object starts the
            // chain of loads.
            for (const StoredObject& object : objects)
                Object::FindOrLoadByInstanceID(manager.InstanceIDFromPathAndLocalID(path, object.pathID));
            // The scene flag has no effect on this path.
            return;
        }
        // Lives on the stack of Load and is handed to the other thread by address, so Load must
        // not return before the loader has ended. Both branches below wait for it.
        struct Job
        {
            PersistentManager* manager;
            std::string path;
            bool waitForIntegration;
            std::vector<int32_t> scenePathIDs;
            // Atomic because the main thread polls it while the loader runs. The result is stored
            // before it, so a reader that sees true also sees the final result.
            std::atomic<bool> done{false};
            // Starts at -1, so a loader that did not get as far as loading cannot pass the
            // comparison with 0 at the end.
            int result = -1;
        } job{&manager, path, loadPath == LoadPath::LoadingThreadWithinBudget, {}};
        // The list stays empty for an ordinary load, and the loader takes an empty list to mean
        // the whole file.
        if (scene)
            for (const StoredObject& object : objects)
                job.scenePathIDs.push_back(object.pathID);
        Thread loader;
        loader.Run(
            [](void* data) -> void* {
                Job& job = *static_cast<Job*>(data);
                // Receives the instance IDs of a scene load, one for each path ID. They are not
                // used further: the tests on scenes look for objects by class instead.
                std::vector<int32_t> instanceIDs(job.scenePathIDs.size());
                job.result = job.scenePathIDs.empty()
                                 ? job.manager->LoadFileCompletelyThreaded(job.path, nullptr, nullptr, -1, false, nullptr)
                                 : job.manager->LoadFileCompletelyThreaded(
                                       job.path, job.scenePathIDs.data(), instanceIDs.data(),
                                       static_cast<int32_t>(job.scenePathIDs.size()), true, nullptr);
                // Blocks the loader until the main thread has integrated what was read. The main
                // thread must keep integrating meanwhile, which is why only the budget path asks
                // for this.
                if (job.waitForIntegration)
                    job.manager->WaitUntilAllIntegrated();
                // Set after the wait, so for the main thread's loop it means read and integrated,
                // not merely read.
                job.done = true;
                return nullptr;
            },
            &job);
        if (job.waitForIntegration)
        {
            // The frames of the player: a budget of 0 integrates one waiting object at a time.
            for (int frame = 0; frame < 20000 && !job.done; ++frame)
            {
                manager.IntegrateThreadedObjects(0.0);
                // Gives the loader time to read between two frames. The loop ends as soon as the
                // job is done, or after 20000 frames.
                Thread::Sleep(0.0005);
            }
            loader.WaitForExit(false);
        }
        else
        {
            // The loader is joined first, so the single integration that follows finds the
            // complete file waiting and no more can arrive.
            loader.WaitForExit(false);
            manager.IntegrateAllThreadedObjects();
        }
        EXPECT_TRUE(job.done);
        EXPECT_EQ(job.result, 0);
    }

    std::string m_Folder;
    QuietApplyTarget m_ApplyTarget;
    std::unique_ptr<PathNamePersistentManager> m_Persistent;
};

// Adds the load path as a parameter to the shared fixture. The fixture itself stays free of it, so
// the tests that choose their own paths can use it with TEST_F.
class LoadRepairTest : public LoadRepairFixture, public testing::WithParamInterface<LoadPath>
{
};

TEST_P(LoadRepairTest, DamagedManagersAndHierarchiesAreRepairedWhenLoaded)
{
    int fileNumber = 0;
    for (const Row& row : kRows)
    {
        // Failures inside the row's functions carry the row's name. A failed ASSERT leaves only
        // that check function, so the reports are still compared and the later rows still run.
        SCOPED_TRACE(row.name);
        ProbeLog().clear();
        // Each row in a file of its own: its objects get instance IDs of their own.
        const std::vector<StoredObject> objects = row.objects();
        const std::string path = Write("row" + std::to_string(++fileNumber) + ".assets", objects);
        // Created after the objects were built and written, so errors logged while making the
        // bytes do not count as reports of the load.
        ErrorLog errors;
        Load(path, objects, GetParam());
        // The check runs before the reports are compared; anything logged while it looks at the
        // objects counts too.
        row.check(LoadedFile(*m_Persistent, path), GetParam());
        for (const char* report : row.reports)
            EXPECT_TRUE(errors.Holds(report)) << "no report holding \"" << report << "\" among:\n" << errors.All();
        if (row.reports.empty())
        {
            EXPECT_EQ(errors.All(), "");
        }
    }
}

// The player's tear-down of levels that damaged files made: it ends, and deletes everything once.
TEST_F(LoadRepairFixture, ThePlayersTearDownEndsOnDamagedLevels)
{
    // In the first level, transform 3 can be reached both as a component and as a child. In the
    // second, probe 5 has two lists pointing at it, and game object 1 lists game object 3 as a
    // component. In the third, 2 and 4 are each other's father, 4 is listed twice by 2, and 2 also
    // lists itself.
    const struct
    {
        const char* name;
        std::vector<StoredObject> objects;
    } rows[] = {
        {"a game object whose second transform is the child of its first",
         {GameObjectAt(1, "Twice", {{Transform::kClassID, 2}, {Transform::kClassID, 3}}), TransformAt(2, {1, {}, {3}, 0}),
          TransformAt(3, {1, {}, {}, 2})}},
        {"a component listed by two game objects, and a game object listed as a component",
         {GameObjectAt(1, "First", {{Transform::kClassID, 2}, {RepairProbe::kClassID, 5}, {RepairProbe::kClassID, 3}}),
          TransformAt(2, {1, {}, {4}, 0}), GameObjectAt(3, "Second", {{Transform::kClassID, 4}, {RepairProbe::kClassID, 5}}),
          TransformAt(4, {3, {}, {}, 2}), ProbeAt(5, 3)}},
        {"a hierarchy whose fathers loop and whose children are listed twice",
         {GameObjectAt(1, "A", {{Transform::kClassID, 2}}), TransformAt(2, {1, {}, {4, 4, 2}, 4}),
          GameObjectAt(3, "B", {{Transform::kClassID, 4}}), TransformAt(4, {3, {}, {2, 2}, 2})}},
    };
    // Three levels on two paths give six files, level1 to level6. The number goes on counting
    // across the paths, so no file name is used twice.
    int fileNumber = 0;
    for (LoadPath loadPath : {LoadPath::LoadingThreadAllAtOnce, LoadPath::LoadingThreadWithinBudget})
        for (const auto& row : rows)
        {
            SCOPED_TRACE(row.name);
            const std::string path = Write("level" + std::to_string(++fileNumber), row.objects);
            Load(path, row.objects, loadPath, true);
            // Proves that the load produced something; without it, a load that failed quietly
            // would make the count of 0 below meaningless.
            EXPECT_GT(Object::FindAllDerivedObjectIDs(GameObject::kClassID, nullptr, false), 0);
            CleanupAllObjects();
            // Counts objects of every class, so a component or transform cut off from its game
            // object by a repair would be noticed as well. The next level also starts from an
            // empty world.
            EXPECT_EQ(Object::FindAllDerivedObjectIDs(Object::kClassID, nullptr, false), 0);
        }
}

// Reloading from disk repairs again: the input manager's consistency step releases what is held.
TEST_F(LoadRepairFixture, AReloadFromDiskRepairsAgain)
{
    InputManager* fresh = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject,
                                                                      kCreationModeNormal));
    // Brings the fresh manager to its default state before its bytes are taken for the file.
    fresh->Reset();
    const std::vector<uint8_t> bytes = WrittenBytes(*fresh);
    Object::DestroyObject(fresh);
    // The input manager gets path ID 1 and the time manager path ID 2. Both are undamaged, so what
    // is tested is the repeated repair and not the data.
    const std::vector<StoredObject> objects = {{1, InputManager::kClassID, bytes},
                                               TimeManagerAt(2, 0.02f, 0.33333334f, 1.0f)};
    const std::string path = Write("input.assets", objects);
    Load(path, objects, LoadPath::MainThread);
    const LoadedFile file(*m_Persistent, path);
    InputManager* input = file.Get<InputManager>(1);
    ASSERT_NE(input, nullptr);
    // A held key is a state of the running object. It is set after the load, so the reload is the
    // only thing that can release it.
    input->SetKeyState(32, true);
    ASSERT_TRUE(input->GetKey(32));
    // Reads the stored data into the existing object. The pointer is used again on the next line,
    // so the reload must not replace the object.
    EXPECT_TRUE(m_Persistent->ReloadFromDisk(input));
    EXPECT_FALSE(input->GetKey(32));
}

INSTANTIATE_TEST_SUITE_P(Paths, LoadRepairTest,
                         testing::Values(LoadPath::MainThread, LoadPath::LoadingThreadAllAtOnce,
                                         LoadPath::LoadingThreadWithinBudget),
                         [](const testing::TestParamInfo<LoadPath>& info) {
                             // The returned text becomes part of the test's name, so it has to be
                             // unique for each path and made of letters and digits.
                             switch (info.param)
                             {
                             case LoadPath::MainThread:
                                 return std::string("MainThread");
                             case LoadPath::LoadingThreadAllAtOnce:
                                 return std::string("LoadingThreadAllAtOnce");
                             default:
                                 return std::string("LoadingThreadWithinBudget");
                             }
                         });
}
